#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/context.h"
#include "app/insert_text.h"
#include "app/proxy_secret.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

struct InsertTextTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
  std::string Value(const char* section, const char* key) { return ctx.settings.ReadString(section, key, "<absent>"); }
  std::string Log() { return ReadText(ctx.log.DailyLogPath()).value_or(""); }
};

TEST_F(InsertTextTest, NumberModesStoreWholeNumbersAsTyped) {
  struct Case {
    const char* mode;
    const char* section;
    const char* key;
  } modes[] = {{"ISO", "ISO", "TimeoutISO"}, {"USB", "USB", "TimeoutUSB"}, {"memoryRAM", "Qemu", "memoryRAM"}};
  for (const auto& m : modes) {
    for (const char* typed : {"0", "-5", "250", "+7"}) {
      EXPECT_TRUE(InsertTextSave(ctx, m.mode, typed).saved) << m.mode << " " << typed;
      EXPECT_EQ(Value(m.section, m.key), typed);
    }
    for (const char* typed : {"", "12a", "1.5", " 5", "-", "99999999999", "0x10"}) {
      ui.messages.clear();
      EXPECT_FALSE(InsertTextSave(ctx, m.mode, typed).saved) << m.mode << " [" << typed << "]";
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0].text, "Invalid format number");
      EXPECT_EQ(Value(m.section, m.key), "+7");  // unchanged
    }
  }
}

TEST_F(InsertTextTest, FormsOfTheSettingModes) {
  auto usb = InsertTextShow(ctx, "USB");
  ASSERT_TRUE(usb);
  EXPECT_EQ(usb->caption, "Settings");
  EXPECT_EQ(usb->title, "Set Boot Timeout");
  EXPECT_EQ(usb->label1, "Set timeout, in seconds, for boot USB");
  EXPECT_EQ(usb->text1, "400");
  EXPECT_FALSE(usb->second_field);
  EXPECT_EQ(usb->font_size, 10);

  ctx.settings.WriteInt("Qemu", "memoryRAM", 2048);
  ctx.settings.WriteInt("Settings", "textsize", 14);
  auto ram = InsertTextShow(ctx, "memoryRAM");
  ASSERT_TRUE(ram);
  EXPECT_EQ(ram->title, "Set Memory RAM");
  EXPECT_EQ(ram->label1, "Set memory in Mb reserved for Qemu\n\rexample 128 for set 128 Mb");
  EXPECT_EQ(ram->text1, "2048");
  EXPECT_EQ(ram->font_size, 14);

  EXPECT_FALSE(InsertTextShow(ctx, "nonsense"));
}

TEST_F(InsertTextTest, ProxyNeedsBothFieldsAndKeepsThePasswordPrivate) {
  for (auto [user, pass] : {std::pair{"", "pw"}, std::pair{"alice", ""}, std::pair{"", ""}}) {
    ui.messages.clear();
    EXPECT_FALSE(InsertTextSave(ctx, "proxy", user, pass).saved);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "incomplete parameters");
  }
  EXPECT_EQ(Value("Download", "proxy_user"), "<absent>");
  EXPECT_FALSE(std::filesystem::exists(ProxySecretPath(ctx)));

  EXPECT_TRUE(InsertTextSave(ctx, "proxy", "alice", "pa ss=\"word").saved);
  EXPECT_EQ(Value("Download", "proxy_user"), "alice");
  EXPECT_EQ(Value("Download", "proxy_pass"), "<absent>");
  EXPECT_EQ(ReadProxyPassword(ctx), "pa ss=\"word");
  struct stat st {};
  ASSERT_EQ(::stat(ProxySecretPath(ctx).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadText(ctx.settings.file())->find("pa ss"), std::string::npos);
  EXPECT_EQ(Log().find("pa ss"), std::string::npos);

  auto form = InsertTextShow(ctx, "proxy");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title, "Set proxy parameters");
  EXPECT_EQ(form->label1, "Set proxy username:");
  EXPECT_EQ(form->label2, "Set proxy password:");
  EXPECT_EQ(form->text1, "alice");
  EXPECT_EQ(form->text2, "pa ss=\"word");
  EXPECT_TRUE(form->secret2);
}

TEST_F(InsertTextTest, NamingModesReturnTheTextsToApply) {
  NamingTexts row{"My Linux", "A live system", "Linux Live", "The catalogue help"};

  auto name = InsertTextShow(ctx, "NAME_ISO", row);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->title, "Set name software");
  EXPECT_EQ(name->label1, "Rename the software");
  EXPECT_EQ(name->text1, "My Linux");
  EXPECT_TRUE(name->default1);
  EXPECT_EQ(name->default_text1, "Linux Live");
  EXPECT_FALSE(InsertTextShow(ctx, "NAME_ISO_Ex", row)->default1);

  auto help = InsertTextShow(ctx, "Text_help", row);
  EXPECT_EQ(help->title, "Set text help");
  EXPECT_EQ(help->label1, "Rewrite text help for My Linux");
  EXPECT_EQ(help->default_text1, "The catalogue help");
  EXPECT_FALSE(InsertTextShow(ctx, "Text_help_Ex", row)->default1);

  auto both = InsertTextShow(ctx, "NAME_TEXT_SofEng", row);
  EXPECT_TRUE(both->second_field);
  EXPECT_EQ(both->text2, "A live system");
  EXPECT_FALSE(both->default1 || both->default2);

  auto saved = InsertTextSave(ctx, "NAME_ISO", "New name");
  EXPECT_TRUE(saved.saved);
  EXPECT_EQ(saved.name, "New name");
  EXPECT_FALSE(saved.help);
  saved = InsertTextSave(ctx, "Text_help_Ex", "New help");
  EXPECT_EQ(saved.help, "New help");
  EXPECT_FALSE(saved.name);

  saved = InsertTextSave(ctx, "NAME_TEXT", "Renamed", "Helpful");
  EXPECT_EQ(saved.name, "Renamed");
  EXPECT_EQ(saved.help, "Helpful");
  EXPECT_NE(Log().find("NomeSoftware=Renamed"), std::string::npos);
  EXPECT_NE(Log().find("TexctHelp=Helpful"), std::string::npos);
  // Nothing of a row goes to the settings file.
  EXPECT_FALSE(ctx.settings.Exists());
}

TEST_F(InsertTextTest, VgaDialogOffersThreeCards) {
  auto form = VgaShow(ctx);
  EXPECT_EQ(form.caption, "Set VGA");
  EXPECT_EQ(form.label, "Set Qemu VGA Graphic Card");
  EXPECT_EQ(form.cards, (std::vector<std::string>{"std", "cirrus", "vmware"}));
  EXPECT_EQ(form.selected, "cirrus");
  EXPECT_TRUE(VgaSave(ctx, "vmware"));
  EXPECT_EQ(VgaShow(ctx).selected, "vmware");
  EXPECT_FALSE(VgaSave(ctx, "std -device evil"));
  EXPECT_EQ(Value("Qemu", "VGA"), "vmware");
}

}  // namespace
}  // namespace velmo
