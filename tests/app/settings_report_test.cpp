/*
 * Tests the settings summary built from the INI settings file. SettingsReport returns the lines,
 * and ShowSettingsReport puts them into the UI's report pane. Each test gets a fresh temporary
 * home, a scripted UI that records what is shown, and an AppContext over both; the test writes the
 * context's settings file directly before calling. The three cases cover the full text for a
 * fixture file, the defaults that fill absent keys, and the empty result when no file exists.
 */
#include <gtest/gtest.h>

#include "app/context.h"
#include "app/proxy_secret.h"
#include "app/settings_report.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

// ctx is built from home's path and ui, so both must be declared above it to be initialized first.
struct SettingsReportTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
};

// Covers every section the report reads, with many keys away from their defaults. The proxy
// password is not in this text: the test stores it separately through WriteProxyPassword.
const char* const kFixture =
    "[File]\nListFolder=/srv/lists\n"
    "[Settings]\nISO_directory=/srv/iso\nUEFI=GRUB2\nlanguage=it\ntextsize=12\n"
    "[ISO]\nTimeoutISO=150\nTimeoutUseISO=1\nShutdown=0\nISO_VELMO=/srv/out/VELMO.iso\n"
    "[USB]\nTimeoutUSB=300\nTimeoutUseUSB=0\nShutdown=1\nHideHD=1\nold_grub=0\nNTFS=0\nBlackList=1\nBLUnit=EF\n"
    "directEx=0\nRWiso=1\nTempFolder=/srv/tmp\nQuillon=1\n"
    "[Download]\nmsgBox=1\nnumDL=5\nproxy=1\nproxy_user=alice\n"
    "[Qemu]\n64bit=1\nF12menu=0\nmemoryRAM=1024\nVGA=std\nPositionVirtualHD=/srv/vhd.qcow2\nEnableVHD=1\n"
    "UseVHDhda=0\n";

TEST_F(SettingsReportTest, ReportOfAFixtureFile) {
  WriteText(ctx.settings.file(), kFixture);
  WriteProxyPassword(ctx, "s3cret");
  // Per-tab byte totals. Each is scaled to the largest unit it reaches: av 1536 gives "1.50 Kb"
  // and lnx 3<<30 gives "3.00 Gb", while win 1023 stays below 1024 and prints "1023.00 b". Because
  // extra_tab_in_use is set, the EXTRA line appears even at zero.
  SelectedSizes sizes{.av = 1536,
                      .ut = 0,
                      .lnx = 3LL << 30,
                      .win = 1023,
                      .ext = 0,
                      .sof = 2048,
                      .extra_tab_in_use = true,
                      .personal_files = 1024};
  // The first total adds personal_files to a fixed amount: 39,584,768 bytes / 1,048,576 gives
  // 37.75 Mb. Timeout USB reads "No" because TimeoutUseUSB=0, while Timeout ISO shows 150 because
  // TimeoutUseISO=1. The BlackListed Unit and Position of Virtual HD lines appear because
  // BlackList=1 and EnableVHD=1.
  std::vector<std::string> expected = {
      "",
      "Settings",
      "--------",
      "TOT VELMO tools ---> 37.75 Mb",  // 39,583,744 + 1,024 bytes
      "TOT ANTIVIRUS --> 1.50 Kb",
      "TOT UTILITY --> 0.00 b",
      "TOT LINUX --> 3.00 Gb",
      "TOT WINDOWS --> 1023.00 b",
      "TOT EXTRA --> 0.00 b",
      "TOT USEFUL SOFTWARE --> 2.00 Kb",
      "",
      "Path lists: /srv/lists",
      "Path ISO: /srv/iso",
      "Language: it",
      "",
      "ISO Settings",
      "------------",
      "Timeout ISO: 150",
      "Shutdown ISO: No",
      "Path ISO VELMO: /srv/out/VELMO.iso",
      "",
      "USB Settings",
      "------------",
      "Timeout USB: No",
      "Shutdown USB: Yes",
      "Hide Hard Disks: Yes",
      "Enable NTFS FileSystem: No",
      "Enable BlackListed Unit: Yes",
      "BlackListed Unit: EF",
      "Enable direct extraction: No",
      "Rewrite ISO (if present): Yes",
      "Temp folder: /srv/tmp",
      "Use quillon: Yes",
      "Use old grub: No",
      "",
      "Download",
      "--------",
      "Number of Simultaneous downloads: 5",
      "Show 'Add download' message box: Yes",
      "Proxy enable: Yes",
      "",
      "Font",
      "----",
      "Font size: 12",
      "",
      "QEmu",
      "----",
      "Use QEmu x64: Yes",
      "Enable F12 in menu: No",
      "Qemu memory RAM: 1024",
      "Qemu VGA: std",
      "Enable Virtual HD: Yes",
      "Position of Virtual HD: /srv/vhd.qcow2",
      "Use Virtual HD: No",
  };
  // A stale line is placed first so that the comparison proves the pane is replaced rather than
  // appended to.
  ui.report = {"old line"};
  ShowSettingsReport(ctx, /*menu_efi=*/true, sizes);
  EXPECT_EQ(ui.report, expected);
  // The stored proxy password must not leak into any line, not even as part of one.
  for (const auto& line : ui.report) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

// With only UEFI set, absent paths fall back to the home folder or its ISO and Temp subfolders.
// With menu_efi false, the expected fixed tools total is 14,696,448 bytes. The two lines whose
// enabling keys default to off are left out.
TEST_F(SettingsReportTest, DefaultsForAbsentKeys) {
  WriteText(ctx.settings.file(), "[Settings]\nUEFI=GRUB2\n");
  const std::string p = home.path().string();
  auto lines = SettingsReport(ctx, /*menu_efi=*/false, {});
  // Matches whole lines exactly and ignores their order.
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("TOT VELMO tools ---> 14.02 Mb"));  // 14,696,448 bytes
  EXPECT_FALSE(has("TOT EXTRA --> 0.00 b"));          // Extra tab not in use
  EXPECT_TRUE(has("Path lists: " + p));
  EXPECT_TRUE(has("Path ISO: " + p + "/ISO"));
  EXPECT_TRUE(has("Language: en"));
  EXPECT_TRUE(has("Timeout ISO: 400"));
  EXPECT_TRUE(has("Path ISO VELMO: " + p));
  EXPECT_TRUE(has("Enable direct extraction: Yes"));
  EXPECT_TRUE(has("Temp folder: " + p + "/Temp"));
  EXPECT_TRUE(has("Number of Simultaneous downloads: 3"));
  EXPECT_TRUE(has("Font size: default"));
  EXPECT_TRUE(has("Qemu memory RAM: 512"));
  EXPECT_TRUE(has("Qemu VGA: cirrus"));
  EXPECT_TRUE(has("Enable Virtual HD: No"));
  // rfind(prefix, 0) == 0 is a starts-with test, so any value after those labels is caught.
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("Position of Virtual HD", 0) == 0 || l.rfind("BlackListed Unit", 0) == 0;
  }));
}

// No settings file is written, so the report has no lines, yet the old pane content must still be
// cleared.
TEST_F(SettingsReportTest, NoFileNoLinesButThePaneIsCleared) {
  ui.report = {"old line"};
  ShowSettingsReport(ctx, false, {});
  EXPECT_TRUE(ui.report.empty());
}

}  // namespace
}  // namespace velmo
