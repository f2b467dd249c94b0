#pragma once
// The state the main window keeps for a run of the program: the context, the
// single-instance lock, the settings-backed window state, the catalogue lists and the
// selection. The window owns one; the command line and the tests make their own.

#include <filesystem>
#include <memory>
#include <string>

#include "app/config.h"
#include "app/context.h"
#include "app/language.h"
#include "catalogue/catalogue_lists.h"
#include "catalogue/selection.h"
#include "catalogue/service_links.h"
#include "platform/instance_lock.h"

namespace velmo {

struct Session {
  Session(const std::filesystem::path& program_folder, UiPort& ui) : ctx(program_folder, ui), selection(ctx, lists) {}
  Session(const FolderLayout& folders, UiPort& ui) : ctx(folders, ui), selection(ctx, lists) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  AppContext ctx;
  std::unique_ptr<InstanceLock> lock;
  Config config;
  CatalogueLists lists;
  Selection selection;
  ServiceLinks links;
  LanguageMenu language;

  // The texts of the current run that the update check fills later.
  std::string update_message, update_banner;
  // Download counters done/total (status panel 3).
  int downloads_done = 0, downloads_total = 0;
};

// Reads the derivates and the six pages (with the own names and assignments of
// iso_loaded.xml applied), logging each with its version. False when a catalogue file
// could not be deciphered: the program must end.
bool LoadCatalogues(Session& session);

}  // namespace velmo
