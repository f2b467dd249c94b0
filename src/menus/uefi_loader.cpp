/*
 * Turns the UEFI loader choice and the "Use menu EFI" switch into settings reads and writes, and
 * plans and runs the boot-file steps of a build. ChooseUefiLoader stores one of the
 * LoaderSettingValue strings, and StoredUefiLoader and LoaderMarksOf map that string back to a
 * loader. PlanUefiBootFiles touches no files: it only lists copy, move, delete and marker steps
 * for a stored value. ApplyUefiBootPlan then runs those steps in order under a base folder, and
 * writes a loader's marker only when the earlier copy of the 64-bit loader found its source.
 */
#include "menus/uefi_loader.h"

#include <fstream>

#include "app/config.h"
#include "app/context.h"
#include "app/format.h"
#include "menus/menu_strings.h"
#include "menus/menu_text.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// The name used in the confirmation question and in the report line; a value outside the three
// enumerators gives an empty name.
const char* ShownName(UefiLoader loader) {
  switch (loader) {
    case UefiLoader::kGrub2:
      return "GRUB2 UEFI";
    case UefiLoader::kRefind:
      return "rEFInd UEFI";
    case UefiLoader::kClover:
      return "Clover UEFI";
  }
  return "";
}

// A rule path that ResolveRulePath rejects becomes base/"invalid-path", so the step still gets a
// path under base and then fails or acts on that name.
fs::path Under(const fs::path& base, const std::string& text) {
  return ResolveRulePath(base, text).value_or(base / "invalid-path");
}

}  // namespace

const char* LoaderSettingValue(UefiLoader loader) {
  switch (loader) {
    case UefiLoader::kGrub2:
      return "GRUB2";
    case UefiLoader::kRefind:
      return "REFIND";
    case UefiLoader::kClover:
      return "CLOVER";
  }
  return "";
}

// The comparison is exact and case-sensitive. For example, "grub2" or an empty value matches none
// of the three strings and gives nullopt.
std::optional<UefiLoader> StoredUefiLoader(const Settings& settings) {
  const std::string value = settings.ReadString("Settings", "UEFI");
  for (UefiLoader l : {UefiLoader::kGrub2, UefiLoader::kRefind, UefiLoader::kClover})
    if (value == LoaderSettingValue(l)) return l;
  return std::nullopt;
}

// An empty optional compares unequal to every loader, so an unset or unknown choice gives three
// false marks. At most one mark is ever true.
LoaderMarks LoaderMarksOf(const Settings& settings) {
  std::optional<UefiLoader> l = StoredUefiLoader(settings);
  return {l == UefiLoader::kGrub2, l == UefiLoader::kRefind, l == UefiLoader::kClover};
}

bool ChooseUefiLoader(AppContext& ctx, UefiLoader loader) {
  const std::string name = ShownName(loader);
  const std::string question =
      FormatRs(rsconfirma, "%s", {name}, "Are you sure you want to choose " + name + " ?", &ctx.log);
  // Declining returns before anything is written. A failed write also returns false, and then
  // nothing is added to the report.
  if (!ctx.ui->Question(rsconfirm.Text(), question)) return false;
  if (!ctx.settings.WriteString("Settings", "UEFI", LoaderSettingValue(loader))) return false;
  ctx.ui->AddReport(name + " " + rsalldone.Text());
  return true;
}

bool MenuEfiEnabled(const Settings& settings) { return settings.ReadBool("USB", "MenuEFI", false); }

bool SwitchMenuEfi(AppContext& ctx, SelectionTotals& totals, const DriveSpace& drive, std::int64_t personal_files_size,
                   SpaceIndicator& indicator) {
  // The new state is the opposite of the stored one, which defaults to false, so the first call
  // turns the menu on.
  const bool on = !MenuEfiEnabled(ctx.settings);
  ctx.settings.WriteBool("USB", "MenuEFI", on);
  // Both totals move by the same amount in the same direction, so switching on and then off again
  // leaves them where they were.
  const std::int64_t delta = on ? kEfiMenuBytes : -kEfiMenuBytes;
  totals.SelectedBytes += delta;
  totals.SelectionSize += delta;
  // The fit test uses SelectedBytes (the target), while the text below uses SelectionSize. In BGR,
  // 0x008000 is green and 0x0000FF is red.
  if (drive.drive_shown)
    indicator.colour = personal_files_size + totals.SelectedBytes <= drive.free_space ? 0x008000u : 0x0000FFu;
  else
    indicator.colour.reset();
  indicator.text = FormatSize(personal_files_size + totals.SelectionSize);
  return on;
}

bool SecureBootEnabled(const Settings& settings) { return settings.ReadBool("USB", "EfiSecureBoot", false); }

UefiBootPlan PlanUefiBootFiles(const std::string& loader_value, bool direct, bool secure_boot) {
  UefiBootPlan plan;
  // Both patterns are always extracted; "secureboot" is added below only when secure_boot is set.
  plan.extract_patterns = {"efi", "boot"};
  auto& s = plan.steps;
  // The EFI shells live in the root, where the menu chains them.
  for (const char* shell : {"UefiShell.inf", "shell.efi", "shellia32.efi", "shellx64.efi"})
    s.push_back({UefiBootStep::kMove, std::string("efi\\boot\\") + shell, shell, true});
  auto del = [&](const char* name) { s.push_back({UefiBootStep::kDelete, std::string("efi\\boot\\") + name, ""}); };
  auto copy = [&](const std::string& from, const char* to) {
    s.push_back({UefiBootStep::kCopy, from, std::string("efi\\boot\\") + to});
  };
  auto marker = [&](const char* name) { s.push_back({UefiBootStep::kMarker, "", std::string("efi\\boot\\") + name}); };
  // Each branch deletes the other two loaders' markers, so at most one marker is left. An unknown
  // value adds no loader steps, leaving only the shell moves and any Secure Boot steps.
  if (loader_value == "GRUB2") {
    del("REFIND_UEFI");
    del("CLOVER_UEFI");
    for (const char* f : {"bootia32.efi", "bootx64.efi", "grubx64.efi"}) copy(std::string("efi\\GRUB2\\") + f, f);
    marker("GRUB_UEFI");
  } else if (loader_value == "REFIND") {
    del("GRUB_UEFI");
    del("CLOVER_UEFI");
    del("grubx64.efi");
    copy("efi\\boot\\refind_ia32.efi", "bootia32.efi");
    // A direct build gets refind_x64.efi; any other build gets Volume_x64.efi.
    copy(direct ? "efi\\boot\\refind_x64.efi" : "efi\\boot\\Volume_x64.efi", "bootx64.efi");
    marker("REFIND_UEFI");
  } else if (loader_value == "CLOVER") {
    del("GRUB_UEFI");
    del("REFIND_UEFI");
    del("grubx64.efi");
    copy("efi\\CLOVER\\CLOVERX64.efi", "bootx64.efi");
    marker("CLOVER_UEFI");
  }
  // These steps come after the loader copies, so the signed files overwrite the bootx64.efi and
  // grubx64.efi that any loader branch put there.
  if (secure_boot) {
    plan.extract_patterns.push_back("secureboot");
    auto move = [&](const char* from, const std::string& to) {
      s.push_back({UefiBootStep::kMove, std::string("secureboot\\") + from, to});
    };
    move("bootx64.efi", "efi\\boot\\bootx64.efi");
    move("grubx64.efi", "efi\\boot\\grubx64.efi");
    move("mmx64.efi", "efi\\boot\\mmx64.efi");
    move("grub.cfg", "efi\\debian\\grub.cfg");
    s.push_back({UefiBootStep::kDelete, "secureboot", ""});
  }
  return plan;
}

std::vector<std::string> ApplyUefiBootPlan(AppContext& ctx, const fs::path& base, const UefiBootPlan& plan) {
  std::vector<std::string> missing;
  // This flag is cleared only by a required step that targets efi\boot\bootx64.efi and has no
  // source. With secure_boot, a missing secureboot\bootx64.efi clears it too.
  bool loader_copied = true;
  for (const UefiBootStep& step : plan.steps) {
    std::error_code ec;
    switch (step.kind) {
      case UefiBootStep::kCopy:
      case UefiBootStep::kMove: {
        fs::path from = Under(base, step.from);
        // A missing optional source is skipped without a trace. A missing required one is logged
        // and returned in the list.
        if (!fs::is_regular_file(from, ec)) {
          if (!step.optional) {
            missing.push_back(step.from);
            ctx.log.WriteLog("UEFI boot file not found: " + step.from);
            if (step.to == "efi\\boot\\bootx64.efi") loader_copied = false;
          }
          break;
        }
        fs::path to = Under(base, step.to);
        fs::create_directories(to.parent_path(), ec);
        // Copying a file onto itself is skipped. When copy_file does run, its own result replaces
        // whatever ec held before.
        if (!fs::equivalent(from, to, ec)) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) {
          ctx.log.WriteLog("File handling error occurred. Details: " + ec.message());
          break;
        }
        // The source is removed only after the copy succeeded. A failed removal is not reported.
        if (step.kind == UefiBootStep::kMove) fs::remove(from, ec);
        break;
      }
      case UefiBootStep::kDelete:
        fs::remove(Under(base, step.from), ec);
        break;
      case UefiBootStep::kMarker: {
        // Without its 64-bit program the choice did not take: the stick keeps the loader
        // it had, and no marker claims otherwise.
        if (!loader_copied) break;
        fs::path to = Under(base, step.to);
        fs::create_directories(to.parent_path(), ec);
        // The marker is an empty file. Opening with trunc also empties an existing marker of the
        // same name.
        std::ofstream marker(to, std::ios::binary | std::ios::trunc);
        if (!marker) ctx.log.WriteLog("File handling error occurred. Details: cannot create " + to.string());
        break;
      }
    }
  }
  // The paths are returned as the plan wrote them (Windows-style), in step order.
  return missing;
}

}  // namespace velmo
