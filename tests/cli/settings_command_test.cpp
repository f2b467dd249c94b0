// Needs installed programs: 7z

#include <gtest/gtest.h>

#include "app/po_file.h"
#include "app/resource_string.h"
#include "platform/process.h"
#include "support/ini_entries.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

struct SettingsCommandTest : ::testing::Test {
  TempDir home;

  ProcessResult Run(std::vector<std::string> args) { return RunVelmoCli(home.path(), std::move(args)); }
};

TEST_F(SettingsCommandTest, ReportOfAFirstRunAndOfAChangedSetting) {
  auto run = Run({"settings"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* line :
       {"TOT VELMO tools ---> 14.02 Mb", "Timeout USB: 400", "Font size: default", "Qemu VGA: cirrus"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  EXPECT_TRUE(fs::is_regular_file(home.path() / "CFG" / "VELMO.ini"));

  EXPECT_EQ(Run({"set", "Qemu/VGA", "vmware"}).exit_code, 0);
  EXPECT_EQ(Run({"set", "USB/TimeoutUseUSB", "0"}).exit_code, 0);
  run = Run({"settings"});
  EXPECT_NE(run.output.find("Qemu VGA: vmware"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Timeout USB: No"), std::string::npos) << run.output;

  // A password on the command line would sit in the shell history: refused, nothing stored.
  EXPECT_EQ(Run({"set", "Download/proxy_pass", "s3cret"}).exit_code, 2);
  EXPECT_EQ(Run({"set", "no-slash", "1"}).exit_code, 2);
  EXPECT_EQ(ReadText(home.path() / "CFG" / "VELMO.ini")->find("s3cret"), std::string::npos);
  EXPECT_FALSE(fs::exists(home.path() / "CFG" / "proxy.secret"));
}

// The template lists every resource string of the program; the Italian translation keeps
// the placeholders of the English text it translates (else the program would show the
// English fallback instead).
TEST_F(SettingsCommandTest, TemplateAndItalianTranslationAgree) {
  auto run = Run({"strings", "--pot"});
  ASSERT_EQ(run.exit_code, 0);
  WriteText(home.path() / "velmo.pot", run.output);
  auto pot = ReadPoFile(home.path() / "velmo.pot", /*keep_untranslated=*/true);
  ASSERT_TRUE(pot);
  EXPECT_EQ(pot->errors, 0);
  ASSERT_GT(pot->entries.size(), 100u);
  std::map<std::string, std::string> english;
  for (const auto& e : pot->entries) english[e.name] = e.msgid;
  EXPECT_EQ(english["rsfilenotfound"], "%s not found");
  EXPECT_EQ(english["rswarningfnw"], "WARNING: Velmo can't create configuration file. Something is blocking it!");

  auto italian = ReadPoFile(fs::path(VELMO_SOURCE_DIR) / "data" / "languages" / "velmo.it.po");
  ASSERT_TRUE(italian);
  auto signature = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'd')) out += text.substr(i, 2) + " ";
    return out;
  };
  for (const auto& entry : italian->entries) {
    auto it = english.find(entry.name);
    if (it == english.end()) continue;  // a string the program no longer has
    EXPECT_EQ(signature(entry.msgstr), signature(it->second)) << entry.name;
  }
}

}  // namespace
}  // namespace velmo
