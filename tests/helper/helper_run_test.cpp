// Needs installed programs: losetup mkfs.fat mtools syslinux blkid
// The built velmo-helper run as root (as pkexec would start it) with requests it must
// refuse, with a loop device it formats and makes bootable, and with one whose open
// disk it hands back for QEMU. A loop device is not a
// removable unit: root in person lets the helper take fixed disks with
// VELMO_HELPER_FIXED_DISKS=1, which pkexec never passes on (and which PKEXEC_UID turns
// off). Skipped when not root or where loop devices are not permitted.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "devices/qemu_disk.h"
#include "platform/block_device.h"
#include "platform/process.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

const fs::path kHelper = fs::path(VELMO_HOME_DIR) / "velmo-helper";

ProcessResult Tool(const std::vector<std::string>& argv) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  options.timeout_ms = 120000;
  return RunProcess(argv, options);
}

struct Env {
  bool fixed = false;
  bool through_pkexec = false;
};

ProcessResult Helper(const std::string& request, Env env = {}, std::vector<std::string> args = {}) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadHidden;
  options.input = request.empty() ? std::string("\n") : request;
  options.timeout_ms = 300000;
  options.env = {{"VELMO_HELPER_FIXED_DISKS", env.fixed ? "1" : "0"}};
  if (env.through_pkexec) options.env.emplace_back("PKEXEC_UID", "1000");
  std::vector<std::string> argv = {kHelper.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, options);
}

std::string Request(const std::string& op, const std::string& device, const std::string& more = "") {
  return "VELMO-HELPER 1\nop=" + op + "\ndevice=" + device + "\n" + more;
}

// The source of the mount of "/" when it is a block device: the running system's disk.
std::string RootDevice() {
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string id, parent, majmin, root, target;
    words >> id >> parent >> majmin >> root >> target;
    if (target != "/") continue;
    auto dash = line.find(" - ");
    std::istringstream rest(line.substr(dash + 3));
    std::string type, source;
    rest >> type >> source;
    std::error_code ec;
    if (fs::is_block_file(source, ec)) return source;
  }
  return {};
}

class HelperRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "velmo-helper runs as root";
    ASSERT_TRUE(fs::exists(kHelper)) << kHelper;
  }
  TempDir work;
};

TEST_F(HelperRunTest, RefusesWhatItMustAndChangesNothing) {
  // A loop device with a FAT32 volume on the whole of it: a fixed disk to discovery.
  fs::path image = work.path() / "fixed.img";
  ASSERT_TRUE(Tool({"truncate", "-s", "40M", image.string()}).ok());
  ASSERT_TRUE(Tool({"mkfs.fat", "-F", "32", "-n", "KEEP", "-i", "0badcafe", image.string()}).ok());
  LoopDevice fat(image, false);
  if (!fat.ok()) GTEST_SKIP() << fat.why();
  // One without any file system: discovery does not offer it, whatever the settings.
  fs::path blank_image = work.path() / "blank.img";
  ASSERT_TRUE(Tool({"truncate", "-s", "8M", blank_image.string()}).ok());
  LoopDevice blank(blank_image, false);
  ASSERT_TRUE(blank.ok()) << blank.why();
  // A plain file where devices live.
  const fs::path file = "/dev/shm/velmo-helper-test-" + std::to_string(::getpid());
  std::ofstream(file) << "not a device";
  struct Remove {
    fs::path path;
    ~Remove() { fs::remove(path); }
  } remove_file{file};

  struct Case {
    std::string name, request;
    Env env;
    int exit_code;
    std::string reason;
  } cases[] = {
      {"malformed", "Format /dev/sdb1 please\n", {}, 3, "malformed request: the request does not start with"},
      {"empty", "", {}, 3, "malformed request"},
      {"unknown op", Request("wipe", fat.device()), {true}, 3, "unknown operation: wipe"},
      {"label with a command", Request("format", fat.device(), "label=$(id)\n"), {true}, 3, "not a volume label"},
      {"character device", Request("format", "/dev/null"), {true}, 2, "/dev/null is not a block device"},
      {"missing node", Request("format", "/dev/velmo-no-such-node"), {true}, 2, "does not exist"},
      {"plain file", Request("format", file.string()), {true}, 2, "is not a block device"},
      {"path leaving /dev", Request("format", "/dev/../" + work.path().string()), {true}, 3, "not a device path"},
      {"not offered", Request("format", blank.device()), {true}, 2, blank.device() + " is not offered"},
      {"fixed disk", Request("format", fat.device()), {}, 2, "hard disks are hidden"},
      {"fixed disk through pkexec", Request("bootable", fat.device()), {true, true}, 2, "hard disks are hidden"},
  };
  for (const auto& c : cases) {
    ProcessResult run = Helper(c.request, c.env);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\n" << run.output;
    EXPECT_EQ(run.output.rfind("VELMO-HELPER 1\nresult=refused\nreason=", 0), 0u) << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.name << "\n" << run.output;
  }
  EXPECT_EQ(Helper(Request("format", fat.device()), {true}, {"--force"}).exit_code, 3) << "arguments are refused";

  // The running system's disk, even with fixed disks allowed.
  if (std::string root = RootDevice(); !root.empty()) {
    ProcessResult run = Helper(Request("format", root), {true});
    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_NE(run.output.find("on the disk of the running system"), std::string::npos) << run.output;
  }
  auto tags = ProbeDevice(fat.device()).value_or(DeviceTags{});
  EXPECT_EQ(tags["LABEL"], "KEEP");
  EXPECT_EQ(tags["UUID"], "0BAD-CAFE");
}

TEST_F(HelperRunTest, FormatsALoopDeviceAndMakesItBootable) {
  const fs::path mbr = "/usr/lib/syslinux/mbr/mbr.bin";
  if (!fs::exists(mbr) || FindProgram("syslinux").empty()) GTEST_SKIP() << "syslinux is not installed";
  fs::path image = work.path() / "stick.img";
  ASSERT_TRUE(WriteOnePartitionDisk(image, 64));
  LoopDevice loop(image, true);
  if (!loop.ok()) GTEST_SKIP() << loop.why();
  const std::string part = loop.Partition(1);
  ASSERT_TRUE(Tool({"mkfs.fat", "-F", "32", "-n", "OLD", "-i", "12345678", part}).ok());

  ProcessResult format = Helper(Request("format", part, "label=VELMO\n"), {true});
  ASSERT_EQ(format.exit_code, 0) << format.output;
  EXPECT_NE(format.output.find("result=done\nreason=formatted\n"), std::string::npos) << format.output;
  EXPECT_NE(format.output.find("mkfs.fat -F 32 -n VELMO " + part + " -> 0"), std::string::npos) << format.output;
  auto tags = ProbeDevice(part).value_or(DeviceTags{});
  EXPECT_EQ(tags["LABEL"], "VELMO");
  EXPECT_EQ(tags["VERSION"], "FAT32");
  EXPECT_NE(tags["UUID"], "1234-5678");

  // Without the boot folder syslinux has nowhere to go: the helper says it failed.
  ProcessResult early = Helper(Request("bootable", part), {true});
  EXPECT_EQ(early.exit_code, 1) << early.output;
  EXPECT_NE(early.output.find("result=failed"), std::string::npos);

  ASSERT_TRUE(Tool({"mmd", "-i", part, "::/VELMO"}).ok());
  ProcessResult boot = Helper(Request("bootable", part), {true});
  ASSERT_EQ(boot.exit_code, 0) << boot.output;
  EXPECT_NE(boot.output.find("result=done\nreason=bootable\n"), std::string::npos) << boot.output;
  EXPECT_NE(boot.output.find("MBR written on " + loop.device()), std::string::npos) << boot.output;
  EXPECT_NE(Tool({"mdir", "-a", "-b", "-i", part, "::/VELMO"}).output.find("ldlinux.sys"), std::string::npos);
  std::string head(440, '\0'), code(440, '\0');
  std::ifstream(loop.device(), std::ios::binary).read(head.data(), 440);
  std::ifstream(mbr, std::ios::binary).read(code.data(), 440);
  EXPECT_TRUE(head == code) << "the disk does not start with syslinux's MBR";
  EXPECT_NE(Tool({"sfdisk", "--dump", loop.device()}).output.find("bootable"), std::string::npos);

  // The repair writes the same.
  ProcessResult repair = Helper(Request("repair", part), {true});
  EXPECT_EQ(repair.exit_code, 0) << repair.output;
}

// The helper's call as a user's process makes it, with `env` in the place of pkexec (the
// helper then inherits this process's environment, which allows fixed disks).
HelperCall CallForDisk(const std::string& disk, bool write) {
  HelperRequest request;
  request.op = HelperOp::Qemu;
  request.device = disk;
  request.write = write;
  return CallHelperForDescriptor("/usr/bin/env", kHelper, request);
}

std::string ReadAt(const std::string& device, off_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  ssize_t n = ::pread(fd, bytes.data(), size, offset);
  ::close(fd);
  return n == static_cast<ssize_t>(size) ? bytes : std::string();
}

TEST_F(HelperRunTest, HandsTheOpenDiskBackForQemu) {
  fs::path image = work.path() / "stick.img";
  ASSERT_TRUE(WriteOnePartitionDisk(image, 40));
  LoopDevice loop(image, true);
  if (!loop.ok()) GTEST_SKIP() << loop.why();
  const std::string part = loop.Partition(1);
  ASSERT_TRUE(Tool({"mkfs.fat", "-F", "32", "-n", "STICK", part}).ok());
  ::setenv("VELMO_HELPER_FIXED_DISKS", "1", 1);
  struct Unset {
    ~Unset() { ::unsetenv("VELMO_HELPER_FIXED_DISKS"); }
  } unset;

  // What it must refuse, and a standard input it cannot hand a descriptor over.
  struct Case {
    std::string name, request;
    Env env;
    int exit_code;
    std::string answer;
  } cases[] = {
      {"a partition", Request("qemu", part), {true}, 2, "is a partition: QEMU takes the whole disk " + loop.device()},
      {"a fixed disk through pkexec", Request("qemu", loop.device()), {true, true}, 2, "hard disks are hidden"},
      {"a character device", Request("qemu", "/dev/zero", "write=1\n"), {true}, 2, "is not a block device"},
      {"a label", Request("qemu", loop.device(), "label=VELMO\n"), {true}, 3, "only a format takes a label"},
      {"a pipe for standard input",
       Request("qemu", loop.device(), "write=1\n"),
       {true},
       1,
       "result=failed\nreason=the disk's descriptor could not be handed back: standard input is not a socket"},
  };
  for (const auto& c : cases) {
    ProcessResult run = Helper(c.request, c.env);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find(c.answer), std::string::npos) << c.name << "\n" << run.output;
  }

  // Read-write: what goes through the descriptor is on the loop device (in the gap
  // before the partition, which the file system does not use).
  HelperCall call = CallForDisk(loop.device(), true);
  ASSERT_EQ(call.kind, HelperCallKind::Answered) << call.detail;
  EXPECT_EQ(call.answer.result, HelperResult::Done) << call.answer.reason;
  EXPECT_EQ(call.answer.reason, "opened read-write");
  ASSERT_GE(call.fd, 0);
  QemuDisk disk(call.fd);
  EXPECT_EQ(::fcntl(disk.fd(), F_GETFL) & O_ACCMODE, O_RDWR);
  EXPECT_NE(::fcntl(disk.fd(), F_GETFD) & FD_CLOEXEC, 0) << "only QEMU may inherit it, on purpose";
  const std::string marker = "written through the helper's descriptor";
  ASSERT_EQ(::pwrite(disk.fd(), marker.data(), marker.size(), 100 * 512), static_cast<ssize_t>(marker.size()));
  ASSERT_EQ(::fsync(disk.fd()), 0);
  EXPECT_EQ(ReadAt(loop.device(), 100 * 512, marker.size()), marker);

  // Read-only: the guest's writes go to QEMU's snapshot, and the descriptor cannot write.
  HelperCall read_only = CallForDisk(loop.device(), false);
  ASSERT_EQ(read_only.kind, HelperCallKind::Answered) << read_only.detail;
  ASSERT_GE(read_only.fd, 0) << read_only.answer.reason;
  QemuDisk reader(read_only.fd);
  EXPECT_EQ(::fcntl(reader.fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_LT(::pwrite(reader.fd(), "x", 1, 0), 0);
  std::string head(marker.size(), '\0');
  EXPECT_EQ(::pread(reader.fd(), head.data(), head.size(), 100 * 512), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(head, marker);

  // A refusal hands nothing back.
  HelperCall refused = CallForDisk(part, true);
  ASSERT_EQ(refused.kind, HelperCallKind::Answered) << refused.detail;
  EXPECT_EQ(refused.answer.result, HelperResult::Refused);
  EXPECT_EQ(refused.fd, -1);
}

}  // namespace
}  // namespace velmo
