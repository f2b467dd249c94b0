// velmo-helper's request and answer, how a user's process calls it through pkexec, and
// what the helper does with a request on a scripted machine: which volumes it refuses,
// what it runs for the ones discovery offers.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/context.h"
#include "devices/privileged.h"
#include "devices/target_commands.h"
#include "fake_system.h"
#include "platform/files.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// A format request with a label and retry set is written, then parsed back field by field.
TEST(HelperRequest, TheWrittenFormIsReadBack) {
  HelperRequest format{HelperOp::Format, "/dev/sdb1", "STICK_2", true};
  // The header line "VELMO-HELPER 1" comes first, then one key=value line per field; retry true is
  // written as 1.
  EXPECT_EQ(RequestText(format), "VELMO-HELPER 1\nop=format\ndevice=/dev/sdb1\nlabel=STICK_2\nretry=1\n");
  std::string error;
  auto back = ParseHelperRequest(RequestText(format), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->op, HelperOp::Format);
  EXPECT_EQ(back->device, "/dev/sdb1");
  EXPECT_EQ(back->label, "STICK_2");
  EXPECT_TRUE(back->retry);

  for (HelperOp op : {HelperOp::Bootable, HelperOp::Repair}) {
    // A request given only an op and a device parses back to the same op and device, for Bootable
    // and Repair alike.
    auto parsed = ParseHelperRequest(RequestText({op, "/dev/mmcblk0p1"}), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->op, op);
    EXPECT_EQ(parsed->device, "/dev/mmcblk0p1");
  }

  // QEMU's disk: read-only unless written out; write=1 is its own key.
  HelperRequest qemu{HelperOp::Qemu, "/dev/sdb"};
  // With write false the qemu request has no write line at all; setting it adds write=1.
  EXPECT_EQ(RequestText(qemu), "VELMO-HELPER 1\nop=qemu\ndevice=/dev/sdb\n");
  qemu.write = true;
  EXPECT_EQ(RequestText(qemu), "VELMO-HELPER 1\nop=qemu\ndevice=/dev/sdb\nwrite=1\n");
  for (bool write : {false, true}) {
    qemu.write = write;
    auto parsed = ParseHelperRequest(RequestText(qemu), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->op, HelperOp::Qemu);
    EXPECT_EQ(parsed->device, "/dev/sdb");
    EXPECT_EQ(parsed->write, write);
  }
}

// Each text has to be refused with an error containing its reason.
TEST(HelperRequest, MalformedRequestsAreRefusedWithTheirReason) {
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"", "does not start with"},
      {"VELMO-HELPER 2\nop=format\ndevice=/dev/sdb1\n", "does not start with"},
      {"velmo-helper 1\nop=format\ndevice=/dev/sdb1\n", "does not start with"},
      {"VELMO-HELPER 1\ndevice=/dev/sdb1\n", "names no operation"},
      {"VELMO-HELPER 1\nop=wipe\ndevice=/dev/sdb1\n", "unknown operation: wipe"},
      {"VELMO-HELPER 1\nop=format\n", "names no device"},
      {"VELMO-HELPER 1\nop=format\ndevice=/tmp/stick.img\n", "not a device path"},
      {"VELMO-HELPER 1\nop=format\ndevice=/dev/../etc/passwd\n", "not a device path"},
      {"VELMO-HELPER 1\nop=format\ndevice=/dev/sdb1 -I\n", "not a device path"},
      {"VELMO-HELPER 1\nop=format\ndevice=/dev/sdb1\ndevice=/dev/sda\n", "given twice"},
      {"VELMO-HELPER 1\nop=format\ndevice=/dev/sdb1\nforce=1\n", "unknown key: force"},
      {"VELMO-HELPER 1\nop=format\ndevice=/dev/sdb1\nno equals sign\n", "not a key=value line"},
      {"VELMO-HELPER 1\nop=format\ndevice=/dev/sdb1\nlabel=far too long label\n", "not a volume label"},
      {"VELMO-HELPER 1\nop=format\ndevice=/dev/sdb1\nlabel=$(reboot)\n", "not a volume label"},
      {"VELMO-HELPER 1\nop=bootable\ndevice=/dev/sdb1\nlabel=VELMO\n", "only a format takes a label"},
      {"VELMO-HELPER 1\nop=repair\ndevice=/dev/sdb1\nretry=1\n", "only for a format"},
      {"VELMO-HELPER 1\nop=format\ndevice=/dev/sdb1\nwrite=1\n", "only for qemu"},
      {"VELMO-HELPER 1\nop=qemu\ndevice=/dev/sdb\nwrite=yes\n", "write is 0 or 1"},
      {"VELMO-HELPER 1\nop=qemu\ndevice=/dev/sdb\nlabel=VELMO\n", "only a format takes a label"},
      {"VELMO-HELPER 1\nop=format\ndevice=/dev/sdb1\r\n", "control character"},
      {"VELMO-HELPER 1\nop=format\ndevice=/dev/sdb1\n" + std::string(kMaxRequestBytes, '\n'), "longer than"},
  };
  // The header must match exactly, so version 2 and a lowercase header fail the same first check;
  // a device must be a plain /dev path, so a file under /tmp, a path with .. and one followed by
  // an option all fail; the last case appends kMaxRequestBytes newlines, which puts the text over
  // the limit whatever the rest holds.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseHelperRequest(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(HelperRequest, AnswersAreReadAfterWhatCameBefore) {
  // Result, reason and log lines of a failed answer.
  HelperAnswer answer{HelperResult::Failed, "two\nlines", {"mkfs.fat -F 32 -> 1", "tab\there"}};
  std::string text = AnswerText(answer);
  // Newlines in the reason and tabs in a log line become spaces, so each field stays on its one
  // line.
  EXPECT_EQ(text, "VELMO-HELPER 1\nresult=failed\nreason=two lines\nlog=mkfs.fat -F 32 -> 1\nlog=tab here\n");
  // Lines before the header are skipped, so output printed ahead of the helper's answer does not
  // hide it.
  auto back = ParseHelperAnswer("some loader warning\n" + text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->result, HelperResult::Failed);
  EXPECT_EQ(back->reason, "two lines");
  EXPECT_EQ(back->log, (std::vector<std::string>{"mkfs.fat -F 32 -> 1", "tab here"}));
  // No header at all: not an answer.
  EXPECT_FALSE(ParseHelperAnswer("Error executing command as another user: Not authorized\n"));
  // A header without a result line is not an answer either.
  EXPECT_FALSE(ParseHelperAnswer("VELMO-HELPER 1\nreason=no result\n"));
  // Done exits with 0 and Refused with 2.
  EXPECT_EQ(ExitCode(HelperResult::Done), 0);
  EXPECT_EQ(ExitCode(HelperResult::Refused), 2);
}

// A stand-in for pkexec: a script that says what pkexec says and exits as it does.
fs::path FakePkexec(const TempDir& dir, const std::string& body) {
  // The script is written as a shell script running the given body.
  fs::path script = dir.path() / "pkexec";
  WriteText(script, "#!/bin/sh\n" + body + "\n");
  // owner_all gives the execute bit needed to run it.
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// pkexec's outcomes sort into three kinds: authorisation needed, authorisation refused, or an
// answer from the helper.
TEST(CallHelper, PkexecsOutcomesBecomeNeededRefusedOrAnswered) {
  TempDir dir;
  const HelperRequest request{HelperOp::Format, "/dev/sdb1"};
  const fs::path helper = "/usr/libexec/velmo/velmo-helper";

  // An empty pkexec path is reported as pkexec not being installed.
  HelperCall none = CallHelperWith({}, helper, request);
  EXPECT_EQ(none.kind, HelperCallKind::AuthorisationNeeded);
  EXPECT_NE(none.detail.find("pkexec is not installed"), std::string::npos);
  // An empty helper path also yields AuthorisationNeeded, even with a pkexec script that would
  // exit 0.
  EXPECT_EQ(CallHelperWith(FakePkexec(dir, "exit 0"), {}, request).kind, HelperCallKind::AuthorisationNeeded);

  struct Case {
    std::string body;
    HelperCallKind kind;
    std::string detail;
  } cases[] = {
      {"echo 'Error executing command as another user: Request dismissed'; exit 126",
       HelperCallKind::AuthorisationRefused, "dismissed"},
      {"echo 'Error executing command as another user: Not authorized'; exit 127", HelperCallKind::AuthorisationRefused,
       "Not authorized"},
      {"echo 'Error getting authority: Could not connect: No such file or directory'; exit 127",
       HelperCallKind::AuthorisationNeeded, "Error getting authority"},
  };
  // The kind follows pkexec's message as well as its exit code: both exit-127 cases differ, "Not
  // authorized" being a refusal while "Error getting authority" leaves authorisation still needed.
  for (const auto& c : cases) {
    HelperCall call = CallHelperWith(FakePkexec(dir, c.body), helper, request);
    EXPECT_EQ(call.kind, c.kind) << c.body;
    EXPECT_NE(call.detail.find(c.detail), std::string::npos) << call.detail;
  }

  // Authorised: pkexec runs the helper with the request on its input; here the
  // stand-in echoes the request's lines back as the helper's log.
  HelperCall answered = CallHelperWith(
      FakePkexec(dir, "[ \"$1\" = " + helper.string() +
                          " ] || exit 99\necho 'VELMO-HELPER 1'\necho result=done\necho reason=formatted\n"
                          "while read -r line; do echo \"log=$line\"; done\nexit 0"),
      helper, request);
  ASSERT_EQ(answered.kind, HelperCallKind::Answered) << answered.detail;
  EXPECT_EQ(answered.answer.result, HelperResult::Done);
  // The log echoes the request, which carries label=VELMO although none was set on it.
  EXPECT_EQ(answered.answer.log,
            (std::vector<std::string>{"VELMO-HELPER 1", "op=format", "device=/dev/sdb1", "label=VELMO"}));
}

// The installed programs find the helper of their own prefix first, even when the build
// was configured for another; then the configured place; then the program folder's own.
// The paths are normal: pkexec compares them with the policy's exec path.
TEST(HelperPath, OwnPrefixThenConfiguredPlaceThenBesideTheProgram) {
  // Each case gives the program's folder, the configured install path, and the expected search
  // order.
  struct Case {
    std::string executable_folder, installed;
    std::vector<fs::path> candidates;
  } cases[] = {
      {"/usr/bin",
       "/usr/local/libexec/velmo/velmo-helper",
       {"/usr/libexec/velmo/velmo-helper", "/usr/local/libexec/velmo/velmo-helper", "/usr/bin/velmo-helper"}},
      {"/opt/velmo/bin/",
       "/usr/libexec/velmo/velmo-helper",
       {"/opt/velmo/libexec/velmo/velmo-helper", "/usr/libexec/velmo/velmo-helper", "/opt/velmo/bin/velmo-helper"}},
      {"/home/me/velmo/build/velmo",
       "/usr/local/lib/../libexec/velmo/velmo-helper",
       {"/home/me/velmo/build/libexec/velmo/velmo-helper", "/usr/local/libexec/velmo/velmo-helper",
        "/home/me/velmo/build/velmo/velmo-helper"}},
      {"", "/usr/libexec/velmo/velmo-helper", {"/usr/libexec/velmo/velmo-helper"}},
  };
  // The own prefix is the folder's parent plus libexec/velmo/velmo-helper: /usr/bin gives
  // /usr/libexec/...; the trailing slash of /opt/velmo/bin/ still gives /opt/velmo;
  // /usr/local/lib/../libexec is normalised to /usr/local/libexec; an empty folder leaves only the
  // configured path.
  for (const auto& c : cases)
    EXPECT_EQ(HelperCandidates(c.executable_folder, c.installed), c.candidates) << c.executable_folder;
}

// The helper's own checks and work, on a scripted machine as root.
class ServeTest : public ::testing::Test {
 protected:
  // The stick starts unmounted, since a mounted volume is refused.
  ServeTest() : machine("fat32_stick_unmounted.json") {}

  // fixed_disks defaults to false, so hard disks stay hidden unless a case allows them.
  HelperAnswer Serve(const HelperRequest& request, bool fixed_disks = false) {
    DeviceSystem system = machine.System();
    system.is_root = true;
    // Any /dev/ path except char_node counts as a block device, so /dev/null fails the
    // block-device check.
    system.block_device = [this](const std::string& path) { return path.rfind("/dev/", 0) == 0 && path != char_node; };
    // scratch is a folder the test owns, handed to ServeHelperRequest.
    return ServeHelperRequest(request, system, fixed_disks, scratch.path());
  }

  std::string char_node = "/dev/null";
  TempDir scratch;
  FakeMachine machine;
};

// Each case gives the layout, the request, whether fixed disks are allowed, and the text the
// refusal has to carry.
TEST_F(ServeTest, RefusesWhatDiscoveryDoesNotOfferAndWritesNothing) {
  struct Case {
    const char* fixture;
    HelperRequest request;
    bool fixed_disks;
    std::string reason;
  } cases[] = {
      {"fat32_stick_unmounted.json", {HelperOp::Format, "/dev/null"}, false, "/dev/null is not a block device"},
      {"fat32_stick_unmounted.json", {HelperOp::Format, "/dev/sdz1"}, false, "/dev/sdz1 does not exist"},
      {"fat32_stick_unmounted.json", {HelperOp::Format, "/dev/sda1"}, false, "is not offered"},
      // The running system's disk stays refused even where fixed disks are allowed.
      {"system_disk_lvm.json", {HelperOp::Format, "/dev/sda1"}, true, "on the disk of the running system"},
      {"system_disk_lvm.json", {HelperOp::Bootable, "/dev/sda1"}, true, "on the disk of the running system"},
      {"internal_fat32.json", {HelperOp::Format, "/dev/sda1"}, false, "hard disks are hidden"},
      {"fat32_stick.json", {HelperOp::Format, "/dev/sdb1"}, false, "is mounted at /media/alice/STICK"},
  };
  for (const auto& c : cases) {
    machine.Load(c.fixture);
    // /dev/sdz1 is the one node the machine lacks; every other node exists.
    machine.missing_nodes = {"/dev/sdz1"};
    // Cleared per case so each check sees only that request's commands.
    machine.commands.clear();
    HelperAnswer answer = Serve(c.request, c.fixed_disks);
    EXPECT_EQ(answer.result, HelperResult::Refused) << c.fixture << " " << c.request.device;
    EXPECT_NE(answer.reason.find(c.reason), std::string::npos) << answer.reason;
    EXPECT_FALSE(machine.RanAnyOf({"mkfs.fat", "fatlabel", "syslinux", "extlinux", "sfdisk"})) << c.fixture;
    EXPECT_TRUE(machine.boot_code.empty());
  }
}

TEST_F(ServeTest, FormatsAnOfferedVolumeWithAnArgumentVector) {
  // Label NEW, no retry.
  HelperAnswer answer = Serve({HelperOp::Format, "/dev/sdb1", "NEW", false});
  EXPECT_EQ(answer.result, HelperResult::Done) << answer.reason;
  ASSERT_EQ(machine.commands.size(), 1u);
  // Exactly one command, run as an argument vector and quoted back: the label follows -n.
  EXPECT_EQ(machine.commands[0], "mkfs.fat -F 32 -n NEW /dev/sdb1");
  ASSERT_FALSE(answer.log.empty());
  // Each log line starts with the command, then "-> " and its exit code.
  EXPECT_EQ(answer.log[0].rfind("mkfs.fat -F 32 -n NEW /dev/sdb1 -> 0", 0), 0u);

  machine.commands.clear();
  // mkfs.fat now exits 1.
  machine.programs["mkfs.fat"] = [](const std::vector<std::string>&) { return Answer(1, "mkfs.fat: failed\n"); };
  answer = Serve({HelperOp::Format, "/dev/sdb1", "VELMO", true});
  EXPECT_EQ(answer.result, HelperResult::Failed);
  // retry true adds -I in front of the device.
  EXPECT_EQ(machine.commands.at(0), "mkfs.fat -F 32 -n VELMO -I /dev/sdb1");
}

TEST_F(ServeTest, NoRootNoWork) {
  DeviceSystem system = machine.System();
  // is_root false: the request is refused before any command runs.
  system.is_root = false;
  HelperAnswer answer = ServeHelperRequest({HelperOp::Format, "/dev/sdb1"}, system, false, scratch.path());
  EXPECT_EQ(answer.result, HelperResult::Refused);
  EXPECT_TRUE(machine.commands.empty());
}

// A user's process: the commands go through the helper and say when the authorisation
// is missing or refused, before anything is written.
class UserWritesTest : public ::testing::Test {
 protected:
  // ctx is built from home and ui, which are declared before it.
  UserWritesTest() : ctx(home.path(), ui), machine("fat32_stick_unmounted.json") {}

  DeviceSession Chosen() {
    // may_write false sends the writing commands to the helper instead of running them directly.
    machine.may_write = false;
    DeviceSystem system = machine.System();
    // The helper records each request's text and answers with whatever reply the test has set.
    system.helper = [this](const HelperRequest& request) {
      requests.push_back(RequestText(request));
      return reply;
    };
    DeviceSession session(system);
    session.offer_mount = false;
    session.SearchSticks(ctx);
    EXPECT_EQ(session.DriveLetter, "/dev/sdb1");
    machine.commands.clear();
    ui.messages.clear();
    ui.report.clear();
    return session;
  }

  TempDir home;
  ScriptedUi ui;
  AppContext ctx;
  FakeMachine machine;
  // What the helper returns; default-constructed until a test sets it.
  HelperCall reply;
  // The text of each request the helper received, in order.
  std::vector<std::string> requests;
};

TEST_F(UserWritesTest, MissingOrRefusedAuthorisationIsSaidAndNothingIsWritten) {
  struct Case {
    HelperCallKind kind;
    std::string detail, shown, outcome_detail;
  } cases[] = {
      {HelperCallKind::AuthorisationNeeded, "Error getting authority: Could not connect",
       "needs an administrator's authorisation", "authorisation needed: Error getting authority"},
      {HelperCallKind::AuthorisationRefused, "Request dismissed", "was refused: nothing has been changed",
       "authorisation refused"},
  };
  for (const auto& c : cases) {
    // Each case sets the helper's reply to the kind and detail, then both commands run against it.
    reply = {c.kind, {}, c.detail};
    for (bool format : {true, false}) {
      DeviceSession session = Chosen();
      requests.clear();
      ui.answers = {true};
      CommandResult result = format ? FormatStick(ctx, session) : FixBootSector(ctx, session);
      EXPECT_EQ(result.outcome, CommandOutcome::NoRights) << result.detail;
      // The outcome detail begins with the case's text, for instance "authorisation needed: "
      // followed by pkexec's detail.
      EXPECT_EQ(result.detail.rfind(c.outcome_detail, 0), 0u) << result.detail;
      ASSERT_EQ(requests.size(), 1u) << "no second attempt without the authorisation";
      // The format asks for op=format and the repair for op=repair, each for /dev/sdb1.
      EXPECT_NE(requests[0].find(format ? "op=format\ndevice=/dev/sdb1\n" : "op=repair\ndevice=/dev/sdb1\n"),
                std::string::npos);
      EXPECT_TRUE(ui.Showed(c.shown)) << c.shown;
      // Going through the helper, the command does not give the setfacl advice of the direct path.
      EXPECT_FALSE(ui.Showed("setfacl"));
      EXPECT_FALSE(machine.RanAnyOf({"mkfs.fat", "fatlabel", "syslinux", "extlinux", "sfdisk"}));
      EXPECT_TRUE(machine.boot_code.empty());
    }
  }
}

TEST_F(UserWritesTest, TheHelpersAnswerDecides) {
  // Answered with Done: the repair reports bootable and copies the helper's log into the daily
  // log, each line behind "velmo-helper: ".
  reply.kind = HelperCallKind::Answered;
  reply.answer = {HelperResult::Done, "bootable", {"fatlabel /dev/sdb1 VELMO -> 0"}};
  DeviceSession session = Chosen();
  CommandResult result = FixBootSector(ctx, session);
  EXPECT_EQ(result.outcome, CommandOutcome::Done) << result.detail;
  EXPECT_TRUE(ui.Reported(" ...The USB is Bootable"));
  auto log = ReadText(ctx.log.DailyLogPath());
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("velmo-helper: fatlabel /dev/sdb1 VELMO -> 0"), std::string::npos);

  // A refusal from the helper becomes NoRights, with a message naming the unit.
  reply.answer = {HelperResult::Refused, "/dev/sdb1 is not offered: on the disk of the running system", {}};
  session = Chosen();
  result = FixBootSector(ctx, session);
  EXPECT_EQ(result.outcome, CommandOutcome::NoRights);
  EXPECT_TRUE(ui.Showed("velmo-helper refused to write to the unit /dev/sdb1"));

  // A failure from the helper is Failed, with no bootable report.
  reply.answer = {HelperResult::Failed, "VELMO/ldlinux.sys is not on the volume", {}};
  session = Chosen();
  result = FixBootSector(ctx, session);
  EXPECT_EQ(result.outcome, CommandOutcome::Failed);
  EXPECT_FALSE(ui.Reported(" ...The USB is Bootable"));
}

}  // namespace
}  // namespace velmo
