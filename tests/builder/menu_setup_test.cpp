// The menu writers' set-up shared by the build and "Update menu".

#include <gtest/gtest.h>

#include "app/context.h"
#include "builder/media/menu_setup.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

// MenuBuildFor is called for both modes with the same context, paths and catalogues. Only
// build_mode, IsUsb and timeout differ between them.
TEST(MenuSetupTest, BothBuildKindsReadTheSameFilesAndTheirOwnTimeout) {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx(home.path(), ui);
  // USB's timeout is set to 150 seconds. The ISO build is told not to use a timeout at all.
  ctx.settings.WriteInt("USB", "TimeoutUSB", 150);
  ctx.settings.WriteBool("ISO", "TimeoutUseISO", false);
  SoftwareList antivirus, linux, derivates;
  BuildSetup setup;
  setup.antivirus = &antivirus;
  setup.linux = &linux;
  setup.derivates = &derivates;

  struct Case {
    const char* mode;
    long long timeout;  // tenths of a second: the setting is in seconds
  } cases[] = {{"USB", 1500}, {"ISO", 0}};
  for (const auto& c : cases) {
    MenuBuild build = MenuBuildFor(ctx, setup, c.mode, home.path() / "out", home.path() / "root");
    EXPECT_EQ(build.ctx, &ctx);
    EXPECT_EQ(build.build_mode, c.mode);
    EXPECT_EQ(build.IsUsb(), std::string(c.mode) == "USB");
    EXPECT_EQ(build.output, home.path() / "out");
    EXPECT_EQ(build.root, home.path() / "root");
    EXPECT_EQ(build.extra_ini, ctx.cfg() / "extra.ini");
    EXPECT_EQ(build.timeout, c.timeout) << c.mode;
    EXPECT_EQ(build.catalogues.antivirus, &antivirus);
    EXPECT_EQ(build.catalogues.linux, &linux);
    EXPECT_EQ(build.catalogues.derivates, &derivates);
    // Only the three catalogues set in setup are carried over, so utility and main_list stay null.
    EXPECT_EQ(build.catalogues.utility, nullptr);
    EXPECT_EQ(build.main_list, nullptr);
  }
}

}  // namespace
}  // namespace velmo
