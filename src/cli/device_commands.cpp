// velmo-cli drives | format | fix-bootsect: the target devices from a terminal.

#include <iostream>

#include <nlohmann/json.hpp>

#include "app/app_strings.h"
#include "app/context.h"
#include "app/format.h"
#include "cli/build_progress.h"
#include "cli/cli.h"
#include "devices/device_session.h"
#include "devices/device_strings.h"
#include "devices/target_commands.h"
#include "platform/interrupt_signals.h"

namespace velmo::cli {
namespace {

using Json = nlohmann::json;

// The boxes' line breaks are CR LF; a terminal wants LF.
std::string Plain(const std::string& text) {
  // Every CR is dropped, not only the one before an LF: "a\r\nb" becomes "a\nb", and a lone "\r"
  // disappears too.
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// The JSON keys are the field names exactly as they are, so a script reads the same names that the
// text form prints.
Json InfoJson(const USB_info& info) {
  return Json{{"Letter", info.Letter},
              {"VolumeLabel", info.VolumeLabel},
              {"DiskIndex", info.DiskIndex},
              {"VolumeSerial", info.VolumeSerial},
              {"FileSystem", info.FileSystem},
              {"Model", info.Model},
              {"TotalSize", info.TotalSize},
              {"FreeSpace", info.FreeSpace},
              {"DriveType", info.DriveType},
              {"PnpSerial", info.PnpSerial},
              {"TotalSectors", info.TotalSectors},
              {"Device", info.Device},
              {"DiskDevice", info.DiskDevice},
              {"MountPoint", info.MountPoint},
              {"UnitId", info.UnitId},
              {"PartitionTable", info.PartitionTable},
              {"PartitionNumber", info.PartitionNumber},
              {"FsType", info.FsType}};
}

void PrintInfo(const USB_info& info) {
  // The byte count is cut to a whole number before it is printed, so 1000.9 is shown as 1000
  // beside FormatSize's text.
  auto size = [](double bytes) {
    return std::to_string(static_cast<long long>(bytes)) + " (" + FormatSize(static_cast<long long>(bytes)) + ")";
  };
  std::cout << "    Letter:          " << info.Letter << "\n"
            << "    VolumeLabel:     " << info.VolumeLabel << "\n"
            << "    DiskIndex:       " << info.DiskIndex << "\n"
            << "    VolumeSerial:    " << info.VolumeSerial << "\n"
            << "    FileSystem:      " << info.FileSystem << "\n"
            << "    Model:           " << info.Model << "\n"
            << "    TotalSize:       " << size(info.TotalSize) << "\n"
            << "    FreeSpace:       " << size(info.FreeSpace) << "\n"
            << "    DriveType:       " << info.DriveType << (info.DriveType == "2" ? " (removable)" : " (fixed)")
            << "\n"
            << "    PnpSerial:       " << info.PnpSerial << "\n"
            << "    TotalSectors:    " << info.TotalSectors << "\n"
            << "    Device:          " << info.Device << " on " << info.DiskDevice << "\n"
            << "    MountPoint:      " << (info.Mounted() ? info.MountPoint : "(not mounted)") << "\n"
            << "    UnitId:          " << info.UnitId << "\n"
            << "    PartitionTable:  " << (info.PartitionTable.empty() ? "(none)" : info.PartitionTable)
            << ", partition " << info.PartitionNumber << "\n";
}

// Prints the scan result as JSON or as text. Discover runs only when Gather left `error` empty;
// otherwise the outcome is empty. When Gather succeeds, the outcome's own error takes its place.
// Either error is printed through rslsblkfailed, with the raw error as its fallback, and gives
// kFailed.
int Drives(Globals& globals, bool json) {
  AppContext ctx(globals.Layout(), globals.ui);
  DeviceSystem system = DeviceSystem::Real();
  std::string error;
  ScanInputs inputs = system.Gather(error);
  ScanOutcome outcome = error.empty() ? Discover(inputs, ScanSettings::Read(ctx.settings)) : ScanOutcome{};
  if (error.empty()) error = outcome.error;
  if (!error.empty()) {
    std::cerr << "velmo-cli: " << Plain(FormatRs(rslsblkfailed, "%s", {error}, error)) << "\n";
    return kFailed;
  }
  // The scan's log lines are written only when the scan succeeded.
  for (const auto& line : outcome.log) ctx.log.WriteLog(line);

  if (json) {
    // All four arrays are always present, empty ones included, so a reader never has to test
    // whether a key exists.
    Json doc{{"offered", Json::array()},
             {"warnings", Json::array()},
             {"skipped", Json::array()},
             {"unrecognised", Json::array()}};
    // offered and items are read at the same index, so the code relies on the two lists having the
    // same length.
    for (size_t i = 0; i < outcome.offered.size(); ++i) {
      Json item = InfoJson(outcome.offered[i]);
      item["item"] = outcome.items[i];
      doc["offered"].push_back(item);
    }
    for (const auto& notice : outcome.notices) {
      // Any kind other than Information is labelled "warning".
      const char* kind = notice.kind == MessageKind::Information ? "information" : "warning";
      doc["warnings"].push_back({{"kind", kind}, {"text", Plain(notice.text)}, {"shown", notice.show}});
    }
    for (const auto& skipped : outcome.skipped)
      doc["skipped"].push_back({{"device", skipped.device}, {"root", skipped.root}, {"reason", skipped.reason}});
    for (const auto& info : outcome.unrecognised) doc["unrecognised"].push_back(InfoJson(info));
    std::cout << doc.dump(2) << "\n";
    return kDone;
  }

  if (outcome.offered.empty()) {
    std::cout << "Offered: none. " << rsnoremovableconnected.Text() << "\n";
  } else {
    std::cout << "Offered (" << outcome.offered.size() << "):\n";
    for (size_t i = 0; i < outcome.offered.size(); ++i) {
      // The number shown is the entry's position in the offered list, counted from 0.
      std::cout << "  " << i << ": " << outcome.items[i] << "\n";
      PrintInfo(outcome.offered[i]);
    }
  }
  if (!outcome.notices.empty()) {
    std::cout << "Warnings (" << outcome.notices.size() << "):\n";
    for (const auto& notice : outcome.notices) std::cout << "  - " << Plain(notice.text) << "\n";
  }
  if (!outcome.skipped.empty()) {
    std::cout << "Not offered (" << outcome.skipped.size() << "):\n";
    for (const auto& skipped : outcome.skipped)
      std::cout << "  - " << skipped.root << " (" << skipped.device << "): " << skipped.reason << "\n";
  }
  return kDone;
}

// The target named on the command line, chosen in `session`; explains a refusal.
bool ChooseTarget(AppContext& ctx, DeviceSession& session, const std::string& target) {
  // When the target is not offered, the refusal is printed first. The devices are then scanned
  // again so that any skipped entry whose root or device equals the target can print its reason.
  // An error from this second Gather is ignored: the target is refused either way.
  if (session.FindOffered(ctx, target)) return true;
  std::cerr << "velmo-cli: " << Plain(FormatRs(rsnotoffered, "%s", {target}, target + " is not offered")) << "\n";
  std::string error;
  ScanInputs inputs = session.system().Gather(error);
  for (const auto& skipped : Discover(inputs, ScanSettings::Read(ctx.settings)).skipped)
    if (skipped.root == target || skipped.device == target)
      std::cerr << "velmo-cli: " << target << ": " << skipped.reason << "\n";
  return false;
}

// While a repair runs, Ctrl+C and SIGTERM do not end velmo-cli: a boot-code write stopped
// halfway would leave a stick that no system reads. They say so once (the tool runs in
// its own process group, so the terminal's Ctrl+C does not reach it either).
constexpr char kRepairHeldNotice[] = "\nvelmo-cli: a repair is never stopped halfway; it ends in a moment\n";

// A failed remount is reported even when the command itself succeeded; only ok() decides between
// kDone and kFailed.
int Finish(const CommandResult& result) {
  if (result.remount_failed) std::cerr << "velmo-cli: the volume is not mounted\n";
  if (!result.ok()) std::cerr << "velmo-cli: " << result.detail << "\n";
  return result.ok() ? kDone : kFailed;
}

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  auto* drives = app.add_subcommand("drives", "search the volumes that may serve as the target");
  // Static because CLI11 keeps a reference to the bound variable and the run lambdas read it after
  // Register has returned; the same holds for the statics below.
  static bool json = false;
  drives->add_flag("--json", json, "print the result as JSON");
  drives->callback([&run, &globals] { run = [&globals] { return Drives(globals, json); }; });

  static std::string format_target, fix_target;
  static bool format_yes = false;
  auto* format = app.add_subcommand("format", "format the target volume FAT32");
  format->add_option("--target", format_target, "the volume's mount point (or its device node)")->required();
  format->add_flag("--yes,-y", format_yes, "answer Yes to the confirmation");
  format->callback([&run, &globals] {
    run = [&globals] {
      // Either the global --yes or this command's --yes makes the confirmation answer Yes.
      globals.ui.yes = globals.ui.yes || format_yes;
      AppContext ctx(globals.Layout(), globals.ui);
      DeviceSession session;
      session.offer_mount = false;
      if (!ChooseTarget(ctx, session, format_target)) return static_cast<int>(kFailed);
      // Ctrl+C cancels the format until the volume is being written; from then on the
      // format runs to its end and says it came too late.
      FormatCancel cancel;
      // Lives only as long as FormatStick runs, so only a signal during the format sets
      // cancel.requested.
      InterruptCancels interrupts(cancel.requested);
      CommandResult result = FormatStick(ctx, session, &cancel);
      // Both conditions are needed. A Cancelled outcome without a request goes through Finish as a
      // failure, and a request that came too late leaves an outcome that Finish reports as usual.
      if (cancel.requested && result.outcome == CommandOutcome::Cancelled) {
        std::cerr << "velmo-cli: " << rscancelled.Text() << "\n";
        return static_cast<int>(kCancelled);
      }
      return Finish(result);
    };
  });

  auto* fix = app.add_subcommand("fix-bootsect", "make the target volume bootable again (syslinux)");
  fix->add_option("--target", fix_target, "the volume's mount point (or its device node)")->required();
  fix->callback([&run, &globals] {
    run = [&globals] {
      AppContext ctx(globals.Layout(), globals.ui);
      DeviceSession session;
      session.offer_mount = false;
      if (!ChooseTarget(ctx, session, fix_target)) return static_cast<int>(kFailed);
      // Lives until the lambda returns, after FixBootSector has ended, so the signal handling set
      // here covers the whole repair.
      InterruptSignals held(kRepairHeldNotice, nullptr, InterruptSignals::Calls::Restart);
      return Finish(FixBootSector(ctx, session));
    };
  });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
