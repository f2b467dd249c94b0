// Five parallel downloads through the download queue against one wget fetching the same
// bytes, both from a loopback server (tests/downloads/serve.py). Target: the queue moves
// at least 0.95 of wget's throughput.
//
//   download_bench [MiB per file, default 200]
//
// The files are plain ".bin" files, so the figure is the download machinery itself
// (wget, the output reader, the slot rows, the scheduling); the 7-Zip test of an image
// comes on top and is the same for any downloader.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/ui_port.h"
#include "catalogue/catalogue_key.h"
#include "downloads/download_queue.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using namespace velmo;
using Clock = std::chrono::steady_clock;

namespace {

struct Server {
  pid_t pid = -1;
  int port = 0;
  Server(const fs::path& root) {
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::string script = std::string(VELMO_SOURCE_DIR) + "/tests/downloads/serve.py";
      std::string dir = root.string();
      const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
      execlp(python, python, script.c_str(), dir.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') text += c;
    close(out[0]);
    port = text.empty() ? 0 : std::stoi(text);
  }
  ~Server() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t mib = argc > 1 ? std::atoll(argv[1]) : 200;
  const std::int64_t bytes = mib * 1024 * 1024;
  const fs::path root = fs::temp_directory_path() / ("velmo-download-bench-" + std::to_string(getpid()));
  fs::create_directories(root / "served");
  std::mt19937_64 random(42);
  std::vector<char> block(1 << 20);
  for (int i = 0; i < 5; ++i) {
    std::ofstream out(root / "served" / ("f" + std::to_string(i) + ".bin"), std::ios::binary);
    for (std::int64_t written = 0; written < bytes; written += static_cast<std::int64_t>(block.size())) {
      for (auto& b : block) b = static_cast<char>(random());
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  Server server(root / "served");
  if (!server.port) {
    std::fprintf(stderr, "the loopback server did not start\n");
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/";

  // One wget, the same bytes one file after the other.
  fs::create_directories(root / "wget");
  auto t0 = Clock::now();
  for (int i = 0; i < 5; ++i) {
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    auto r = RunProcess({"wget", "--progress=dot", "-O", (root / "wget" / ("f" + std::to_string(i))).string(),
                         base + "f" + std::to_string(i) + ".bin"},
                        options);
    if (!r.ok()) {
      std::fprintf(stderr, "wget failed: %s\n", r.output.c_str());
      return 1;
    }
  }
  const double wget_s = Seconds(t0, Clock::now());
  fs::remove_all(root / "wget");

  // The queue: five slots at once, from START to the last attach.
  SilentUi ui;
  AppContext ctx(root / "home", ui);
  fs::create_directories(ctx.cfg());
  ctx.catalogue_key = DeriveKey(kDefaultPassPhrase, kDefaultKeyConstant);
  ctx.settings.WriteString("Settings", "ISO_directory", (root / "ISO").string());
  ctx.settings.WriteInt("Download", "wait_new", 0);
  CatalogueLists lists;
  for (int i = 0; i < 5; ++i) {
    Software s;
    s.ID = std::to_string(i);
    s.Name = "File " + s.ID;
    s.SourceFile = "QIX_AVR.xml";
    s.LinkDownload = base + "f" + s.ID + ".bin";
    lists.antivirus.push_back(s);
  }
  LoopDispatcher dispatcher;
  double queue_s = 0;
  {
    DownloadQueue queue(ctx, lists, dispatcher);
    for (const Software& s : lists.antivirus) queue.AddToQueue(s, bytes, false);
    queue.NumDLChange(5);
    t0 = Clock::now();
    queue.StartDownloads();
    while (!(queue.Idle() && !queue.DownloadsActive)) dispatcher.Pump(20);
    queue_s = Seconds(t0, Clock::now());
    if (queue.DownloadsDone() != 5) std::fprintf(stderr, "only %d downloads ended\n", queue.DownloadsDone());
  }
  int attached = 0;
  for (const Software& s : lists.antivirus)
    if (!s.IsoFile.empty() && fs::file_size(fs::path(s.IsoPath) / s.IsoFile) == static_cast<std::uintmax_t>(bytes))
      ++attached;
  fs::remove_all(root);

  const double total_mib = 5.0 * static_cast<double>(mib);
  const double wget_rate = total_mib / wget_s, queue_rate = total_mib / queue_s;
  std::printf("bytes: 5 x %lld MiB\n", static_cast<long long>(mib));
  std::printf("one wget:        %7.2f s  %8.1f MiB/s\n", wget_s, wget_rate);
  std::printf("queue, 5 slots:  %7.2f s  %8.1f MiB/s  (%d of 5 attached)\n", queue_s, queue_rate, attached);
  std::printf("ratio: %.3f (target >= 0.95)\n", queue_rate / wget_rate);
  return attached == 5 ? 0 : 1;
}
