#pragma once
// A temporary program folder with a CFG/ folder, a scripted person and the default
// catalogue key, plus helpers that store plain catalogue text the way the build does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/context.h"
#include "catalogue/catalogue_key.h"
#include "catalogue/maintainer_form.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {

class CatalogueHome {
 public:
  CatalogueHome() : ctx(dir.path(), ui) {
    std::filesystem::create_directories(ctx.cfg());
    ctx.catalogue_key = DeriveKey(kDefaultPassPhrase, kDefaultKeyConstant);
  }

  // Stores plain catalogue XML (rule values in clear) as CFG/name, enciphered.
  void Store(const std::string& name, const std::string& plain_xml) {
    std::filesystem::path plain = dir.path() / ("plain-" + name);
    WriteText(plain, plain_xml);
    TransformResult result = EncipherCatalogueFile(plain, ctx.cfg() / name, ctx.catalogue_key);
    ASSERT_TRUE(result.ok) << result.error;
    std::filesystem::remove(plain);
  }

  std::string DailyLog() const { return ReadText(ctx.log.DailyLogPath()).value_or(""); }
  std::string CriticalLog() const { return ReadText(ctx.log.CriticalLogPath()).value_or(""); }

  TempDir dir;
  ScriptedUi ui;
  AppContext ctx;
};

// How often `part` occurs in `text`.
inline int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace velmo
