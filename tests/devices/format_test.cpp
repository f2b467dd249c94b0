// "Format USB" and the repair commands against a scripted machine: what they refuse,
// what they run, how they decide that the format worked.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/context.h"
#include "devices/privileged.h"
#include "devices/target_commands.h"
#include "fake_system.h"
#include "support/scripted_ui.h"
#include "support/tools_fixture.h"

namespace velmo {
namespace {

class FormatTest : public ::testing::Test {
 protected:
  // ctx is built from home and ui, which are declared above it and so exist first; the body then
  // makes udisks remount the stick at /media/alice/VELMO, the folder the space tables below are
  // keyed on, while the fixture itself shows it at /media/alice/STICK.
  FormatTest() : ctx(home.path(), ui), machine("fat32_stick.json") { MountsAt("/media/alice/VELMO"); }

  // udisks as the machine has it: unmounting and mounting change what lsblk reports.
  void MountsAt(const std::string& folder) {
    // A udisksctl command line reads "udisksctl <verb> -b <device> ...", so argv[1] is the verb
    // and argv[3] the device node.
    machine.programs["udisksctl"] = [this, folder](const std::vector<std::string>& argv) {
      if (argv[1] == "unmount") {
        // After an unmount the recorded unmounted layout replaces the mounted one and the mount
        // table empties, as the next discovery would find them.
        machine.Load("fat32_stick_unmounted.json");
        machine.inputs.mounts.clear();
        return Answer(0, "Unmounted " + argv[3] + ".\n");
      }
      // Any other verb counts as a mount: the node gets one vfat entry at `folder`, replacing
      // whatever entries were there.
      machine.inputs.mounts = {{"8:17", folder, "vfat", argv[3]}};
      return Answer(0, "Mounted " + argv[3] + " at " + folder + "\n");
    };
  }

  // A session that has chosen the stick, mounted at `root` (a folder the test owns, with
  // the boot folder `folder`) where extlinux puts its loader; the syslinux MBR is `boot`.
  DeviceSession ChosenWithBootFolder(const std::filesystem::path& root, const std::string& folder) {
    // The boot folder has to exist before the repair, otherwise it fails as
    // FixBootsectWithoutTheVelmoFolderClaimsNothing shows.
    std::filesystem::create_directories(root / folder);
    // extlinux is called as "extlinux --install <folder>", so argv[2] is the folder; writing
    // ldlinux.sys there lets the repair find its loader afterwards.
    machine.programs["extlinux"] = [](const std::vector<std::string>& argv) {
      WriteText(std::filesystem::path(argv[2]) / "ldlinux.sys", "x");
      return Answer(0, "");
    };
    // The mount entry points discovery at the test's own folder, with the unmounted lsblk layout
    // loaded beside it.
    machine.inputs.mounts = {{"8:17", root.string(), "vfat", "/dev/sdb1"}};
    machine.Load("fat32_stick_unmounted.json");
    // 440 bytes, the boot-code part of a classic MBR sector; 'M' bytes make that part easy to spot
    // in what is written.
    WriteText(code.path() / "mbr.bin", std::string(440, 'M'));
    return Chosen();
  }
  TempDir code;
  // code is declared above boot, so its folder exists when boot's paths are formed from it; only
  // mbr.bin is ever written here.
  BootCode boot{code.path() / "mbr.bin", code.path() / "gptmbr.bin"};

  // A session that has chosen the stick of fat32_stick.json.
  DeviceSession Chosen() {
    // Each call builds a fresh DeviceSystem over the same machine, so the session sees the
    // machine's current fixture and tables.
    DeviceSession session(machine.System());
    session.SearchSticks(ctx);
    EXPECT_EQ(session.DriveLetter, "/dev/sdb1");
    // Clearing after the search leaves only what the command itself runs and says for the test to
    // inspect.
    machine.commands.clear();
    ui.messages.clear();
    ui.report.clear();
    return session;
  }

  // Counts command lines that begin with the program name and a space, so "mkfs.fat -F 32 ..."
  // counts for "mkfs.fat".
  int Runs(const std::string& program) const {
    int n = 0;
    for (const auto& line : machine.commands) n += line.rfind(program + " ", 0) == 0;
    return n;
  }

  TempDir home;
  ScriptedUi ui;
  AppContext ctx;
  FakeMachine machine;
};

// FormatLooksDone takes (total, free): with 1,000,000,000 total, 149,999 bytes used passes and
// 150,000 fails, and a zero total never passes. FallbackAllowed's edge is 32 GiB = 32 ×
// 1,073,741,824 = 34,359,738,368 bytes, which is itself rejected.
TEST(FormatRules, FreeSpaceAndFallbackLimits) {
  EXPECT_TRUE(FormatLooksDone(1'000'000'000, 1'000'000'000 - 149'999));
  EXPECT_FALSE(FormatLooksDone(1'000'000'000, 1'000'000'000 - 150'000));
  EXPECT_FALSE(FormatLooksDone(0, 0));
  EXPECT_TRUE(FallbackAllowed(34'359'738'367));
  EXPECT_FALSE(FallbackAllowed(34'359'738'368));
  EXPECT_TRUE(FallbackAllowed(-1));  // size unknown after the first attempt
}

TEST_F(FormatTest, FormatsUnmountsAndMountsAgain) {
  DeviceSession session = Chosen();
  // Used space afterwards is 16000221184 − 16000217088 = 4096 bytes, below the 150,000 limit, so
  // the first attempt counts as done.
  machine.space["/media/alice/VELMO"] = {16000221184, 16000217088};
  ui.answers = {true};
  CommandResult result = FormatStick(ctx, session);
  EXPECT_EQ(result.outcome, CommandOutcome::Done) << result.detail;
  // Unmount, format, mount again, in that order; mkfs.fat is given the label VELMO.
  EXPECT_EQ(machine.commands.at(0), "udisksctl unmount -b /dev/sdb1 --no-user-interaction");
  EXPECT_EQ(machine.commands.at(1), "mkfs.fat -F 32 -n VELMO /dev/sdb1");
  EXPECT_EQ(machine.commands.at(2), "udisksctl mount -b /dev/sdb1 --no-user-interaction");
  EXPECT_EQ(Runs("mkfs.fat"), 1);
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].title, "Format USB FAT32");
  // The question and reports name the stick by its mount point before the format, the
  // /media/alice/STICK of the fixture.
  EXPECT_EQ(ui.questions[0].text, "Format the unit /media/alice/STICK (/dev/sdb1)?");
  EXPECT_TRUE(ui.Reported("Starting format /media/alice/STICK (/dev/sdb1)"));
  EXPECT_TRUE(ui.Showed("Format /media/alice/STICK (/dev/sdb1) complete!"));
  // After the remount the gauge reads nothing used of the new total, and the free field equals the
  // total field.
  EXPECT_EQ(session.gauge.text, "0/" + session.fields.SpazioTotaleUsb_Edit);
  EXPECT_EQ(session.fields.SpazioLiberoUsb_Edit, session.fields.SpazioTotaleUsb_Edit);
}

TEST_F(FormatTest, AnUnconfirmedFormatIsTriedOnceMoreBelow32GiB) {
  DeviceSession session = Chosen();
  // 16000221184 total is below 32 GiB, and with 1000 free almost all of it reads as used, so the
  // first attempt is not confirmed and the fallback runs.
  machine.space["/media/alice/VELMO"] = {16000221184, 1000};  // still full afterwards
  ui.answers = {true};
  CommandResult result = FormatStick(ctx, session);
  EXPECT_EQ(result.outcome, CommandOutcome::Failed);
  EXPECT_EQ(Runs("mkfs.fat"), 2);
  EXPECT_EQ(machine.commands.back().find("mkfs.fat"), std::string::npos);
  EXPECT_TRUE(ui.Reported("Fat32format not work! Trying to format with Windows formatter"));
  EXPECT_TRUE(ui.Showed("USB not formatted"));
  EXPECT_EQ(ui.status[1], "Format /media/alice/STICK (/dev/sdb1) failed");
}

TEST_F(FormatTest, NoSecondAttemptFrom32GiB) {
  DeviceSession session = Chosen();
  // Exactly 32 GiB, the first size FallbackAllowed rejects, so one attempt is all there is.
  machine.space["/media/alice/VELMO"] = {34'359'738'368, 1000};
  ui.answers = {true};
  EXPECT_EQ(FormatStick(ctx, session).outcome, CommandOutcome::Failed);
  EXPECT_EQ(Runs("mkfs.fat"), 1);
  EXPECT_FALSE(ui.Reported("Fat32format not work!"));
}

TEST_F(FormatTest, AnEmptyRootCountsAsFormatted) {
  TempDir empty_root;
  // The remount now goes into the test's own empty folder; the lsblk fixture stays the mounted
  // one.
  MountsAt(empty_root.path().string());
  DeviceSession session = Chosen();
  // The space still reads as full, so both attempts run; Done then comes from the mounted folder
  // holding no files.
  machine.space[empty_root.path().string()] = {16000221184, 1000};
  ui.answers = {true};
  EXPECT_EQ(FormatStick(ctx, session).outcome, CommandOutcome::Done);
  EXPECT_EQ(Runs("mkfs.fat"), 2);
}

TEST_F(FormatTest, AFailedRemountIsReportedNotHidden) {
  DeviceSession session = Chosen();
  // Unmount behaves as usual but every mount fails with udisks' error text, which the report has
  // to carry through.
  machine.programs["udisksctl"] = [this](const std::vector<std::string>& argv) {
    if (argv[1] == "unmount") {
      machine.Load("fat32_stick_unmounted.json");
      return Answer(0, "Unmounted /dev/sdb1.\n");
    }
    return Answer(1, "Error mounting /dev/sdb1: unknown filesystem type 'vfat'\n");
  };
  ui.answers = {true};
  CommandResult result = FormatStick(ctx, session);
  EXPECT_TRUE(result.remount_failed);
  EXPECT_TRUE(ui.Reported("was formatted but could not be mounted again"));
  EXPECT_TRUE(ui.Reported("unknown filesystem type 'vfat'"));
  // With the mount failed the session holds no target folder.
  EXPECT_TRUE(session.TargetRoot().empty());
}

TEST_F(FormatTest, NoRightsChangeNothingAndNameTheCommand) {
  DeviceSession session = Chosen();
  // No write access to the nodes and no helper set on this system, so the command has to stop
  // before asking anything.
  machine.may_write = false;
  ui.answers = {true};
  CommandResult result = FormatStick(ctx, session);
  EXPECT_EQ(result.outcome, CommandOutcome::NoRights);
  // The streamed message is only evaluated when the check fails, which is exactly when commands
  // has a first element.
  EXPECT_TRUE(machine.commands.empty()) << machine.commands.front();
  EXPECT_TRUE(ui.questions.empty());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("nothing has been changed"), std::string::npos);
  // The message gives a setfacl line granting the user read and write on the partition node.
  EXPECT_NE(ui.messages[0].text.find("sudo setfacl -m u:"), std::string::npos);
  EXPECT_NE(ui.messages[0].text.find(":rw /dev/sdb1"), std::string::npos);

  // The repair writes the MBR too: both nodes are named.
  ui.messages.clear();
  // The repair is refused as well, before any command runs.
  EXPECT_EQ(FixBootSector(ctx, session).outcome, CommandOutcome::NoRights);
  EXPECT_NE(ui.messages.at(0).text.find(":rw /dev/sdb1 /dev/sdb"), std::string::npos);
  EXPECT_TRUE(machine.commands.empty());
}

TEST_F(FormatTest, AVolumeDiscoveryNoLongerOffersIsRefused) {
  struct Swap {
    const char* fixture;
    const char* why;
  };
  // Each fixture changes what sits at the chosen node after the choice was made.
  for (Swap swap : {Swap{"exfat_stick.json", "the node now holds exFAT"},
                    Swap{"two_partitions.json", "another stick sits at the same node"},
                    Swap{"card_reader_empty.json", "the stick is gone"}}) {
    for (bool format : {true, false}) {
      SCOPED_TRACE(std::string(swap.why) + (format ? ", format" : ", fix bootsect"));
      // Reload the original layout first, since the previous round left a swapped one loaded.
      machine.Load("fat32_stick.json");
      DeviceSession session = Chosen();
      // The layout changes between the search and the command, so the session's choice is stale
      // when the command starts.
      machine.Load(swap.fixture);
      ui.answers = {true};
      CommandResult result = format ? FormatStick(ctx, session) : FixBootSector(ctx, session);
      EXPECT_EQ(result.outcome, CommandOutcome::Refused);
      EXPECT_TRUE(machine.commands.empty());
      EXPECT_TRUE(ui.Showed("is not one of the units VELMO offers"));
      // Nothing stays chosen: a second command cannot reach the new unit either.
      EXPECT_TRUE(session.DriveLetter.empty());
      // The refusal cleared the choice, so another format has no target and still runs nothing.
      EXPECT_EQ(FormatStick(ctx, session).outcome, CommandOutcome::NoTarget);
      EXPECT_FALSE(machine.RanAnyOf({"mkfs.fat", "udisksctl"}));
    }
  }
}

TEST_F(FormatTest, NoChosenVolumeAsksForASearch) {
  // A session that never searched: FormatStick searches by itself, as DriveLetter afterwards
  // shows, yet still stops instead of formatting.
  DeviceSession session(machine.System());
  EXPECT_EQ(FormatStick(ctx, session).outcome, CommandOutcome::NoTarget);
  EXPECT_TRUE(ui.Showed("No USB ready!"));
  EXPECT_EQ(session.DriveLetter, "/dev/sdb1");  // the search ran and chose the stick
  EXPECT_TRUE(machine.RanAnyOf({"mkfs.fat"}) == false);
}

TEST_F(FormatTest, AnsweringNoFormatsNothing) {
  DeviceSession session = Chosen();
  ui.answers = {false};
  // The question comes before the unmount, so a no leaves the command list empty.
  EXPECT_EQ(FormatStick(ctx, session).outcome, CommandOutcome::Cancelled);
  EXPECT_TRUE(machine.commands.empty());
}

// A cancel counts until the stick is written: given during the unmount it stops the
// format and mounts the stick again; given while the formatter runs it is too late, the
// format completes and the report says so.
TEST_F(FormatTest, ACancelStopsTheFormatOnlyBeforeTheStickIsWritten) {
  // Each case names the program whose run raises the cancel flag, and the outcome, formatter count
  // and report line that must follow.
  struct Case {
    const char* when;  // the program during whose run the cancel comes
    CommandOutcome outcome;
    int formatter_runs;
    const char* reported;
  } cases[] = {
      {"udisksctl", CommandOutcome::Cancelled, 0, "Cancelled"},
      {"mkfs.fat", CommandOutcome::Done, 1,
       "Too late to cancel: /media/alice/STICK (/dev/sdb1) was already being formatted, so the format ran to its end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    // Reset to the mounted layout and a fresh udisksctl handler, so the wrapper installed in the
    // previous round is not wrapped again.
    machine.Load("fat32_stick.json");
    MountsAt("/media/alice/VELMO");
    DeviceSession session = Chosen();
    ui.report.clear();
    // Space that makes the format look done, so the mkfs.fat case can end as Done.
    machine.space["/media/alice/VELMO"] = {16000221184, 16000217088};
    FormatCancel cancel;
    // A copy of the current handler; for mkfs.fat, operator[] inserts an empty function, hence the
    // fallback answer below.
    auto program = machine.programs[c.when];
    // Raises the cancel inside the chosen program's run; argv[1] is "mount" only for the remount,
    // so the udisksctl case cancels during the unmount and never during the remount, while
    // mkfs.fat's argv[1] is "-F".
    machine.programs[c.when] = [&, program](const std::vector<std::string>& argv) {
      if (argv[1] != "mount") cancel.requested = true;
      return program ? program(argv) : Answer(0, "");
    };
    ui.answers = {true};
    CommandResult result = FormatStick(ctx, session, &cancel);
    EXPECT_EQ(result.outcome, c.outcome) << result.detail;
    EXPECT_EQ(Runs("mkfs.fat"), c.formatter_runs);
    EXPECT_TRUE(ui.Reported(c.reported));
    // Either way the stick is mounted again, and the drive fields show it.
    EXPECT_EQ(machine.commands.back(), "udisksctl mount -b /dev/sdb1 --no-user-interaction");
    EXPECT_EQ(session.TargetRoot(), "/media/alice/VELMO");
    if (c.outcome == CommandOutcome::Cancelled) {
      EXPECT_FALSE(ui.Reported("Too late to cancel"));
      EXPECT_FALSE(ui.Showed("complete!"));
    }
    // Drop the mkfs.fat wrapper so it does not carry over into the next case.
    machine.programs.erase("mkfs.fat");
  }
}

// A user's format waits for pkexec, which waits for the administrator's password: a
// cancel then ends pkexec (still the person's process) and nothing is written. The
// stand-in pkexec would answer "done" after half a minute if it were left to run.
TEST_F(FormatTest, ACancelWhileTheAuthorisationIsAskedForStopsPkexec) {
  // Without write rights the format goes through the helper, here called through a script placed
  // at the pkexec path.
  machine.may_write = false;
  TempDir bin;
  const std::filesystem::path started = bin.path() / "started";
  const std::filesystem::path pkexec = bin.path() / "pkexec";
  // The script marks that it has started by touching `started`, then sleeps 30 seconds before
  // printing a done answer.
  WriteText(pkexec, "#!/bin/sh\ntouch '" + started.string() +
                        "'\nsleep 30\necho 'VELMO-HELPER 1'\necho 'result=done'\necho 'reason=formatted'\n");
  // owner_all includes the execute bit, which running the script needs.
  std::filesystem::permissions(pkexec, std::filesystem::perms::owner_all);
  DeviceSystem system = machine.System();
  system.helper = [&](const HelperRequest& request) {
    return CallHelperWith(pkexec, "/usr/libexec/velmo/velmo-helper", request);
  };
  DeviceSession session(system);
  session.SearchSticks(ctx);
  ASSERT_EQ(session.DriveLetter, "/dev/sdb1");
  machine.commands.clear();
  FormatCancel cancel;
  // The person's thread polls every 20 ms for the started file, so the cancel comes only once the
  // pkexec script is running.
  std::thread person([&] {
    while (!std::filesystem::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel.requested = true;
  });
  ui.answers = {true};
  CommandResult result = FormatStick(ctx, session, &cancel);
  // Joined after FormatStick returns, so the flag write is finished before the checks below.
  person.join();
  EXPECT_EQ(result.outcome, CommandOutcome::Cancelled) << result.detail;
  EXPECT_TRUE(ui.Reported("Cancelled"));
  EXPECT_FALSE(ui.Showed("authorisation"));
  EXPECT_FALSE(machine.RanAnyOf({"mkfs.fat"}));
  // Even after the cancel the stick is mounted again.
  EXPECT_EQ(machine.commands.back(), "udisksctl mount -b /dev/sdb1 --no-user-interaction");
}

TEST_F(FormatTest, AMissingFormatterNamesItsPackageAndTouchesNothing) {
  DeviceSession session = Chosen();
  // "fat32format.exe" is the tool-table name whose program is mkfs.fat and whose package is
  // dosfstools, as the message below shows.
  machine.missing_tools = {"fat32format.exe"};
  ui.answers = {true};
  EXPECT_EQ(FormatStick(ctx, session).outcome, CommandOutcome::Failed);
  // The missing tool is found before any program runs, so not even the unmount happens.
  EXPECT_TRUE(machine.commands.empty());
  EXPECT_TRUE(ui.Showed("The program mkfs.fat is missing: install the package dosfstools."));
  EXPECT_NE(DailyLogText(ctx.log).find("install the Debian package dosfstools"), std::string::npos);
}

TEST_F(FormatTest, FixBootsectWithoutALabelToolSaysWhichPackageIsMissing) {
  TempDir root;
  DeviceSession session = ChosenWithBootFolder(root.path(), "VELMO");
  // An all-zero disk head has no 55 AA signature, so no MBR is written in this test.
  machine.heads["/dev/sdb"] = std::string(512, '\0');
  // Without fatlabel the repair skips the label, logs the missing package, and still installs the
  // loader.
  machine.missing_tools = {"fatlabel"};
  EXPECT_EQ(FixBootSector(ctx, session, boot).outcome, CommandOutcome::Done);
  EXPECT_EQ(Runs("fatlabel"), 0);
  EXPECT_EQ(Runs("extlinux"), 1);
  EXPECT_NE(DailyLogText(ctx.log).find("fatlabel /dev/sdb1 VELMO -> Tool fatlabel not found (fatlabel): install the "
                                       "Debian package dosfstools"),
            std::string::npos)
      << DailyLogText(ctx.log);
}

TEST_F(FormatTest, FixBootsectSaysBootsectIsMissingAndInstallsSyslinux) {
  TempDir root;
  // The boot folder is lowercase here; extlinux is given root/velmo as it is, while the label set
  // is still VELMO.
  DeviceSession session = ChosenWithBootFolder(root.path(), "velmo");
  // Sector 0 of the disk: old boot code, the signature, two partitions, the second active.
  std::string sector(512, 'o');
  // Clears the four 16-byte partition entries, offsets 446 to 509.
  sector.replace(446, 64, std::string(64, '\0'));
  const std::string entry1 = std::string("\x00\xfe\xff\xff\x0c\xfe\xff\xff\x00\x08\x00\x00\x00\x00\x01\x00", 16);
  const std::string entry2 = std::string("\x80\xfe\xff\xff\x83\xfe\xff\xff\x00\x08\x01\x00\x00\x00\x01\x00", 16);
  // Entry 1 goes in the first slot at 446, entry 2 in the second at 462.
  sector.replace(446, 16, entry1);
  sector.replace(462, 16, entry2);
  // 55 AA at offsets 510 and 511 marks the sector as holding a table.
  sector[510] = '\x55', sector[511] = '\xAA';
  machine.heads["/dev/sdb"] = sector;

  CommandResult result = FixBootSector(ctx, session, boot);
  EXPECT_EQ(result.outcome, CommandOutcome::Done) << result.detail;
  // Report lines in order: start, the note that BOOTSECT is unavailable, end; the last line says
  // the USB is bootable.
  EXPECT_EQ(ui.report.at(0), "Starting fixing bootsect");
  EXPECT_NE(ui.report.at(1).find("BOOTSECT is not available"), std::string::npos);
  EXPECT_EQ(ui.report.at(2), "Ending fixing bootsect");
  EXPECT_EQ(ui.report.back(), " ...The USB is Bootable");
  EXPECT_EQ(ui.status[1], "...USB Bootable");
  // The label is set first, then the loader goes into the boot folder.
  EXPECT_EQ(machine.commands.at(0), "fatlabel /dev/sdb1 VELMO");
  EXPECT_EQ(machine.commands.at(1), "extlinux --install " + (root.path() / "velmo").string());
  // The boot code in front, the signature and table kept, partition 1 the only active one.
  const std::string& written = machine.boot_code["/dev/sdb"];
  ASSERT_EQ(written.size(), 512u);
  EXPECT_EQ(written.substr(0, 440), std::string(440, 'M'));
  // Bytes 440 to 445, between the boot code and the table, are kept from the old sector.
  EXPECT_EQ(written.substr(440, 6), sector.substr(440, 6));
  // The first entry's flag byte becomes 0x80 and the rest of its 16 bytes is kept; the second
  // entry's flag becomes 0, and everything from 463 to 511, signature included, is kept (463 + 49
  // = 512).
  EXPECT_EQ(written[446], '\x80');
  EXPECT_EQ(written.substr(447, 15), entry1.substr(1));
  EXPECT_EQ(written[462], '\x00');
  EXPECT_EQ(written.substr(463, 49), sector.substr(463, 49));
}

TEST_F(FormatTest, FixBootsectWritesNoMbrOverASectorWithoutTable) {
  TempDir root;
  DeviceSession session = ChosenWithBootFolder(root.path(), "VELMO");
  machine.heads["/dev/sdb"] = std::string(512, '\0');  // no 55 AA: not a table

  CommandResult result = FixBootSector(ctx, session, boot);
  // The loader is there, so the volume boots as far as syslinux goes; the disk is not touched.
  EXPECT_EQ(result.outcome, CommandOutcome::Done) << result.detail;
  // boot_code stays empty: write_boot_code was never called.
  EXPECT_TRUE(machine.boot_code.empty());
}

TEST_F(FormatTest, FixBootsectWithoutTheVelmoFolderClaimsNothing) {
  TempDir root;
  // A mounted root with no VELMO folder in it.
  machine.inputs.mounts = {{"8:17", root.path().string(), "vfat", "/dev/sdb1"}};
  machine.Load("fat32_stick_unmounted.json");
  DeviceSession session = Chosen();
  EXPECT_EQ(FixBootSector(ctx, session).outcome, CommandOutcome::Failed);
  EXPECT_FALSE(ui.Reported("The USB is Bootable"));
  EXPECT_FALSE(machine.RanAnyOf({"extlinux", "sfdisk"}));
  EXPECT_TRUE(machine.boot_code.empty());
}

TEST_F(FormatTest, QuillonIsAMissingHelper) {
  DeviceSession session = Chosen();
  // No commands run; the report holds only the start and end lines.
  CommandResult result = FixOldQuillon(ctx, session);
  EXPECT_EQ(result.outcome, CommandOutcome::Unavailable);
  EXPECT_TRUE(ui.Showed("quillon boot helper is not available"));
  EXPECT_EQ(ui.report, (std::vector<std::string>{"Starting fixing quillon", "Ending fixing quillon"}));
  EXPECT_TRUE(machine.commands.empty());
}

TEST(QuillonSelection, KeepsTheFirstImageOfEachKind) {
  std::vector<std::pair<std::string, bool>> rows = {{"Windows_installer_DER", false},
                                                    {"Windows_installer_DER", true},
                                                    {"WindowsPE_2_DER", true},
                                                    {"Windows_installer_DER", true},
                                                    {"WindowsPE_DER", true},
                                                    {"WindowsPE_2_DER", true},
                                                    {"", true}};
  // Traced: the indices returned are the true rows whose name repeats a true row above them, 3
  // repeating row 1 and 5 repeating row 2; row 0 is false, row 4 is the first WindowsPE_DER, and
  // the empty name at row 6 is not returned.
  EXPECT_EQ(ThinWindowsSelection(rows), (std::vector<std::size_t>{3, 5}));
}

}  // namespace
}  // namespace velmo
