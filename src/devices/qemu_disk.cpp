/*
 * Gets an open descriptor to a whole disk for QEMU, either by opening it in this process or by
 * asking velmo-helper through pkexec. OpenDiskForQemu picks the route. It builds an op=qemu
 * request and hands it to system.helper, whose pkexec form is CallHelperForDescriptor. That
 * function writes the request onto one end of a socket pair, gives the other end to pkexec as
 * input, and after the run takes the descriptor back from the first end. OpenDiskAnswer is the
 * helper's side, which opens the disk and puts the number into the answer.
 */
#include "devices/qemu_disk.h"

#include "devices/privileged.h"
#include "platform/block_device.h"
#include "platform/descriptor_passing.h"
#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

HelperAnswer OpenDiskAnswer(const std::string& disk, bool write) {
  HelperAnswer answer;
  std::string error;
  // The number leaves the Descriptor and travels in the answer. A negative value marks a failed
  // open, and the result, reason and log line below all branch on that one test.
  answer.fd = OpenBlockDevice(disk, write, error).Release();
  answer.result = answer.fd >= 0 ? HelperResult::Done : HelperResult::Failed;
  answer.reason = answer.fd >= 0 ? std::string("opened ") + (write ? "read-write" : "read-only") : error;
  answer.log.push_back(disk + (answer.fd >= 0 ? " opened for QEMU" : ": " + error));
  return answer;
}

HelperCall CallHelperForDescriptor(const fs::path& pkexec, const fs::path& helper, const HelperRequest& request) {
  std::string error;
  std::optional<SocketPair> pair = MakeSocketPair(error);
  // Without a pair no process starts. A ProcessResult holding only start_error becomes the usual
  // HelperCall, so callers see the same shape as a pkexec that could not start.
  if (!pair) {
    ProcessResult run;
    run.command_line = pkexec.string() + " " + helper.string();
    run.start_error = error;
    return HelperCallFrom(run);
  }
  // The request is short: it waits in the socket's buffer, and its end tells the helper
  // that the request is whole.
  SendLastText(pair->first.get(), RequestText(request));

  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.input_fd = pair->second.get();
  // pkexec in this process's group: on a terminal with no desktop to ask through, it asks
  // for the password there.
  options.own_process_group = false;
  ProcessResult run = RunProcess({pkexec.string(), helper.string()}, options);
  HelperCall call = HelperCallFrom(run);
  // The descriptor is looked for only when pkexec started, because nothing could have been sent
  // otherwise. It is taken after RunProcess has returned.
  Descriptor fd = run.started ? ReceiveDescriptor(pair->first.get()) : Descriptor();
  // A Done answer with no descriptor is turned into Failed, so the caller never sees success
  // without a disk.
  if (call.kind == HelperCallKind::Answered && call.answer.result == HelperResult::Done) {
    if (!fd.ok()) {
      call.answer.result = HelperResult::Failed;
      call.answer.reason = "velmo-helper handed no descriptor back";
    } else {
      call.fd = fd.Release();
    }
  }
  return call;
}

QemuDisk OpenDiskForQemu(AppContext& ctx, const DeviceSystem& system, const std::string& disk, bool write) {
  // When there is no helper, the open is still tried here, so that open's own error reaches the
  // person.
  if (system.is_root || !system.helper || (system.accessible && system.accessible(disk, write))) {
    std::string error;
    QemuDisk opened(OpenBlockDevice(disk, write, error));
    if (!opened.ok()) {
      ctx.log.WriteLog("QEMU: " + error);
      ctx.ui->Message(MessageKind::Error, kProgramTitle, error);
      opened.detail = error;
    }
    return opened;
  }
  HelperRequest request;
  request.op = HelperOp::Qemu;
  request.device = disk;
  request.write = write;
  HelperCall call = system.helper(request);
  // The handed number is wrapped at once, so it is closed on every path, including when
  // ReportHelperCall says the work was not done.
  Descriptor handed(call.fd);
  std::string detail;
  const bool done = ReportHelperCall(ctx, call, disk, detail);
  QemuDisk opened(done ? std::move(handed) : Descriptor());
  if (!opened.ok()) {
    // An empty detail is filled in, so the caller always has a reason.
    opened.detail = detail.empty() ? "velmo-helper handed no descriptor back" : detail;
    // A failure the helper reported has no box of its own yet.
    if (call.kind == HelperCallKind::Answered && call.answer.result == HelperResult::Failed)
      ctx.ui->Message(MessageKind::Error, kProgramTitle, opened.detail);
  }
  return opened;
}

}  // namespace velmo
