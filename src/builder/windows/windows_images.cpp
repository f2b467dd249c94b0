#include "builder/windows/windows_images.h"

#include <pugixml.hpp>

#include <fstream>
#include <sstream>
#include <vector>

#include "app/ascii_text.h"
#include "app/context.h"
#include "app/tool_table.h"
#include "builder/build_job.h"
#include "builder/builder_strings.h"
#include "builder/command_support.h"
#include "builder/extract.h"
#include "builder/rules/rule_interpreter.h"
#include "builder/rules/rule_order.h"
#include "builder/windows/bcd_store.h"
#include "catalogue/enciphered_file.h"
#include "catalogue/software.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/scratch_folder.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// The entry with the extraction folder this build uses ("ISO|USB" resolved).
Software InBuild(const BuildJob& th, const Software& entry) {
  Software used = entry;
  used.DirEstrazione = ExtractionFolder(th, entry);
  return used;
}

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}
bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
bool Rename(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::rename(from, to, ec);
  return !ec;
}
std::string WinPath(const std::string& text) { return ReplaceAll(text, "\\", "/"); }

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool WriteLines(const fs::path& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  return WriteFileAtomically(file, text);
}

constexpr const char* kQuillonState = "QIX_qln.xml";
constexpr const char* kQuillonEfi = "QIX_QLN_EFI.COM";
// The helper's own header line of QIX_QLN_EFI.COM.
constexpr const char* kQuillonEfiHeader = "VELMO-QLN-EFI 1";

}  // namespace

void DirMovei386(BuildJob& th, const std::string& folder, const std::string& new_name) {
  const fs::path base = th.Base();
  auto from = ResolveIn(th, base, folder);
  auto to = ResolveIn(th, base, new_name);
  if (!from || !to || !IsFolder(*from)) return;
  if (!Rename(*from, *to)) {
    WriteErrorLine(th, base, rsfilerenamenotfound, (base / WinPath(folder)).string());
    return;
  }
  // SETUPLDR.BIN must be writable for setup to replace it (the "normal" attributes).
  std::error_code ec;
  for (fs::directory_iterator it(*to, ec), end; !ec && it != end; it.increment(ec))
    if (UpperAscii(it->path().filename().string()) == "SETUPLDR.BIN")
      fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
}

void SetDefaultWindows(BuildJob& th, const Software& entry, const fs::path& stick_root) {
  const fs::path base = th.Base();
  if (IsFolder(base / "sources")) return;
  // An image whose whole disc sits in its folder (DIR/sources, DIR/boot, DIR/efi) boots
  // from there through its own boot image and loader: it keeps its names.
  if (!entry.DirEstrazione.empty() && IsFolder(base / WinPath(entry.DirEstrazione) / "sources")) {
    th.ctx.log.WriteLog("Windows ISO " + entry.Name + " kept in its folder " + entry.DirEstrazione);
    return;
  }
  // An image that already is the default on the stick stays the default.
  if (!stick_root.empty() && stick_root != base && IsFolder(stick_root / "sources")) return;
  AppContext& ctx = th.ctx;
  ctx.log.WriteLog("Set as default windows ISO");
  std::vector<std::string> lines;
  const fs::path bcd = base / "boot" / entry.NomeBCD;
  if (!entry.NomeBCD.empty() && IsFile(bcd) && Rename(bcd, base / "boot" / "BCD"))
    lines.push_back("BCD:c:\\boot\\" + entry.NomeBCD);
  else
    lines.push_back("BCD:NotFound");
  const fs::path source = base / WinPath(entry.DirEstrazione);
  if (!entry.DirEstrazione.empty() && IsFolder(source) && Rename(source, base / "sources"))
    lines.push_back("SRC:c:\\" + entry.DirEstrazione);
  else
    lines.push_back("SRC:NotFound");
  const fs::path efi = base / "efi" / entry.NomeSoftware;
  if (!entry.NomeSoftware.empty() && IsFolder(efi) && Rename(efi, base / "EFI" / "microsoft"))
    lines.push_back("EFI:c:\\efi\\" + entry.NomeSoftware);
  else
    lines.push_back("EFI:NotFound");
  if (!WriteLines(base / "boot" / "QUILLON.COM", lines)) th.FailEntry("boot/QUILLON.COM cannot be written");
  // The image that owns the standard names, for RestoreWindowsNames.
  if (IsFolder(base / "sources") && !WriteLines(base / "sources" / "recovery.txt", {"ID|" + entry.ID}))
    th.FailEntry("sources/recovery.txt cannot be written");
}

fs::path WindowsInventoryFile(const fs::path& root) { return root / "VELMO" / "softwareWIN.xml"; }

bool AddWindowsInventory(const fs::path& root, const Software& entry, const std::string& device,
                         const std::string& identifier) {
  const fs::path file = WindowsInventoryFile(root);
  pugi::xml_document doc;
  if (IsFile(file) && !doc.load_file(file.c_str())) doc.reset();
  pugi::xml_node isos = doc.child("ISOs");
  if (!isos) isos = doc.append_child("ISOs");
  for (pugi::xml_node one : isos.children("software"))
    if (entry.ID == one.attribute("ID").value()) return true;
  pugi::xml_node added = isos.append_child("software");
  added.append_attribute("ID").set_value(entry.ID.c_str());
  added.append_child("namePE").text().set(entry.NomeMenuPE.c_str());
  added.append_child("device").text().set(device.c_str());
  added.append_child("identifier").text().set(identifier.c_str());
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ostringstream out;
  doc.save(out, "  ");
  return WriteFileAtomically(file, out.str());
}

int CountWindowsInventory(const fs::path& root) {
  const fs::path file = WindowsInventoryFile(root);
  if (!IsFile(file)) return 0;
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) return 0;
  int count = 0;
  for (pugi::xml_node one : doc.child("ISOs").children("software")) {
    (void)one;
    ++count;
  }
  return count;
}

std::string QuillonKey(AppContext& ctx, const std::string& target_sectors) {
  std::string second = ctx.settings.ReadString("USB", "QuillonKey", "VELMO-quillon-state-key");
  return target_sectors + "-Q-" + second.substr(0, 15);
}

void WriteWindowsMarker(const fs::path& base, const Software& entry) {
  const fs::path folder = base / WinPath(entry.DirEstrazione);
  const fs::path marker = folder / (entry.ID + ".txt");
  if (IsFolder(folder) && !IsFile(marker)) WriteLines(marker, {entry.Name, entry.NomeSoftware});
}

std::string WindowsGrubFile(const Software& entry, const std::string& loader_folder) {
  const std::string q = "\"";
  const bool installer = ContainsNoCase(entry.Derivata, "Windows_Installer");
  std::vector<std::string> l = {
      "# VELMO support to multiple installer booting from UEFI",
      "# This file works only with unmodded copy of VELMO",
      "#",
      "path=" + q + entry.DirEstrazione + q,
      "id=" + q + entry.ID + q,
      "id_file=" + q + "$id.txt" + q,
      // GRUB takes file names from the root of the device: a name without the leading
      // "/" is no file at all.
      "if ! test -f " + q + "/$path/$id_file" + q + "; then",
      "  if test -f " + q + "/sources/$id_file" + q + "; then",
      "    path=" + q + "sources" + q,
      "  fi",
      "fi",
      "menuentry " + q + "<== back" + q + " {",
      "    configfile /boot/grub/windows.cfg",
      "}",
      "# " + entry.ID,
      "if [ " + q + "$grub_platform" + q + " = " + q + q + " ]; then",
      "  echo " + q + " .. unknown GRUB platform .." + q,
      "  sleep 3",
  };
  for (const auto& [bits, shell] : {std::pair{"32", "shellia32.efi"}, std::pair{"64", "shellx64.efi"}}) {
    const std::string loader = bits == std::string("32") ? "bootia32.efi" : "bootx64.efi";
    l.push_back("  if test -f " + q + "$path/" + loader + q + "; then");
    l.push_back("    menuentry " + q + "  " + entry.Name + " using UEFI " + bits + q + " {");
    l.push_back("      echo " + q + " .. starting " + entry.Name + " using EFI " + bits + " bit" + q);
    l.push_back("      sleep 5");
    l.push_back("      chainloader /" + std::string(shell) + " -nostartup velmo.nsh " + entry.ID + " " + bits);
    l.push_back("      sleep 3");
    l.push_back("    }");
    l.push_back("  fi");
  }
  l.push_back("else");
  l.push_back("# if cpuid -l; then");
  l.push_back("  if [ " + q + "${grub_cpu}" + q + " == " + q + "x86_64" + q + " ]; then");
  const std::string verb = installer ? "  Install " : "  Boot from ";
  for (const auto& [bits, loader] : {std::pair{"64", "bootx64.efi"}, std::pair{"32", "bootia32.efi"}}) {
    if (std::string(bits) == "32") l.push_back("  else");
    l.push_back("    menuentry " + q + verb + entry.Name + " using UEFI " + bits + q + " {");
    l.push_back("      echo " + q + " .. starting " + entry.Name + " using EFI " + bits + " bit" +
                (installer ? std::string() : std::string(" .. The system can be appear freezed")) + q);
    l.push_back("      sleep 5");
    // No EFI shell or helper is carried here: the image's own loader is chained.
    l.push_back("      chainloader /$path/" + loader_folder + std::string(loader));
    l.push_back("      sleep 3");
    l.push_back("    }");
  }
  l.push_back("  fi");
  l.push_back("fi");
  l.push_back("menuentry " + q + "<== back" + q + " {");
  l.push_back("    configfile /boot/grub/windows.cfg");
  l.push_back("}");
  std::string text;
  for (const auto& line : l) text += line + "\n";
  return text;
}

bool UpdateQuillonState(AppContext& ctx, const fs::path& boot, const Software& entry, const std::string& key) {
  std::error_code ec;
  fs::create_directories(boot, ec);
  if (IsFile(boot / "bcd.LOG")) {
    for (const char* log : {"bcd.LOG", "bcd.LOG1", "bcd.LOG2"}) fs::remove(boot / log, ec);
    ctx.log.WriteLog("deleted old files BCD ----------------------------------------");
  }
  const std::string dir_efi = "efi\\" + entry.NomeSoftware;
  pugi::xml_document doc;
  const fs::path state = boot / kQuillonState;
  bool matched = false;
  if (IsFile(state)) {
    if (!ReadKeyedDocument(state, key, doc)) {
      ctx.ui->SetStatusLabel("Error during file QIX_QLN decrypting... Incorrect key!!!");
      ctx.log.WriteLog("Error during file QIX_QLN decrypting... Incorrect key!!!");
      return false;
    }
    for (pugi::xml_node one : doc.child("ISOs").children("software")) {
      if (entry.ID != one.attribute("ID").value()) continue;
      matched = true;
      const std::pair<const char*, std::string> fields[] = {
          {"DirEstrazione", entry.DirEstrazione}, {"NomeBCD", entry.NomeBCD}, {"DirEFI", dir_efi}};
      for (const auto& [child, value] : fields) {
        pugi::xml_node node = one.child(child);
        if (!node) node = one.append_child(child);
        node.text().set(value.c_str());
      }
    }
  }
  pugi::xml_node isos = doc.child("ISOs");
  if (!isos) isos = doc.append_child("ISOs");
  if (!matched) {
    pugi::xml_node one = isos.append_child("software");
    one.append_attribute("ID").set_value(entry.ID.c_str());
    one.append_attribute("name").set_value(entry.Name.c_str());
    one.append_child("DirEstrazione").text().set(entry.DirEstrazione.c_str());
    one.append_child("NomeBCD").text().set(entry.NomeBCD.c_str());
    one.append_child("DirEFI").text().set(dir_efi.c_str());
  }
  if (!WriteEncipheredDocument(state, doc, key)) return false;

  const fs::path efi = boot / kQuillonEfi;
  std::vector<std::string> lines = Lines(efi);
  bool present = false;
  for (const auto& line : lines) present = present || line.find(entry.ID) != std::string::npos;
  if (present) {
    ctx.log.WriteLog("La ISO " + entry.ID + " è presente");
    return true;
  }
  if (lines.empty()) lines.push_back(kQuillonEfiHeader);
  lines.push_back("ID:" + entry.ID + " BCD:" + entry.NomeBCD + " SRC:" + entry.DirEstrazione +
                  " EFI:" + entry.NomeSoftware);
  return WriteLines(efi, lines);
}

namespace {

// The first of `names` that exists as a file under `folder` (names ignore case as on FAT).
std::optional<fs::path> FindFileIn(const fs::path& folder, std::initializer_list<const char*> names) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    for (const char* name : names)
      if (LowerAscii(it->path().filename().string()) == LowerAscii(name) && it->is_regular_file(ec)) return it->path();
  return std::nullopt;
}

// The small boot image: bootmgr, boot\BCD (relocated into the image's folder) and
// boot\boot.sdi, bootable through etfsboot.com when the image carries it.
bool MakeMiniImage(BuildJob& th, const Software& entry, const fs::path& p) {
  AppContext& ctx = th.ctx;
  ScratchFolder scratch("miniiso");
  if (!scratch.ok()) return false;
  const fs::path content = scratch.path() / "temp_";
  const fs::path source = p / WinPath(entry.DirEstrazione);
  std::error_code ec;
  fs::create_directories(content / "boot", ec);
  WriteFileAtomically(content / "Built-for-VELMO.txt", "VELMO\r\n");
  // The image's boot files sit at the stick's root (boot\NomeBCD) or, for an image kept
  // whole in its folder, under that folder (DIR\boot\BCD, DIR\sources).
  const bool whole = IsFolder(source / "sources");
  auto bootmgr = FindFileIn(p, {"bootmgr"});
  if (!bootmgr) bootmgr = FindFileIn(source, {"bootmgr"});
  if (bootmgr) fs::copy_file(*bootmgr, content / "bootmgr", ec);
  auto bcd = FindFileIn(p / "boot", {entry.NomeBCD.c_str()});
  if (!bcd && IsFolder(p / "sources") && IsFile(p / "sources" / (entry.ID + ".txt")))
    bcd = FindFileIn(p / "boot", {"BCD"});
  if (!bcd && whole) bcd = FindFileIn(source / "boot", {"BCD"});
  if (bcd) {
    fs::copy_file(*bcd, content / "boot" / "BCD", ec);
    BcdStore store;
    if (store.Open(content / "boot" / "BCD", true)) {
      int moved = RelocateBcdPaths(store, whole ? entry.DirEstrazione + "\\sources" : entry.DirEstrazione);
      if (!store.Commit()) th.FailEntry("the BCD store of " + entry.Name + " cannot be written: " + store.error());
      ctx.log.WriteLog("BCD " + entry.NomeBCD + ": " + std::to_string(moved) + " paths moved to " +
                       entry.DirEstrazione);
    } else {
      th.FailEntry("the BCD store " + bcd->string() + " cannot be read: " + store.error());
    }
  } else {
    ctx.log.WriteLog("BCD " + entry.NomeBCD + " not found");
  }
  auto sdi = FindFileIn(p / "boot", {"boot.sdi"});
  if (!sdi && whole) sdi = FindFileIn(source / "boot", {"boot.sdi"});
  if (sdi) fs::copy_file(*sdi, content / "boot" / "boot.sdi", ec);
  auto etfs = FindFileIn(p / "boot", {"etfsboot.com"});
  if (!etfs && whole) etfs = FindFileIn(source / "boot", {"etfsboot.com"});
  if (etfs) fs::copy_file(*etfs, content / "boot" / "etfsboot.com", ec);
  auto mkisofs = EnsureTool(ctx, "mkisofs.exe");
  if (!mkisofs) {
    th.FailEntry("mkisofs.exe (xorriso) is not installed");
    return false;
  }
  const fs::path iso = scratch.path() / (entry.NomeSoftware + ".iso");
  std::vector<std::string> args = {"-J", "-N", "-l", "-relaxed-filenames", "-volid", entry.DirEstrazione + "_t"};
  if (etfs) args.insert(args.end(), {"-b", "boot/etfsboot.com", "-no-emul-boot", "-boot-load-size", "8"});
  args.insert(args.end(), {"-o", iso.string(), content.string()});
  ProcessResult run = RunProcess(mkisofs->Command(args), ToolOptions(LaunchMode::ReadMerged));
  ctx.log.WriteLog(run.command_line);
  if (!run.ok()) {
    th.FailEntry("the boot image of " + entry.Name + " was not made: " + Trim(run.output + run.start_error));
    return false;
  }
  WaitForFreeFile(th, iso, 500);
  fs::create_directories(p / "boot", ec);
  fs::copy_file(iso, p / "boot" / (entry.NomeSoftware + ".iso"), fs::copy_options::overwrite_existing, ec);
  if (ec) th.FailEntry("boot/" + entry.NomeSoftware + ".iso cannot be written: " + ec.message());
  return !ec;
}

}  // namespace

void PreparaMiniISO(BuildJob& th, const Software& entry) {
  AppContext& ctx = th.ctx;
  const fs::path p = th.Base();
  const fs::path folder = p / WinPath(entry.DirEstrazione);
  const fs::path marker = folder / (entry.ID + ".txt");
  // The installer whose disc brings no UEFI loader of its own: the boot manager inside
  // install.wim (its first image; 7-Zip reads WIM files) becomes its bootx64.efi. A WIM
  // of a single image names its files without the image number.
  if (ContainsNoCase(entry.ID, "s-win-Ins-0002-02") && !entry.DirEstrazione.empty() && IsFolder(folder)) {
    const fs::path wim = p / "SOURCE7" / "install.wim";
    ctx.log.WriteLog("extracting file  bootmgfw.efi");
    ctx.log.WriteCriticalLog(wim.string());
    Extract(th, wim.string(), "e", "1/Windows/Boot/EFI/bootmgfw.efi Windows/Boot/EFI/bootmgfw.efi",
            entry.DirEstrazione);
    if (auto loader = FindFileIn(folder, {"bootmgfw.efi"})) {
      std::error_code ec;
      fs::copy_file(*loader, folder / "bootx64.efi", fs::copy_options::overwrite_existing, ec);
      if (ec) th.FailEntry(entry.DirEstrazione + "/bootx64.efi cannot be written: " + ec.message());
      fs::remove(*loader, ec);
    }
  }
  // The marker (DirEstrazione/ID.txt) of an image that may boot under UEFI from the stick;
  // the inventory lists the image's EFI menu only while the marker is there.
  if (!entry.DirEstrazione.empty() && IsFolder(folder)) WriteWindowsMarker(p, entry);
  // Its GRUB2 file, when a UEFI loader lies in its folder or under efi/boot. Without a
  // loader the marker goes again and the report says the image cannot boot that way.
  auto has_loader = [](const fs::path& in) {
    return FindFileIn(in, {"bootx64.efi"}).has_value() || FindFileIn(in, {"bootia32.efi"}).has_value();
  };
  const bool loader_here = has_loader(folder);
  const bool loader_below = !loader_here && has_loader(folder / "efi" / "boot");
  if (IsFile(marker) && (loader_here || loader_below)) {
    const fs::path cfg = p / "boot" / "grub" / (entry.ID + ".cfg");
    if (!IsFile(cfg) && !WriteFileAtomically(cfg, WindowsGrubFile(entry, loader_below ? "efi/boot/" : "")))
      th.FailEntry("boot/grub/" + entry.ID + ".cfg cannot be written");
  } else {
    ctx.log.WriteCriticalLog("Found ISO Windows: " + entry.Name + " not compatible with EFI boot from USB");
    std::error_code gone;
    fs::remove(marker, gone);
    th.NotifyReport("Found ISO Windows: " + entry.Name + "not compatible with EFI boot from USB");
  }
  // The boot helper's programs have no counterpart on this platform: each is logged as
  // missing, and the default image is the one that boots.
  for (const char* missing : {"quillon.exe", "quillon.efi", "bfi.exe"})
    if (!EnsureTool(ctx, missing))
      ctx.log.WriteLog(std::string(missing) + " is not available: the image boots as the default only");
  // Through the temporary folder an empty one would replace the stick's own.
  const bool on_stick =
      !th.options.Direct && !th.target.Root.empty() && IsFile(th.target.Root / "boot" / "QUILLON.COM");
  if (!IsFile(p / "boot" / "QUILLON.COM") && !on_stick) WriteFileAtomically(p / "boot" / "QUILLON.COM", "");
  ctx.log.WriteSpecialLog(" creazione mini iso");
  MakeMiniImage(th, entry, p);
  // The helper state (QIX_qln.xml, enciphered under this stick's key, and QIX_QLN_EFI.COM)
  // in the boot folder of the target.
  // Through the temporary folder, the stick's state is carried over first, so that the
  // copy onto the stick keeps the images listed there.
  const fs::path boot = p / "boot";
  std::error_code ec;
  if (!th.options.Direct && !th.target.Root.empty())
    for (const char* file : {kQuillonState, kQuillonEfi})
      if (IsFile(th.target.Root / "boot" / file) && !IsFile(boot / file))
        fs::copy_file(th.target.Root / "boot" / file, boot / file, ec);
  if (!UpdateQuillonState(ctx, boot, entry, QuillonKey(ctx, th.target.Sectors)))
    th.NotifyStatus("Error during file QIX_QLN decrypting... Incorrect key!!!");
  // The marker of the image's EFI folder, and recovery.txt naming the image: once its folder
  // is the stick's "sources", the recovery file tells which image gets its names back.
  const fs::path efi = p / "efi" / entry.NomeSoftware;
  if (!entry.NomeSoftware.empty() && IsFolder(efi) && !IsFile(efi / (entry.ID + ".txt")))
    WriteLines(efi / (entry.ID + ".txt"), {entry.Name, entry.NomeSoftware});
  if (IsFolder(folder) && !IsFile(folder / "recovery.txt")) WriteLines(folder / "recovery.txt", {"ID|" + entry.ID});
}

}  // namespace velmo

namespace velmo {

void RegisterWindowsRuleCommands(RuleCommandTable& table) {
  table.Register("DirMovei386", [](RuleCall& call) {
    // A Windows template's rule may leave the new name to the entry's folder.
    std::string to = call.Field(1).empty() ? ExtractionFolder(call.th, call.entry) : call.Field(1);
    if (!call.Field(0).empty() && !to.empty()) DirMovei386(call.th, call.Field(0), to);
    return true;
  });
  table.Register("PreparaMiniISO", [](RuleCall& call) {
    PreparaMiniISO(call.th, InBuild(call.th, call.entry));
    return true;
  });
}

const std::vector<std::string>& WindowsStateFiles() {
  static const std::vector<std::string> files = {"sources/recovery.txt", "VELMO/softwareWIN.xml", "boot/QUILLON.COM",
                                                 std::string("boot/") + kQuillonState,
                                                 std::string("boot/") + kQuillonEfi};
  return files;
}

bool IsWindowsSetupEntry(const Software& entry) {
  return ContainsNoCase(entry.Derivata, "Windows_installer_DER") || ContainsNoCase(entry.Derivata, "WindowsPE_2_DER");
}

void FinishWindowsEntry(BuildJob& th, const Software& given) {
  if (!th.IsUsbBuild() || !IsWindowsSetupEntry(given)) return;
  const Software entry = InBuild(th, given);
  SetDefaultWindows(th, entry, th.target.Root);
  // The Windows inventory goes onto the stick with the rest of the build; the stick's own
  // list is carried over first.
  const fs::path base = th.Base();
  std::error_code ec;
  if (!th.options.Direct && !th.target.Root.empty() && IsFile(WindowsInventoryFile(th.target.Root)) &&
      !IsFile(WindowsInventoryFile(base))) {
    fs::create_directories(WindowsInventoryFile(base).parent_path(), ec);
    fs::copy_file(WindowsInventoryFile(th.target.Root), WindowsInventoryFile(base), ec);
  }
  if (!AddWindowsInventory(base, entry, th.target.DeviceValue, th.target.IdentifierValue))
    th.FailEntry("VELMO/softwareWIN.xml cannot be written");
  th.options.WindowsInventoryPresent = CountWindowsInventory(base) > 0;
}

}  // namespace velmo
