// velmo-cli catalogue table: docs/catalogue.md is the page the command makes from the
// default catalogue, so that the page says what the catalogue and the boot matrix say.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

TEST(CatalogueTableCommand, DocsPageIsTheTableOfTheDefaultCatalogue) {
  TempDir dir;
  fs::copy(VELMO_HOME_DIR, dir.path() / "home", fs::copy_options::recursive);
  fs::path page = dir.path() / "catalogue.md";
  ProcessResult made = RunVelmoCli(dir.path() / "home", {"catalogue", "table", page.string()}, LaunchMode::ReadMerged);
  ASSERT_EQ(made.exit_code, 0) << made.output;
  EXPECT_NE(made.output.find("entries written to"), std::string::npos) << made.output;
  std::optional<std::string> fresh = ReadText(page);
  std::optional<std::string> docs = ReadText(fs::path(VELMO_SOURCE_DIR) / "docs" / "catalogue.md");
  ASSERT_TRUE(fresh && docs);
  EXPECT_EQ(*fresh, *docs) << "docs/catalogue.md is out of date: run velmo-cli catalogue table docs/catalogue.md";
  // Every family of the boot matrix shows as proven on the stick under BIOS.
  for (const char* row : {"| Porteus 5 (Xfce) | porteus | yes | yes | no | whole image | stick BIOS, ISO BIOS |",
                          "| Alpine Linux Standard | alpine | yes | no | yes | folder | stick BIOS, stick UEFI |"})
    EXPECT_NE(docs->find(row), std::string::npos) << row;
}

}  // namespace
}  // namespace velmo
