// The UEFI loader choice, "Use menu EFI" and the build's UEFI boot-file step.

#include <gtest/gtest.h>

#include "app/config.h"
#include "app/format.h"
#include "menus/menus_fixture.h"
#include "menus/uefi_loader.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Uses the same fixture as the menu tests: ctx with its settings, the fake ui and a temporary dir.
class UefiLoaderTest : public MenusTest {};

TEST_F(UefiLoaderTest, AnsweringNoKeepsTheChoiceAndYesStoresAndReportsIt) {
  ctx->settings.WriteString("Settings", "UEFI", "GRUB2");
  // Each question to the fake ui takes the next queued answer: here a single no.
  ui.answers = {false};
  EXPECT_FALSE(ChooseUefiLoader(*ctx, UefiLoader::kRefind));
  EXPECT_EQ(ui.questions[0].title, "Confirmation choice");
  EXPECT_EQ(ui.questions[0].text, "Are you sure you want to choose rEFInd UEFI ?");
  // The stored loader is still GRUB2, which is the first of the three marks; nothing is reported.
  EXPECT_EQ(LoaderMarksOf(ctx->settings), (LoaderMarks{true, false, false}));
  EXPECT_TRUE(ui.report.empty());

  ui.answers = {true};
  // Yes stores "CLOVER" under Settings/UEFI, moves the mark to the third place and reports one
  // line.
  EXPECT_TRUE(ChooseUefiLoader(*ctx, UefiLoader::kClover));
  EXPECT_EQ(ctx->settings.ReadString("Settings", "UEFI"), "CLOVER");
  EXPECT_EQ(LoaderMarksOf(ctx->settings), (LoaderMarks{false, false, true}));
  EXPECT_EQ(ui.report, std::vector<std::string>{"Clover UEFI All done!"});
}

TEST_F(UefiLoaderTest, UseMenuEfiMovesBothTotalsAndBackAgain) {
  SelectionTotals totals{1'000'000, 40'000'000};
  SpaceIndicator indicator;
  DriveSpace drive{true, 30'000'000};
  // Turning the menu on adds 24,887,296 bytes to both totals. The fit test compares SelectedBytes
  // plus the 500 passed in against free space: 1,000,000 + 24,887,296 + 500 = 25,887,796, which is
  // at most 30,000,000, so the colour is green. The text shows 500 plus SelectionSize.
  EXPECT_TRUE(SwitchMenuEfi(*ctx, totals, drive, 500, indicator));
  EXPECT_TRUE(MenuEfiEnabled(ctx->settings));
  EXPECT_EQ(totals.SelectedBytes, 1'000'000 + 24'887'296);
  EXPECT_EQ(totals.SelectionSize, 40'000'000 + 24'887'296);
  EXPECT_EQ(indicator.colour, 0x008000u);  // 25,887,796 bytes fit into 30,000,000
  EXPECT_EQ(indicator.text, FormatSize(500 + 40'000'000 + 24'887'296));

  drive.free_space = 25'000'000;
  // The second call turns the menu off and gives both sums back. 1,000,500 fits into 25,000,000,
  // so the colour stays green.
  EXPECT_FALSE(SwitchMenuEfi(*ctx, totals, drive, 500, indicator));
  EXPECT_EQ(totals.SelectedBytes, 1'000'000);
  EXPECT_EQ(totals.SelectionSize, 40'000'000);
  EXPECT_EQ(indicator.colour, 0x008000u);

  EXPECT_TRUE(SwitchMenuEfi(*ctx, totals, drive, 500, indicator));
  // On again, 25,887,796 bytes exceed 25,000,000, so the colour changes to 0x0000FF.
  EXPECT_EQ(indicator.colour, 0x0000FFu);  // no longer fits
  EXPECT_FALSE(SwitchMenuEfi(*ctx, totals, DriveSpace{}, 500, indicator));
  EXPECT_FALSE(indicator.colour.has_value());  // no drive chosen: default colour
}

// A build base as the tools archive leaves it after "efi" and "boot" were extracted.
void MakeBase(const fs::path& base) {
  // Each file holds its own relative path, so reading a file afterwards tells which source file
  // was copied there.
  for (const char* f :
       {"efi/boot/bootx64.efi", "efi/boot/bootia32.efi", "efi/boot/refind_x64.efi", "efi/boot/Volume_x64.efi",
        "efi/GRUB2/bootx64.efi", "efi/GRUB2/bootia32.efi", "efi/GRUB2/grubx64.efi", "efi/boot/GRUB_UEFI"})
    WriteText(base / f, f);
}

TEST_F(UefiLoaderTest, BootFilesFollowTheLoaderChoice) {
  struct Case {
    const char* loader;
    bool direct;
    const char* bootx64;  // what efi/boot/bootx64.efi holds afterwards
    const char* bootia32;
    std::vector<std::string> markers;  // of GRUB_UEFI, REFIND_UEFI, CLOVER_UEFI
    // Missing files are named with backslashes, relative to the base.
    std::vector<std::string> missing;
  } cases[] = {
      {"GRUB2", true, "efi/GRUB2/bootx64.efi", "efi/GRUB2/bootia32.efi", {"GRUB_UEFI"}, {}},
      {"REFIND",
       true,
       "efi/boot/refind_x64.efi",
       "efi/boot/bootia32.efi",
       {"REFIND_UEFI"},
       {"efi\\boot\\refind_ia32.efi"}},
      {"REFIND",
       false,
       "efi/boot/Volume_x64.efi",
       "efi/boot/bootia32.efi",
       {"REFIND_UEFI"},
       {"efi\\boot\\refind_ia32.efi"}},
      // Clover is not shipped: the stick keeps its GRUB 2 and no marker says otherwise.
      {"CLOVER", true, "efi/boot/bootx64.efi", "efi/boot/bootia32.efi", {}, {"efi\\CLOVER\\CLOVERX64.efi"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path base = dir.path() / ("base" + std::to_string(n++));
    MakeBase(base);
    UefiBootPlan plan = PlanUefiBootFiles(c.loader, c.direct);
    // Without secure boot, only the efi and boot folders are extracted from the tools archive,
    // whatever the loader.
    EXPECT_EQ(plan.extract_patterns, (std::vector<std::string>{"efi", "boot"}));
    EXPECT_EQ(ApplyUefiBootPlan(*ctx, base, plan), c.missing) << c.loader;
    EXPECT_EQ(ReadText(base / "efi/boot/bootx64.efi"), c.bootx64) << c.loader;
    EXPECT_EQ(ReadText(base / "efi/boot/bootia32.efi"), c.bootia32) << c.loader;
    std::vector<std::string> markers;
    for (const char* m : {"GRUB_UEFI", "REFIND_UEFI", "CLOVER_UEFI"})
      if (fs::exists(base / "efi/boot" / m)) markers.push_back(m);
    EXPECT_EQ(markers, c.markers) << c.loader;
    // grubx64.efi reaches efi/boot only for GRUB2, because it is copied along with GRUB2's other
    // files.
    EXPECT_EQ(fs::exists(base / "efi/boot/grubx64.efi"), std::string(c.loader) == "GRUB2") << c.loader;
  }
}

TEST_F(UefiLoaderTest, SecureBootPutsTheSignedChainOverEveryLoaderChoice) {
  int n = 0;
  // The empty string means no loader is chosen.
  for (const char* loader : {"GRUB2", "REFIND", ""}) {
    fs::path base = dir.path() / ("sb" + std::to_string(n++));
    MakeBase(base);
    for (const char* f :
         {"secureboot/bootx64.efi", "secureboot/grubx64.efi", "secureboot/mmx64.efi", "secureboot/grub.cfg"})
      WriteText(base / f, f);
    UefiBootPlan plan = PlanUefiBootFiles(loader, false, true);
    EXPECT_EQ(plan.extract_patterns, (std::vector<std::string>{"efi", "boot", "secureboot"}));
    std::vector<std::string> missing = ApplyUefiBootPlan(*ctx, base, plan);
    // rEFInd still names its missing 32-bit loader, so its list is not checked.
    if (std::string(loader) != "REFIND") {
      EXPECT_EQ(missing, std::vector<std::string>{}) << loader;
    }
    // The signed chain is copied after the loader files, so it replaces bootx64.efi whatever the
    // choice; its grub.cfg goes to efi/debian, and the secureboot folder is deleted afterwards.
    EXPECT_EQ(ReadText(base / "efi/boot/bootx64.efi"), "secureboot/bootx64.efi") << loader;
    EXPECT_EQ(ReadText(base / "efi/boot/grubx64.efi"), "secureboot/grubx64.efi") << loader;
    EXPECT_EQ(ReadText(base / "efi/boot/mmx64.efi"), "secureboot/mmx64.efi") << loader;
    EXPECT_EQ(ReadText(base / "efi/debian/grub.cfg"), "secureboot/grub.cfg") << loader;
    // 32-bit firmware has no signed chain here: it keeps GRUB 2.
    EXPECT_NE(ReadText(base / "efi/boot/bootia32.efi"), "") << loader;
    EXPECT_FALSE(fs::exists(base / "secureboot")) << loader;
  }
  // A tools archive without the chain: each missing file is named.
  fs::path base = dir.path() / "sb-missing";
  MakeBase(base);
  // Each of the four missing chain files is named in this order. The GRUB2 loader stays in place
  // even though direct is false, since the chain had nothing to copy over it.
  EXPECT_EQ(ApplyUefiBootPlan(*ctx, base, PlanUefiBootFiles("GRUB2", false, true)),
            (std::vector<std::string>{"secureboot\\bootx64.efi", "secureboot\\grubx64.efi", "secureboot\\mmx64.efi",
                                      "secureboot\\grub.cfg"}));
  EXPECT_EQ(ReadText(base / "efi/boot/bootx64.efi"), "efi/GRUB2/bootx64.efi");
}

TEST_F(UefiLoaderTest, ShellFilesMoveToTheRootWhenTheArchiveHasThem) {
  fs::path base = dir.path() / "base";
  MakeBase(base);
  WriteText(base / "efi/boot/shellx64.efi", "shell");
  // The UEFI shell moves from efi/boot to the root of the base; with no loader chosen, bootx64.efi
  // is left as it was.
  EXPECT_EQ(ApplyUefiBootPlan(*ctx, base, PlanUefiBootFiles("", false)), std::vector<std::string>{});
  EXPECT_EQ(ReadText(base / "shellx64.efi"), "shell");
  EXPECT_FALSE(fs::exists(base / "efi/boot/shellx64.efi"));
  EXPECT_EQ(ReadText(base / "efi/boot/bootx64.efi"), "efi/boot/bootx64.efi");  // no loader chosen
}

}  // namespace
}  // namespace velmo
