// The multiboot ISO's boot beyond BIOS from CD: the mkisofs arguments of a hybrid image
// with an EFI El Torito entry, and what an ISO build takes from the tools archive for it.

#include <gtest/gtest.h>

#include "builder/builder_fixture.h"
#include "builder/iso/iso_image.h"
#include "platform/process.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

TEST(IsoHybridArguments, BiosBootStaysAndTheHybridPartsFollowIt) {
  // These BIOS El Torito arguments must open every result, ahead of any hybrid part.
  const std::vector<std::string> bios = {"-v",
                                         "-r",
                                         "-iso-level",
                                         "4",
                                         "-volid",
                                         "velmo",
                                         "-b",
                                         "VELMO/isolinux.bin",
                                         "-c",
                                         "boot.cat",
                                         "-no-emul-boot",
                                         "-boot-load-size",
                                         "4",
                                         "-boot-info-table"};
  // The extra arguments go between the BIOS part and the output, so "-o", the image and the root
  // folder always come last.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> out = bios;
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), {"-o", "/out/v.iso", "/tmp/root"});
    return out;
  };
  struct Case {
    const char* what;
    // The first field is the EFI image path inside the root, the second the MBR file; an empty
    // string leaves that part out.
    IsoHybridBoot hybrid;
    std::vector<std::string> args;
  } cases[] = {
      {"BIOS only", {}, with({})},
      {"hybrid MBR only", {"", "/p/tools/isohdpfx.bin"}, with({"-isohybrid-mbr", "/p/tools/isohdpfx.bin"})},
      {"EFI image without MBR: no GPT either",
       {"boot/efiboot.img", ""},
       with({"-eltorito-alt-boot", "-e", "boot/efiboot.img", "-no-emul-boot"})},
      {"both",
       {"boot/efiboot.img", "/p/tools/isohdpfx.bin"},
       with({"-isohybrid-mbr", "/p/tools/isohdpfx.bin", "-eltorito-alt-boot", "-e", "boot/efiboot.img", "-no-emul-boot",
             "-isohybrid-gpt-basdat"})},
  };
  // -isohybrid-gpt-basdat appears only when both parts are given; an EFI image without an MBR gets
  // only the alternate El Torito entry.
  for (const Case& c : cases) EXPECT_EQ(MkisofsArguments("/out/v.iso", "/tmp/root", c.hybrid), c.args) << c.what;
}

class IsoHybridBootTest : public BuilderTest {
 protected:
  // Skipped without 7z because the tools archive is built with it.
  void SetUp() override {
    if (FindProgram("7z").empty()) GTEST_SKIP() << "7z is not installed";
    th.options.Mode = "ISO";
    th.options.EfiEnabled = true;
    fs::path staging = dir.path() / "staging";
    WriteText(staging / "ISO/hybrid/isohdpfx.bin", "mbr");
    WriteText(staging / "ISO/hybrid/efiboot.img", "fat");
    ProcessOptions options;
    // Run in staging, so the archive stores its paths from ISO/ onward.
    options.mode = LaunchMode::ReadMerged;
    options.working_dir = staging;
    ASSERT_TRUE(RunProcess({"7z", "a", "-t7z", (dir.path() / "prog" / "VELMO_1").string(), "ISO"}, options).ok());
    // 7z adds the .7z extension, so the archive is renamed to the bare VELMO_1 name that the build
    // looks for.
    fs::rename(dir.path() / "prog" / "VELMO_1.7z", dir.path() / "prog" / "VELMO_1");
    // A GRUB menu in the temp root is one of the conditions the EFI part needs; a case below
    // removes it.
    WriteText(th.options.Temp / "boot/grub/grub.cfg", "menuentry");
  }
  std::vector<std::string> Reports() const {
    std::vector<std::string> out;
    // Keeps only the texts of "report" events, in the order they came.
    for (const auto& e : Of("report")) out.push_back(e.text);
    return out;
  }
};

TEST_F(IsoHybridBootTest, TakesTheEfiImageIntoTheRootAndTheMbrIntoTheTools) {
  // With xorriso, EFI on and a GRUB menu present, the EFI image is copied into the temp root as
  // boot/efiboot.img, the MBR goes to the tools folder, and nothing is reported.
  IsoHybridBoot hybrid = PrepareIsoHybridBoot(th, "/usr/bin/xorriso");
  EXPECT_EQ(hybrid, (IsoHybridBoot{"boot/efiboot.img", ctx.tools() / "isohdpfx.bin"}));
  EXPECT_EQ(ReadText(th.options.Temp / "boot/efiboot.img"), "fat");
  EXPECT_EQ(ReadText(ctx.tools() / "isohdpfx.bin"), "mbr");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(IsoHybridBootTest, SaysWhyTheImageBootsUnderBiosOnly) {
  struct Case {
    const char* what;
    fs::path program;
    bool efi;
    bool menus;
    IsoHybridBoot hybrid;
    std::string report;
  } cases[] = {
      {"genisoimage",
       "/usr/bin/genisoimage",
       true,
       true,
       {},
       "The ISO boots under BIOS only: genisoimage cannot make it hybrid (install xorriso)"},
      {"UEFI menus off",
       "/usr/bin/xorriso",
       false,
       true,
       {"", {}},
       "The ISO boots under BIOS only: \"Use menu EFI\" is off"},
      {"no GRUB menu written",
       "/usr/bin/xorriso",
       true,
       false,
       {"", {}},
       "The ISO boots under BIOS only: boot/grub/grub.cfg was not written"},
  };
  for (const Case& c : cases) {
    // Events are cleared so each case sees only its own report.
    events.clear();
    th.options.EfiEnabled = c.efi;
    // The menu file is not written back, so this case must stay last in the table.
    if (!c.menus) fs::remove(th.options.Temp / "boot/grub/grub.cfg");
    IsoHybridBoot expected = c.hybrid;
    if (c.program.filename() == "xorriso") expected.mbr = ctx.tools() / "isohdpfx.bin";
    EXPECT_EQ(PrepareIsoHybridBoot(th, c.program), expected) << c.what;
    EXPECT_EQ(Reports(), std::vector<std::string>{c.report}) << c.what;
    // When the image boots under BIOS only, the EFI image never lands in the root.
    EXPECT_FALSE(fs::exists(th.options.Temp / "boot/efiboot.img")) << c.what;
  }
}

}  // namespace
}  // namespace velmo
