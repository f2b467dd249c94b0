#pragma once
// The catalogue at a glance: which boot family each entry belongs to, which firmware
// and which build it boots from, whether it runs from its extracted folder or from the
// whole image kept on the medium, and whether the boot matrix of the end-to-end tests
// proves its family. `velmo-cli catalogue table` writes it as a Markdown page.

#include <string>
#include <vector>

#include "catalogue/software.h"

namespace velmo {

class AppContext;

// The rule scripts the boot matrix proves: it installs a fixture of their family
// through one of their entries and boots it from a stick under BIOS, and where said,
// from the stick under UEFI and from an ISO image under BIOS. `script` names a derivate
// (every entry of it runs the same script) or, for an entry with a script of its own,
// that entry's ID; so does an entry whose own menu lines add a route to its derivate's.
struct MatrixProof {
  std::string script;
  bool stick_uefi = false;
  bool iso_bios = false;
};
const std::vector<MatrixProof>& MatrixProofs();

// What the matrix proves for the entry `id` of the derivate `derivata` (empty for none):
// the proof named by its ID first, then its derivate's; null when there is none.
const MatrixProof* ProofOf(const std::string& id, const std::string& derivata);

// The boot family of an entry, from its rule script and its derivate's: "casper",
// "live-boot", "dracut", "archiso", "anaconda", "antiX", "porteus", "slackware live",
// "puppy", "tinycore", "alpine", "memtest86+", "memdisk", "Windows installer",
// "Windows PE", or "own kernel line" for an image booted by a kernel line of its own.
std::string BootFamily(const Software& entry, const SoftwareList& derivates);

// The rules that run for an entry: its derivate's (when it names one) and its own.
std::vector<Rule> EffectiveRules(const Software& entry, const SoftwareList& derivates);

struct CatalogueTableRow {
  std::string category;  // "Antivirus", "Utility", "Linux", "Windows"
  std::string id, name, family;
  bool bios_stick = false;   // a PathMenuUSB line
  bool bios_iso = false;     // a PathMenuISO line
  bool uefi = false;         // a PathMenuEFI line or a GRUB 2 menu of its own
  bool whole_image = false;  // the image file itself is kept on the medium
  std::string proven;        // what the matrix boots: "stick BIOS", "+ UEFI", "ISO BIOS"; empty: nothing
};

std::vector<CatalogueTableRow> CatalogueRows(const SoftwareList& entries, const std::string& category,
                                             const SoftwareList& derivates);

// The Markdown page; `version` is the catalogue's date.
std::string CatalogueTableMarkdown(const std::vector<CatalogueTableRow>& rows, const std::string& version);

}  // namespace velmo
