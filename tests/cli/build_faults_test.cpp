// Needs installed programs: 7z xorriso mtools fsck.fat blkid
// Faults during builds onto stick images, with the real velmo-cli and the real tools:
// an image 7-Zip cannot open, a rule command that does not exist here, names a FAT
// volume cannot hold, a stick that fills up, a damaged inventory, two writers at once,
// and velmo-cli killed at many moments of a two-entry build. After each the stick is
// checked as a person would find it: fsck.fat clean, labelled VELMO, every menu line's
// kernel and initrd there, the inventory and its reference counts in step.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/ascii_text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/live_fixture.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {
namespace fs = std::filesystem;

constexpr const char* kOne = "s-lnx-FLT-0001-01";
constexpr const char* kTwo = "s-lnx-FLT-0002-01";
constexpr const char* kUnknown = "s-lnx-FLT-0003-01";
constexpr const char* kNames = "s-lnx-FLT-0004-01";
constexpr const char* kBig = "s-lnx-FLT-0005-01";

ProcessOptions Options(int timeout_ms = 0, bool mtools = false) {
  ProcessOptions o;
  o.mode = LaunchMode::ReadMerged;
  o.timeout_ms = timeout_ms;
  if (mtools) o.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  return o;
}

// What a stick image holds, read with mtools and checked with fsck.fat and blkid.
struct StickReport {
  bool readable = false;
  std::string fsck;  // what fsck.fat said beyond the harmless
  std::string label;
  std::set<std::string> paths;  // lower case, folders with a trailing "/"
  std::vector<std::string> ids;
  std::map<std::string, int> counts;    // _uninstall [Folders]
  std::vector<std::string> menu_paths;  // kernels and initrds named by the menus
  bool has_journal = false;

  bool Has(const std::string& path) const {
    std::string key = LowerAscii(path);
    while (!key.empty() && key.front() == '/') key.erase(0, 1);
    return paths.count(key) || paths.count(key + "/");
  }
};

class BuildFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    fs::path images = dir_->path() / "images";
    fs::create_directories(images);
    fs::path live = LiveFixtureIso(&setup_error_);
    if (live.empty()) return;
    for (const char* name : {"velmo-live.iso", "velmo-live2.iso", "velmo-live3.iso"})
      fs::copy_file(live, images / name);
    // An image whose files a FAT volume cannot hold (Rock Ridge keeps the names).
    fs::path names = dir_->path() / "names";
    fs::create_directories(names);
    for (const char* file : {"vmlinuz", "initrd", "what?.txt", "Readme.txt", "README.TXT"})
      std::ofstream(names / file) << file;
    ProcessResult iso = RunProcess(
        {"xorriso", "-as", "mkisofs", "-R", "-o", (images / "names.iso").string(), names.string()}, Options());
    if (!iso.ok()) setup_error_ = "xorriso: " + iso.output;
    // A small archive that unpacks to more than a small stick holds.
    fs::path zeros = dir_->path() / "zeros";
    {
      std::ofstream out(zeros, std::ios::binary);
      std::string block(1 << 20, '\0');
      for (int i = 0; i < 80; ++i) out << block;
    }
    ProcessResult seven = RunProcess({"7z", "a", "-mx=1", (images / "big.7z").string(), zeros.string()}, Options());
    if (!seven.ok()) setup_error_ = "7z: " + seven.output;
    fs::remove(zeros);
    fs::path home = dir_->path() / "home";
    CopyBuiltProgramFolder(home);
    EncipherInto(fs::path(VELMO_TEST_DATA) / "faults" / "QIX_LNX.xml", home / "CFG" / "QIX_LNX.xml");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!setup_error_.empty()) GTEST_SKIP() << setup_error_;
  }

  static fs::path Home() { return dir_->path() / "home"; }
  static fs::path Image(const std::string& name) { return dir_->path() / "images" / name; }
  static fs::path Stick(const std::string& name) { return dir_->path() / name; }

  ProcessResult Cli(std::vector<std::string> args, int timeout_ms = 600000) {
    std::vector<std::string> argv = {(Home() / "velmo-cli").string(), "--home", Home().string(), "--yes"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = RunProcess(argv, Options(timeout_ms));
    last_output_ = r.output;
    return r;
  }
  void Select(const std::vector<std::pair<std::string, fs::path>>& entries) {
    ASSERT_TRUE(Cli({"deselect", "--all"}).ok()) << last_output_;
    for (const auto& [id, image] : entries) {
      ASSERT_TRUE(Cli({"assign", id, image.string()}).ok()) << last_output_;
      ASSERT_TRUE(Cli({"select", id}).ok()) << last_output_;
    }
  }
  ProcessResult BuildUsb(const fs::path& stick, int timeout_ms = 600000) {
    return Cli({"build-usb", "--image", stick.string(), "--size", "64M"}, timeout_ms);
  }

  // The byte offset of the stick image's first partition.
  static std::int64_t PartitionOffset(const fs::path& image) {
    std::ifstream in(image, std::ios::binary);
    unsigned char lba[4] = {};
    in.seekg(446 + 8);
    in.read(reinterpret_cast<char*>(lba), 4);
    return (static_cast<std::int64_t>(lba[0]) | lba[1] << 8 | lba[2] << 16 | static_cast<std::int64_t>(lba[3]) << 24) *
           512;
  }
  static std::string Drive(const fs::path& image) {
    return image.string() + "@@" + std::to_string(PartitionOffset(image));
  }
  static std::string Type(const fs::path& image, const std::string& file) {
    ProcessResult r = RunProcess({"mtype", "-i", Drive(image), "::/" + file}, Options(0, true));
    return r.ok() ? r.output : std::string();
  }

  StickReport Read(const fs::path& image) {
    StickReport report;
    std::int64_t offset = PartitionOffset(image);
    if (offset <= 0) return report;
    ProcessResult dir = RunProcess({"mdir", "-/", "-b", "-a", "-i", Drive(image), "::/"}, Options(0, true));
    if (!dir.ok()) return report;
    report.readable = true;
    std::istringstream lines(dir.output);
    for (std::string line; std::getline(lines, line);)
      if (StartsWith(line, "::/")) report.paths.insert(LowerAscii(Trim(line.substr(3))));
    report.has_journal = report.Has("VELMO/velmo.jnl");

    // fsck.fat and blkid on the partition alone.
    fs::path part = dir_->path() / "partition.img";
    fs::remove(part);
    RunProcess({"dd", "if=" + image.string(), "of=" + part.string(), "bs=1M", "skip=" + std::to_string(offset >> 20),
                "status=none"},
               Options());
    ProcessResult fsck = RunProcess({"fsck.fat", "-n", part.string()}, Options());
    std::istringstream fsck_lines(fsck.output);
    for (std::string line; std::getline(fsck_lines, line);) {
      // syslinux writes its boot code to the boot sector only: the backup differs.
      static const std::regex offsets(R"(\s*,?\s*([0-9]+:[0-9a-fA-F]{2}/[0-9a-fA-F]{2},?\s*)+)");
      if (StartsWith(line, "fsck.fat ") ||
          line.find("differences between boot sector and its backup") != std::string::npos ||
          StartsWith(line, "This is mostly harmless") || std::regex_match(line, offsets) ||
          Trim(line) == "Not automatically fixing this." || Trim(line) == "Leaving filesystem unchanged." ||
          line.find(" files, ") != std::string::npos || Trim(line).empty())
        continue;
      report.fsck += line + "\n";
    }
    report.label = Trim(RunProcess({"blkid", "-p", "-s", "LABEL", "-o", "value", part.string()}, Options()).output);
    fs::remove(part);

    std::string inventory = Type(image, "VELMO/software.xml");
    std::regex id(R"(ID="([^"]+)\")");
    for (std::sregex_iterator it(inventory.begin(), inventory.end(), id), end; it != end; ++it)
      report.ids.push_back((*it)[1]);
    std::string uninstall = Type(image, "VELMO/_uninstall");
    std::istringstream ini(uninstall);
    bool folders = false;
    for (std::string line; std::getline(ini, line);) {
      line = Trim(line);
      if (StartsWith(line, "["))
        folders = line == "[Folders]";
      else if (folders && line.find('=') != std::string::npos)
        report.counts[Trim(line.substr(0, line.find('=')))] = std::stoi(Trim(line.substr(line.find('=') + 1)));
    }
    // Every kernel and initrd a menu names by an absolute path.
    std::regex menu_path(R"((?:^|\s)(?:kernel|linux|initrd|initrd=|LINUX|KERNEL|INITRD)\s*=?\s*(/[^\s,]+))",
                         std::regex::icase);
    for (const auto& path : report.paths) {
      if (!EndsWith(path, ".cfg") || report.has_journal) continue;
      std::string text = Type(image, path);
      std::istringstream menu(text);
      for (std::string line; std::getline(menu, line);) {
        for (std::sregex_iterator it(line.begin(), line.end(), menu_path), end; it != end; ++it) {
          std::string named = (*it)[1];
          // GRUB's "($root)" prefixes and device names are not paths of the stick.
          if (named.find('(') != std::string::npos) continue;
          report.menu_paths.push_back(named);
        }
      }
    }
    return report;
  }

  // What every stick must be after any build, complete or not.
  void ExpectConsistent(const fs::path& image, const std::string& when) {
    StickReport r = Read(image);
    ASSERT_TRUE(r.readable) << when;
    EXPECT_EQ(r.fsck, "") << when;
    EXPECT_EQ(r.label, "VELMO") << when;
    EXPECT_FALSE(r.has_journal) << when;
    for (const auto& path : r.menu_paths) EXPECT_TRUE(r.Has(path)) << when << ": a menu names " << path;
    // Every path counted is there, and counted once per entry that uses it.
    std::map<std::string, int> expected;
    for (const auto& id : r.ids) {
      if (id == kOne) {
        ++expected["flt1"];
        ++expected["shared"];
      } else if (id == kTwo) {
        ++expected["flt2"];
        ++expected["shared"];
      }
    }
    EXPECT_EQ(r.counts, expected) << when;
    for (const auto& [path, count] : r.counts) EXPECT_TRUE(r.Has(path)) << when << ": " << path << " is counted";
    // An entry's files are there when the inventory lists it, and gone when it does not.
    for (const auto& [id, folder] : {std::pair{kOne, "flt1"}, std::pair{kTwo, "flt2"}}) {
      bool listed = std::find(r.ids.begin(), r.ids.end(), id) != r.ids.end();
      EXPECT_EQ(r.Has(std::string(folder) + "/casper/vmlinuz"), listed) << when << ": " << id;
      EXPECT_EQ(r.Has(std::string(folder) + "/casper/initrd"), listed) << when << ": " << id;
    }
  }

  static TempDir* dir_;
  static std::string setup_error_;
  std::string last_output_;
};

TempDir* BuildFaults::dir_ = nullptr;
std::string BuildFaults::setup_error_;

// One build per kind of failing entry beside a good one: the medium is made, the good
// entry installs, the failing one is rolled back and named, exit code 3.
TEST_F(BuildFaults, AFailingEntryIsRolledBackAndNamedTheOthersInstall) {
  fs::path text = dir_->path() / "text" / "velmo-live2.iso";
  fs::create_directories(text.parent_path());
  std::ofstream(text) << "this is no disc image\n";
  struct Case {
    const char* name;
    const char* id;
    fs::path image;
    const char* reason;  // in the output
    const char* folder;  // what must not stay on the stick
  } cases[] = {
      {"not an archive", kTwo, text, "Cannot open the file as archive", "flt2"},
      {"unknown command", kUnknown, Image("velmo-live3.iso"), "Unknown rule command ComandoSconosciuto", "flt3"},
      {"FAT names", kNames, Image("names.iso"), "a FAT volume", "flt4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Select({{kOne, Image("velmo-live.iso")}, {c.id, c.image}});
    fs::path stick = Stick(std::string("entry-") + c.folder + ".img");
    ProcessResult r = BuildUsb(stick);
    EXPECT_EQ(r.exit_code, 3) << r.output;
    EXPECT_NE(r.output.find("Built with errors"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("USB Built!"), std::string::npos) << r.output;
    StickReport report = Read(stick);
    EXPECT_EQ(report.ids, std::vector<std::string>{kOne});
    EXPECT_FALSE(report.Has(c.folder)) << c.folder;
    ExpectConsistent(stick, c.name);
  }
}

// A stick that fills up during the final copy: the build fails (exit 1), and the stick
// is as it was before: here a stick already holding one entry keeps exactly that.
TEST_F(BuildFaults, AFullStickFailsTheBuildAndKeepsTheStickAsItWas) {
  fs::path stick = Stick("full.img");
  Select({{kOne, Image("velmo-live.iso")}});
  ASSERT_EQ(BuildUsb(stick).exit_code, 0) << last_output_;
  Select({{kOne, Image("velmo-live.iso")}, {kBig, Image("big.7z")}});
  ProcessResult r = BuildUsb(stick);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("Build failed"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("USB Built!"), std::string::npos) << r.output;
  StickReport report = Read(stick);
  EXPECT_EQ(report.ids, std::vector<std::string>{kOne});
  EXPECT_FALSE(report.Has("flt5"));
  ExpectConsistent(stick, "after the full stick");
}

// software.xml damaged: its copy stands in; both damaged: nothing is written.
TEST_F(BuildFaults, ADamagedInventoryIsNeverWrittenOver) {
  fs::path stick = Stick("damaged.img");
  Select({{kOne, Image("velmo-live.iso")}});
  ASSERT_EQ(BuildUsb(stick).exit_code, 0) << last_output_;
  fs::path junk = dir_->path() / "junk.xml";
  std::ofstream(junk) << "<ISOs><software ID=";
  auto put = [&](const char* file) {
    ASSERT_TRUE(
        RunProcess({"mcopy", "-o", "-i", Drive(stick), junk.string(), std::string("::/") + file}, Options(0, true))
            .ok());
  };
  put("VELMO/software.xml");
  ProcessResult listed = Cli({"installed", "--image", stick.string()});
  EXPECT_EQ(listed.exit_code, 0) << listed.output;
  EXPECT_NE(listed.output.find(kOne), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("software.xml.back"), std::string::npos) << listed.output;

  Select({{kOne, Image("velmo-live.iso")}, {kTwo, Image("velmo-live2.iso")}});
  ASSERT_EQ(BuildUsb(stick).exit_code, 0) << last_output_;
  EXPECT_EQ(Read(stick).ids, (std::vector<std::string>{kOne, kTwo}));
  ExpectConsistent(stick, "after the copy stood in");

  put("VELMO/software.xml");
  put("VELMO/software.xml.back");
  EXPECT_EQ(Cli({"installed", "--image", stick.string()}).exit_code, 1) << last_output_;
  EXPECT_EQ(BuildUsb(stick).exit_code, 1) << last_output_;
  EXPECT_NE(last_output_.find("cannot be read"), std::string::npos) << last_output_;
  EXPECT_EQ(Cli({"update-menu", "--image", stick.string()}).exit_code, 1) << last_output_;
  EXPECT_EQ(Cli({"uninstall", kOne, "--image", stick.string()}).exit_code, 1) << last_output_;
  EXPECT_EQ(Type(stick, "VELMO/software.xml"), "<ISOs><software ID=");
}

// The process that holds a whole-file lock (flock) on `file`, as /proc/locks shows it;
// 0 when none does.
pid_t FlockHolder(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF" (a waiter's line has "->" after the number)
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, where;
    pid_t pid = 0;
    fields >> number >> kind >> advisory >> mode >> pid >> where;
    if (fields && kind == "FLOCK" && where == id) return pid;
  }
  return 0;
}

// A second writer of the same stick is refused while the first one runs. The first is
// held still (SIGSTOP) once its lock on the stick shows, so that a fast build cannot
// end before the second asks, and let go when the second has ended.
TEST_F(BuildFaults, TwoBuildsOnOneStickTheSecondIsRefused) {
  fs::path stick = Stick("two.img");
  Select({{kOne, Image("velmo-live.iso")}});
  ASSERT_EQ(BuildUsb(stick).exit_code, 0) << last_output_;
  Select({{kTwo, Image("velmo-live2.iso")}});
  // A second program folder, as a second copy of the program would have.
  fs::path other = dir_->path() / "other-home";
  fs::remove_all(other);
  fs::copy(Home(), other, fs::copy_options::recursive);
  fs::remove(other / "VELMO.lock");
  ProcessResult first;
  std::thread running([&] {
    std::vector<std::string> argv = {
        (Home() / "velmo-cli").string(), "--home", Home().string(), "--yes", "build-usb", "--image", stick.string()};
    first = RunProcess(argv, Options(600000));
  });
  pid_t holder = 0;
  for (int round = 0; round < 60000 && holder == 0; ++round) {
    holder = FlockHolder(stick);
    if (holder == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ProcessResult second;
  if (holder != 0 && ::kill(holder, SIGSTOP) == 0) {
    std::vector<std::string> argv = {
        (other / "velmo-cli").string(), "--home", other.string(), "--yes", "build-usb", "--image", stick.string()};
    second = RunProcess(argv, Options(600000));
    ::kill(holder, SIGCONT);
  }
  running.join();
  ASSERT_NE(holder, 0) << "the first build never showed its lock on the stick: " << first.output;
  EXPECT_EQ(first.exit_code, 0) << first.output;
  EXPECT_EQ(second.exit_code, 1) << second.output;
  EXPECT_NE(second.output.find("another VELMO"), std::string::npos) << second.output;
  EXPECT_EQ(Read(stick).ids, (std::vector<std::string>{kOne, kTwo}));
  ExpectConsistent(stick, "after two writers");
}

// The processes still writing the image after velmo-cli was killed (mtools, 7-Zip run
// on their own), which the next run must not meet.
void WaitForToolsOf(const fs::path& folder) {
  for (int round = 0; round < 600; ++round) {
    bool busy = false;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
      // A process may end between the listing and the read: its line is then empty.
      std::string text = ReadFile(it->path() / "cmdline").value_or("");
      if (text.find(folder.string()) != std::string::npos) busy = true;
    }
    if (!busy) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// velmo-cli killed (SIGKILL) at many moments of a two-entry build, onto a stick that
// already holds boot files: whatever the moment, the next command finds a consistent
// stick, and a last build and the uninstall of everything leave nothing behind.
TEST_F(BuildFaults, KilledAtAnyMomentTheStickStaysConsistent) {
  // The boot files without an image: an entry built and uninstalled (a build of nothing
  // is refused).
  fs::path blank = Stick("blank.img");
  Select({{kOne, Image("velmo-live.iso")}});
  ASSERT_EQ(BuildUsb(blank).exit_code, 0) << last_output_;
  ASSERT_EQ(Cli({"uninstall", kOne, "--image", blank.string()}).exit_code, 0) << last_output_;
  Select({{kOne, Image("velmo-live.iso")}, {kTwo, Image("velmo-live2.iso")}});
  fs::path stick = Stick("killed.img");
  fs::copy_file(blank, stick, fs::copy_options::overwrite_existing);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(BuildUsb(stick).exit_code, 0) << last_output_;
  auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

  const int points = 12;
  int killed = 0;
  for (int k = 1; k < points; ++k) {
    int at = static_cast<int>(whole * k / points);
    std::string when = "killed after " + std::to_string(at) + " of " + std::to_string(whole) + " ms";
    fs::copy_file(blank, stick, fs::copy_options::overwrite_existing);
    ProcessResult r = BuildUsb(stick, at);
    if (r.killed) ++killed;
    WaitForToolsOf(dir_->path());
    // The next command puts the stick in order.
    ProcessResult listed = Cli({"installed", "--image", stick.string()});
    EXPECT_EQ(listed.exit_code, 0) << when << "\n" << listed.output;
    ExpectConsistent(stick, when);
  }
  EXPECT_GE(killed, points / 2) << "the builds ended before they could be killed";

  // A complete build on the last killed stick, then the uninstall of everything.
  ASSERT_EQ(BuildUsb(stick).exit_code, 0) << last_output_;
  EXPECT_EQ(Read(stick).ids, (std::vector<std::string>{kOne, kTwo}));
  ExpectConsistent(stick, "after the complete build");
  for (const char* id : {kOne, kTwo})
    ASSERT_EQ(Cli({"uninstall", id, "--image", stick.string()}).exit_code, 0) << last_output_;
  StickReport empty = Read(stick);
  EXPECT_TRUE(empty.ids.empty());
  EXPECT_TRUE(empty.counts.empty());
  for (const char* orphan : {"flt1", "flt2", "shared"}) EXPECT_FALSE(empty.Has(orphan)) << orphan;
  ExpectConsistent(stick, "after uninstalling everything");
}

// Ctrl+C (SIGINT) at several moments of a build that adds an entry to a stick holding
// another: a run either is cancelled (exit code 130, "Cancelled" and not "Built with
// errors", no entry summed up as installed, the stick put back at once: no journal
// left, the new entry not there) or had already finished; the stick is consistent
// either way.
TEST_F(BuildFaults, CtrlCCancelsTheBuildAndPutsTheStickBack) {
  fs::path base = Stick("cancel-base.img");
  Select({{kOne, Image("velmo-live.iso")}});
  ASSERT_EQ(BuildUsb(base).exit_code, 0) << last_output_;
  Select({{kOne, Image("velmo-live.iso")}, {kTwo, Image("velmo-live2.iso")}});
  fs::path stick = Stick("cancel.img");
  fs::copy_file(base, stick, fs::copy_options::overwrite_existing);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(BuildUsb(stick).exit_code, 0) << last_output_;
  auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

  int cancelled = 0;
  for (int percent : {25, 40, 55, 70, 85}) {
    const int at = static_cast<int>(whole * percent / 100);
    std::string when = "Ctrl+C after " + std::to_string(at) + " of " + std::to_string(whole) + " ms";
    fs::copy_file(base, stick, fs::copy_options::overwrite_existing);
    std::vector<std::string> argv = {
        (Home() / "velmo-cli").string(), "--home", Home().string(), "--yes", "build-usb", "--image", stick.string()};
    ProcessOptions options = Options(600000);
    std::atomic<pid_t> pid{0};
    options.on_start = [&pid](pid_t started) { pid = started; };
    std::thread interrupt([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(at));
      if (pid > 0) ::kill(pid, SIGINT);
    });
    ProcessResult r = RunProcess(argv, options);
    interrupt.join();
    ASSERT_TRUE(r.exit_code == 130 || r.exit_code == 0) << when << "\n" << r.output;
    StickReport report = Read(stick);
    if (r.exit_code == 130) {
      ++cancelled;
      EXPECT_NE(r.output.find("Cancelled"), std::string::npos) << when << "\n" << r.output;
      EXPECT_EQ(r.output.find("USB Built!"), std::string::npos) << when;
      // A cancel, not errors; the summary counts nothing the stick no longer holds.
      EXPECT_EQ(r.output.find("Built with errors"), std::string::npos) << when << "\n" << r.output;
      EXPECT_EQ(r.output.find("  installed:"), std::string::npos) << when << "\n" << r.output;
      EXPECT_FALSE(report.has_journal) << when;  // put back by the build itself
      EXPECT_EQ(report.ids, std::vector<std::string>{kOne}) << when;
    } else {
      EXPECT_EQ(report.ids, (std::vector<std::string>{kOne, kTwo})) << when;
    }
    ExpectConsistent(stick, when);
    EXPECT_EQ(Cli({"installed", "--image", stick.string()}).exit_code, 0) << when << "\n" << last_output_;
  }
  EXPECT_GE(cancelled, 2) << "the builds ended before Ctrl+C reached them";
}

// Ctrl+C during "velmo-cli uninstall" on a stick holding two entries that share a
// folder. Before the first file is removed the uninstall stops: exit code 130,
// "Cancelled", the stick as it was (at its question on a terminal, surely). From the
// first removal on it completes and says it was too late. Either way fsck.fat finds the stick clean and the inventory,
// the counts and the files agree.
TEST_F(BuildFaults, CtrlCDuringAnUninstallLeavesTheStickConsistent) {
  fs::path base = Stick("uninstall-base.img");
  Select({{kOne, Image("velmo-live.iso")}, {kTwo, Image("velmo-live2.iso")}});
  ASSERT_EQ(BuildUsb(base).exit_code, 0) << last_output_;
  fs::path stick = Stick("uninstall.img");
  for (const char* at : {"Start to uninstall", "Deleting file"}) {
    std::string when = std::string("Ctrl+C on \"") + at + "\"";
    fs::copy_file(base, stick, fs::copy_options::overwrite_existing);
    std::vector<std::string> argv = {(Home() / "velmo-cli").string(),
                                     "--home",
                                     Home().string(),
                                     "--yes",
                                     "uninstall",
                                     kOne,
                                     "--image",
                                     stick.string()};
    ProcessOptions options = Options(600000);
    std::atomic<pid_t> pid{0};
    bool sent = false;
    options.on_start = [&pid](pid_t started) { pid = started; };
    options.on_line = [&](const std::string& line) {
      if (!sent && pid > 0 && line.find(at) != std::string::npos) {
        sent = true;
        ::kill(pid, SIGINT);
      }
    };
    ProcessResult r = RunProcess(argv, options);
    ASSERT_TRUE(sent) << when << "\n" << r.output;
    StickReport report = Read(stick);
    // The start is a moment before the first removal; under a heavy load the signal
    // may come after it, and then the uninstall completes.
    if (r.exit_code == 130) {
      EXPECT_NE(r.output.find("Cancelled"), std::string::npos) << when << "\n" << r.output;
      EXPECT_EQ(report.ids, (std::vector<std::string>{kOne, kTwo})) << when;
    } else {
      EXPECT_EQ(r.exit_code, 0) << when << "\n" << r.output;
      EXPECT_NE(r.output.find("Too late to cancel"), std::string::npos) << when << "\n" << r.output;
      EXPECT_EQ(report.ids, std::vector<std::string>{kTwo}) << when;
    }
    // Once a file is gone the uninstall runs to its end.
    if (std::string(at) == "Deleting file") {
      EXPECT_EQ(r.exit_code, 0) << when << "\n" << r.output;
    }
    ExpectConsistent(stick, when);
    EXPECT_EQ(Cli({"installed", "--image", stick.string()}).exit_code, 0) << when << "\n" << last_output_;
  }

  // On a terminal, Ctrl+C at the uninstall's question: cancelled, nothing touched.
  fs::copy_file(base, stick, fs::copy_options::overwrite_existing);
  TerminalRun run = RunOnTerminalPressingCtrlC(
      {(Home() / "velmo-cli").string(), "--home", Home().string(), "uninstall", kOne, "--image", stick.string()},
      "[y/N]");
  EXPECT_TRUE(run.pressed) << run.output;
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 130) << run.output;
  EXPECT_NE(run.output.find("Cancelled"), std::string::npos) << run.output;
  EXPECT_EQ(Read(stick).ids, (std::vector<std::string>{kOne, kTwo}));
  ExpectConsistent(stick, "Ctrl+C at the question");
}

// On a pipe: plain lines, each entry's result and a summary; no tool banners or
// listings unless --verbose, given after the command like every global option.
TEST_F(BuildFaults, OnAPipeThePlainLinesCarryNoToolOutput) {
  Select({{kOne, Image("velmo-live.iso")}});
  fs::path stick = Stick("pipe.img");
  ProcessResult plain = BuildUsb(stick);
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  for (const char* raw : {"7-Zip [64]", "p7zip Version", "Scanning the drive", "Everything is Ok", "\b", "\033["})
    EXPECT_EQ(plain.output.find(raw), std::string::npos) << raw << "\n" << plain.output;
  for (const char* line :
       {"[ 1/1 ] ", ": installed", "Summary", "installed:", "time:", "output:", "exit code:       0"})
    EXPECT_NE(plain.output.find(line), std::string::npos) << line << "\n" << plain.output;

  fs::remove(stick);
  ProcessResult verbose = Cli({"build-usb", "--image", stick.string(), "--size", "64M", "--verbose"});
  ASSERT_EQ(verbose.exit_code, 0) << verbose.output;
  EXPECT_NE(verbose.output.find("Everything is Ok"), std::string::npos) << verbose.output;

  ProcessResult quiet = Cli({"build-usb", "--image", stick.string(), "-q"});
  EXPECT_EQ(quiet.exit_code, 0) << quiet.output;
  EXPECT_EQ(quiet.output.find("Summary"), std::string::npos) << quiet.output;
  EXPECT_EQ(quiet.output.find("[ 1/1 ]"), std::string::npos) << quiet.output;
}

// --json: standard output holds JSON objects only, one per line: the start, progress,
// each entry's result and the end with the exit code.
TEST_F(BuildFaults, JsonEventsOnePerLine) {
  Select({{kOne, Image("velmo-live.iso")}, {kUnknown, Image("velmo-live3.iso")}});
  fs::path stick = Stick("json.img");
  ProcessOptions options;
  options.mode = LaunchMode::ReadHidden;  // standard output alone
  options.timeout_ms = 600000;
  ProcessResult r = RunProcess({(Home() / "velmo-cli").string(), "build-usb", "--image", stick.string(), "--size",
                                "64M", "--home", Home().string(), "--json", "--yes"},
                               options);
  EXPECT_EQ(r.exit_code, 3) << r.output;
  std::istringstream lines(r.output);
  std::vector<std::string> events;
  std::vector<nlohmann::json> entries;
  for (std::string line; std::getline(lines, line);) {
    auto event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(event.is_object()) << line;
    ASSERT_TRUE(event["event"].is_string()) << line;
    // Report lines (the questions' and the header's come before the build) aside.
    if (event["event"] != "report") events.push_back(event["event"]);
    if (event["event"] == "entry") entries.push_back(event);
    if (event["event"] == "end") {
      EXPECT_EQ(event["exit_code"], 3);
      EXPECT_EQ(event["result"], "done-with-failed-entries");
    }
    if (event["event"] == "progress") {
      EXPECT_GE(event["build_percent"].get<int>(), 0);
      // Full only once every entry is done.
      if (event["build_percent"] == 100) {
        EXPECT_EQ(entries.size(), 2u) << line;
      }
    }
  }
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "start");
  EXPECT_EQ(events.back(), "end");
  EXPECT_NE(std::find(events.begin(), events.end(), "progress"), events.end());
  ASSERT_EQ(entries.size(), 2u) << r.output;
  EXPECT_EQ(entries[0]["id"], kOne);
  EXPECT_EQ(entries[0]["result"], "installed");
  EXPECT_EQ(entries[1]["id"], kUnknown);
  EXPECT_EQ(entries[1]["result"], "failed");
  ASSERT_FALSE(entries[1]["reasons"].empty());
  EXPECT_EQ(entries[1]["reasons"][0].get<std::string>().rfind("Unknown rule command", 0), 0u) << r.output;
}

// On a terminal (a pseudo-terminal here): one status area redrawn in place, with the
// entry, "[ i/n ]", the bars and the bytes.
TEST_F(BuildFaults, OnATerminalTheStatusAreaIsRedrawnInPlace) {
  Select({{kOne, Image("velmo-live.iso")}});
  fs::path stick = Stick("tty.img");
  std::vector<std::string> args = {(Home() / "velmo-cli").string(),
                                   "--home",
                                   Home().string(),
                                   "build-usb",
                                   "--image",
                                   stick.string(),
                                   "--size",
                                   "64M",
                                   "--yes"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 160;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    output.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  // Drawn more than once, each time over the last one (cursor up, line cleared).
  size_t redraws = 0;
  for (size_t at = output.find("\033[1A\r\033[K"); at != std::string::npos; at = output.find("\033[1A\r\033[K", at + 1))
    ++redraws;
  EXPECT_GE(redraws, 2u) << output;
  EXPECT_NE(output.find("[ 1/1 ] "), std::string::npos) << output;
  EXPECT_NE(output.find("entry ["), std::string::npos) << output;
  EXPECT_NE(output.find("% "), std::string::npos) << output;
  EXPECT_NE(output.find(" / "), std::string::npos) << output;  // bytes done of the total
  EXPECT_EQ(output.find("p7zip Version"), std::string::npos) << output;
  EXPECT_NE(output.find("Summary"), std::string::npos) << output;
}

}  // namespace
}  // namespace velmo
