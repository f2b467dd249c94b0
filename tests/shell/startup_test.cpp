/*
 * Drives RunStartup against a program folder that MakeProgramFolder builds in a temporary
 * directory, with a ScriptedUi that records every message shown and supplies yes/no answers. A
 * Session ties the folder to the UI, and RunStartup reports Run, Failed or AlreadyRunning. The
 * tests check the order of the daily log, the message each critical failure shows, what happens to
 * a plain catalogue, the lock against a second copy, and which files each of the two exit paths
 * deletes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "shell/startup.h"
#include "support/program_folder.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// home lies inside dir, so each test gets a fresh program folder that is removed with the fixture;
// SetUp fills it before the test body runs.
struct StartupTest : ::testing::Test {
  TempDir dir;
  fs::path home = dir.path() / "velmo";
  ScriptedUi ui;

  void SetUp() override { MakeProgramFolder(home); }

  StartupOutcome Start(Session& session) { return RunStartup(session); }
  // A log that cannot be read gives an empty string, so the searches below fail with their own
  // message instead of the read failing.
  std::string DailyLog(const Session& s) { return ReadText(s.ctx.log.DailyLogPath()).value_or(""); }
};

TEST_F(StartupTest, TraceRunsInOrderAndEndsWithRun) {
  Session session(home, ui);
  // The streamed text is the first message shown, if any, so a failed start says why it did not
  // run.
  ASSERT_EQ(Start(session), StartupOutcome::Run) << (ui.messages.empty() ? "" : ui.messages[0].text);
  EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
  std::string log = DailyLog(session);
  const char* expected[] = {
      "Il controllo= Path of VELMO",
      "Start VELMO in ",
      "OS Version: ",
      "VELMO Version ",
      "GetCurrentPath=",
      "Load configuration",
      "VELMO have been configured",
      "The Temp folder is ",
      "The ISOs Directory is ",
      "Il controllo= Temp Folder",
      "Il controllo= ISO Directory",
      "Load link",
      "Load Section Files...",
      "Load Derivates ",
      "Load Antivirus ",
      "Load Utility ",
      "Load Linux ",
      "Load Windows ",
      "Load Extra",
      "Load Useful Softwares ",
      "Test Set Default Language",
      "Set Default Language OK",
      "Run!",
  };
  // Each search starts at the position where the previous line was found, so the lines must appear
  // in this order; a line that occurs only earlier in the log counts as missing.
  size_t at = 0;
  for (const char* line : expected) {
    size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    at = found;
  }
  // The last line is the star rule after "Run!".
  EXPECT_NE(log.rfind(" - " + std::string(41, '*') + "\r\n"), std::string::npos);
  // The last star rule must come after the last "Run!", so the rule closes the trace.
  EXPECT_GT(log.rfind(std::string(41, '*')), log.rfind("Run!"));
  // The default catalogue is in the lists, and the settings file exists now.
  EXPECT_FALSE(session.lists.utility.empty());
  EXPECT_TRUE(fs::exists(home / "CFG" / "VELMO.ini"));
  for (const char* folder : {"tools", "Temp", "languages", "ISO"})
    EXPECT_TRUE(fs::is_directory(home / folder)) << folder;
}

// Each case damages its own fresh folder, so one case's change cannot leak into the next; arrange
// takes the path by reference because renaming the folder changes it.
TEST_F(StartupTest, CriticalFailuresEndWithTheirMessage) {
  struct Case {
    const char* name;
    std::function<void(fs::path&)> arrange;
    std::string message;
  } cases[] = {
      {"missing Windows catalogue", [](fs::path& h) { fs::remove(h / "CFG" / "QIX_WIN.xml"); }, "*QIX Files"},
      {"missing tools archive", [](fs::path& h) { fs::remove(h / "VELMO_1"); }, "File VELMO_1 not found"},
      {"read-only settings file",
       [](fs::path& h) {
         // The settings file exists but has mode 0444, so start-up finds it and cannot write it.
         WriteText(h / "CFG" / "VELMO.ini", "[Settings]\n");
         ::chmod((h / "CFG" / "VELMO.ini").c_str(), 0444);
       },
       "VELMO.ini is not writable"},
      {"space in the program folder",
       [](fs::path& h) {
         fs::path spaced = h.parent_path() / "my velmo";
         fs::rename(h, spaced);
         // The case's path now names the renamed folder, so the Session below opens the one with
         // the space.
         h = spaced;
       },
       "--> Space <--"},
  };
  for (auto& c : cases) {
    TempDir other;
    fs::path folder = other.path() / "velmo";
    MakeProgramFolder(folder);
    c.arrange(folder);
    ScriptedUi box;
    Session session(folder, box);
    EXPECT_EQ(RunStartup(session), StartupOutcome::Failed) << c.name;
    // Showed searches the recorded messages; the last message is streamed to show what was shown
    // instead.
    EXPECT_TRUE(box.Showed(c.message)) << c.name << ": " << (box.messages.empty() ? "" : box.messages.back().text);
  }
}

// A copy of the plain catalogue from the source tree replaces the one MakeProgramFolder put there;
// start-up must refuse it, rename it to .bak and fail.
TEST_F(StartupTest, PlainXmlCatalogueIsMovedAsideAndEnds) {
  fs::copy_file(fs::path(VELMO_SOURCE_DIR) / "data" / "catalogue" / "QIX_LNX.xml", home / "CFG" / "QIX_LNX.xml",
                fs::copy_options::overwrite_existing);
  Session session(home, ui);
  EXPECT_EQ(Start(session), StartupOutcome::Failed);
  EXPECT_TRUE(ui.Showed("File QIX_LNX.xml is cripted with unknown key"));
  EXPECT_FALSE(fs::exists(home / "CFG" / "QIX_LNX.xml"));
  EXPECT_TRUE(fs::exists(home / "CFG" / "QIX_LNX.bak"));
}

// first lives until the test ends and so keeps holding the lock; the second start must show
// exactly one message and nothing else.
TEST_F(StartupTest, SecondCopyOnlySaysItIsRunning) {
  Session first(home, ui);
  ASSERT_EQ(Start(first), StartupOutcome::Run);
  ScriptedUi second_ui;
  Session second(home, second_ui);
  EXPECT_EQ(RunStartup(second), StartupOutcome::AlreadyRunning);
  ASSERT_EQ(second_ui.messages.size(), 1u);
  EXPECT_EQ(second_ui.messages[0].text, "VELMO has already started!");
}

// A lock file that cannot be made (here a folder stands in its place) is no second copy:
// the start-up names the folder instead.
TEST_F(StartupTest, ALockFileThatCannotBeMadeIsNotASecondCopy) {
  // A directory at the lock file's path keeps the lock file from being created.
  fs::create_directory(home / "VELMO.lock");
  Session session(home, ui);
  EXPECT_EQ(RunStartup(session), StartupOutcome::Failed);
  EXPECT_FALSE(ui.Showed("VELMO has already started!"));
  EXPECT_TRUE(ui.Showed(home.string() + " is not writable")) << (ui.messages.empty() ? "" : ui.messages.back().text);
}

TEST_F(StartupTest, ExitCommandDeletesTheFilesOfTheRunAndCloseBoxKeepsThem) {
  Session session(home, ui);
  ASSERT_EQ(Start(session), StartupOutcome::Run);
  WriteText(home / "CFG" / "temp.txt", "x");
  WriteText(home / "CFG" / "VociMenu.ini", "x");
  WriteText(home / "CheckContiguous.txt", "x");
  // Answers are taken in order: false makes the first close-box exit cancel, true lets the second
  // one go on.
  ui.answers = {false, true, true};
  EXPECT_FALSE(ExitByCloseBox(session));  // No cancels
  EXPECT_TRUE(ExitByCloseBox(session));
  // The close box leaves the run's files in place; only the exit command below deletes them.
  EXPECT_TRUE(fs::exists(home / "CFG" / "temp.txt"));
  EXPECT_TRUE(ExitByCommand(session));
  for (const auto& f : {home / "CFG" / "temp.txt", home / "CFG" / "VociMenu.ini", home / "CheckContiguous.txt"})
    EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_NE(DailyLog(session).find("Closing VELMO 1"), std::string::npos);
}

}  // namespace
}  // namespace velmo
