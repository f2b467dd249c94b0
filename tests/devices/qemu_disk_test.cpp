// The QEMU test's disk as a process that runs as the user gets it: from velmo-helper
// (what it asks for, what each answer gives), or opened by itself when it may.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/context.h"
#include "devices/qemu_disk.h"
#include "platform/files.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Drives OpenDiskForQemu through a scripted helper and access check, covering three paths: the
// helper hands back a descriptor, the helper call is refused or fails, and a process allowed to
// open the disk opens it itself. The fixture records each helper request in its text form and
// returns whatever reply holds, so each test sets reply and accessible before calling. Tests then
// check the request text, the messages shown and the daily log.
struct QemuDiskTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
  std::vector<std::string> requests;
  HelperCall reply;
  bool accessible = false;

  DeviceSystem System() {
    DeviceSystem system;
    system.is_root = false;
    // Both arguments are ignored; only the accessible member decides.
    system.accessible = [this](const std::string&, bool) { return accessible; };
    system.helper = [this](const HelperRequest& request) {
      requests.push_back(RequestText(request));
      return reply;
    };
    return system;
  }
};

TEST_F(QemuDiskTest, TheHelpersDescriptorIsTheDisk) {
  // Any open descriptor serves here; the test checks that the QemuDisk holds exactly this number
  // and that it closes it.
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  reply.kind = HelperCallKind::Answered;
  reply.answer = {HelperResult::Done, "opened read-write", {"/dev/sdb opened for QEMU"}};
  reply.fd = fd;
  QemuDisk disk = OpenDiskForQemu(ctx, System(), "/dev/sdb", true);
  ASSERT_TRUE(disk.ok()) << disk.detail;
  EXPECT_EQ(disk.fd(), fd);
  ASSERT_EQ(requests.size(), 1u);
  // The request ends with write=1 because write access was asked for; the read-only requests below
  // have no write line.
  EXPECT_EQ(requests[0], "VELMO-HELPER 1\nop=qemu\ndevice=/dev/sdb\nwrite=1\n");
  EXPECT_TRUE(ui.messages.empty());
  auto log = ReadText(ctx.log.DailyLogPath()).value_or("");
  EXPECT_NE(log.find("velmo-helper: /dev/sdb opened for QEMU"), std::string::npos) << log;
  // The object closes it.
  disk = QemuDisk();
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST_F(QemuDiskTest, NoDescriptorWithoutTheHelpersWork) {
  struct Case {
    HelperCallKind kind;
    HelperAnswer answer;
    std::string detail, shown;
  } cases[] = {
      {HelperCallKind::AuthorisationNeeded, {}, "authorisation needed: no agent", "needs an administrator's"},
      {HelperCallKind::AuthorisationRefused, {}, "authorisation refused", "was refused: nothing has been changed"},
      {HelperCallKind::Answered,
       {HelperResult::Refused, "/dev/sda is not offered: on the disk of the running system", {}},
       "velmo-helper refused: /dev/sda is not offered",
       "velmo-helper refused to write to the unit /dev/sda"},
      {HelperCallKind::Answered,
       {HelperResult::Failed, "cannot open /dev/sda: No medium found", {}},
       "cannot open /dev/sda: No medium found",
       "cannot open /dev/sda: No medium found"},
  };
  for (const auto& c : cases) {
    ui.messages.clear();
    requests.clear();
    // Each case replays one helper outcome; the disk must be unusable, its detail must start with
    // the expected text, and the user must see the given message.
    reply = {c.kind, c.answer, "no agent"};
    QemuDisk disk = OpenDiskForQemu(ctx, System(), "/dev/sda", false);
    EXPECT_FALSE(disk.ok()) << c.detail;
    // rfind from position 0 is a prefix test.
    EXPECT_EQ(disk.detail.rfind(c.detail, 0), 0u) << disk.detail;
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "VELMO-HELPER 1\nop=qemu\ndevice=/dev/sda\n");
    EXPECT_TRUE(ui.Showed(c.shown)) << c.shown;
  }
}

TEST_F(QemuDiskTest, AProcessThatMayOpenTheDiskOpensItItself) {
  accessible = true;
  // Not a block device: refused after the open, without the helper.
  const fs::path file = home.path() / "stick.img";
  std::ofstream(file) << "stick";
  // Because accessible is true the file is opened directly and no helper request is made, so the
  // refusal comes from the block-device check after the open.
  QemuDisk disk = OpenDiskForQemu(ctx, System(), file.string(), true);
  EXPECT_FALSE(disk.ok());
  EXPECT_EQ(disk.detail, file.string() + " is not a block device");
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(ui.Showed("is not a block device"));

  QemuDisk missing = OpenDiskForQemu(ctx, System(), "/dev/velmo-no-such-disk", false);
  EXPECT_FALSE(missing.ok());
  // The open's error text is passed through unchanged in the detail.
  EXPECT_EQ(missing.detail, "cannot open /dev/velmo-no-such-disk: No such file or directory");
  EXPECT_TRUE(requests.empty());
}

}  // namespace
}  // namespace velmo
