/*
 * Maps the tool names the program uses to descriptors in one static table and turns each into a
 * runnable Tool. FindToolDescriptor normalises a name (lower case, forward slashes, no trailing
 * slash, no leading "tools/") and looks it up; if that fails it tries the last path part.
 * ResolveTool turns a Program descriptor into the first of its programs that FindProgram locates,
 * a BuiltIn one into a Tool with no program, and an Unavailable one into nothing. EnsureTool adds
 * a log line from MissingToolLine when this fails, and EnsureWget and EnsureQemu build on
 * EnsureTool.
 */
#include "app/tool_table.h"

#include <algorithm>

#include "app/ascii_text.h"
#include "app/context.h"
#include "app/tool_strings.h"
#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Built once, by ToolTable. Every name must be lower case, use "/" and have no leading "tools/",
// because Lookup compares it exactly against a normalised key. If a name appeared in two entries,
// the earlier entry would win, since Lookup returns the first match.
std::vector<ToolDescriptor> MakeTable() {
  using K = ToolKind;
  return {
      {{"7z.exe", "7z.dll", "7z"}, "7z", K::Program, {{"7z", {}}}, "p7zip-full", "7-Zip 26 (reads ISO, UDF and WIM)"},
      {{"wget.exe", "wget"}, "Wget", K::Program, {{"wget", {}}}, "wget", ""},
      // syslinux.exe installs onto a drive letter, that is a mounted volume here.
      {{"syslinux.exe", "extlinux"},
       "Syslinux",
       K::Program,
       {{"extlinux", {}}},
       "extlinux",
       "extlinux --install on the mounted volume"},
      // For a device or an image file that is not mounted (the stick images of the tests).
      {{"syslinux-mtools", "syslinux"},
       "Syslinux (mtools)",
       K::Program,
       {{"syslinux", {}}},
       "syslinux mtools",
       "syslinux --install --directory on an unmounted FAT volume"},
      {{"mkisofs.exe", "cygwin1.dll", "mkisofs"},
       "Mkisofs",
       K::Program,
       {{"xorriso", {"-as", "mkisofs"}}, {"genisoimage", {}}},
       "xorriso",
       "xorriso -as mkisofs, or genisoimage"},
      {{"cdrecord.exe", "cdrecord"}, "Cdrecord", K::Program, {{"wodim", {}}}, "wodim", "wodim"},
      // wodim has no -media-info: the medium is read with dvd+rw-mediainfo.
      {{"dvd+rw-mediainfo"}, "dvd+rw-mediainfo", K::Program, {{"dvd+rw-mediainfo", {}}}, "dvd+rw-tools", ""},
      {{"fat32format.exe"}, "Fat32format", K::Program, {{"mkfs.fat", {"-F", "32"}}}, "dosfstools", "mkfs.fat -F 32"},
      {{"format.com", "format", "mkfs.fat"}, "Format", K::Program, {{"mkfs.fat", {}}}, "dosfstools", "mkfs.fat"},
      {{"label.exe", "label", "fatlabel"}, "Label", K::Program, {{"fatlabel", {}}}, "dosfstools", "fatlabel"},
      {{"mke2fs.exe", "mke2fs"}, "Mke2fs", K::Program, {{"mke2fs", {}}}, "e2fsprogs", ""},
      // The QEMU folder of the archive: the 64-bit emulator, and qemu.exe, the emulator
      // of the test when 64bit is off. That is the 64-bit one here too: it starts 32-bit
      // systems as well, where the 32-bit one resets at a 64-bit kernel. The 32-bit
      // emulator only stands in when it is the one installed.
      {{"qemu", "qemu-system-x86_64.exe"},
       "Qemu",
       K::Program,
       {{"qemu-system-x86_64", {}}},
       "qemu-system-x86",
       "qemu-system-x86_64"},
      {{"qemu.exe", "qemu-system-i386.exe"},
       "Qemu",
       K::Program,
       {{"qemu-system-x86_64", {}}, {"qemu-system-i386", {}}},
       "qemu-system-x86",
       "qemu-system-x86_64, or qemu-system-i386"},
      {{"qemu-img.exe", "qemu-img"}, "Qemu-img", K::Program, {{"qemu-img", {}}}, "qemu-utils", ""},
      {{"ping.exe", "ping"}, "Ping", K::Program, {{"ping", {}}}, "iputils-ping", ""},
      {{"shutdown.exe", "shutdown"}, "ShutDown", K::Program, {{"systemctl", {"poweroff"}}}, "systemd", ""},
      {{"xdg-open"}, "Open", K::Program, {{"xdg-open", {}}}, "xdg-utils", "the desktop's \"open\""},
      // Programs of this system that the Windows program had no counterpart for: devices,
      // mounts, and FAT volumes read and written without mounting them.
      {{"ntfslabel"}, "ntfslabel", K::Program, {{"ntfslabel", {}}}, "ntfs-3g", ""},
      {{"sfdisk"}, "sfdisk", K::Program, {{"sfdisk", {}}}, "fdisk", ""},
      {{"lsblk"}, "lsblk", K::Program, {{"lsblk", {}}}, "util-linux", ""},
      {{"setpriv"},
       "setpriv",
       K::Program,
       {{"setpriv", {"--pdeathsig", "KILL", "--"}}},
       "util-linux",
       "starts a program that the kernel ends when the thread that started it ends"},
      {{"mount"}, "mount", K::Program, {{"mount", {}}}, "mount", ""},
      {{"umount"}, "umount", K::Program, {{"umount", {}}}, "mount", ""},
      {{"udisksctl"}, "udisksctl", K::Program, {{"udisksctl", {}}}, "udisks2", ""},
      {{"udevadm"}, "udevadm", K::Program, {{"udevadm", {}}}, "udev", ""},
      {{"mcopy"}, "mcopy", K::Program, {{"mcopy", {}}}, "mtools", ""},
      {{"mmd"}, "mmd", K::Program, {{"mmd", {}}}, "mtools", ""},
      {{"mdir"}, "mdir", K::Program, {{"mdir", {}}}, "mtools", ""},
      {{"minfo"}, "minfo", K::Program, {{"minfo", {}}}, "mtools", ""},
      {{"mdel"}, "mdel", K::Program, {{"mdel", {}}}, "mtools", ""},
      {{"mdeltree"}, "mdeltree", K::Program, {{"mdeltree", {}}}, "mtools", ""},
      {{"mlabel"}, "mlabel", K::Program, {{"mlabel", {}}}, "mtools", ""},
      {{"mren"}, "mren", K::Program, {{"mren", {}}}, "mtools", ""},
      {{"mmove"}, "mmove", K::Program, {{"mmove", {}}}, "mtools", ""},
      {{"gsar.exe", "gsar"}, "Gsar", K::BuiltIn, {}, "", "our own search and replace (SearchAndReplace)"},
      {{"dd.exe", "dd"}, "dd", K::BuiltIn, {}, "", "a zero-filled file written by our own code"},
      {{"bootsect.exe"}, "BOOTSECT", K::Unavailable, {}, "", "Windows boot sectors"},
      {{"bcdedit.exe"}, "BCDedit", K::Unavailable, {}, "", "Windows boot configuration store"},
      {{"bfi.exe"}, "bfi", K::Unavailable, {}, "", "floppy image builder for Windows"},
      {{"wincontig.exe"}, "wincontig", K::Unavailable, {}, "", "Windows defragmenter"},
      {{"quillon.exe"}, "quillon", K::Unavailable, {}, "", "Windows installer boot helper"},
      {{"grub.exe", "grldr", "grub044"}, "GRUB4DOS", K::Unavailable, {}, "", "GRUB4DOS"},
      {{"cloverx64.efi"}, "Clover", K::Unavailable, {}, "", "Clover"},
  };
}

// Trace: "Tools\Mke2fs.exe" becomes "tools/mke2fs.exe" and then "mke2fs.exe". Only one leading
// "tools/" is dropped.
std::string Normalise(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '\\') c = '/';
    out += LowerAscii(c);
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  // rfind at position 0 only tests for a prefix, and 6 is the length of "tools/". Trailing slashes
  // are stripped first, so a bare "tools\" stays "tools".
  if (out.rfind("tools/", 0) == 0) out.erase(0, 6);
  return out;
}

// Linear scan in table order; `key` must already be normalised.
const ToolDescriptor* Lookup(const std::string& key) {
  for (const auto& d : ToolTable())
    if (std::find(d.names.begin(), d.names.end(), key) != d.names.end()) return &d;
  return nullptr;
}

}  // namespace

// Example: xorriso with prefix {"-as", "mkisofs"} and args {"-o", "x.iso"} gives {path of xorriso,
// "-as", "mkisofs", "-o", "x.iso"}.
std::vector<std::string> Tool::Command(const std::vector<std::string>& args) const {
  std::vector<std::string> argv;
  argv.push_back(program.string());
  argv.insert(argv.end(), prefix.begin(), prefix.end());
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

const std::vector<ToolDescriptor>& ToolTable() {
  // A function-local static: it is initialised on the first call, and concurrent first calls wait
  // for that one initialisation. The vector is never changed afterwards, so descriptor pointers
  // handed out stay valid.
  static const std::vector<ToolDescriptor> table = MakeTable();
  return table;
}

// A name that normalises to empty, such as "\", yields null. The whole key is tried first, so a
// folder name like "qemu" can match. Otherwise only the part after the last slash counts:
// "CdRecord\cdrecord.exe" finds the Cdrecord entry.
const ToolDescriptor* FindToolDescriptor(std::string_view name) {
  std::string key = Normalise(name);
  if (key.empty()) return nullptr;
  if (const auto* d = Lookup(key)) return d;
  auto slash = key.rfind('/');
  if (slash != std::string::npos) return Lookup(key.substr(slash + 1));
  return nullptr;
}

std::optional<Tool> ResolveTool(std::string_view name) {
  const ToolDescriptor* d = FindToolDescriptor(name);
  // Unknown and Unavailable names both give nothing here; EnsureTool looks up the descriptor again
  // to tell them apart in its message.
  if (!d || d->kind == ToolKind::Unavailable) return std::nullopt;
  // No PATH search: the Tool carries only the descriptor, with an empty program and prefix.
  if (d->kind == ToolKind::BuiltIn) return Tool{d, {}, {}};
  // Programs are tried in the listed order. For qemu.exe, qemu-system-x86_64 wins when both
  // emulators are installed, and qemu-system-i386 is used only when it alone is found.
  for (const auto& p : d->programs) {
    fs::path found = FindProgram(p.program);
    if (!found.empty()) return Tool{d, found, p.prefix};
  }
  return std::nullopt;
}

std::string MissingToolLine(std::string_view entry, const ToolDescriptor* d) {
  std::string name(entry);
  if (!d) return "Tool " + name + " is not known to this program";
  if (d->kind == ToolKind::Unavailable) return "Tool " + name + " (" + d->note + ") has no counterpart on this system";
  std::string programs;
  // Alternatives are joined with " or ". For Mkisofs this gives "xorriso or genisoimage".
  for (const auto& p : d->programs) programs += (programs.empty() ? "" : " or ") + p.program;
  return "Tool " + name + " not found (" + programs + "): install the Debian package " + d->package;
}

std::optional<Tool> EnsureTool(AppContext& ctx, std::string_view entry) {
  auto tool = ResolveTool(entry);
  // The descriptor is looked up a second time, only to choose the wording of the log line.
  if (!tool) ctx.log.WriteLog(MissingToolLine(entry, FindToolDescriptor(entry)));
  return tool;
}

bool EnsureWget(AppContext& ctx) {
  // When wget is missing, the log already holds the package line from EnsureTool, and the person
  // also gets a warning built from rssoftnfw with "Wget" for its %s.
  if (EnsureTool(ctx, "wget.exe")) return true;
  ctx.ui->Message(MessageKind::Warning, kProgramTitle,
                  FormatRs(rssoftnfw, "%s", {"Wget"}, "Wget not present. Update VELMO_1", &ctx.log));
  return false;
}

std::optional<Tool> EnsureQemu(AppContext& ctx) {
  bool wide = ctx.settings.ReadBool("Qemu", "64bit", false);
  // "qemu\qemu-system-x86_64.exe" matches the first qemu entry by its last part. "qemu\qemu.exe"
  // matches the second entry, whose program list falls back to qemu-system-i386.
  auto tool = EnsureTool(ctx, wide ? "qemu\\qemu-system-x86_64.exe" : "qemu\\qemu.exe");
  if (tool) {
    // QEMU for Windows left its console output there; an old copy would mislead.
    std::error_code ec;
    // Done only once the tool was found. `ec` absorbs errors, so a missing file or a failed
    // removal still returns the tool.
    fs::remove(ctx.tools() / "qemu" / "stderr.txt", ec);
  }
  return tool;
}

}  // namespace velmo
