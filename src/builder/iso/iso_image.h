#pragma once
// The multiboot ISO image: the last step of an ISO build runs mkisofs (xorriso in its
// mkisofs mode, or genisoimage) over the temporary folder; the output folder setting
// and the default file name; and the rule command MiniIsoXP.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

class BuildJob;
struct AppContext;
struct RuleCall;
class RuleCommandTable;

// The whole percentage of a progress line of xorriso or genisoimage
// ("xorriso : UPDATE :  45.12% done", " 45.12% done, estimate finish ..."), or nothing.
std::optional<int> IsoWriterPercent(std::string_view line);
// The same in hundredths of a percent (4512 for "45.12% done"), 0 to 10000.
std::optional<int> IsoWriterHundredths(std::string_view line);
// Why the image writer failed, from its output: its first SORRY, FAILURE or FATAL line
// (the cause; later ones only say that the run ended badly), else its last line.
std::string IsoWriterError(std::string_view output);

// "velmo_" + "DD_MM_YYYY_hh_nn" (local time) + ".iso".
std::string DefaultIsoName(std::chrono::system_clock::time_point when);

// ISO/ISO_VELMO when that folder exists; else ProgramFolder/ISO (created), written back.
std::filesystem::path IsoOutputFolder(AppContext& ctx);

// Beyond the BIOS boot: what lets the image boot under UEFI and, written to a disk with
// dd, from that disk (xorriso's mkisofs mode only).
struct IsoHybridBoot {
  std::string efi_image;      // El Torito EFI image, a path inside the root ("boot/efiboot.img"); empty: none
  std::filesystem::path mbr;  // isolinux's hybrid boot code (isohdpfx.bin); empty: no MBR/GPT
  bool operator==(const IsoHybridBoot&) const = default;
};

// The arguments of the image: Rock Ridge, level 4 names, volume id "velmo", El Torito
// no-emulation boot from VELMO/isolinux.bin with a boot-info table and boot.cat; then,
// when given, the hybrid MBR, the EFI El Torito entry and its GPT partition. Each graft
// (a path inside the image, the file on disk) puts that file into the image from where it
// lies; the entry of the root folder at the same path (the link standing in for it) is
// left out.
struct IsoGraft {
  std::string path;              // "/" separators, relative to the image's root
  std::filesystem::path source;  // the file on disk
};
std::vector<std::string> MkisofsArguments(const std::filesystem::path& output, const std::filesystem::path& root,
                                          const IsoHybridBoot& hybrid = {}, const std::vector<IsoGraft>& grafts = {});

// The hybrid boot of an ISO build, taken from the tools archive (ISO/hybrid): the MBR
// code into the tools folder and, when the UEFI menus are on, the EFI El Torito image into
// the image's root. Needs xorriso as mkisofs; what is left out is said in the report.
IsoHybridBoot PrepareIsoHybridBoot(BuildJob& th, const std::filesystem::path& mkisofs_program);

// `WriteIsoImage`: true when the tool succeeded and its image is in place as th.options.IsoFile.
// The tool writes a temporary file beside the output, renamed over it at the end, so a
// failed run leaves an older file of that name as it was. A symbolic link, a device or a
// missing folder as the output is refused. Every failure is the build's failure
// (FailBuild) with its cause: the refusal, the writer's own error line, the rename.
bool WriteIsoImage(BuildJob& th);

// `MiniIsoXP` (F0 name, F1 folder): a small "WINSETUP" image of base + F1.
void MiniIsoXP(BuildJob& th, const std::string& name, const std::string& folder);
// Registers MiniIsoXP in the rule table (once).
void RegisterIsoRuleCommands(RuleCommandTable& table);

}  // namespace velmo
