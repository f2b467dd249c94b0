#pragma once
// A program folder wired to the reference update server, and the archives the update
// tests serve.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/context.h"
#include "support/program_folder.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace velmo {

inline constexpr const char* kFreshEntryId = "s-uti-NEW-0001-01";

// The Utility catalogue of the sources with one more entry and a later date, enciphered.
inline std::string FreshUtilityCatalogue(const std::filesystem::path& work) {
  std::string plain = ReadText(std::filesystem::path(VELMO_SOURCE_DIR) / "data" / "catalogue" / "QIX_UTI.xml").value();
  const std::string root = "<catalogue date=\"2026-12-01-10:00\">";
  const auto at = plain.find(root);
  if (at == std::string::npos) throw std::runtime_error("QIX_UTI.xml has another date");
  plain.replace(at, root.size(),
                "<catalogue date=\"2026-12-10-09:00\">\n  <software ID=\"" + std::string(kFreshEntryId) +
                    "\" name=\"Fresh Rescue\" nameISO=\"fresh-rescue.iso\" version=\"1.0\" disp=\"ui\" "
                    "supporto=\"w\">\n    <infos><info name=\"Categoria\">Rescue</info></infos>\n    <regole>\n"
                    "      <regola name=\"DirEstrazione\">fresh</regola>\n    </regole>\n  </software>\n");
  const auto source = work / "QIX_UTI.plain.xml";
  WriteText(source, plain);
  const auto out = work / "QIX_UTI.xml";
  EncipherInto(source, out);
  return ReadText(out).value();
}

// A complete update: catalogue, translation, tools-archive members, banner, notes and a
// message file.
inline std::vector<ZipMember> FullUpdateMembers(const std::filesystem::path& work) {
  return {
      {"QIX/QIX_UTI.xml", FreshUtilityCatalogue(work)},
      {"languages/velmo.fr.po",
       "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
       "msgid \"Ready\"\nmsgstr \"Pret\"\n"},
      {"VELMO_1/wget.ex3", "the new wget"},
      {"VELMO_1/menu.lst", "the new menu.lst"},
      {"regole/notes.inc", "Update note line one\r\nUpdate note line two\r\n"},
      {"regole/message.ini", "[ReportEdit]\r\nReportEdit=Catalogue refreshed@crlfenjoy\r\n"},
      {"regole/old-rules.xml", "<dropped/>"},
      {"banner.ini", "[VELMO]\r\nBuild=100\r\nVersion=0.1.0\r\n"},
  };
}

struct UpdateFixture : ::testing::Test {
  TempDir root;
  TempDir work;
  std::filesystem::path home = root.path() / "home";
  ScriptedUi ui;
  std::unique_ptr<AppContext> ctx;

  void SetUp() override {
    MakeProgramFolder(home);
    ctx = std::make_unique<AppContext>(home, ui);
    std::filesystem::create_directories(home / "log");
  }

  // A signed archive of `members` (signed with `key`; unsigned when empty).
  std::filesystem::path Archive(const std::vector<ZipMember>& members, const std::filesystem::path& key,
                                const std::string& name = "update.zip") {
    auto zip = work.path() / name;
    MakeZip(zip, members);
    if (!key.empty()) SignUpdate(zip, key);
    return zip;
  }
};

}  // namespace velmo
