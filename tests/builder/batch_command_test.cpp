/*
 * Tests the EseguiBatch rule, which runs a tool named in a rule against files under the build
 * base, together with its helpers. SplitCommandLine and FirstBracedIdentifier are checked on their
 * own. PrepareBatchArguments is checked against a table of command lines, each either expanded
 * into full arguments or refused with a message. RunRule then drives the whole rule through the
 * BuilderTest fixture, and the results are read back from files, the daily log, error.log and the
 * entry's Failures.
 */
#include <gtest/gtest.h>

#include "builder/builder_fixture.h"
#include "builder/rules/batch_arguments.h"
#include "builder/rules/batch_command.h"
#include "builder/rules/rule_interpreter.h"

namespace velmo {
namespace {

TEST(BatchTest, CommandLinesAndIdentifiers) {
  // Quotes group words and are removed, runs of spaces separate only once, and a pair of quotes
  // ("") yields an empty argument.
  EXPECT_EQ(SplitCommandLine("bcdedit.exe /store \"my bcd\"  /enum"),
            (std::vector<std::string>{"bcdedit.exe", "/store", "my bcd", "/enum"}));
  EXPECT_EQ(SplitCommandLine("a \"\" b"), (std::vector<std::string>{"a", "", "b"}));
  // The lines are scanned in order for the text of the first {...} pair; a "}" that comes before
  // "{" matches nothing, so the result is "".
  EXPECT_EQ(FirstBracedIdentifier({"The entry was copied", "to {1234-abcd}.", "{other}"}), "1234-abcd");
  EXPECT_EQ(FirstBracedIdentifier({"no braces", "} {"}), "");
}

// An empty subclass that only gives these tests their own suite name.
class EseguiBatchTest : public BuilderTest {};

TEST_F(EseguiBatchTest, GsarRunsOnAFileOfTheWorkingFolder) {
  Put("boot/grub/grub.cfg", "set root=OLD\r\nlinux /OLD/vmlinuz\r\n");
  th.target.DeviceValue = "NEW";
  // The rule text is folder|tool|command line. ValoreDevice is replaced by th.target.DeviceValue,
  // so each OLD becomes NEW and the CRLF line endings are kept.
  RunRule(th, entry, "EseguiBatch1", "boot/grub|gsar.exe|gsar.exe -sOLD -rValoreDevice -o grub.cfg");
  EXPECT_EQ(Get("boot/grub/grub.cfg"), "set root=NEW\r\nlinux /NEW/vmlinuz\r\n");
  EXPECT_NE(DailyLog().find("Executing batch with gsar.exe"), std::string::npos);
  EXPECT_NE(DailyLog().find("Batch ended"), std::string::npos);
  // The file named last must stay inside the working folder.
  Put("secret.txt", "OLD");
  // Three ".." steps from boot/grub climb above the base, so the command is refused and secret.txt
  // keeps its text.
  RunRule(th, entry, "EseguiBatch", "boot/grub|gsar.exe|gsar.exe -sOLD -rX -o ..\\..\\..\\secret.txt");
  EXPECT_EQ(Get("secret.txt"), "OLD");
}

TEST_F(EseguiBatchTest, AToolWithoutCounterpartIsAnErrorLineNotASuccess) {
  th.target.IdentifierValue = "default";
  // bcdedit.exe has no counterpart on this system, so nothing runs: one CRLF-ended error line is
  // written, and IdentifierValue keeps its old value because no output was read.
  RunRule(th, entry, "EseguiBatch2", "boot|bcdedit.exe|bcdedit.exe /store BCD /copy {default} /d x");
  EXPECT_EQ(ErrorLog(), "EseguiBatch: tool bcdedit.exe not found\r\n");
  EXPECT_EQ(th.target.IdentifierValue, "default");
}

// Which argument lists each tool may be given from a rule: paths resolve inside the
// build base (relative ones in the working folder), place-holders stay identifiers,
// options the tool's descriptor does not know are refused.
TEST_F(EseguiBatchTest, ArgumentDescriptorsAcceptAndRefuse) {
  namespace fs = std::filesystem;
  fs::create_directories(base() / "boot" / "grub");
  const std::string b = base().string();
  // The first value replaces ValoreDevice and the second replaces ValoreIdentifier.
  const BatchPlaceHolders values{"7619dcc8-fafe-11d9-b411-000476eba25f", "{bootmgr}"};
  // Trace: "-o grub.cfg" in folder "boot\\grub" becomes B/boot/grub/grub.cfg, while a leading
  // separator counts from the base whatever the folder is. mkisofs -b and -c values stay relative
  // as written but may not climb or be absolute. A value starting with "-" is refused, 7z's joined
  // -o value is resolved, and mkfs.fat and qemu.exe are refused outright.
  struct Case {
    const char* line;
    const char* folder;
    std::vector<std::string> args;  // "B" stands for the build base
    const char* refused;            // the start of the refusal, "" when accepted
  } cases[] = {
      {"gsar.exe -sOLD -rNEW -o grub.cfg", "boot\\grub", {"-sOLD", "-rNEW", "-o", "B/boot/grub/grub.cfg"}, ""},
      {"gsar.exe -i -sa:x0d -r -o \\boot\\grub\\grub.cfg",
       "boot",
       {"-i", "-sa:x0d", "-r", "-o", "B/boot/grub/grub.cfg"},
       ""},
      {"gsar.exe -sOLD -rValoreDevice -o grub.cfg",
       "",
       {"-sOLD", "-r7619dcc8-fafe-11d9-b411-000476eba25f", "-o", "B/grub.cfg"},
       ""},
      {"gsar.exe -sX -rY -o ..\\..\\..\\etc\\passwd", "boot", {}, "..\\..\\..\\etc\\passwd: the path leaves"},
      {"gsar.exe -sX -rY -o /etc/passwd", "", {"-sX", "-rY", "-o", "B/etc/passwd"}, ""},  // a leading "/" is the base
      {"gsar.exe -zap x", "", {}, "-zap: not an option of gsar.exe"},
      {"mkisofs.exe -o out.iso -b isolinux/isolinux.bin -c isolinux/boot.cat -no-emul-boot -boot-load-size 4 "
       "-boot-info-table -J -R -V VELMO .",
       "",
       {"-o", "B/out.iso", "-b", "isolinux/isolinux.bin", "-c", "isolinux/boot.cat", "-no-emul-boot", "-boot-load-size",
        "4", "-boot-info-table", "-J", "-R", "-V", "VELMO", "B"},
       ""},
      {"mkisofs.exe -o ..\\..\\..\\anywhere.iso .", "", {}, "-o ..\\..\\..\\anywhere.iso: the path leaves"},
      {"mkisofs.exe -o C:\\anywhere.iso .", "", {}, "-o C:\\anywhere.iso: the path leaves"},
      {"mkisofs.exe -b ../../x.bin .", "", {}, "-b ../../x.bin: not a relative path"},
      {"mkisofs.exe -b /abs.bin .", "", {}, "-b /abs.bin: not a relative path"},
      {"mkisofs.exe -graft-points /=/etc .", "", {}, "-graft-points: not an option of mkisofs.exe"},
      {"mkisofs.exe -V -o out.iso .", "", {}, "-V -o: a value may not begin"},
      {"mkisofs.exe -o", "", {}, "-o: its value is missing"},
      {"7z.exe x -y -ssc- -oboot image.iso isolinux\\*",
       "",
       {"x", "-y", "-ssc-", "-oB/boot", "B/image.iso", "isolinux\\*"},
       ""},
      {"7z.exe x -o..\\..\\..\\tmp image.iso", "", {}, "-o..\\..\\..\\tmp: the path leaves"},
      {"7z.exe x -pSECRET image.iso", "", {}, "-pSECRET: not an option of 7z.exe"},
      {"mkfs.fat /dev/sda1", "", {}, "mkfs.fat: this tool does not run from a rule"},
      {"qemu.exe -hda x", "", {}, "qemu.exe: this tool does not run from a rule"},
  };
  for (const auto& c : cases) {
    auto got = PrepareBatchArguments(SplitCommandLine(c.line), base(), c.folder, values);
    // A refusal must leave ok() false and args empty, and its message must start with the expected
    // text.
    if (*c.refused) {
      EXPECT_FALSE(got.ok()) << c.line;
      EXPECT_EQ(got.refused.rfind(c.refused, 0), 0u) << c.line << " -> " << got.refused;
      EXPECT_TRUE(got.args.empty()) << c.line;
      continue;
    }
    std::vector<std::string> want;
    // Expands "B" into the real base path, e.g. "-oB/boot" becomes "-o" + b + "/boot" and
    // "B/out.iso" becomes b + "/out.iso".
    for (std::string a : c.args) {
      if (a.rfind("-oB", 0) == 0) a = "-o" + b + a.substr(3);
      if (a == "B" || a.rfind("B/", 0) == 0) a = b + a.substr(1);
      want.push_back(a);
    }
    EXPECT_TRUE(got.ok()) << c.line << " -> " << got.refused;
    EXPECT_EQ(got.args, want) << c.line;
  }

  // A place-holder stays one identifier: a value that would bring an option or a path is refused.
  for (const char* bad : {"x -o /tmp/x", "../../x", "-f", ""}) {
    // Each bad identifier value (with a space, a climb, a leading dash, or nothing at all) must be
    // refused with a message naming ValoreIdentifier.
    auto got =
        PrepareBatchArguments(SplitCommandLine("gsar.exe -sOLD -rValoreIdentifier -o grub.cfg"), base(), "", {"", bad});
    EXPECT_FALSE(got.ok()) << bad;
    EXPECT_NE(got.refused.find("ValoreIdentifier holds"), std::string::npos) << got.refused;
  }
}

// A refused command line runs nothing, writes its error.log line and fails the entry.
TEST_F(EseguiBatchTest, ARefusedCommandLineFailsTheEntryAndWritesNothingOutside) {
  namespace fs = std::filesystem;
  Put("tree/file.txt", "inside");
  // The base's parent is the temporary directory, so "..\\..\\anywhere.iso" from tree climbs past
  // the base to the outside path.
  ASSERT_EQ(base().parent_path(), dir.path());
  const fs::path outside = dir.path() / "anywhere.iso";
  th.entry.Failures.clear();
  RunRule(th, entry, "EseguiBatch", "tree|mkisofs.exe|mkisofs.exe -o ..\\..\\anywhere.iso .");
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_NE(ErrorLog().find("EseguiBatch: -o ..\\..\\anywhere.iso: the path leaves the build base (refused)"),
            std::string::npos)
      << ErrorLog();
  ASSERT_FALSE(th.entry.Failures.empty());
  EXPECT_NE(th.entry.Failures.front().find("refused"), std::string::npos);

  // The same tool with a path of the base writes its image there.
  th.entry.Failures.clear();
  // From tree, "..\\out.iso" lands at base/out.iso, inside the base, so mkisofs runs and writes a
  // non-empty image there.
  RunRule(th, entry, "EseguiBatch", "tree|mkisofs.exe|mkisofs.exe -quiet -o ..\\out.iso .");
  EXPECT_TRUE(th.entry.Failures.empty()) << th.entry.Failures.front();
  EXPECT_GT(fs::file_size(base() / "out.iso"), 0u);

  // A tool that runs and fails (7-Zip on an image that is not there) fails the entry too.
  th.entry.Failures.clear();
  // The command is accepted but 7-Zip exits with an error, and that exit code alone adds one
  // failure to the entry.
  RunRule(th, entry, "EseguiBatch", "tree|7z.exe|7z.exe x -y -oboot missing.iso");
  ASSERT_EQ(th.entry.Failures.size(), 1u);
  EXPECT_NE(th.entry.Failures.front().find("exit code"), std::string::npos) << th.entry.Failures.front();
}

}  // namespace
}  // namespace velmo
