/*
 * Checks the rules that rewrite text files under the BuilderTest base folder, and the helpers they
 * rely on. Each test writes its inputs with Put, runs a rule with the fixture's th, and reads back
 * results through Get, ErrorLog, DailyLog and the UI events from Of. Paths are given with
 * backslashes and in any case. The expected outputs show rewritten files saved with CRLF line
 * ends, and a missing file produces one error.log line.
 */
#include <gtest/gtest.h>

#include "builder/builder_fixture.h"
#include "builder/rules/text_commands.h"

namespace velmo {
namespace {

using Lines = std::vector<std::string>;

// An empty subclass, so these tests get their own fixture name while using BuilderTest's th, Put,
// Get and logs.
class TextCommandsTest : public BuilderTest {};

TEST_F(TextCommandsTest, TestoDaSostReplacesIgnoringCaseAndWritesTheDestination) {
  Put("isolinux/isolinux.cfg", "label live\r\n  APPEND boot=casper Quiet splash --\r\n");
  TestoDaSost(th, "ISOLINUX\\isolinux.cfg", "VELMO\\menu\\live.cfg", "quiet splash", "persistent @crlf # end");
  // Matching ignores case, so "Quiet splash" is found by "quiet splash". @crlf in the replacement
  // breaks the line, and the blanks around it are dropped, leaving "persistent" and "# end --" on
  // separate lines. The source file stays as it was.
  EXPECT_EQ(Get("VELMO/menu/live.cfg"), "label live\r\n  APPEND boot=casper persistent\r\n# end --\r\n");
  EXPECT_EQ(Get("isolinux/isolinux.cfg"), "label live\r\n  APPEND boot=casper Quiet splash --\r\n");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(TextCommandsTest, TestoDaSostVirgoletteStandsForADoubleQuote) {
  Put("boot/grub/grub.cfg", "menuentry \"Try Ubuntu\" {\n");
  TestoDaSost(th, "boot\\grub\\grub.cfg", "boot\\grub\\grub.cfg", "-virgolette-Try Ubuntu-VIRGOLETTE-",
              "-VIRGOLETTE-Live-VIRGOLETTE-");
  // The marker works in either case, and the LF input comes back with CRLF.
  EXPECT_EQ(Get("boot/grub/grub.cfg"), "menuentry \"Live\" {\r\n");
}

TEST_F(TextCommandsTest, TestoDaSostOnAMissingFileWritesOneErrorLine) {
  TestoDaSost(th, "boot\\none.cfg", "boot\\none.cfg", "a", "b");
  EXPECT_EQ(ErrorLog(), "Replace Text: File " + (base() / "boot/none.cfg").string() + " not found\r\n");
  // Nothing is created for a missing file, not even the destination folder.
  EXPECT_FALSE(std::filesystem::exists(base() / "boot"));
}

// The star needs at least one character but may take several ("ab"); both ends must match exactly
// and in the same case.
TEST_F(TextCommandsTest, MasksNeedOneCharacterForTheStarAndExactEnds) {
  struct Case {
    const char* name;
    bool matches;
  } cases[] = {{"isolinux-x.cfg", true},  {"isolinux.cfg", false},  {"isolinux-x.cfgx", false},
               {"Isolinux-x.cfg", false}, {"isolinuxab.cfg", true}, {"isolinux-x.CFG", false}};
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, "isolinux*.cfg"), c.matches) << c.name;
}

TEST_F(TextCommandsTest, TestoDaSostManyFilesPatchesEveryMatchIntoTheDestinationFolder) {
  Put("isolinux/isolinux-x.cfg", "append quiet\n");
  Put("isolinux/sub/isolinux-y.cfg", "append quiet\n");
  Put("isolinux/isolinux.cfg", "append quiet\n");
  // With a mask, every match, including those in sub-folders, is written flat into the
  // destination's folder under its own name. The destination name ignored.cfg is not used, and the
  // non-matching isolinux.cfg is left alone.
  TestoDaSost(th, "isolinux\\isolinux*.cfg", "out\\ignored.cfg", "quiet", "noisy");
  EXPECT_EQ(Get("out/isolinux-x.cfg"), "append noisy\r\n");
  EXPECT_EQ(Get("out/isolinux-y.cfg"), "append noisy\r\n");
  EXPECT_EQ(Get("isolinux/isolinux.cfg"), "append quiet\n");
  EXPECT_FALSE(std::filesystem::exists(base() / "out/isolinux.cfg"));
  auto panels = Of("panel");
  // There is one panel line per patched file.
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0].text, " ...Modifying file isolinux\\isolinux-x.cfg --> isolinux-x.cfg");
}

// InsertTextLines puts the text before line n, counted from 1. An n past the end appends and an n
// below 1 adds nothing. @crlf in any case splits the text, and empty pieces are dropped.
TEST_F(TextCommandsTest, AggiungiTestoInsertsAtTheGivenLine) {
  Lines three = {"a", "b", "c"};
  struct Case {
    int n;
    std::string text;
    Lines expected;
  } cases[] = {
      {1, "top", {"top", "a", "b", "c"}},
      {3, "x@crlfy", {"a", "b", "x", "y", "c"}},
      {4, "end", {"a", "b", "c", "end"}},  // lines + 1 appends
      {9, "far", {"a", "b", "c", "far"}},  // beyond the end appends too
      {0, "none", {"a", "b", "c"}},        // below 1 adds nothing
      {2, "one @CRLF two", {"a", "one ", " two", "b", "c"}},
      {2, "@crlf@crlf", {"a", "b", "c"}},  // empty pieces dropped
  };
  for (const auto& c : cases) EXPECT_EQ(InsertTextLines(three, c.n, c.text), c.expected) << c.n << " " << c.text;
}

TEST_F(TextCommandsTest, AggiungiTestoEditsOrCreatesTheFile) {
  Put("syslinux.cfg", "default menu\r\nlabel a\r\n");
  AggiungiTesto(th, "syslinux.cfg", "2", "timeout 50");
  EXPECT_EQ(Get("syslinux.cfg"), "default menu\r\ntimeout 50\r\nlabel a\r\n");
  AggiungiTesto(th, "new/file.txt", "5", "first@crlfsecond");
  EXPECT_EQ(Get("new/file.txt"), "first\r\nsecond\r\n");
}

// The APPEND line holding the key gets the value after archisolabel= replaced by VELMO, two
// leading blanks and a trailing blank. The old value ARCH_2024 is kept in th.entry.FoundLabel.
// "append x" lacks the key and stays as it was.
TEST_F(TextCommandsTest, CercaVolumeRewritesAppendLinesAndRemembersTheOldLabel) {
  Put("arch/boot/syslinux/archiso.cfg",
      "LABEL arch\r\nLINUX /vmlinuz\r\nAPPEND archisobasedir=arch archisolabel=ARCH_2024 quiet\r\nappend x\r\n");
  CercaVolume(th, "arch\\boot\\syslinux\\archiso.cfg", "archisolabel=", "VELMO");
  EXPECT_EQ(Get("arch/boot/syslinux/archiso.cfg"),
            "LABEL arch\r\nLINUX /vmlinuz\r\n  APPEND archisobasedir=arch archisolabel=VELMO quiet \r\nappend x\r\n");
  EXPECT_EQ(th.entry.FoundLabel, "ARCH_2024");
  EXPECT_NE(DailyLog().find("ChangeVolumLabel \\arch\\boot\\syslinux\\archiso.cfg archisolabel= VELMO"),
            std::string::npos);

  Put("arch/boot/grub.cfg",
      "  linux /vmlinuz archisolabel=arch_2024\r\n  search --label ARCH_2024\r\n"
      "menuentry ARCH_2024\r\n");
  // SostituisciVolume replaces the remembered FoundLabel regardless of case (arch_2024 too) and
  // keeps the indentation; the menuentry line is left as it was.
  SostituisciVolume(th, "arch\\boot\\grub.cfg", "VELMO");
  EXPECT_EQ(Get("arch/boot/grub.cfg"),
            "  linux /vmlinuz archisolabel=VELMO\r\n  search --label VELMO\r\nmenuentry ARCH_2024\r\n");
}

TEST_F(TextCommandsTest, CercaVolumeManyFilesAndMissingFiles) {
  Put("boot/a1.cfg", "append label=OLD x\n");
  Put("boot/a2.cfg", "append label=OLD y\n");
  CercaVolume(th, "boot\\a*.cfg", "label=", "NEW");
  EXPECT_EQ(Get("boot/a1.cfg"), "  append label=NEW x \r\n");
  EXPECT_EQ(Get("boot/a2.cfg"), "  append label=NEW y \r\n");
  // There is one status event per patched file.
  EXPECT_EQ(Of("status").size(), 2u);

  CercaVolume(th, "boot\\none.cfg", "label=", "NEW");
  SostituisciVolume(th, "boot\\gone.cfg", "NEW");
  EXPECT_EQ(ErrorLog(), "Change Volum Label: File " + (base() / "boot/none.cfg").string() + " not found\r\n" +
                            "Change Volum Label: File " + (base() / "boot/gone.cfg").string() + " not found\r\n");
}

TEST_F(TextCommandsTest, CopyIDFromFileKeepsThePrefixAndTheTrailingBlank) {
  // UuidOfLine returns the text from UUID= through the first blank after it, blank included;
  // without a blank it returns nothing.
  EXPECT_EQ(UuidOfLine("search --fs-uuid UUID=2024-01-01 --set"), "UUID=2024-01-01 ");
  EXPECT_EQ(UuidOfLine("uuid=ab"), "");  // no blank after it: nothing
  Put(".disk/casper-uuid", "nothing here\nlast uuid=NOBLANK\nset UUID=1234-ABCD rest\n");
  Put("boot/grub/loopback.cfg", "  linux /vmlinuz root=uuidDaSostituire   ro\n\nsearch UUIDdaSostituire\n");
  // The third line of casper-uuid supplies "UUID=1234-ABCD ". Both placeholder spellings in
  // loopback.cfg are replaced by it, and the expected text shows the lines re-spaced.
  CopyIDFromFile(th, ".disk\\casper-uuid", "boot\\grub\\loopback.cfg");
  EXPECT_EQ(Get("boot/grub/loopback.cfg"),
            "linux /vmlinuz root=UUID=1234-ABCD  ro \r\n\r\nsearch UUID=1234-ABCD  \r\n");
  EXPECT_EQ(ErrorLog(), "");

  CopyIDFromFile(th, ".disk\\casper-uuid", "boot\\missing.cfg");
  EXPECT_EQ(ErrorLog(),
            "CopyIDFromFile: File destination " + (base() / "boot/missing.cfg").string() + " not found\r\n");
  // A missing origin leaves no error.log line.
  CopyIDFromFile(th, "no-origin", "boot\\missing.cfg");  // a missing origin is not reported
  EXPECT_EQ(ErrorLog().find("no-origin"), std::string::npos);
}

TEST_F(TextCommandsTest, PrendiValoreSkipsDefaultBootmgrAndUnbracedLines) {
  Put("bcd.txt",
      "identifier              {bootmgr}\r\n"
      "device                  partition=C:\r\n"
      "identifier              {7619dcc8-fafe-11d9-b411-000476eba25f}\r\n"
      "device                  ramdisk=[boot]\\sources\\boot.wim,{7619dcc8-fafe}\r\n"
      "identifier              {default}\r\n"
      "device                  {bootmgr}\r\n");
  // PrendiValore takes the first braced value for the key and strips the braces. It skips
  // {bootmgr}, {default} and unbraced values such as partition=C:; for device it takes the braced
  // part after the comma.
  PrendiValore(th, "bcd.txt", "identifier");
  PrendiValore(th, "bcd.txt", "device");
  EXPECT_EQ(th.target.IdentifierValue, "7619dcc8-fafe-11d9-b411-000476eba25f");
  EXPECT_EQ(th.target.DeviceValue, "7619dcc8-fafe");
  PrendiValore(th, "gone.txt", "device");
  EXPECT_EQ(ErrorLog(), "Prendi valore: File " + (base() / "gone.txt").string() + " not found\r\n");
}

TEST_F(TextCommandsTest, ADirectBuildWritesOnTheStick) {
  // With Direct set, rules edit the files under th.target.Root instead of the base folder.
  th.options.Direct = true;
  WriteText(th.target.Root / "syslinux.cfg", "a\n");
  AggiungiTesto(th, "syslinux.cfg", "1", "first");
  EXPECT_EQ(ReadText(th.target.Root / "syslinux.cfg"), "first\r\na\r\n");
}

}  // namespace
}  // namespace velmo
