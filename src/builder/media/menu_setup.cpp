/*
 * Fills a MenuBuild from the context and a BuildSetup, copying the mode, the paths and the six
 * catalogue lists. It derives the extra.ini path and the timeout from ctx, and the timeout also
 * depends on build_mode.
 */
#include "builder/media/menu_setup.h"

#include "app/context.h"
#include "menus/extra_menu.h"

namespace velmo {

MenuBuild MenuBuildFor(AppContext& ctx, const BuildSetup& setup, const std::string& build_mode,
                       const std::filesystem::path& output, const std::filesystem::path& root) {
  MenuBuild build;
  build.ctx = &ctx;
  build.build_mode = build_mode;
  build.output = output;
  build.root = root;
  build.catalogues.antivirus = setup.antivirus;
  build.catalogues.utility = setup.utility;
  build.catalogues.linux = setup.linux;
  build.catalogues.windows = setup.windows;
  build.catalogues.extra = setup.extra;
  build.catalogues.derivates = setup.derivates;
  build.extra_ini = ExtraIniPath(ctx);
  build.timeout = MenuTimeout(ctx.settings, build_mode);
  return build;
}

}  // namespace velmo
