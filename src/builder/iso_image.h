#pragma once
// The multiboot ISO image: the last step of an ISO build runs mkisofs (xorriso in its
// mkisofs mode, or genisoimage) over the temporary folder; the output folder setting
// and the default file name; and the rule command MiniIsoXP.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

class CreateTh;
struct AppContext;
struct RuleCall;
class RuleCommandTable;

// "velmo_" + "DD_MM_YYYY_hh_nn" (local time) + ".iso".
std::string DefaultIsoName(std::chrono::system_clock::time_point when);

// ISO/ISO_VELMO when that folder exists; else ProgramFolder/ISO (created), written back.
std::filesystem::path IsoOutputFolder(AppContext& ctx);

// The arguments of the image: Rock Ridge, level 4 names, volume id "velmo", El Torito
// no-emulation boot from VELMO/isolinux.bin with a boot-info table and boot.cat.
std::vector<std::string> MkisofsArguments(const std::filesystem::path& output, const std::filesystem::path& root);

// `WriteIsoImage`: true when the tool succeeded and its image is in place as th.IsoFile.
// The tool writes a temporary file beside the output, renamed over it at the end, so a
// failed run leaves an older file of that name as it was. A symbolic link, a device or a
// missing folder as the output is refused.
bool WriteIsoImage(CreateTh& th);

// `MiniIsoXP` (F0 name, F1 folder): a small "WINSETUP" image of base + F1.
void MiniIsoXP(CreateTh& th, const std::string& name, const std::string& folder);
// Registers MiniIsoXP in the rule table (once).
void RegisterIsoRuleCommands(RuleCommandTable& table);

}  // namespace velmo
