#pragma once
// What the menu writers are given, set up in one place for the build and for "Update
// menu", so that both read the same extra.ini and the same timeout.

#include <filesystem>
#include <string>

#include "builder/media/build_media.h"
#include "menus/menu_build.h"

namespace velmo {

// A MenuBuild for a build of `build_mode` ("USB" or "ISO") writing to `output`, on the
// target whose root is `root`, that looks entries up in the catalogue lists of `setup`,
// with the user's extra.ini (ExtraIniPath) and the timeout of the settings. The build
// thread adds its MainList and its notifications.
MenuBuild MenuBuildFor(AppContext& ctx, const BuildSetup& setup, const std::string& build_mode,
                       const std::filesystem::path& output, const std::filesystem::path& root);

}  // namespace velmo
