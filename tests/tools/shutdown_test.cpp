// The automatic shutdown's countdown, settings and power-off seam.

#include <gtest/gtest.h>

#include "app/context.h"
#include "app/tool_table.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"
#include "tools/shutdown.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

TEST(ShutdownTest, CountdownFromTenToZeroFiresOnce) {
  ShutdownCountdown countdown;
  EXPECT_EQ(countdown.Label(), "Time remaining: 10");
  int fired = 0;
  for (int second = 0; second < 12; ++second) fired += countdown.Tick() ? 1 : 0;
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(countdown.SecondsLeft, 0);
  EXPECT_EQ(countdown.Label(), "Time remaining: 0");
}

TEST(ShutdownTest, SettingsPerBuildKind) {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx(home.path(), ui);
  EXPECT_FALSE(ShutdownWanted(ctx, true));
  ctx.settings.WriteBool("USB", "Shutdown", true);
  ctx.settings.WriteBool("ISO", "Shutdown", false);
  EXPECT_TRUE(ShutdownWanted(ctx, true));
  EXPECT_FALSE(ShutdownWanted(ctx, false));
}

// The seam replaces the command; the real one runs systemctl poweroff, here a stand-in
// systemctl on PATH that only notes its arguments.
TEST(ShutdownTest, SeamAndTheRealCommandLine) {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx(home.path(), ui);
  {
    int calls = 0;
    ScopedPowerOff fake([&](AppContext&) { return ++calls, 0; });
    EXPECT_EQ(ShutdownNow(ctx), 0);
    EXPECT_EQ(calls, 1);
  }
  fs::path bin = home.path() / "bin";
  fs::create_directories(bin);
  fs::path noted = home.path() / "systemctl-args";
  WriteScript(bin, "systemctl", "echo \"$@\" > '" + noted.string() + "'\nexit 4\n");
  ScopedPath path(bin.string() + ":/usr/bin:/bin");
  // Never the real one: stop here unless the stand-in is what would run.
  auto tool = ResolveTool("shutdown.exe");
  ASSERT_TRUE(tool);
  ASSERT_EQ(tool->program, bin / "systemctl");
  EXPECT_EQ(ShutdownNow(ctx), 4);
  EXPECT_EQ(ReadText(noted).value_or(""), "poweroff\n");
}

}  // namespace
}  // namespace velmo
