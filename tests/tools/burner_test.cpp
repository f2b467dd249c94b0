// Needs installed programs: wodim
// The burner commands over the real wodim (this machine has no optical drive) and over
// a stand-in wodim on PATH that answers with captured output.

#include <gtest/gtest.h>

#include "app/context.h"
#include "app/tool_table.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"
#include "tools/burner.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh home folder and a scripted UI that records what was shown, reported and
// chosen.
struct BurnerTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
};

TEST_F(BurnerTest, NoDriveOnThisMachineSaysBurnerNotFound) {
  // ResolveTool is asked for cdrecord.exe; when it finds nothing the test is skipped as wodim
  // missing.
  if (!ResolveTool("cdrecord.exe")) GTEST_SKIP() << "wodim is not installed";
  BurnerState state;
  SearchBurner(ctx, state);
  EXPECT_EQ(state.BurnerDevice, "");
  EXPECT_FALSE(state.MediaInfo);
  EXPECT_TRUE(ui.Showed("Burner not found"));
  // No scan.txt is expected in the home folder afterwards.
  EXPECT_FALSE(fs::exists(home.path() / "scan.txt"));
  EXPECT_TRUE(ui.Reported(" ...Check presence burner:"));
}

TEST_F(BurnerTest, StandInDriveIsFoundAndChecked) {
  fs::path bin = home.path() / "bin";
  fs::create_directories(bin);
  WriteStandInWodim(bin);
  // bin comes first on PATH, so its wodim script is found before any installed one.
  ScopedPath path(bin.string() + ":/usr/bin:/bin");
  BurnerState state;
  SearchBurner(ctx, state);
  EXPECT_EQ(state.BurnerDevice, "1,0,0");
  EXPECT_TRUE(state.MediaInfo);
  EXPECT_EQ(state.VendorBR, "HL-DT-ST");
  EXPECT_EQ(state.ModelBR, "DVDRAM GH24NSD1");
  EXPECT_EQ(state.ComboBurner, std::vector<std::string>{"HL-DT-ST DVDRAM GH24NSD1"});
  EXPECT_TRUE(ui.Reported(" Burner found in 1,0,0"));
  EXPECT_FALSE(ui.Showed("Burner not found"));
  // No such drive in this machine's sysfs: the medium cannot be read, so nothing can be burned.
  EXPECT_FALSE(state.BurnISO);
  EXPECT_TRUE(state.ComboVelox.empty());
}

TEST_F(BurnerTest, BurnedThSaysBurnedOnlyWhenWodimSucceeded) {
  fs::path bin = home.path() / "bin";
  fs::create_directories(bin);
  fs::path args = home.path() / "args.txt";
  // Exit codes 0 and 3: the code alone decides Succeeded and the last report line, while OnBurned
  // is called either way.
  for (int rc : {0, 3}) {
    SCOPED_TRACE(rc);
    // Rewritten each round: the script saves its arguments, prints one track line and ends with
    // rc.
    WriteScript(
        bin, "wodim",
        "echo \"$@\" > '" + args.string() + "'\necho 'Track 01: 12 MB written'\nexit " + std::to_string(rc) + "\n");
    ScopedPath path(bin.string() + ":/usr/bin:/bin");
    BurnJob th(ctx);
    th.BurnMode = "burn";
    th.BurnerDevice = "1,0,0";
    th.MediaClass = "DVD";
    th.SpeedValue = "8";
    th.IsoPath = "/iso/velmo.iso";
    std::vector<std::string> report, status;
    bool burned = false;
    th.OnBurnReport = [&](const std::string& t) { report.push_back(t); };
    th.OnBurnStatus = [&](const std::string& t) { status.push_back(t); };
    th.OnBurned = [&] { burned = true; };
    th.Start();
    th.Wait();
    EXPECT_EQ(th.Succeeded, rc == 0);
    EXPECT_TRUE(burned);
    // echo joins the arguments with spaces, so this is BurnArguments for speed 8, device 1,0,0 and
    // the ISO.
    EXPECT_EQ(ReadText(args).value_or(""), "speed=8 -v -dao driveropts=burnfree -eject dev=1,0,0 /iso/velmo.iso\n");
    ASSERT_FALSE(report.empty());
    // The last report line names the media class, DVD here.
    EXPECT_EQ(report.back(), rc == 0 ? "\r\nDVD Burned\r\n" : "\r\nDVD not burned\r\n");
    // wodim's own output reaches the report line by line, each with its newline.
    EXPECT_NE(std::find(report.begin(), report.end(), "Track 01: 12 MB written\n"), report.end());
    ASSERT_GE(status.size(), 2u);
    // The second status entry announces the burn and the last is Finish.
    EXPECT_EQ(status[1], "...Start burn disk...");
    EXPECT_EQ(status.back(), "Finish");
  }
}

}  // namespace
}  // namespace velmo
