/*
 * Tests INI editing at two levels: WriteIniLines and DeleteIniLines change a vector of lines in
 * memory, and ScriviIni and DeleteINI read, change and rewrite a file under the build base. The
 * file commands create a missing file for writing, report a missing file on delete, and always
 * write CRLF line ends, even when the input used bare LF.
 */
#include <gtest/gtest.h>

#include "builder/builder_fixture.h"
#include "builder/rules/ini_commands.h"

namespace velmo {
namespace {

using Lines = std::vector<std::string>;

TEST(IniLinesTest, ScriviIniKeepsTheRestOfTheFile) {
  // Each case holds a label printed on failure, the lines given and the lines expected; every case
  // writes key=new into section Boot.
  struct Case {
    const char* what;
    Lines in;
    Lines out;
  } cases[] = {
      {"key replaced inside its section only",
       {"[a]", "key=1", "[Boot]", "; note", "key=old", "keyboard=us", "[c]", "key=3"},
       {"[a]", "key=1", "[Boot]", "; note", "key=new", "key=new", "[c]", "key=3"}},
      {"section without the key: pair at the end of that section",
       {"[Boot]", "other=1", "", "[c]", "x=1"},
       {"[Boot]", "other=1", "", "key=new", "[c]", "x=1"}},
      {"file ends inside the section", {"[a]", "[Boot]", "x=1"}, {"[a]", "[Boot]", "x=1", "key=new"}},
      {"no such section: both appended", {"[a]", "x=1"}, {"[a]", "x=1", "[Boot]", "key=new"}},
      {"section names compare exactly", {"[boot]", "key=old"}, {"[boot]", "key=old", "[Boot]", "key=new"}},
      {"a line equal to the key is not a key line", {"[Boot]", "key"}, {"[Boot]", "key", "key=new"}},
  };
  // In the first case keyboard=us is replaced as well, so a line counts as a key line by its
  // leading text; the last case shows that a bare "key" with no "=" does not count. The second
  // case puts the new pair after the blank line, so a section ends only at the next header.
  for (const auto& c : cases) EXPECT_EQ(WriteIniLines(c.in, "Boot", "key", "new"), c.out) << c.what;
}

TEST(IniLinesTest, DeleteIniLeavesABlankLine) {
  Lines in = {"[a]", "key=1", "[Boot]", "key=2", "other=3", "[c]", "key=4"};
  // The deleted line becomes an empty string, not a removed element, so the line count stays the
  // same; key=1 and key=4 in other sections are untouched.
  EXPECT_EQ(DeleteIniLines(in, "Boot", "key"), (Lines{"[a]", "key=1", "[Boot]", "", "other=3", "[c]", "key=4"}));
}

class IniCommandsTest : public BuilderTest {};

// Covers all three states in order: no file yet, section present without the key, and section
// absent, then an existing key changed in place without moving the lines after it.
TEST_F(IniCommandsTest, ScriviIniOnTheThreeFileStates) {
  // Backslash separators are accepted, and the missing efi/boot folders are created along with the
  // file.
  ScriviIni(th, "efi\\boot\\menu.ini", "Boot", "timeout", "5");
  EXPECT_EQ(Get("efi/boot/menu.ini"), "[Boot]\r\ntimeout=5\r\n");
  ScriviIni(th, "efi\\boot\\menu.ini", "Boot", "default", "live");
  EXPECT_EQ(Get("efi/boot/menu.ini"), "[Boot]\r\ntimeout=5\r\ndefault=live\r\n");
  ScriviIni(th, "efi\\boot\\menu.ini", "Other", "a", "b");
  EXPECT_EQ(Get("efi/boot/menu.ini"), "[Boot]\r\ntimeout=5\r\ndefault=live\r\n[Other]\r\na=b\r\n");
  ScriviIni(th, "efi\\boot\\menu.ini", "Boot", "timeout", "9");
  EXPECT_EQ(Get("efi/boot/menu.ini"), "[Boot]\r\ntimeout=9\r\ndefault=live\r\n[Other]\r\na=b\r\n");
}

TEST_F(IniCommandsTest, DeleteIniBlanksTheLineAndReportsAMissingFile) {
  // The input uses LF only; the expected output shows the file rewritten with CRLF and the k line
  // left blank.
  Put("x.ini", "[s]\nk=1\nj=2\n");
  DeleteINI(th, "x.ini", "s", "k");
  EXPECT_EQ(Get("x.ini"), "[s]\r\n\r\nj=2\r\n");
  DeleteINI(th, "y.ini", "s", "k");
  // A missing file is reported with its full path joined to the base.
  EXPECT_EQ(ErrorLog(), "DeleteIni: " + (base() / "y.ini").string() + " not found\r\n");
}

}  // namespace
}  // namespace velmo
