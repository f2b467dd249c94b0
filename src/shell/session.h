#pragma once
// The state the main window keeps for a run of the program: the context, the
// single-instance lock, the catalogue lists, the versions read at start-up. The window
// owns one; the command line and the tests make their own.

#include <filesystem>
#include <memory>
#include <string>

#include "app/context.h"
#include "catalogue/software.h"
#include "platform/instance_lock.h"

namespace velmo {

struct CatalogueVersions {
  std::string derivates, antivirus, utility, linux, windows, useful;
};

struct Session {
  Session(std::filesystem::path program_folder, UiPort& ui) : ctx(std::move(program_folder), ui) {}

  AppContext ctx;
  std::unique_ptr<InstanceLock> lock;

  SoftwareList derivates;
  SoftwareList antivirus, utility, linux, windows, extra, useful;
  CatalogueVersions versions;

  // The texts of the current run that the update check fills later.
  std::string update_message, update_banner;
};

}  // namespace velmo
