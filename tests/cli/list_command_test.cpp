// Needs installed programs: 7z
// velmo-cli list: the catalogue as a table and as JSON, with assignment and selection.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

struct ListCommandTest : ::testing::Test {
  TempDir home;
  TempDir work;

  void SetUp() override { MakeProgramFolder(home.path()); }
  ProcessResult Run(std::vector<std::string> args) { return RunVelmoCli(home.path(), std::move(args)); }
};

TEST_F(ListCommandTest, JsonShowsTheAssignedAndSelectedEntry) {
  // A quote and a backslash in the path must come out as JSON escapes.
  fs::path image = work.path() / "odd\"name\\x" / "grub-rescue-cdrom.iso";
  WriteText(image, "not really an image");
  // A stand-in, not an image: assigned after the question, answered with --yes.
  ASSERT_EQ(Run({"--yes", "assign", "s-uti-GRB-0206-01", image.string()}).exit_code, 0);
  ASSERT_EQ(Run({"select", "s-uti-GRB-0206-01"}).exit_code, 0);

  ProcessResult list = Run({"list", "--json"});
  ASSERT_EQ(list.exit_code, 0) << list.output;
  auto doc = nlohmann::json::parse(list.output, nullptr, false);
  ASSERT_TRUE(doc.is_array()) << list.output;
  const nlohmann::json* grub = nullptr;
  int unassigned = 0;
  for (const auto& entry : doc) {
    if (entry["id"] == "s-uti-GRB-0206-01") grub = &entry;
    if (entry["assigned"].is_null()) ++unassigned;
  }
  ASSERT_NE(grub, nullptr);
  EXPECT_EQ((*grub)["tab"], "Utility");
  EXPECT_EQ((*grub)["name"], "GRUB Rescue CD");
  EXPECT_EQ((*grub)["assigned"], image.string());
  EXPECT_EQ((*grub)["selected"], true);
  EXPECT_EQ(unassigned + 1, static_cast<int>(doc.size()));

  ProcessResult table = Run({"list"});
  ASSERT_EQ(table.exit_code, 0);
  EXPECT_NE(table.output.find("Utility\ts-uti-GRB-0206-01\tGRUB Rescue CD\t"), std::string::npos) << table.output;
}

}  // namespace
}  // namespace velmo
