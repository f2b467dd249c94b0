/*
 * Runs the checks a target command must pass, in order: a volume is chosen and its node exists, a
 * fresh discovery still offers that unit, and this process may write it. Each failure tells the
 * person and returns the result to end with. nullopt means go ahead, with `volume` holding the
 * fresh record. When the writes go through velmo-helper, the rights check is skipped, because the
 * helper asks for authorisation itself.
 */
#include "devices/target_guard.h"

#include <filesystem>

#include "app/context.h"
#include "devices/device_rights.h"
#include "devices/device_strings.h"
#include "devices/privileged.h"

namespace velmo {

std::optional<CommandResult> GuardTarget(AppContext& ctx, DeviceSession& session, bool write_disk, USB_info& volume) {
  const USB_info* chosen = session.Chosen();
  if (!chosen || !session.system().exists(chosen->Device)) {
    ctx.ui->Message(MessageKind::Information, "Info", rsnousb.Text());
    // A fresh search refreshes the list, so the person can choose again.
    session.SearchSticks(ctx);
    return CommandResult{CommandOutcome::NoTarget, false, "no target volume is chosen"};
  }
  const USB_info before = *chosen;
  const std::string unit = UnitText(before);
  // A stale choice must never reach whatever now sits at the same device node.
  auto index = session.Rescan(ctx, before.Device, before.UnitId);
  // Rescan gives the index in UsbList of the unit matching both the device node and the UnitId,
  // and none otherwise.
  if (!index) {
    ctx.log.WriteLog("Target not offered: " + before.Device);
    ctx.ui->Message(MessageKind::Error, kProgramTitle,
                    FormatRs(rsnotoffered, "%s", {unit}, unit + " is not one of the units VELMO offers as a target."));
    return CommandResult{CommandOutcome::Refused, false, unit + " is not offered by discovery"};
  }
  // From here on, the fresh record is used rather than the stale choice.
  volume = session.UsbList[*index];

  const DeviceSystem& system = session.system();
  // A user's writes go through velmo-helper, which asks for the authorisation itself.
  if (!WritesInProcess(system, volume, write_disk) && system.helper) return std::nullopt;
  // Reaching here means this process writes itself, or there is no helper. Every node it may not
  // write is collected.
  std::vector<std::string> needed;
  if (!system.accessible(volume.Device, true)) needed.push_back(volume.Device);
  // The disk node is checked only for a partition. With PartitionNumber 0, the volume's node is
  // already the disk.
  if (write_disk && volume.PartitionNumber > 0 && !system.accessible(volume.DiskDevice, true))
    needed.push_back(volume.DiskDevice);
  if (!needed.empty()) {
    // The grant command covers every node collected, although the log names only the first.
    std::string command = GrantCommand(CurrentUserName(), needed, true);
    ctx.log.WriteLog("No right to write " + needed.front());
    ctx.ui->Message(
        MessageKind::Error, kProgramTitle,
        FormatRs(rsnowriteright, "%s %s", {unit, command},
                 "VELMO may not write to the unit " + unit + ": nothing has been changed. Run: " + command));
    return CommandResult{CommandOutcome::NoRights, false, "no right to write " + needed.front() + "; run " + command};
  }
  return std::nullopt;
}

}  // namespace velmo
