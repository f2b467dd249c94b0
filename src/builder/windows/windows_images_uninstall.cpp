// The Windows side of an uninstall, on the stick through its TargetVolume (a mounted
// volume or a stick image that is never mounted): the standard names go back to the
// image that owns them, the image leaves the boot lists, and when no image owns the
// standard names any more the first one left takes them.

#include <pugixml.hpp>

#include <optional>
#include <sstream>
#include <vector>

#include "app/ascii_text.h"
#include "app/context.h"
#include "builder/stick/inventory.h"
#include "builder/stick/target_volume.h"
#include "builder/windows/windows_images.h"
#include "catalogue/enciphered_file.h"
#include "catalogue/software.h"
#include "platform/files.h"
#include "platform/scratch_folder.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecovery = "sources/recovery.txt";
constexpr const char* kState = "boot/QIX_qln.xml";
constexpr const char* kEfiList = "boot/QIX_QLN_EFI.COM";
constexpr const char* kEfiListNew = "boot/_QIX_QLN_EFI.COM";
constexpr const char* kEfiListOld = "boot/QIX_QLN_EFI.COM.OLD";
constexpr const char* kQuillonCom = "boot/QUILLON.COM";
constexpr const char* kWindowsInventory = "VELMO/softwareWIN.xml";

std::string Slashes(const std::string& text) { return ReplaceAll(text, "\\", "/"); }

// Small text files of the volume, read and written through local copies.
class VolumeFiles {
 public:
  VolumeFiles(AppContext& ctx, TargetVolume& volume) : ctx_(ctx), volume_(volume), scratch_("windows-stick") {}

  bool Has(const std::string& rel) { return volume_.Type(rel) == EntryType::File; }
  bool HasFolder(const std::string& rel) { return !rel.empty() && volume_.Type(rel) == EntryType::Folder; }

  // A local copy of the file, or nothing when the volume has none.
  std::optional<fs::path> Fetch(const std::string& rel) {
    if (!scratch_.ok() || !Has(rel)) return std::nullopt;
    const fs::path local = scratch_.path() / ("file" + std::to_string(++count_));
    if (!volume_.GetFile(rel, local)) return std::nullopt;
    return local;
  }
  std::vector<std::string> Lines(const std::string& rel) {
    auto local = Fetch(rel);
    auto lines = local ? ReadTextLines(*local) : std::nullopt;
    return lines.value_or(std::vector<std::string>{});
  }
  bool Write(const std::string& rel, const std::string& text) {
    const fs::path local = scratch_.path() / ("file" + std::to_string(++count_));
    return scratch_.ok() && WriteFileAtomically(local, text) && Put(local, rel);
  }
  bool WriteLines(const std::string& rel, const std::vector<std::string>& lines) { return Write(rel, JoinCrLf(lines)); }
  bool Put(const fs::path& local, const std::string& rel) {
    if (volume_.PutFile(local, rel)) return true;
    ctx_.log.WriteCriticalLog("Cannot write " + rel + " on " + volume_.Name() + ": " + volume_.error());
    return false;
  }
  // The helper state, deciphered with `key`; false when missing or unreadable.
  bool ReadState(const std::string& key, pugi::xml_document& doc) {
    auto local = Fetch(kState);
    return local && ReadKeyedDocument(*local, key, doc);
  }
  bool WriteState(const std::string& key, const pugi::xml_document& doc) {
    const fs::path local = scratch_.path() / ("file" + std::to_string(++count_));
    return scratch_.ok() && WriteEncipheredDocument(local, doc, key) && Put(local, kState);
  }
  // A rename of the volume; a failed one is an error.log line.
  bool Rename(const std::string& from, const std::string& to, bool folder) {
    bool ok = folder ? volume_.RenameFolder(from, to) : volume_.RenameFile(from, to);
    if (!ok)
      Log::WriteErrorLog(volume_.Root(),
                         "File rename: File " + from + " not renamed to " + to + ": " + volume_.error());
    return ok;
  }

 private:
  AppContext& ctx_;
  TargetVolume& volume_;
  ScratchFolder scratch_;
  int count_ = 0;
};

// The id named by the last "ID|..." line of sources\recovery.txt ("" without one).
std::string RecoveryOwner(VolumeFiles& files) {
  std::string id;
  for (const auto& line : files.Lines(kRecovery)) {
    if (line.find("ID") == std::string::npos) continue;
    auto bar = line.find('|');
    if (bar != std::string::npos) id = Trim(line.substr(bar + 1, line.find('|', bar + 1) - bar - 1));
  }
  return id;
}

bool DropSoftware(pugi::xml_node isos, const std::string& id) {
  bool dropped = false;
  for (pugi::xml_node one = isos.child("software"); one;) {
    pugi::xml_node next = one.next_sibling("software");
    if (id == one.attribute("ID").value()) {
      isos.remove_child(one);
      dropped = true;
    }
    one = next;
  }
  return dropped;
}

}  // namespace

void RestoreWindowsNames(AppContext& ctx, TargetVolume& volume, const std::string& key) {
  VolumeFiles files(ctx, volume);
  const std::string root = volume.Name();
  if (!files.Has(kRecovery)) {
    ctx.log.WriteLog("Recovery file not found in " + root);
    return;
  }
  ctx.log.WriteLog("Reading recovery file from " + root);
  const std::string id = RecoveryOwner(files);
  ctx.log.WriteLog("Recovery file read; reset names");
  if (!files.Has(kState)) {
    ctx.log.WriteLog("Quillon configuration not found: names not have been reset");
    return;
  }
  pugi::xml_document doc;
  if (!files.ReadState(key, doc)) {
    ctx.log.WriteLog("Error during file QIX_QLN decrypting... Incorrect key!!!");
    return;
  }
  pugi::xml_node owner;
  for (pugi::xml_node one : doc.child("ISOs").children("software"))
    if (!id.empty() && id == one.attribute("ID").value()) owner = one;
  if (!owner) {
    ctx.log.WriteLog("Quillon configuration lists no " + id + ": names not have been reset");
    return;
  }
  const std::string dir = Slashes(owner.child("DirEstrazione").text().get());
  const std::string bcd = owner.child("NomeBCD").text().get();
  const std::string efi = Slashes(owner.child("DirEFI").text().get());
  if (!bcd.empty() && files.Has("boot/BCD") && files.Rename("boot/BCD", "boot/" + bcd, false))
    ctx.log.WriteLog("--> " + root + "Boot" + "\\" + bcd);
  if (!dir.empty() && files.HasFolder("sources")) files.Rename("sources", dir, true);
  if (!efi.empty() && files.HasFolder("EFI/microsoft")) files.Rename("EFI/microsoft", efi, true);
  ctx.log.WriteLog("Names have been reset");
  if (files.Has(kQuillonCom)) files.Write(kQuillonCom, "");
}

void RestoreWindowsNames(AppContext& ctx, const fs::path& root, const std::string& key) {
  auto volume = OpenFolderVolume(root);
  RestoreWindowsNames(ctx, *volume, key);
}

void ForgetWindowsBootEntry(AppContext& ctx, TargetVolume& volume, const Software& entry) {
  VolumeFiles files(ctx, volume);
  if (files.Has(kEfiList)) {
    ctx.log.WriteLog("Uninstall Windows " + entry.ID);
    std::vector<std::string> lines;
    if (files.Has(kEfiListNew)) {
      lines = files.Lines(kEfiListNew);
    } else {
      ctx.log.WriteSpecialLog("Non ho trovato il file _QIX_QLN_EFI.COM e lo ho creato");
    }
    for (const auto& line : files.Lines(kEfiList))
      if (line.find(entry.ID) == std::string::npos) lines.push_back(line);
    if (files.WriteLines(kEfiListNew, lines) && files.Rename(kEfiList, kEfiListOld, false))
      files.Rename(kEfiListNew, kEfiList, false);
  }
  // An image that owns "sources" gets its own folder name back, so its folder can go.
  if (ContainsNoCase(entry.Derivata, "Windows") && files.HasFolder("sources") && RecoveryOwner(files) == entry.ID) {
    const std::string dir = Slashes(UsbExtractionFolder(entry));
    if (!dir.empty()) files.Rename("sources", dir, true);
  }
}

void SetNextDefaultWindows(AppContext& ctx, TargetVolume& volume, const Software& entry, const std::string& key) {
  VolumeFiles files(ctx, volume);
  // The image leaves the Windows inventory: the rules that run only while the stick holds
  // a Windows image count it.
  if (auto local = files.Fetch(kWindowsInventory)) {
    pugi::xml_document inventory;
    if (inventory.load_file(local->c_str()) && DropSoftware(inventory.child("ISOs"), entry.ID)) {
      std::ostringstream out;
      inventory.save(out, "  ");
      files.Write(kWindowsInventory, out.str());
    }
  }
  pugi::xml_document doc;
  if (!files.Has(kState)) return;
  if (!files.ReadState(key, doc)) {
    ctx.log.WriteLog("Error during file QIX_QLN decrypting... Incorrect key!!!");
    return;
  }
  if (DropSoftware(doc.child("ISOs"), entry.ID)) files.WriteState(key, doc);
  if (files.HasFolder("sources")) return;
  // The first image left whose folder is on the stick becomes the default. An image kept
  // whole in its folder (its own "sources" inside) boots from there and keeps its names.
  for (pugi::xml_node one : doc.child("ISOs").children("software")) {
    const std::string id = one.attribute("ID").value();
    const std::string dir = Slashes(one.child("DirEstrazione").text().get());
    if (!files.HasFolder(dir) || files.HasFolder(dir + "/sources")) continue;
    const std::string bcd = one.child("NomeBCD").text().get();
    const std::string efi = one.child("DirEFI").text().get();
    ctx.log.WriteLog("Set as default windows ISO");
    std::vector<std::string> lines;
    if (!bcd.empty() && files.Has("boot/" + bcd) && !files.Has("boot/BCD") &&
        files.Rename("boot/" + bcd, "boot/BCD", false))
      lines.push_back("BCD:c:\\boot\\" + bcd);
    else
      lines.push_back("BCD:NotFound");
    if (files.Rename(dir, "sources", true))
      lines.push_back("SRC:c:\\" + std::string(one.child("DirEstrazione").text().get()));
    else
      lines.push_back("SRC:NotFound");
    if (files.HasFolder(Slashes(efi)) && !files.HasFolder("EFI/microsoft") &&
        files.Rename(Slashes(efi), "EFI/microsoft", true))
      lines.push_back("EFI:c:\\" + efi);
    else
      lines.push_back("EFI:NotFound");
    files.WriteLines(kQuillonCom, lines);
    if (files.HasFolder("sources")) files.WriteLines(kRecovery, {"ID|" + id});
    return;
  }
}

}  // namespace velmo
