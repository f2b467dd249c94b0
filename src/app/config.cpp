/*
 * Loads the settings file into a Config and the AppContext folders, or writes first-run defaults
 * when the file is missing. LoadConfig first switches off items the window cannot offer and tries
 * to create the tools folder, then calls LoadExisting or WriteFirstRun. LoadExisting reads each
 * key, writes defaults back for entries that name missing folders or files, and sets the menu
 * marks from what is stored. WriteFirstRun writes the defaults and sets the marks to match them.
 */
#include "app/config.h"

#include <filesystem>

#include "app/context.h"
#include "app/proxy_secret.h"
#include "app/resource_string.h"
#include "app/settings_strings.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// An empty path counts as missing; the error_code overloads return false instead of throwing.
bool FolderExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// Also creates missing parent folders. Errors are ignored, so callers cannot count on the folder
// existing afterwards.
void CreateFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
}

}  // namespace

void Config::LoadConfig(AppContext& ctx, LoadConfigFacts facts) {
  // These two flags are only ever switched off here; a load with both facts true leaves their
  // earlier values in place.
  if (!facts.drive_chosen) test_usb_enabled = false;
  if (!facts.burner_known) burn_enabled = false;
  CreateFolder(ctx.tools());

  if (ctx.settings.Exists()) {
    first_run = false;
    LoadExisting(ctx);
  } else {
    first_run = true;
    WriteFirstRun(ctx);
    // Shows a warning when the file still does not exist after the first-run writes.
    if (!ctx.settings.Exists()) ctx.ui->Message(MessageKind::Warning, kProgramTitle, rswarningfnw.Text());
  }
}

void Config::LoadExisting(AppContext& ctx) {
  const Settings& ini = ctx.settings;
  const std::string program = ctx.program_folder.string();
  const std::string iso_default = (ctx.program_folder / "ISO").string();
  const std::string temp_default = ctx.layout.scratch.string();

  std::string iso = ini.ReadString("Settings", "ISO_directory", iso_default);
  // A stored ISO folder that no longer exists is replaced by the program's ISO folder, which is
  // created and written back to the file.
  if (!FolderExists(iso)) {
    CreateFolder(iso_default);
    ini.WriteString("Settings", "ISO_directory", iso_default);
    iso = iso_default;
  }
  ctx.iso_folder = iso;

  // An absent or empty UEFI key becomes GRUB2.
  if (ini.ReadString("Settings", "UEFI").empty()) ini.WriteString("Settings", "UEFI", "GRUB2");

  if (!FolderExists(ini.ReadString("File", "ListFolder", program))) ini.WriteString("File", "ListFolder", program);

  // Acts only when the key exists. An empty value selects "en", while a missing key leaves the
  // translator's language as it was.
  if (auto code = ini.Find("Settings", "language")) Translator::Instance().set_language(code->empty() ? "en" : *code);

  // Cleared on every load so values from an earlier load do not linger; num_dl is set only by
  // WriteFirstRun.
  num_dl.reset();
  font_size.reset();
  // Read only when the key is present, with 10 passed to ReadInt as the fallback.
  if (ini.HasKey("Settings", "textsize")) font_size = static_cast<int>(ini.ReadInt("Settings", "textsize", 10));

  marks.MenuISOTimeUse = ini.ReadBool("ISO", "TimeoutUseISO", true);
  marks.MenuISOShutd = ini.ReadBool("ISO", "Shutdown", false);
  marks.MenuUSBTimeUse = ini.ReadBool("USB", "TimeoutUseUSB", true);
  marks.MenuUSBuseoldgrub = ini.ReadBool("USB", "old_grub", false);
  marks.MenuUSBHideHD = ini.ReadBool("USB", "HideHD", false);
  marks.MenuUSBNTFS = ini.ReadBool("USB", "NTFS", false);
  marks.MenuUSBDisabQuillon = ini.ReadBool("USB", "DisableQuillon", false);
  marks.MenuUSBEFI = ini.ReadBool("USB", "MenuEFI", false);
  marks.MenuUsbEfiSB = ini.ReadBool("USB", "EfiSecureBoot", false);
  marks.MenuUSBPersistenceOn = ini.ReadBool("USB", "Persistence", true);
  marks.MenuBLEn = ini.ReadBool("USB", "BlackList", false);
  direct_extraction = ini.ReadBool("USB", "directEx", true);
  marks.MenuUSBEstDir = direct_extraction;
  marks.MenuUSBRWiso = ini.ReadBool("USB", "RWiso", true);
  // The download switches are read by the downloads themselves from the file; their
  // marks follow the file too, so that what the menu shows is what is in force.
  marks.MenuDownMsgBox = ini.ReadBool("Download", "msgBox", false);
  marks.MenuDownRepo = ini.ReadBool("Download", "repo", false);
  marks.MenuDownProxyEn = ini.ReadBool("Download", "proxy", false);

  std::string temp = ini.ReadString("USB", "TempFolder", temp_default);
  // Unlike the ISO folder, a missing temporary folder is not created; only the key is reset to the
  // scratch folder's path.
  if (!FolderExists(temp)) {
    ini.WriteString("USB", "TempFolder", temp_default);
    temp = temp_default;
  }
  ctx.temp_folder = temp;

  // Absent means "2 seconds"; a value that is not 20, 50 or 100 checks none.
  long long tenths = ini.HasKey("Download", "wait_new") ? ini.ReadInt("Download", "wait_new", -1) : 20;
  // For example, wait_new=50 checks only the 5-second item, while wait_new=30 or an unreadable
  // value (-1) checks none.
  marks.MenuDown20 = tenths == 20;
  marks.MenuDown50 = tenths == 50;
  marks.MenuDown100 = tenths == 100;

  marks.MenuQEMU64bit = ini.ReadBool("Qemu", "64bit", false);
  marks.MenuQEMUF12 = ini.ReadBool("Qemu", "F12menu", false);
  marks.MenuQEMUKVM = ini.ReadBool("QEmu", "KVM", false);  // section names compare case-insensitively

  std::string vhd = ini.ReadString("Qemu", "PositionVirtualHD");
  // All four virtual-disk states are cleared first, so only an existing disk file can turn them
  // on.
  marks.MenuQEMUEnVHD = false;
  marks.MenuQEMUUseVHD = false;
  vhd_enabled = false;
  use_vhd_enabled = false;
  if (FileExists(vhd)) {
    virtual_hd = vhd;
    vhd_enabled = true;
    // Enable Virtual HD also controls use_vhd_enabled, while Use Virtual HD as hda is read
    // whenever the file exists.
    if (ini.ReadBool("Qemu", "EnableVHD", false)) {
      marks.MenuQEMUEnVHD = true;
      use_vhd_enabled = true;
    }
    marks.MenuQEMUUseVHD = ini.ReadBool("Qemu", "UseVHDhda", false);
  } else {
    // A missing disk file clears the path here and clears all three Qemu keys in the file.
    virtual_hd.clear();
    ini.WriteString("Qemu", "PositionVirtualHD", "");
    ini.WriteBool("Qemu", "EnableVHD", false);
    ini.WriteBool("Qemu", "UseVHDhda", false);
  }

  MigrateProxyPassword(ctx);
}

// Writes every default key whatever the file held, then sets the in-memory state to match. The ISO
// folder is created; the temporary folder is not.
void Config::WriteFirstRun(AppContext& ctx) {
  const Settings& ini = ctx.settings;
  const fs::path iso = ctx.program_folder / "ISO";
  const fs::path temp = ctx.layout.scratch;

  ini.WriteString("File", "ListFolder", ctx.program_folder.string());
  CreateFolder(iso);
  ini.WriteString("Settings", "ISO_directory", iso.string());
  ini.WriteInt("ISO", "TimeoutISO", 400);
  ini.WriteBool("ISO", "TimeoutUseISO", true);
  ini.WriteBool("ISO", "Shutdown", false);
  ini.WriteInt("USB", "TimeoutUSB", 400);
  ini.WriteBool("USB", "TimeoutUseUSB", true);
  ini.WriteBool("USB", "HideHD", false);
  ini.WriteBool("USB", "old_grub", false);
  ini.WriteBool("USB", "NTFS", false);
  ini.WriteBool("USB", "DisableQuillon", false);
  ini.WriteBool("USB", "MenuEFI", false);
  ini.WriteBool("USB", "EfiSecureBoot", false);
  ini.WriteBool("USB", "Persistence", true);
  ini.WriteBool("USB", "BlackList", false);
  ini.WriteBool("USB", "directEx", true);
  ini.WriteBool("USB", "RWiso", true);
  ini.WriteString("USB", "TempFolder", temp.string());
  ini.WriteBool("Download", "msgBox", false);
  ini.WriteInt("Download", "numDL", 3);
  ini.WriteBool("Qemu", "64bit", false);
  ini.WriteBool("Qemu", "F12menu", false);
  ini.WriteInt("Qemu", "memoryRAM", 512);
  ini.WriteString("Qemu", "VGA", "cirrus");
  ini.WriteString("Qemu", "PositionVirtualHD", "");
  ini.WriteBool("Qemu", "EnableVHD", false);
  ini.WriteBool("Qemu", "UseVHDhda", false);
  ini.WriteString("Settings", "UEFI", "GRUB2");

  // Every mark takes the value just written (wait_new is absent: "2 seconds"), so that
  // a reset leaves no mark of the old file behind.
  marks = MenuMarks{};
  // Only the marks whose defaults are true are set here; the rest stay false from MenuMarks{}.
  marks.MenuISOTimeUse = true;
  marks.MenuUSBTimeUse = true;
  marks.MenuUSBPersistenceOn = true;
  marks.MenuUSBRWiso = true;
  marks.MenuUSBEstDir = true;
  marks.MenuDown20 = true;
  direct_extraction = true;
  vhd_enabled = false;
  use_vhd_enabled = false;
  virtual_hd.clear();
  font_size.reset();
  num_dl = 1;
  // The context takes the default folders at once, without the existence checks that LoadExisting
  // makes.
  ctx.iso_folder = iso;
  ctx.temp_folder = temp;
}

}  // namespace velmo
