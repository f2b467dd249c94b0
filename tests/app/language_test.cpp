#include <set>

#include <gtest/gtest.h>

#include "app/app_strings.h"
#include "app/config.h"
#include "app/context.h"
#include "app/font_size.h"
#include "app/language.h"
#include "app/po_file.h"
#include "app/settings_strings.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

struct LanguageTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};

  void TearDown() override {
    Translator::Instance().UseEnglish();
    Translator::Instance().set_language("en");
  }
  fs::path Languages() const { return home.path() / "languages"; }
  std::string Log() { return ReadText(ctx.log.DailyLogPath()).value_or(""); }
};

const char* const kItalian = R"po(msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgctxt "rsyes"
msgid "Yes"
msgstr "Sì"

#: unitrs.rsno
msgid "No"
msgstr "No (it)"

#: unitrs.rsfilenotfound
msgid "%s not found"
msgstr "non trovato"

msgid "Rewrite ISO"
msgstr "Riscrivi ISO"

#, fuzzy
msgctxt "rssave"
msgid "Save"
msgstr "Salvataggio"

msgctxt "rsclear"
msgid "Clear"
msgstr ""
)po";

TEST_F(LanguageTest, MenuItemsComeFromThreePartNames) {
  for (const char* name : {"velmo.de.po", "de.po", "velmo.pt.BR.po", "velmo.it.PO", "velmo.fr.txt", "x.y.po"})
    WriteText(Languages() / name, "");
  fs::create_directories(Languages() / "velmo.dir.po");
  EXPECT_EQ(LanguageCodes(Languages()), (std::vector<std::string>{"de", "it", "y"}));
  EXPECT_EQ(LanguageFile(Languages(), "de"), Languages() / "velmo.de.po");
  EXPECT_FALSE(LanguageFile(Languages(), "pt"));
  EXPECT_TRUE(LanguageCodes(home.path() / "missing").empty());
}

TEST_F(LanguageTest, PoEntriesByContextReferenceOrEnglish) {
  WriteText(Languages() / "velmo.it.po", kItalian);
  auto po = ReadPoFile(Languages() / "velmo.it.po");
  ASSERT_TRUE(po);
  EXPECT_EQ(po->errors, 0);
  ASSERT_EQ(po->entries.size(), 4u);  // fuzzy and untranslated ones left out
  EXPECT_EQ(po->entries[0].name, "rsyes");
  EXPECT_EQ(po->entries[1].name, "rsno");
  EXPECT_EQ(po->entries[3].name, "");
  EXPECT_EQ(po->entries[3].msgid, "Rewrite ISO");

  ASSERT_TRUE(Translator::Instance().LoadPo((Languages() / "velmo.it.po").string()));
  EXPECT_EQ(rsyes.Text(), "Sì");
  EXPECT_EQ(rsno.Text(), "No (it)");
  EXPECT_EQ(rssave.Text(), "Save");
  EXPECT_EQ(rsclear.Text(), "Clear");
  EXPECT_FALSE(Translator::Instance().LoadPo((Languages() / "velmo.xx.po").string()));
  EXPECT_EQ(rsyes.Text(), "Sì");  // a file that cannot be read changes nothing
}

TEST_F(LanguageTest, BrokenFormatFallsBackToEnglishAtStartUp) {
  WriteText(Languages() / "velmo.it.po", kItalian);
  WriteText(ctx.settings.file(), "[Settings]\nlanguage=it\nUEFI=GRUB2\n");
  Config config;
  config.LoadConfig(ctx);
  LanguageMenu menu = UpdateLanguage(ctx);
  EXPECT_EQ(menu.items, (std::vector<std::string>{"en", "it"}));
  EXPECT_EQ(menu.caption, std::string("VELMO ") + VELMO_VERSION);
  EXPECT_EQ(rsyes.Text(), "Sì");

  EXPECT_EQ(FormatRs(rsfilenotfound, "%s", {"7zip"}, "7zip not found", &ctx.log), "7zip not found");
  EXPECT_NE(Log().find(" - Error format line non trovato\r\n"), std::string::npos);
}

TEST_F(LanguageTest, UpdateLanguageLogLinesAndSwitching) {
  WriteText(Languages() / "velmo.it.po", kItalian);
  UpdateLanguage(ctx);  // "en": no file, English
  EXPECT_EQ(rsyes.Text(), "Yes");
  std::string log = Log();
  auto a = log.find("Test Set Default Language\r\n");
  auto b = log.find("Set Default Language OK\r\n");
  auto c = log.find(" - " + std::string(23, '=') + "\r\n");
  auto d = log.find("==========_============\r\n");
  ASSERT_NE(a, std::string::npos);
  EXPECT_TRUE(a < b && b < c && c < d) << log;

  LanguageMenu menu = ChooseLanguage(ctx, "it");
  EXPECT_EQ(ctx.settings.ReadString("Settings", "language"), "it");
  EXPECT_EQ(Translator::Instance().language(), "it");
  EXPECT_EQ(rsyes.Text(), "Sì");
  EXPECT_EQ(menu.items, (std::vector<std::string>{"en", "it"}));

  ChooseLanguage(ctx, "en");
  EXPECT_EQ(rsyes.Text(), "Yes");
}

TEST_F(LanguageTest, TemplateRoundTripsEveryText) {
  std::string tricky = "Line \"one\"\r\nback\\slash\ttab %s";
  WriteText(home.path() / "t.po", "msgctxt \"rsx\"\nmsgid " + PoQuote(tricky) + "\nmsgstr " + PoQuote(tricky) + "\n");
  auto po = ReadPoFile(home.path() / "t.po");
  ASSERT_TRUE(po);
  ASSERT_EQ(po->entries.size(), 1u);
  EXPECT_EQ(po->entries[0].msgid, tricky);
  EXPECT_EQ(po->entries[0].msgstr, tricky);

  std::string pot = PoTemplate(Translator::Registry());
  WriteText(home.path() / "velmo.pot", pot);
  po = ReadPoFile(home.path() / "velmo.pot");
  ASSERT_TRUE(po);
  EXPECT_EQ(po->errors, 0);
  EXPECT_TRUE(po->entries.empty());  // nothing translated yet
  EXPECT_NE(pot.find("msgctxt \"rssolspecchar\"\nmsgid \"Solution:\\r\\nPlease use path"), std::string::npos);
}

TEST_F(LanguageTest, BrokenFileIsReadAsFarAsItGoes) {
  WriteText(home.path() / "bad.po", "msgctxt \"rsyes\"\nmsgid \"Yes\"\nmsgstr \"Sì\"\n\nmsgid garbage\n");
  auto po = ReadPoFile(home.path() / "bad.po");
  ASSERT_TRUE(po);
  EXPECT_GT(po->errors, 0);
  ASSERT_EQ(po->entries.size(), 1u);
  EXPECT_EQ(po->entries[0].msgstr, "Sì");
}

TEST(FontSizeTest, MenuItemsAndTheirBounds) {
  struct Case {
    FontItem item;
    std::optional<int> stored;
    std::optional<int> next;
  } cases[] = {
      {FontItem::Font25, std::nullopt, 8},
      {FontItem::Font50, 14, 6},
      {FontItem::Increase, std::nullopt, 12},
      {FontItem::Increase, 10, 12},
      {FontItem::Increase, 23, 24},
      {FontItem::Increase, 24, 24},
      {FontItem::Decrease, std::nullopt, 10},
      {FontItem::Decrease, 10, 8},
      {FontItem::Decrease, 2, 2},
      {FontItem::Decrease, 3, 2},
      {FontItem::Reset, 16, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NextFontSize(c.item, c.stored), c.next) << int(c.item) << " from " << c.stored.value_or(-1);
}

TEST_F(LanguageTest, FontItemsStoreTheSizeAndStopAtTheBounds) {
  for (int i = 0; i < 20; ++i) ApplyFontItem(ctx, FontItem::Increase);
  EXPECT_EQ(ctx.settings.ReadString("Settings", "textsize"), "24");
  for (int i = 0; i < 20; ++i) ApplyFontItem(ctx, FontItem::Decrease);
  EXPECT_EQ(ctx.settings.ReadString("Settings", "textsize"), "2");
  EXPECT_EQ(DialogFontSize(ctx), 2);

  EXPECT_EQ(ApplyFontItem(ctx, FontItem::Reset), std::nullopt);  // the main window's designed sizes
  EXPECT_FALSE(ctx.settings.HasKey("Settings", "textsize"));
  EXPECT_EQ(DialogFontSize(ctx), 10);  // while dialogs use 10
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

// "%s"/"%d" in order, as CheckFormat reads them.
std::string Signature(const std::string& text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'd'))
      out += out.empty() ? "" : " ", out += text.substr(i, 2);
  return out;
}

TEST(ItalianTranslationTest, EveryEntryKeepsItsPlaceholdersAndTheShellIsCovered) {
  const fs::path file = fs::path(VELMO_SOURCE_DIR) / "data" / "languages" / "velmo.it.po";
  auto po = ReadPoFile(file);
  ASSERT_TRUE(po) << file;
  EXPECT_EQ(po->errors, 0);
  std::set<std::string> names;
  for (const auto& entry : po->entries) {
    EXPECT_FALSE(entry.name.empty()) << entry.msgid;
    EXPECT_TRUE(CheckFormat(entry.msgstr, Signature(entry.msgid))) << entry.name << ": " << entry.msgstr;
    names.insert(entry.name);
  }
  // Every string of the application shell (the ones this program registers) is translated.
  for (const auto* rs : Translator::Registry()) EXPECT_TRUE(names.count(rs->name())) << rs->name();

  ASSERT_TRUE(Translator::Instance().LoadPo(file.string()));
  EXPECT_EQ(rsyes.Text(), "Sì");
  EXPECT_EQ(FormatRs(rsfilenotfound, "%s", {"7zip"}, "7zip not found"), "7zip non trovato");
  EXPECT_EQ(FormatRs(rschoosefolder, "%s", {"ISO"}, "Choose ISO folder"), "Scegli la cartella ISO");
  Translator::Instance().UseEnglish();
}

}  // namespace
}  // namespace velmo
