/*
 * Tests Config loading and the settings-menu operations against a real settings file in a
 * temporary program folder. It covers first-run defaults and their order, fallbacks for missing
 * folders, menu marks read from the file, wait-time items, clearing of a vanished virtual disk,
 * toggles and their side effects, proxy enabling, moving a stored password to a private file,
 * reset, and the folder choosers. The fixture reads keys with an "<absent>" sentinel and reloads
 * through a fresh context to prove that state was persisted.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/config.h"
#include "app/context.h"
#include "app/insert_text.h"
#include "app/proxy_secret.h"
#include "app/resource_string.h"
#include "support/ini_entries.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

struct ConfigTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
  Config config;

  // Translator is a process-wide instance; MarksFollowTheFile switches it to "it", so later tests
  // would see Italian without this reset.
  void TearDown() override { Translator::Instance().set_language("en"); }

  std::string Program() const { return home.path().string(); }
  fs::path Ini() const { return ctx.settings.file(); }
  void WriteIni(const std::string& text) { WriteText(Ini(), text); }
  // "<absent>" tells a missing key apart from one stored with an empty value.
  std::string Value(const char* section, const char* key) { return ctx.settings.ReadString(section, key, "<absent>"); }
  // A fresh start on the same files.
  Config Reload() {
    Config again;
    AppContext fresh{home.path(), ui};
    again.LoadConfig(fresh);
    return again;
  }
  // The exact entries, in file order, that a first run writes; IniEntries compares order as well
  // as content.
  std::vector<std::string> FirstRunEntries() const {
    return {
        "File/ListFolder=" + Program(),
        "Settings/ISO_directory=" + Program() + "/ISO",
        "Settings/UEFI=GRUB2",
        "ISO/TimeoutISO=400",
        "ISO/TimeoutUseISO=1",
        "ISO/Shutdown=0",
        "USB/TimeoutUSB=400",
        "USB/TimeoutUseUSB=1",
        "USB/HideHD=0",
        "USB/old_grub=0",
        "USB/NTFS=0",
        "USB/DisableQuillon=0",
        "USB/MenuEFI=0",
        "USB/EfiSecureBoot=0",
        "USB/Persistence=1",
        "USB/BlackList=0",
        "USB/directEx=1",
        "USB/RWiso=1",
        "USB/TempFolder=" + Program() + "/Temp",
        "Download/msgBox=0",
        "Download/numDL=3",
        "Qemu/64bit=0",
        "Qemu/F12menu=0",
        "Qemu/memoryRAM=512",
        "Qemu/VGA=cirrus",
        "Qemu/PositionVirtualHD=",
        "Qemu/EnableVHD=0",
        "Qemu/UseVHDhda=0",
    };
  }
  // MenuDown20 is the "2 seconds" wait item, checked when no wait_new is stored.
  static MenuMarks FirstRunMarks() {
    MenuMarks m;
    m.MenuISOTimeUse = m.MenuUSBTimeUse = m.MenuUSBPersistenceOn = m.MenuUSBRWiso = m.MenuUSBEstDir = true;
    m.MenuDown20 = true;
    return m;
  }
};

TEST_F(ConfigTest, FirstRunWritesTheDefaultsInOrder) {
  config.LoadConfig(ctx);
  EXPECT_TRUE(config.first_run);
  EXPECT_EQ(IniEntries(Ini()), FirstRunEntries());
  // These keys are not written on a first run; their defaults apply without being stored.
  EXPECT_EQ(Value("Download", "wait_new"), "<absent>");
  EXPECT_EQ(Value("Settings", "language"), "<absent>");
  EXPECT_EQ(Value("Settings", "textsize"), "<absent>");

  EXPECT_EQ(config.marks, FirstRunMarks());  // "2 seconds" checked
  EXPECT_TRUE(config.direct_extraction);
  EXPECT_EQ(config.num_dl, 1);
  EXPECT_FALSE(config.font_size);
  EXPECT_EQ(ctx.iso_folder, home.path() / "ISO");
  EXPECT_EQ(ctx.temp_folder, home.path() / "Temp");
  EXPECT_TRUE(fs::is_directory(home.path() / "ISO"));
  EXPECT_TRUE(fs::is_directory(home.path() / "tools"));
  EXPECT_TRUE(ui.messages.empty());
  // No target and no burner yet.
  EXPECT_FALSE(config.test_usb_enabled);
  EXPECT_FALSE(config.burn_enabled);

  // The next start reads the same state back.
  Config again = Reload();
  EXPECT_FALSE(again.first_run);
  EXPECT_EQ(again.marks, FirstRunMarks());
  EXPECT_EQ(IniEntries(Ini()), FirstRunEntries());
}

TEST_F(ConfigTest, WindowFactsKeepTestAndBurnItems) {
  WriteIni("[Settings]\nUEFI=GRUB2\n");
  // Window facts stand for a chosen drive and a known burner; without them the test and burn items
  // stay disabled.
  config.LoadConfig(ctx, {.drive_chosen = true, .burner_known = true});
  EXPECT_TRUE(config.test_usb_enabled);
  EXPECT_TRUE(config.burn_enabled);
}

TEST_F(ConfigTest, WarnsWhenTheFileCannotBeCreatedAndRunsOnDefaults) {
  // A plain file named CFG blocks the folder the settings file needs; loading warns once and still
  // fills every default.
  WriteText(home.path() / "CFG", "a file where the folder should be");
  config.LoadConfig(ctx);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "WARNING: Velmo can't create configuration file. Something is blocking it!");
  EXPECT_EQ(ctx.iso_folder, home.path() / "ISO");
  EXPECT_EQ(ctx.temp_folder, home.path() / "Temp");
  EXPECT_EQ(config.marks, FirstRunMarks());
}

TEST_F(ConfigTest, MissingFoldersFallBackToDefaultsAndGoodOnesStay) {
  fs::create_directories(home.path() / "lists");
  // Folders that do not exist and a blank UEFI are replaced by defaults and written back to the
  // file.
  WriteIni("[Settings]\nISO_directory=" + Program() + "/gone\nUEFI=\n[File]\nListFolder=" + Program() +
           "/gone\n[USB]\nTempFolder=" + Program() + "/gone\n");
  config.LoadConfig(ctx);
  EXPECT_FALSE(config.first_run);
  EXPECT_EQ(ctx.iso_folder, home.path() / "ISO");
  EXPECT_TRUE(fs::is_directory(home.path() / "ISO"));
  EXPECT_EQ(Value("Settings", "ISO_directory"), Program() + "/ISO");
  EXPECT_EQ(Value("Settings", "UEFI"), "GRUB2");
  EXPECT_EQ(Value("File", "ListFolder"), Program());
  EXPECT_EQ(Value("USB", "TempFolder"), Program() + "/Temp");
  EXPECT_EQ(ctx.temp_folder, home.path() / "Temp");

  // Existing folders and a non-default UEFI value are kept as they stand.
  WriteIni("[Settings]\nISO_directory=" + Program() + "/lists\nUEFI=REFIND\n[File]\nListFolder=" + Program() +
           "/lists\n[USB]\nTempFolder=" + Program() + "/lists\n");
  config.LoadConfig(ctx);
  EXPECT_EQ(ctx.iso_folder, home.path() / "lists");
  EXPECT_EQ(ctx.temp_folder, home.path() / "lists");
  EXPECT_EQ(Value("Settings", "UEFI"), "REFIND");
  EXPECT_EQ(Value("File", "ListFolder"), Program() + "/lists");
}

TEST_F(ConfigTest, MarksFollowTheFile) {
  WriteIni(
      "[ISO]\nTimeoutUseISO=0\nShutdown=1\n"
      "[USB]\nTimeoutUseUSB=0\nShutdown=1\nold_grub=1\nHideHD=1\nNTFS=1\nDisableQuillon=1\nMenuEFI=1\n"
      "EfiSecureBoot=1\nPersistence=0\nBlackList=1\ndirectEx=0\nRWiso=0\n"
      "[Download]\nmsgBox=1\nrepo=1\nproxy=1\nwait_new=50\n"
      "[QEMU]\n64bit=1\nF12menu=1\nKVM=1\n"
      "[Settings]\nlanguage=it\ntextsize=14\n");
  config.LoadConfig(ctx);
  MenuMarks expected;
  expected.MenuISOShutd = true;
  expected.MenuUSBuseoldgrub = expected.MenuUSBHideHD = expected.MenuUSBNTFS = true;
  expected.MenuUSBDisabQuillon = expected.MenuUSBEFI = expected.MenuUsbEfiSB = expected.MenuBLEn = true;
  expected.MenuDownMsgBox = expected.MenuDownRepo = expected.MenuDownProxyEn = true;
  expected.MenuDown50 = true;
  expected.MenuQEMU64bit = expected.MenuQEMUF12 = expected.MenuQEMUKVM = true;
  // USB/Shutdown is shown in the report but not read back at start-up.
  EXPECT_EQ(config.marks, expected);
  EXPECT_FALSE(config.direct_extraction);
  EXPECT_EQ(config.font_size, 14);
  EXPECT_FALSE(config.num_dl);
  EXPECT_EQ(Translator::Instance().language(), "it");
}

TEST_F(ConfigTest, WaitTimeItemsFromTheStoredValue) {
  struct Case {
    const char* ini;
    // Which of the three wait items should end up checked.
    bool w20, w50, w100;
  } cases[] = {
      {"[Download]\nnumDL=3\n", true, false, false},  // absent: "2 seconds"
      {"[Download]\nwait_new=20\n", true, false, false},    {"[Download]\nwait_new=50\n", false, true, false},
      {"[Download]\nwait_new=100\n", false, false, true},   {"[Download]\nwait_new=30\n", false, false, false},
      {"[Download]\nwait_new=fast\n", false, false, false},
  };
  for (const auto& c : cases) {
    WriteIni(c.ini);
    config.LoadConfig(ctx);
    EXPECT_EQ(config.marks.MenuDown20, c.w20) << c.ini;
    EXPECT_EQ(config.marks.MenuDown50, c.w50) << c.ini;
    EXPECT_EQ(config.marks.MenuDown100, c.w100) << c.ini;
  }
}

TEST_F(ConfigTest, TenSecondsIsStoredAndCheckedAtTheNextStart) {
  config.LoadConfig(ctx);
  // Choosing 100 writes the value and moves the check from the 20 item to the 100 item.
  config.ChooseWaitTime(ctx, 100);
  EXPECT_EQ(Value("Download", "wait_new"), "100");
  EXPECT_TRUE(config.marks.MenuDown100);
  EXPECT_FALSE(config.marks.MenuDown20);
  Config again = Reload();
  EXPECT_TRUE(again.marks.MenuDown100);
  EXPECT_FALSE(again.marks.MenuDown20 || again.marks.MenuDown50);

  // An item already checked writes nothing.
  ctx.settings.DeleteKey("Download", "wait_new");
  config.ChooseWaitTime(ctx, 100);
  EXPECT_EQ(Value("Download", "wait_new"), "<absent>");
}

TEST_F(ConfigTest, VirtualDiskThatIsGoneIsClearedWithBothSwitches) {
  // The disk file does not exist, so the path is blanked and both switches are written as "0".
  WriteIni("[Qemu]\nPositionVirtualHD=" + Program() + "/disk.qcow2\nEnableVHD=1\nUseVHDhda=1\n");
  config.LoadConfig(ctx);
  EXPECT_EQ(Value("Qemu", "PositionVirtualHD"), "");
  EXPECT_EQ(Value("Qemu", "EnableVHD"), "0");
  EXPECT_EQ(Value("Qemu", "UseVHDhda"), "0");
  EXPECT_FALSE(config.marks.MenuQEMUEnVHD || config.marks.MenuQEMUUseVHD);
  EXPECT_FALSE(config.vhd_enabled || config.use_vhd_enabled);
  EXPECT_EQ(config.virtual_hd, "");

  // With the file present, the path and both switches are kept.
  WriteText(home.path() / "disk.qcow2", "QFI");
  WriteIni("[Qemu]\nPositionVirtualHD=" + Program() + "/disk.qcow2\nEnableVHD=1\nUseVHDhda=1\n");
  config.LoadConfig(ctx);
  EXPECT_TRUE(config.marks.MenuQEMUEnVHD && config.marks.MenuQEMUUseVHD);
  EXPECT_TRUE(config.vhd_enabled && config.use_vhd_enabled);
  EXPECT_EQ(config.virtual_hd, Program() + "/disk.qcow2");

  // vhd_enabled follows the disk's presence, while the mark follows EnableVHD; use_vhd_enabled
  // needs the mark, so it stays off.
  WriteIni("[Qemu]\nPositionVirtualHD=" + Program() + "/disk.qcow2\nEnableVHD=0\n");
  config.LoadConfig(ctx);
  EXPECT_TRUE(config.vhd_enabled);
  EXPECT_FALSE(config.marks.MenuQEMUEnVHD || config.use_vhd_enabled);
}

TEST_F(ConfigTest, EveryToggleWritesTheOppositeOfItsMark) {
  config.LoadConfig(ctx);
  // Each item is toggled twice, so the next item starts from the loaded state, and both writes are
  // checked against the mark.
  for (const auto& item : ToggleItems()) {
    bool before = config.marks.*item.mark;
    ToggleResult result = config.Toggle(ctx, item.mark);
    EXPECT_EQ(result.checked, !before) << item.name;
    EXPECT_EQ(config.marks.*item.mark, !before) << item.name;
    EXPECT_EQ(Value(item.section, item.key), before ? "0" : "1") << item.name;
    config.Toggle(ctx, item.mark);
    EXPECT_EQ(config.marks.*item.mark, before) << item.name;
    EXPECT_EQ(Value(item.section, item.key), before ? "1" : "0") << item.name;
  }
  // Lookup is by mark name; the wait-time items are not toggles, so MenuDown20 is not found.
  EXPECT_EQ(FindToggleItem("MenuUSBHideHD")->mark, &MenuMarks::MenuUSBHideHD);
  EXPECT_EQ(FindToggleItem("MenuDown20"), nullptr);
}

TEST_F(ConfigTest, ToggleExtraEffects) {
  config.LoadConfig(ctx);

  // Turning NTFS on warns once; both directions ask for a new drive search, and turning it off
  // adds no message.
  ToggleResult on = config.Toggle(ctx, &MenuMarks::MenuUSBNTFS);
  EXPECT_TRUE(on.search_drives);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Attention !!\r\nNO UEFI support and NO multiple Windows installer supported!");
  ToggleResult off = config.Toggle(ctx, &MenuMarks::MenuUSBNTFS);
  EXPECT_TRUE(off.search_drives);
  EXPECT_EQ(ui.messages.size(), 1u);
  EXPECT_FALSE(config.Toggle(ctx, &MenuMarks::MenuUSBHideHD).search_drives);

  // The EstDir item also drives direct_extraction, not only its mark.
  config.Toggle(ctx, &MenuMarks::MenuUSBEstDir);
  EXPECT_FALSE(config.direct_extraction);
  EXPECT_EQ(Value("USB", "directEx"), "0");

  // Enabling the virtual disk enables the item that uses it; disabling it also writes UseVHDhda as
  // "0" and clears that mark.
  config.Toggle(ctx, &MenuMarks::MenuQEMUEnVHD);
  EXPECT_TRUE(config.use_vhd_enabled);
  config.Toggle(ctx, &MenuMarks::MenuQEMUUseVHD);
  EXPECT_EQ(Value("Qemu", "UseVHDhda"), "1");
  config.Toggle(ctx, &MenuMarks::MenuQEMUEnVHD);
  EXPECT_EQ(Value("Qemu", "EnableVHD"), "0");
  EXPECT_EQ(Value("Qemu", "UseVHDhda"), "0");
  EXPECT_FALSE(config.marks.MenuQEMUUseVHD);
  EXPECT_FALSE(config.use_vhd_enabled);
}

TEST_F(ConfigTest, ProxyGoesOnOnlyWithAUserName) {
  config.LoadConfig(ctx);
  int dialogs = 0;
  // A dialog that stores no user name leaves the proxy off and writes nothing.
  config.ToggleProxy(ctx, [&] { ++dialogs; });  // the person leaves the dialog with "Clear"
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(config.marks.MenuDownProxyEn);
  EXPECT_EQ(Value("Download", "proxy"), "<absent>");

  // The dialog saves a name through InsertTextSave, so the toggle can go on.
  config.ToggleProxy(ctx, [&] {
    ++dialogs;
    EXPECT_TRUE(InsertTextSave(ctx, "proxy", "alice", "s3cret").saved);
  });
  EXPECT_EQ(dialogs, 2);
  EXPECT_TRUE(config.marks.MenuDownProxyEn);
  EXPECT_EQ(Value("Download", "proxy"), "1");

  // Turning the proxy off needs no dialog.
  config.ToggleProxy(ctx, [&] { ++dialogs; });
  EXPECT_FALSE(config.marks.MenuDownProxyEn);
  EXPECT_EQ(Value("Download", "proxy"), "0");
  config.ToggleProxy(ctx, [&] { ++dialogs; });  // a user name is stored: no dialog
  EXPECT_EQ(dialogs, 2);
  EXPECT_TRUE(config.marks.MenuDownProxyEn);
}

TEST_F(ConfigTest, PasswordInTheSettingsFileMovesToThePrivateFile) {
  // A password found in the settings file is moved out of it, while the user name stays.
  WriteIni("[Download]\nproxy_user=alice\nproxy_pass=s3cret\n");
  config.LoadConfig(ctx);
  EXPECT_EQ(Value("Download", "proxy_pass"), "<absent>");
  EXPECT_EQ(Value("Download", "proxy_user"), "alice");
  EXPECT_EQ(ReadProxyPassword(ctx), "s3cret");
  struct stat st {};
  ASSERT_EQ(::stat(ProxySecretPath(ctx).c_str(), &st), 0);
  // Only the owner may read or write the private file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadText(Ini())->find("s3cret"), std::string::npos);
}

TEST_F(ConfigTest, ResetWritesFirstRunValuesAndForgetsTheRun) {
  WriteIni("[USB]\nHideHD=1\nMenuEFI=1\n[Settings]\ntextsize=16\n[Download]\nwait_new=100\nproxy_user=alice\n");
  config.LoadConfig(ctx);
  ASSERT_TRUE(config.marks.MenuUSBHideHD && config.marks.MenuDown100);
  WriteProxyPassword(ctx, "s3cret");
  WriteText(ctx.cfg() / "charger.xml", "<charger/>");

  // The result is kBaseSizeBios plus the amount passed in (1000 gives kBaseSizeBios + 1000). Reset
  // also deletes charger.xml and the proxy password file, and reports on the activity panel.
  std::int64_t needed = config.ResetSettings(ctx, 1000);
  EXPECT_EQ(needed, kBaseSizeBios + 1000);
  EXPECT_EQ(IniEntries(Ini()), FirstRunEntries());
  EXPECT_EQ(config.marks, FirstRunMarks());
  EXPECT_FALSE(config.font_size);
  EXPECT_FALSE(fs::exists(ctx.cfg() / "charger.xml"));
  EXPECT_FALSE(fs::exists(ProxySecretPath(ctx)));
  EXPECT_EQ(ui.status[kPanelActivity], "settings reseted");
  EXPECT_EQ(kBaseSizeEfi - kBaseSizeBios, 24'887'296);
}

TEST_F(ConfigTest, IsoFolderWithASpaceIsUsedButNotStored) {
  config.LoadConfig(ctx);
  fs::create_directories(home.path() / "my isos");
  // ui.choices answers the folder dialog in order; std::nullopt stands for a cancelled dialog.
  ui.choices.push_back(Program() + "/my isos");
  // A folder with a space fails CheckPath, yet it becomes the ISO folder for this run; the stored
  // setting keeps the old path.
  EXPECT_TRUE(ChooseIsoFolder(ctx));
  EXPECT_EQ(ctx.iso_folder, home.path() / "my isos");
  EXPECT_EQ(Value("Settings", "ISO_directory"), Program() + "/ISO");
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_NE(ui.messages.back().text.find("--> Space <--"), std::string::npos);

  fs::create_directories(home.path() / "isos");
  // The chosen path is stored as given, trailing slash included.
  ui.choices.push_back(Program() + "/isos/");
  EXPECT_TRUE(ChooseIsoFolder(ctx));
  EXPECT_EQ(Value("Settings", "ISO_directory"), Program() + "/isos/");
  auto log = ReadText(ctx.log.DailyLogPath()).value_or("");
  EXPECT_NE(log.find("Il controllo= ISO Folder choosed"), std::string::npos);

  ui.choices.push_back(std::nullopt);  // cancelled
  EXPECT_FALSE(ChooseIsoFolder(ctx));
  // A choice that names the current folder, even without the trailing slash, changes nothing and
  // returns false.
  ui.choices.push_back(Program() + "/isos");  // the same folder again
  EXPECT_FALSE(ChooseIsoFolder(ctx));
}

TEST_F(ConfigTest, TempFolderIsTakenOnlyWhenItPassesTheCheck) {
  config.LoadConfig(ctx);
  fs::create_directories(home.path() / "my temp");
  ui.choices.push_back(Program() + "/my temp");
  // Unlike the ISO folder, a temp folder that fails the check is neither used nor stored.
  EXPECT_FALSE(ChangeTempFolder(ctx));
  EXPECT_EQ(ctx.temp_folder, home.path() / "Temp");
  EXPECT_EQ(Value("USB", "TempFolder"), Program() + "/Temp");

  fs::create_directories(home.path() / "scratch");
  ui.choices.push_back(Program() + "/scratch");
  EXPECT_TRUE(ChangeTempFolder(ctx));
  EXPECT_EQ(ctx.temp_folder, home.path() / "scratch");
  EXPECT_EQ(Value("USB", "TempFolder"), Program() + "/scratch");
  auto log = ReadText(ctx.log.DailyLogPath()).value_or("");
  EXPECT_NE(log.find("Il controllo= Temp Folder choosed"), std::string::npos);
}

TEST_F(ConfigTest, OpenIsoFolderReadsTheSetting) {
  // Before LoadConfig there is no settings file, and the program folder is returned.
  EXPECT_EQ(OpenIsoFolder(ctx), Program());  // no file yet
  config.LoadConfig(ctx);
  EXPECT_EQ(OpenIsoFolder(ctx), Program() + "/ISO");
}

}  // namespace
}  // namespace velmo
