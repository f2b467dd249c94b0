/*
 * Exercises the rule interpreter through the BuilderTest fixture's `th` and `entry`.
 * RewriteRuleCommand maps a command name to the name that actually runs, and RunRule splits the
 * argument text, converts slashes and dispatches to a command table. The tests use either the real
 * table or probe tables from Probes, which record what each command receives. Together they check
 * name rewriting, slash conversion, exact name matching, later registration, place-holder
 * substitution and the handling of rules that are short of fields.
 */
#include <gtest/gtest.h>

#include "builder/builder_fixture.h"
#include "builder/rules/rule_interpreter.h"

namespace velmo {
namespace {

using Fields = std::vector<std::string>;

class RuleInterpreterTest : public BuilderTest {
 protected:
  // A table whose commands record what they were handed.
  RuleCommandTable Probes(std::initializer_list<const char*> names, bool result = true) {
    RuleCommandTable table;
    for (const char* name : names)
      table.Register(name, [this, result](RuleCall& call) {
        calls.push_back(call.command + ":" + call.arguments);
        fields.push_back(call.fields);
        return result;
      });
    return table;
  }
  // Each probe pushes to `calls` and `fields` at once, so entry i of both vectors describes the
  // same call.
  std::vector<std::string> calls;
  std::vector<Fields> fields;
};

// From the cases, a ...Per or CreaPersistenza command keeps its name only when PersistenceOn is
// set and entry.Persistence is non-empty; otherwise it gains a leading underscore. EseguiBatch1
// and EseguiBatch2 both become EseguiBatch whatever the settings, and Extract is left as it is.
TEST_F(RuleInterpreterTest, CommandsAreRewrittenAsPersistenceAndBatchesSay) {
  struct Case {
    bool persistence_on;
    std::string size;
    std::string command;
    std::string runs_as;
  } cases[] = {
      {true, "512", "TestoDaSostPer", "TestoDaSost"},
      {false, "512", "TestoDaSostPer", "_TestoDaSostPer"},
      {true, "", "TestoDaSostPer", "_TestoDaSostPer"},
      {true, "512", "CreaPersistenza", "CreaPersistenza"},
      {true, "", "CreaPersistenza", "_CreaPersistenza"},
      {false, "1024", "CreaPersistenza", "_CreaPersistenza"},
      {false, "", "EseguiBatch1", "EseguiBatch"},
      {false, "", "EseguiBatch2", "EseguiBatch"},
      {true, "512", "Extract", "Extract"},
  };
  for (const auto& c : cases) {
    // Both the option and the entry size are set in every case, because the rewrite reads both and
    // values would otherwise carry over from the previous case.
    th.options.PersistenceOn = c.persistence_on;
    entry.Persistence = c.size;
    EXPECT_EQ(RewriteRuleCommand(th, entry, c.command), c.runs_as) << c.command << " " << c.size;
  }
}

TEST_F(RuleInterpreterTest, SlashesTurnIntoBackslashesExceptInTextCommands) {
  auto table = Probes({"FileCopy", "TestoDaSost", "EseguiBatch", "ScriviIni", "CercaVolume", "AggiungiTesto"});
  RunRule(th, entry, "FileCopy", "casper/vmlinuz|boot/vmlinuz", table);
  RunRule(th, entry, "TestoDaSost", "a/b.cfg|a/b.cfg|/casper/|/live/", table);
  // The batch's own command line keeps its slashes, since switches such as -s/a would be broken by
  // conversion.
  RunRule(th, entry, "EseguiBatch1", "w|gsar.exe|gsar.exe -s/a -r/b -o x", table);
  EXPECT_EQ(calls, (std::vector<std::string>{"FileCopy:casper\\vmlinuz|boot\\vmlinuz",
                                             "TestoDaSost:a/b.cfg|a/b.cfg|/casper/|/live/",
                                             "EseguiBatch:w|gsar.exe|gsar.exe -s/a -r/b -o x"}));
  // The split fields hold the converted text, so commands see backslashes in their fields too.
  EXPECT_EQ(fields[0], (Fields{"casper\\vmlinuz", "boot\\vmlinuz"}));
}

TEST_F(RuleInterpreterTest, NamesMatchExactlyAndUnknownOnesFailTheEntry) {
  auto table = Probes({"Extract"}, false);
  struct Case {
    const char* name;
    bool fails;  // the entry fails, with a reason naming the command
  } cases[] = {{"extract", true},        {"EXTRACT", true},      {"Extract ", true},
               {"PreparaMiniISO", true}, {"PathMenuUSB", false}, {"_CreaPersistenza", false}};
  for (const auto& c : cases) {
    th.entry.Failures.clear();
    // RunRule still returns true for an unknown command; the failure is recorded only in
    // th.entry.Failures.
    EXPECT_TRUE(RunRule(th, entry, c.name, "x|boot", table)) << c.name;
    ASSERT_EQ(th.entry.Failures.size(), c.fails ? 1u : 0u) << c.name;
    if (c.fails) {
      EXPECT_NE(th.entry.Failures[0].find(std::string("Unknown rule command ") + c.name), std::string::npos);
    }
  }
  // A persistence rule rewritten away (persistence off) is passed over in silence.
  th.entry.Failures.clear();
  EXPECT_TRUE(RunRule(th, entry, "CreaPersistenza", "x|boot", table));
  EXPECT_TRUE(th.entry.Failures.empty());
  // No probe has run in any case so far, since none of the names matched Extract exactly.
  EXPECT_TRUE(calls.empty());
  // Only Extract passes its failure on.
  EXPECT_FALSE(RunRule(th, entry, "Extract", "x|boot", table));
  auto others = Probes({"FileCopy"}, false);
  // A FileCopy probe returning false still leaves RunRule true.
  EXPECT_TRUE(RunRule(th, entry, "FileCopy", "a|b", others));
}

TEST_F(RuleInterpreterTest, TheTableIsOpenForLaterCommands) {
  RuleCommandTable table;
  RegisterBasicRuleCommands(table);
  EXPECT_EQ(table.Find("MenuEuristico"), nullptr);
  bool ran = false;
  table.Register("MenuEuristico", [&](RuleCall& call) {
    // Field is zero-based and holds converted text; an index past the last field gives an empty
    // string instead of failing.
    ran = call.Field(1) == "boot\\grub" && call.Field(7).empty();
    return true;
  });
  RunRule(th, entry, "MenuEuristico", "isolinux/isolinux.cfg|boot/grub", table);
  EXPECT_TRUE(ran);
  auto names = table.Names();
  // The list starts with Extract and ends with the command registered last, so a later
  // registration is appended.
  EXPECT_EQ(names.front(), "Extract");
  EXPECT_EQ(names.back(), "MenuEuristico");
}

TEST_F(RuleInterpreterTest, PlaceHoldersAndSlashesInTheRealCommands) {
  entry.IsoFile = "ubuntu-24.04.iso";
  Put("boot/grub/loopback.cfg", "set iso=@PATH@\nmenuentry TITLE {\n");
  EXPECT_TRUE(
      RunRule(th, entry, "TestoDaSost", "boot/grub/loopback.cfg|boot/grub/loopback.cfg|@PATH@|/images/NomeFileISO"));
  EXPECT_TRUE(RunRule(th, entry, "TestoDaSost", "boot/grub/loopback.cfg|boot/grub/loopback.cfg|TITLE|nomesoftware"));
  // The NomeFileISO place-holder became entry.IsoFile and nomesoftware became the entry's name;
  // the rewritten lines end in CRLF even though the input used LF.
  EXPECT_EQ(Get("boot/grub/loopback.cfg"), "set iso=/images/ubuntu-24.04.iso\r\nmenuentry Test Linux {\r\n");

  Put("images/ubuntu-24.04.iso.txt", "x");
  RunRule(th, entry, "FileCopy", "images/NomeFileISO.txt|copy/x.txt");  // no place-holder in FileCopy
  EXPECT_NE(ErrorLog().find("File Copy: File " + (base() / "images/NomeFileISO.txt").string()), std::string::npos);
  // FileRemove does substitute, and the place-holder matches in lower case, so the real file is
  // removed.
  RunRule(th, entry, "FileRemove", "images/nomefileiso.txt");
  EXPECT_FALSE(std::filesystem::exists(base() / "images/ubuntu-24.04.iso.txt"));
}

TEST_F(RuleInterpreterTest, ARuleWithTooFewFieldsIsPassedOverWithALogLine) {
  Put("a.txt", "x");
  // The trailing "|" is dropped, leaving one field where FileCopy needs two; the rule counts as
  // done and is only logged in the daily log.
  EXPECT_TRUE(RunRule(th, entry, "FileCopy", "a.txt|"));
  EXPECT_NE(DailyLog().find("Rule FileCopy skipped: too few fields in \"a.txt|\""), std::string::npos);
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
}  // namespace velmo
