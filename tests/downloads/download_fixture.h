#pragma once
// What the download tests share: the loopback HTTP/HTTPS server and proxy (serve.py and
// proxy.py beside this file, run with python3), a test authority and server certificate
// made with openssl, small disk images made with xorriso, and a program folder with a
// queue over a hand-made catalogue list.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/context.h"
#include "catalogue/catalogue_key.h"
#include "catalogue/catalogue_lists.h"
#include "downloads/dispatcher.h"
#include "downloads/download_queue.h"
#include "platform/process.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo::test {

namespace fs = std::filesystem;

// Runs one of the Python scripts beside this file on 127.0.0.1 and reads the port it
// prints; the script is stopped with the object.
class LoopbackScript {
 public:
  LoopbackScript(const std::string& script, std::vector<std::string> script_args) {
    std::vector<std::string> args = {"python3", std::string(VELMO_SOURCE_DIR) + "/tests/downloads/" + script};
    args.insert(args.end(), script_args.begin(), script_args.end());
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      // Debian's python3 (the one install-deps brings) over a shim earlier on PATH.
      if (access("/usr/bin/python3", X_OK) == 0) execv("/usr/bin/python3", argv.data());
      execvp("python3", argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') text += c;
    close(out[0]);
    port_ = text.empty() ? 0 : std::stoi(text);
    if (port_ == 0) throw std::runtime_error("the test server " + script + " did not start");
  }
  ~LoopbackScript() {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
  LoopbackScript(const LoopbackScript&) = delete;
  LoopbackScript& operator=(const LoopbackScript&) = delete;
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// serve.py: the files of a folder over HTTP or HTTPS.
class LoopbackServer {
 public:
  // Serves `root`; with `cert` and `key` over TLS.
  LoopbackServer(const fs::path& root, const fs::path& log, int slow_ms = 100, const fs::path& cert = {},
                 const fs::path& key = {})
      : script_("serve.py", Args(root, log, slow_ms, cert, key)), scheme_(cert.empty() ? "http" : "https") {}
  std::string Url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(script_.port()) + "/" + path;
  }

 private:
  static std::vector<std::string> Args(const fs::path& root, const fs::path& log, int slow_ms, const fs::path& cert,
                                       const fs::path& key) {
    std::vector<std::string> args = {root.string(), "--log", log.string(), "--slow-ms", std::to_string(slow_ms)};
    if (!cert.empty()) args.insert(args.end(), {"--cert", cert.string(), "--key", key.string()});
    return args;
  }
  LoopbackScript script_;
  std::string scheme_;
};

// proxy.py: an HTTP proxy (absolute-URI requests and CONNECT) that writes each request
// to `log` ("CONNECT 127.0.0.1:4443 login=alice"); with `login` ("user:password") it
// answers 407 to a request without it.
class LoopbackProxy {
 public:
  explicit LoopbackProxy(const fs::path& log, const std::string& login = {})
      : script_("proxy.py", login.empty() ? std::vector<std::string>{"--log", log.string()}
                                          : std::vector<std::string>{"--log", log.string(), "--login", login}) {}
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(script_.port()); }
  int port() const { return script_.port(); }

 private:
  LoopbackScript script_;
};

// A loopback port that refuses every connection: bound, never listening.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no loopback port");
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { ::close(fd_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  // "127.0.0.1:port"
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path) const { return "http://" + Address() + "/" + path; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void RunTool(const std::vector<std::string>& argv, const fs::path& dir = {}) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.working_dir = dir;
  auto result = RunProcess(argv, options);
  if (!result.ok()) throw std::runtime_error(result.command_line + ": " + result.output);
}

// A test authority and a certificate for 127.0.0.1 signed by it: ca.pem, server.pem,
// server.key in `dir`.
inline void MakeTestCa(const fs::path& dir) {
  fs::create_directories(dir);
  std::ofstream(dir / "san.cnf") << "subjectAltName=IP:127.0.0.1\n";
  RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
           "2", "-subj", "/CN=VELMO test authority"},
          dir);
  RunTool({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
           "/CN=127.0.0.1"},
          dir);
  RunTool({"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
           "-out", "server.pem", "-days", "2", "-extfile", "san.cnf"},
          dir);
}

// A disk image of a little over `payload` bytes (one file of random bytes).
inline void MakeIso(const fs::path& iso, size_t payload, unsigned seed) {
  const fs::path staging = iso.string() + ".d";
  fs::create_directories(staging);
  std::mt19937 random(seed);
  std::string bytes(payload, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  std::ofstream(staging / "payload.bin", std::ios::binary) << bytes;
  RunTool({"xorriso", "-as", "mkisofs", "-quiet", "-o", iso.string(), staging.string()});
  fs::remove_all(staging);
}

// A program folder, a queue over a list of entries whose links point at `server`.
class QueueFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    home = dir.path() / "home";
    fs::create_directories(home / "CFG");
    ctx = std::make_unique<AppContext>(home, ui);
    ctx->catalogue_key = DeriveKey(kDefaultPassPhrase, kDefaultKeyConstant);
    iso_dir = dir.path() / "ISO";
    ctx->settings.WriteString("Settings", "ISO_directory", iso_dir.string());
    ctx->settings.WriteString("Settings", "PingHost", "127.0.0.1");
    ctx->settings.WriteInt("Download", "wait_new", 0);
    ctx->settings.WriteInt("Download", "numDL", 5);
    served = dir.path() / "served";
    fs::create_directories(served);
  }

  void MakeQueue() {
    queue = std::make_unique<DownloadQueue>(*ctx, lists, dispatcher);
    queue->refresh_ms = 50;
  }

  Software& AddEntry(const std::string& id, const std::string& link) {
    Software s;
    s.ID = id;
    s.Name = "Entry " + id;
    s.Version = "1." + id;
    s.LinkDownload = link;
    s.SourceFile = "QIX_AVR.xml";
    lists.antivirus.push_back(s);
    return lists.antivirus.back();
  }

  // Pumps the queue's dispatcher until `done` or the time-out (seconds).
  template <typename F>
  bool PumpUntil(F done, int seconds = 120) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      dispatcher.Pump(20);
      if (done()) return true;
    }
    return false;
  }
  bool PumpUntilIdle(int seconds = 120) {
    return PumpUntil([&] { return queue->Idle() && !queue->DownloadsActive; }, seconds);
  }

  TempDir dir;
  fs::path home, iso_dir, served;
  ScriptedUi ui;
  std::unique_ptr<AppContext> ctx;
  CatalogueLists lists;
  LoopDispatcher dispatcher;
  std::unique_ptr<DownloadQueue> queue;
};

}  // namespace velmo::test
