// The multiboot ISO's boot beyond BIOS from CD: an EFI El Torito image holding GRUB 2,
// which shows the image's boot/grub/grub.cfg, and isolinux's hybrid MBR with a GPT, so
// that the same file written to a stick boots there under BIOS and UEFI.

#include "app/archive.h"
#include "app/context.h"
#include "app/format.h"
#include "builder/build_job.h"
#include "builder/build_strings.h"
#include "builder/iso/iso_image.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {

void BiosOnly(BuildJob& th, const std::string& reason) {
  th.NotifyReport(FormatRs(rsisonouefi, "%s", {reason}, "The ISO boots under BIOS only: " + reason, &th.ctx.log));
}

}  // namespace

IsoHybridBoot PrepareIsoHybridBoot(BuildJob& th, const fs::path& mkisofs_program) {
  AppContext& ctx = th.ctx;
  IsoHybridBoot hybrid;
  // genisoimage writes neither the hybrid MBR nor the GPT.
  if (mkisofs_program.filename() != "xorriso") {
    BiosOnly(th, mkisofs_program.filename().string() + " cannot make it hybrid (install xorriso)");
    return hybrid;
  }
  std::error_code ec;
  ExtractFromToolsArchive(ctx, "ISO\\hybrid\\isohdpfx.bin", ctx.tools());
  if (fs::is_regular_file(ctx.tools() / "isohdpfx.bin", ec))
    hybrid.mbr = ctx.tools() / "isohdpfx.bin";
  else
    ctx.log.WriteLog("ISO: isohdpfx.bin not found in VELMO_1; no hybrid boot record");

  // The EFI loader finds the image by /copyng_VELMO and needs the UEFI menus.
  if (!th.options.EfiEnabled) {
    BiosOnly(th, "\"Use menu EFI\" is off");
    return hybrid;
  }
  if (!fs::is_regular_file(th.options.Temp / "boot" / "grub" / "grub.cfg", ec)) {
    BiosOnly(th, "boot/grub/grub.cfg was not written");
    return hybrid;
  }
  ExtractFromToolsArchive(ctx, "ISO\\hybrid\\efiboot.img", th.options.Temp / "boot");
  if (fs::is_regular_file(th.options.Temp / "boot" / "efiboot.img", ec)) {
    hybrid.efi_image = "boot/efiboot.img";
    ctx.log.WriteLog("ISO: EFI El Torito image boot/efiboot.img");
  } else {
    BiosOnly(th, "ISO/hybrid/efiboot.img not found in VELMO_1");
  }
  return hybrid;
}

}  // namespace velmo
