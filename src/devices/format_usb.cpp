// "Format USB".

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/app_strings.h"
#include "app/context.h"
#include "app/format.h"
#include "devices/device_strings.h"
#include "devices/privileged.h"
#include "devices/target_guard.h"
#include "devices/volume_mount.h"
#include "devices/volume_read.h"
#include "platform/files.h"
#include "platform/writer_lock.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// fat32format.exe of the tools archive: mkfs.fat -F 32 here.
constexpr std::string_view kFormatTool = "fat32format.exe";

// Waits, checking every `step_ms`, until `ready` holds or `limit_ms` has passed.
template <typename F>
bool WaitFor(F&& ready, int step_ms, int limit_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
  }
  return true;
}

class Formatter {
 public:
  Formatter(AppContext& ctx, DeviceSession& session, USB_info volume, const FormatCancel* cancel)
      : ctx_(ctx),
        session_(session),
        system_(session.system()),
        volume_(std::move(volume)),
        unit_(UnitText(volume_)),
        cancel_(cancel) {}

  // A cancel counts until the stick has been written.
  bool Stops() const { return cancel_ && cancel_->requested && !written_; }

  // One run of the formatter, then the volume is re-read; true when the free-space test
  // passes. `total` gets the size read afterwards (-1 when it could not be read).
  bool Attempt(bool second, std::int64_t& total) {
    total = -1;
    const bool was_mounted = volume_.Mounted();
    const std::string old_root = volume_.MountPoint;
    if (Stops()) return StopUnwritten(false, old_root);
    if (was_mounted) {
      MountOutcome unmounted = UnmountVolume(system_, volume_.Device);
      ctx_.log.WriteLog("Unmount " + volume_.Device + ": " + unmounted.output);
      if (!unmounted.ok) {
        ctx_.ui->AddReport(FormatRs(rsunmountfailed, "%s %s", {unit_, unmounted.output},
                                    "The unit " + unit_ + " could not be unmounted: " + unmounted.output));
        return false;
      }
      volume_.MountPoint.clear();
    }
    // The last moment a cancel leaves the stick as it was.
    if (Stops()) return StopUnwritten(was_mounted, old_root);
    if (WritesInProcess(system_, volume_, false)) {
      written_ = true;
      ProcessResult run = RunFormatter(system_, volume_.Device, kTargetLabel, volume_.PartitionNumber == 0 || second);
      ctx_.log.WriteLog(run.command_line + " -> " + (run.started ? std::to_string(run.exit_code) : run.start_error));
      if (!run.output.empty()) ctx_.log.WriteLog(run.output);
    } else {
      HelperRequest request;
      request.op = HelperOp::Format;
      request.device = volume_.Device;
      request.label = kTargetLabel;
      request.retry = second;
      HelperCall call;
      {
        // While pkexec waits for the administrator's password a cancel ends it: it is
        // still the person's process then, and nothing has been written. Once it has
        // become the helper (root) it can no longer be signalled, and the helper's
        // answer comes as usual: the format went on.
        CancelScope scope(cancel_ && !second ? &cancel_->requested : nullptr);
        call = system_.helper(request);
      }
      if (call.kind != HelperCallKind::Answered && Stops()) return StopUnwritten(was_mounted, old_root);
      written_ = true;
      ReportHelperCall(ctx_, call, unit_, helper_detail_);
      // Without the authorisation, or refused by the helper, nothing was written: a
      // second attempt would be refused alike.
      not_written_ = call.kind != HelperCallKind::Answered || call.answer.result == HelperResult::Refused;
    }

    if (system_.settle) system_.settle(system_.settle_ms);
    WaitFor([&] { return system_.exists(volume_.Device); }, 300, system_.settle_ms);
    // The build writes to the volume's folder, so the formatted volume is mounted
    // (again), and the command waits until that folder can be written.
    std::string folder = was_mounted ? old_root : "/mnt/velmo-" + fs::path(volume_.Device).filename().string();
    std::error_code ec;
    bool folder_existed = fs::exists(folder, ec);
    MountOutcome mounted = MountVolume(system_, volume_.Device, folder);
    ctx_.log.WriteLog("Mount " + volume_.Device + ": " + mounted.output);
    if (mounted.ok) {
      volume_.MountPoint = mounted.mount_point;
      remount_failed_ = false;
      WaitFor([&] { return IsFolderWritable(volume_.MountPoint); }, 300, system_.settle_ms);
    } else {
      remount_failed_ = true;
      remount_output_ = mounted.output;
      if (!folder_existed) fs::remove(folder, ec);  // only when empty
    }
    Reread();
    VolumeNow now = ReadVolumeNow(system_, volume_);
    if (!now.total) return false;
    total = *now.total;
    return now.free && FormatLooksDone(*now.total, *now.free);
  }

  // The volume as discovery sees it now; the drive fields follow it. Right after the
  // formatter closes the device, udev re-reads it and for a moment the volume may be
  // missing from the scan, so the scan is repeated within the settle time.
  void Reread() {
    std::optional<int> index;
    WaitFor([&] { return (index = session_.Rescan(ctx_, volume_.Device, volume_.UnitId)).has_value(); }, 500,
            system_.settle_ms);
    if (index) {
      bool offer = session_.offer_mount;
      session_.offer_mount = false;
      session_.USBComboChange(ctx_);
      session_.offer_mount = offer;
      volume_ = session_.UsbList[*index];
    }
  }

  // Cancelled before the stick was written: a volume that was unmounted for the
  // formatter is mounted again where it was.
  bool StopUnwritten(bool remount, const std::string& old_root) {
    cancelled_ = true;
    ctx_.log.WriteLog("Format of " + unit_ + " cancelled before the unit was written");
    if (!remount) return false;
    MountOutcome mounted = MountVolume(system_, volume_.Device, old_root);
    ctx_.log.WriteLog("Mount " + volume_.Device + ": " + mounted.output);
    if (mounted.ok) {
      volume_.MountPoint = mounted.mount_point;
    } else {
      remount_failed_ = true;
      remount_output_ = mounted.output;
    }
    Reread();
    return false;
  }

  bool RootEmpty() const {
    std::error_code ec;
    if (!volume_.Mounted()) return false;
    return fs::is_directory(volume_.MountPoint, ec) &&
           fs::directory_iterator(volume_.MountPoint, ec) == fs::directory_iterator();
  }

  bool remount_failed() const { return remount_failed_; }
  // A cancel stopped the format before the volume was written.
  bool cancelled() const { return cancelled_; }
  // The helper was not authorised or refused the request: the volume was not written.
  bool not_written() const { return not_written_; }
  const std::string& helper_detail() const { return helper_detail_; }
  const std::string& remount_output() const { return remount_output_; }

 private:
  AppContext& ctx_;
  DeviceSession& session_;
  const DeviceSystem& system_;
  USB_info volume_;
  std::string unit_;
  bool remount_failed_ = false;
  std::string remount_output_;
  bool not_written_ = false;
  std::string helper_detail_;
  const FormatCancel* cancel_ = nullptr;
  bool written_ = false;
  bool cancelled_ = false;
};

}  // namespace

bool FormatLooksDone(std::int64_t total, std::int64_t free) { return total > 0 && total - 150000 < free; }

bool FallbackAllowed(std::int64_t total) { return total < kFallbackLimit; }

std::string UnitText(const USB_info& volume) {
  return volume.Mounted() ? volume.MountPoint + " (" + volume.Device + ")" : volume.Device;
}

CommandResult FormatStick(AppContext& ctx, DeviceSession& session, const FormatCancel* cancel) {
  ctx.ui->SetStatus(kPanelActivity, "");
  ctx.ui->AddReport("");
  ctx.ui->SetStatusLabel("");
  ctx.ui->SetProgress(1, 0, 0);
  ctx.ui->SetProgress(2, 0, 0);

  USB_info volume;
  if (auto refused = GuardTarget(ctx, session, false, volume)) return *refused;
  // One writer per stick: a build or a repair of another copy of the program waits.
  WriterLock writer;
  if (!writer.Take(volume.Device) && writer.busy()) {
    ctx.ui->Message(MessageKind::Error, kProgramTitle, writer.error());
    return {CommandOutcome::Failed, false, writer.error()};
  }
  const std::string unit = UnitText(volume);
  if (!ctx.ui->Question(rsformatusb.Text() + " FAT32",
                        FormatRs(rsformattheunit, "%s", {unit}, "Format the unit " + unit)))
    return {CommandOutcome::Cancelled, false, "not confirmed"};

  std::string start = FormatRs(rsformatstart, "%s", {unit}, "Starting format " + unit);
  ctx.ui->AddReport(start);
  ctx.ui->SetStatus(kPanelActivity, start);

  auto fail = [&](const std::string& detail) {
    ctx.log.WriteLog("Format ending bad");
    ctx.ui->Message(MessageKind::Information, kProgramTitle, rsnoformat.Text());
    ctx.ui->SetStatus(kPanelActivity, FormatRs(rsformatfail, "%s", {unit}, "Format " + unit + " failed"));
    return CommandResult{CommandOutcome::Failed, false, detail};
  };
  if (!session.system().FindTool(kFormatTool)) {
    const ToolDescriptor* tool = FindToolDescriptor(kFormatTool);
    const std::string program = tool->programs.front().program;
    ctx.log.WriteLog(MissingToolLine(kFormatTool, tool));
    ctx.ui->Message(MessageKind::Error, kProgramTitle,
                    FormatRs(rsprogrammissing, "%s %s", {program, tool->package},
                             "The program " + program + " is missing: install the package " + tool->package + "."));
    return fail(program + " is missing");
  }

  Formatter formatter(ctx, session, volume, cancel);
  ctx.log.WriteLog("Format " + unit + " with fat32format");
  std::int64_t total = -1;
  bool done = formatter.Attempt(false, total);
  if (formatter.cancelled()) {
    ctx.log.WriteLog("Format ending cancelled");
    if (formatter.remount_failed()) {
      const std::string text = FormatRs(rsmountfailed, "%s %s", {unit, formatter.remount_output()},
                                        "The unit " + unit + " could not be mounted:\r\n" + formatter.remount_output());
      ctx.ui->AddReport(text);
      ctx.ui->Message(MessageKind::Warning, kProgramTitle, text);
    }
    ctx.ui->AddReport(rscancelled.Text());
    ctx.ui->SetStatus(kPanelActivity, rscancelled.Text());
    ctx.ui->SetStatus(kPanelState, rsready.Text());
    return {CommandOutcome::Cancelled, formatter.remount_failed(), "cancelled before the unit was written"};
  }
  // Past the write a cancel lets the format end as it would have; the report says so.
  auto too_late = [&] {
    if (!cancel || !cancel->requested) return;
    ctx.log.WriteLog("cancel came after the unit was written: the format was completed");
    ctx.ui->AddReport(FormatRs(
        rsformattoolate, "%s", {unit},
        "Too late to cancel: " + unit + " was already being formatted, so the format ran to its end", &ctx.log));
  };
  if (formatter.not_written()) {
    ctx.log.WriteLog("Format ending bad");
    ctx.ui->SetStatus(kPanelActivity, FormatRs(rsformatfail, "%s", {unit}, "Format " + unit + " failed"));
    return {CommandOutcome::NoRights, formatter.remount_failed(), formatter.helper_detail()};
  }
  if (!done && FallbackAllowed(total)) {
    ctx.ui->AddReport(rsfat32errot.Text());
    ctx.log.WriteLog("Fat32format not work!");
    ctx.log.WriteLog("Format " + unit + " with windows formatter");
    ctx.ui->AddReport(rsformatretry.Text());
    ctx.log.WriteLog("Running format command");
    done = formatter.Attempt(true, total);
    ctx.log.WriteLog("Ending windows formatter");
  }
  if (!done && formatter.RootEmpty()) done = true;

  CommandResult result;
  if (formatter.remount_failed()) {
    result.remount_failed = true;
    std::string text =
        FormatRs(rsremountfailed, "%s %s", {unit, formatter.remount_output()},
                 "The unit " + unit + " was formatted but could not be mounted again: " + formatter.remount_output());
    ctx.ui->AddReport(text);
    ctx.ui->Message(MessageKind::Warning, kProgramTitle, text);
  }
  too_late();
  if (!done) {
    CommandResult failed = fail("the formatted volume could not be confirmed");
    failed.remount_failed = result.remount_failed;
    return failed;
  }
  ctx.log.WriteLog("Format ending well");
  std::string complete = FormatRs(rsformatdone, "%s", {unit}, "Format " + unit + " complete!");
  ctx.ui->AddReport(complete);
  ctx.ui->SetStatus(kPanelActivity, complete);
  ctx.ui->Message(MessageKind::Information, kProgramTitle, complete);
  ctx.ui->SetStatus(kPanelState, rsready.Text());
  session.gauge = {static_cast<std::int64_t>(std::llround(static_cast<double>(session.UsbTotalBytes) / 1000)), 0,
                   "0/" + FormatSize(session.UsbTotalBytes)};
  session.fields.SpazioLiberoUsb_Edit = session.fields.SpazioTotaleUsb_Edit;
  result.outcome = CommandOutcome::Done;
  result.detail = result.remount_failed ? "formatted, not mounted again" : "formatted";
  return result;
}

}  // namespace velmo
