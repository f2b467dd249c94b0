// "Fix old quillon" and "Disable quillon". The quillon boot helper exists for Windows
// only: here it is a missing tool, and the commands say so instead of pretending.

#include "app/config.h"
#include "app/context.h"
#include "devices/device_strings.h"
#include "devices/target_commands.h"

namespace velmo {

// Nothing is written on any path, and the outcome is always Unavailable. When no volume is chosen,
// the text falls back to the session's DriveLetter.
CommandResult FixOldQuillon(AppContext& ctx, DeviceSession& session) {
  const USB_info* chosen = session.Chosen();
  const std::string root = chosen ? UnitText(*chosen) : session.DriveLetter;
  ctx.ui->AddReport(rsfixqlnstart.Text());
  ctx.log.WriteLog("Fix quillon on " + root + " start");
  ctx.log.WriteLog("quillon.exe not available: quillon not installed, its state not reset");
  ctx.ui->Message(MessageKind::Warning, kProgramTitle,
                  FormatRs(rsnoquillon, "%s", {root}, "The quillon boot helper is not available on this system."));
  ctx.ui->AddReport(rsfixqlnend.Text());
  return {CommandOutcome::Unavailable, false, "the quillon helper is not available on this system"};
}

bool ToggleQuillon(AppContext& ctx, Config& config) {
  ToggleResult toggled = config.Toggle(ctx, &MenuMarks::MenuUSBDisabQuillon);
  // Only switching the mark off, which means asking for quillon, explains that the helper is
  // missing.
  if (!toggled.checked) ctx.ui->Message(MessageKind::Information, kProgramTitle, rsquillonoff.Text());
  return toggled.checked;
}

// For rows (installer,true), (PE2,true), (installer,false), (installer,true), (PE2,true), the
// result is {3,4}. Rows 0 and 1 set the flags, row 2 is skipped as unchecked, and rows 3 and 4
// find their flag already set.
std::vector<std::size_t> ThinWindowsSelection(const std::vector<std::pair<std::string, bool>>& rows) {
  std::vector<std::size_t> uncheck;
  bool installer_seen = false, pe2_seen = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [derivata, checked] = rows[i];
    if (!checked) continue;
    bool* seen = derivata == "Windows_installer_DER" ? &installer_seen
                 : derivata == "WindowsPE_2_DER"     ? &pe2_seen
                                                     : nullptr;
    if (!seen) continue;
    // The first checked row of each kind is kept. Unchecked rows never count as the first.
    if (*seen) uncheck.push_back(i);
    *seen = true;
  }
  return uncheck;
}

}  // namespace velmo
