/*
 * Builds QEMU command lines from the Qemu settings and runs the emulator for the USB and ISO
 * tests. TestStickInQemu opens the stick and hands its descriptor to TestUsbInQemu. TestUsbInQemu
 * and TestIsoInQemu read the settings, build arguments with UsbTestArguments or IsoTestArguments
 * (both through DiskArguments) and pass them to RunQemu. RunQemu adds the UEFI firmware drives and
 * the headless monitor and serial options, runs QEMU from a run folder of its own, and turns the
 * result into a QemuOutcome, telling the person through ctx.ui. The remaining functions choose the
 * test ISO folder and create virtual disks with qemu-img, storing what they chose in the settings.
 */
#include "tools/qemu_test.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/context.h"
#include "app/tool_strings.h"
#include "app/tool_table.h"
#include "devices/qemu_disk.h"
#include "platform/kvm.h"
#include "platform/process.h"
#include "platform/scratch_folder.h"
#include "tools/tools_strings.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
  // Each character is cast to unsigned char before std::tolower, since a negative char value is
  // undefined behaviour for it.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// QEMU's drive option takes "," as a separator: a comma in a file name is doubled.
std::string DriveFile(const std::string& file) {
  std::string out;
  for (char c : file) {
    out += c;
    // Example: "a,b.iso" becomes "a,,b.iso", which QEMU reads back as the single name "a,b.iso".
    if (c == ',') out += ',';
  }
  return out;
}

void AddKvm(std::vector<std::string>& args, const QemuSettings& s, bool kvm_usable) {
  // KVM is requested only when the setting asks for it and the host can use it; RunQemu reports
  // the case where it cannot.
  if (s.kvm && kvm_usable) args.push_back("-enable-kvm");
}

void AddCommon(std::vector<std::string>& args, const QemuSettings& s) {
  // The memory is passed as plain megabytes, e.g. memory_mb 512 gives "-m 512".
  args.insert(args.end(), {"-vga", s.vga, "-m", std::to_string(s.memory_mb), "-rtc", "base=localtime", "-M", "pc"});
}

// A folder of its own for one run; the Unix socket path must stay under 108 bytes, so a
// deep program folder uses the system's temporary folder instead.
fs::path MakeRunFolder(const fs::path& qemu_folder) {
  std::error_code ec;
  fs::create_directories(qemu_folder, ec);
  for (const fs::path& base : {qemu_folder, fs::temp_directory_path(ec)}) {
    // Room is counted for the base, "/run-XXXXXX" and 20 more bytes for the socket's name.
    // Example: a 75-byte base gives 75+11+20 = 106 > 100, so it is skipped and the temporary
    // folder is tried.
    if ((base / "run-XXXXXX").string().size() + 20 > 100) continue;
    if (fs::path run = MakeUniqueFolder(base, "run-"); !run.empty()) return run;
  }
  // Empty when neither base is short enough or no folder could be made; RunQemu then stops with a
  // message.
  return {};
}

std::string FirstLine(const std::string& text) {
  // find returns npos when there is no newline, and substr(0, npos) keeps the whole text; a
  // trailing \r from CRLF output is dropped.
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

// rfind at position 0 matches only at the start of the line, so the VNC message counts only when a
// line begins with it.
bool QemuLacksDisplay(const std::string& line) {
  // "qemu-system-x86_64: Display 'sdl' is not available." when one was named; with none
  // named QEMU tries gtk and sdl ("module ui-ui-gtk not found ...") and falls back to VNC.
  return (line.find("Display '") != std::string::npos && line.find("is not available") != std::string::npos) ||
         line.rfind("VNC server running on", 0) == 0;
}

namespace {

// Every failing path leaves a reason in the outcome, and each early return also shows a message.
// An unusable KVM is only reported, and the run goes on without it.
QemuOutcome RunQemu(AppContext& ctx, std::vector<std::string> args, const QemuRunOptions& options, bool usb) {
  QemuOutcome outcome;
  QemuSettings s = ReadQemuSettings(ctx.settings);
  if (s.kvm && !KvmUsable()) ctx.ui->AddReport(rskvmnotusable.Text());

  // EnsureQemu picks the emulator; for a UEFI run it is replaced just below by the 64-bit one when
  // the 64bit setting is off.
  std::optional<Tool> emulator = EnsureQemu(ctx);
  std::optional<OvmfFiles> ovmf;
  if (options.uefi) {
    // OVMF is 64-bit firmware: a UEFI test needs the 64-bit emulator whatever 64bit says.
    if (!s.wide) emulator = EnsureTool(ctx, "qemu\\qemu-system-x86_64.exe");
    ovmf = FindOvmf();
    if (!ovmf) {
      ctx.log.WriteLog("OVMF not found: install the Debian package ovmf");
      outcome.reason = "OVMF (UEFI firmware) not found: install the Debian package ovmf";
      ctx.ui->Message(MessageKind::Warning, kProgramTitle, outcome.reason);
      return outcome;
    }
  }
  // The emulator is checked after OVMF, so a UEFI run on a system missing both reports the missing
  // OVMF first.
  if (!emulator) {
    ctx.log.WriteLog("QEMU not found");
    outcome.reason = FormatRs(rssoftnfw, "%s", {"Qemu"}, "Qemu is not present. Update VELMO_1!", &ctx.log);
    ctx.ui->Message(MessageKind::Warning, kProgramTitle, outcome.reason);
    return outcome;
  }

  const fs::path qemu_folder = ctx.tools() / "qemu";
  const fs::path run = MakeRunFolder(qemu_folder);
  if (run.empty()) {
    outcome.reason = "cannot create a folder for QEMU in " + qemu_folder.string();
    ctx.ui->Message(MessageKind::Error, kProgramTitle, outcome.reason);
    return outcome;
  }
  std::error_code ec;
  if (ovmf) {
    // The variable store is copied into the run folder, so the guest's UEFI variable writes never
    // reach the system's OVMF_VARS file; the code file is used in place, read-only.
    fs::copy_file(ovmf->vars, run / "OVMF_VARS.fd", fs::copy_options::overwrite_existing, ec);
    if (ec) {
      outcome.reason = "cannot copy " + ovmf->vars.string() + ": " + ec.message();
      ctx.ui->Message(MessageKind::Error, kProgramTitle, outcome.reason);
      // The run folder is removed on this failure too, as it is at the end of a normal run.
      fs::remove_all(run, ec);
      return outcome;
    }
    args.insert(args.end(), {"-drive", "if=pflash,format=raw,readonly=on,file=" + DriveFile(ovmf->code.string()),
                             "-drive", "if=pflash,format=raw,file=" + DriveFile((run / "OVMF_VARS.fd").string())});
  }
  const fs::path monitor = run / "monitor.sock", serial = run / "serial.log";
  // Only headless runs get the monitor socket, whose appearance the watch thread below takes as
  // the sign that QEMU has started.
  if (options.headless)
    args.insert(args.end(), {"-display", "none", "-monitor", "unix:" + monitor.string() + ",server,nowait", "-serial",
                             "file:" + serial.string()});

  std::vector<std::string> argv = emulator->Command(args);
  // The logged command line is the emulator's own; the setpriv wrapper added next does not appear
  // in it.
  outcome.command_line = QuoteCommandLine(argv);
  ctx.log.WriteLog(outcome.command_line);
  // QEMU does not outlive the program that started it, even one killed outright (SIGKILL,
  // a crash): setpriv asks the kernel to kill it then. (Ctrl+C and SIGTERM cancel the run.)
  if (std::optional<Tool> guard = ResolveTool("setpriv")) argv = guard->Command(argv);

  ProcessOptions po;
  // Output is read with both streams merged. QEMU runs from the tools/qemu folder, and the
  // caller's cancel flag ends it.
  po.mode = LaunchMode::ReadMerged;
  po.working_dir = qemu_folder;
  po.cancel = options.cancel;
  // The monitor socket is there once QEMU has set its machine up; a QEMU that stops
  // before that ends the watch too.
  std::atomic<bool> ended{false};
  std::thread watch;
  // The watch polls every 50 ms and checks ended again before on_started, so the callback is
  // skipped once RunProcess has returned.
  if (options.headless && options.on_started)
    watch = std::thread([&] {
      while (!ended && !fs::exists(monitor)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!ended) options.on_started(monitor, serial);
    });
  // QEMU inherits the stick's descriptor under its own number.
  if (options.disk_fd >= 0) po.inherit_fds.push_back(options.disk_fd);
  // A windowed QEMU without a display module is ended at once, not left serving VNC.
  std::atomic<bool> no_display{false};
  // Only windowed runs scan QEMU's output lines for the missing-display messages.
  if (!options.headless)
    po.on_line = [&no_display](const std::string& line) {
      if (QemuLacksDisplay(line)) no_display = true;
    };
  // no_display is handed to a CancelScope for the length of RunProcess, which ties a matched
  // output line to ending QEMU.
  CancelScope end_without_display(&no_display);
  ProcessResult result = RunProcess(argv, po);
  end_without_display.Release();
  // ended is set before the join, so the watch loop exits even when the monitor socket never
  // appeared.
  ended = true;
  if (watch.joinable()) watch.join();
  outcome.started = result.started;
  outcome.ok = result.ok();
  {
    // stderr.txt is rewritten on each run, with QEMU's merged output or, when QEMU never started,
    // the start error.
    std::ofstream err(qemu_folder / "stderr.txt", std::ios::binary | std::ios::trunc);
    err << (result.started ? result.output : result.start_error);
  }
  // The run folder, with its variable copy, socket and serial log, is removed once QEMU has ended,
  // so on_started's paths are only valid during the run.
  fs::remove_all(run, ec);
  std::string first = FirstLine(result.started ? result.output : result.start_error);
  if (!first.empty()) {
    outcome.first_error = first;
    ctx.ui->AddReport(result.started ? result.output : result.start_error);
    // Without a display the specific message below replaces this one; a USB test adds the RAM hint
    // after the first line.
    if (!no_display)
      ctx.ui->Message(MessageKind::Warning, kProgramTitle, usb ? first + "\r\n" + rsdecreaseram.Text() : first);
  }
  if (no_display) {
    ctx.log.WriteLog(kQemuNoDisplay);
    outcome.no_display = true;
    // A QEMU ended for lacking a display counts as failed even when its exit code was 0.
    outcome.ok = false;
    outcome.reason = kQemuNoDisplay;
    ctx.ui->Message(MessageKind::Warning, kProgramTitle, kQemuNoDisplay);
    ctx.ui->SetStatus(kPanelActivity, kQemuNoDisplay);
  }
  // Example: QEMU exiting with code 1 and no earlier reason gives "QEMU ended with exit code 1".
  if (!outcome.ok && outcome.reason.empty())
    outcome.reason =
        result.started ? "QEMU ended with exit code " + std::to_string(result.exit_code) : result.start_error;
  return outcome;
}

}  // namespace

QemuSettings ReadQemuSettings(const Settings& settings) {
  QemuSettings s;
  s.memory_mb = settings.ReadInt("Qemu", "memoryRAM", 512);
  s.vga = settings.ReadString("Qemu", "VGA", "cirrus");
  // An empty VGA value also falls back to cirrus, not only a missing one.
  if (s.vga.empty()) s.vga = "cirrus";
  s.enable_vhd = settings.ReadBool("Qemu", "EnableVHD", false);
  // PositionVirtualHD is read only when EnableVHD is set, so vhd stays empty otherwise.
  if (s.enable_vhd) s.vhd = settings.ReadString("Qemu", "PositionVirtualHD");
  s.use_vhd_hda = settings.ReadBool("Qemu", "UseVHDhda", false);
  s.wide = settings.ReadBool("Qemu", "64bit", false);
  s.f12_menu = settings.ReadBool("Qemu", "F12menu", false);
  s.kvm = settings.ReadBool("Qemu", "KVM", false);
  return s;
}

std::vector<std::string> DiskArguments(const std::string& file, int index, bool read_only) {
  if (file.rfind("/dev/fdset/", 0) == 0) {
    // QEMU would otherwise open it read-only first and again read-write, and a set that
    // holds one descriptor has only one of those modes.
    std::string spec = "file.driver=host_device,file.filename=" + file +
                       ",file.auto-read-only=off,format=raw,if=ide,index=" + std::to_string(index);
    if (read_only) spec += ",snapshot=on";
    return {"-drive", spec};
  }
  // The extension is lower-cased first, so "Disk.QCOW2" is read as qcow2; any other extension, or
  // none, is raw.
  std::string ext = Lower(fs::path(file).extension().string());
  std::string format = ext == ".qcow2" ? "qcow2" : ext == ".vmdk" ? "vmdk" : "raw";
  std::string spec = "file=" + DriveFile(file) + ",format=" + format + ",if=ide,index=" + std::to_string(index);
  // With snapshot=on QEMU sends the guest's writes to a temporary overlay and leaves the file
  // unchanged.
  if (read_only) spec += ",snapshot=on";
  return {"-drive", spec};
}

std::vector<std::string> UsbTestArguments(const QemuSettings& s, const std::string& disk, bool kvm_usable,
                                          bool writable) {
  std::vector<std::string> args;
  if (s.f12_menu) args.insert(args.end(), {"-boot", "menu=on"});
  AddKvm(args, s, kvm_usable);
  AddCommon(args, s);
  args.push_back("-usb");
  // The stick is read-only unless writable is set; the virtual disk is always opened writable.
  auto stick = [&](int index) { return DiskArguments(disk, index, !writable); };
  auto vhd = [&](int index) { return DiskArguments(s.vhd, index, false); };
  std::vector<std::vector<std::string>> disks;
  // With use_vhd_hda the virtual disk takes index 0 and the stick index 1; otherwise the stick is
  // at 0 and the virtual disk at 1.
  if (s.enable_vhd && s.use_vhd_hda)
    disks = {stick(1), vhd(0)};
  else if (s.enable_vhd)
    disks = {stick(0), vhd(1)};
  else
    disks = {stick(0)};
  for (const auto& d : disks) args.insert(args.end(), d.begin(), d.end());
  return args;
}

std::vector<std::string> IsoTestArguments(const QemuSettings& s, const std::string& iso, bool kvm_usable) {
  std::vector<std::string> args;
  if (s.f12_menu) args.insert(args.end(), {"-boot", "menu=on"});
  AddKvm(args, s, kvm_usable);
  // "-boot d" boots from the CD-ROM; an enabled virtual disk is added after the common options at
  // index 0 or 1.
  args.insert(args.end(), {"-cdrom", iso, "-boot", "d"});
  AddCommon(args, s);
  if (s.enable_vhd) {
    auto vhd = DiskArguments(s.vhd, s.use_vhd_hda ? 0 : 1, false);
    args.insert(args.end(), vhd.begin(), vhd.end());
  }
  return args;
}

std::optional<OvmfFiles> FindOvmf() {
  // The 4 MB pair is tried first; a pair is chosen only when both its code file and its variables
  // file exist.
  const std::pair<const char*, const char*> candidates[] = {
      {"/usr/share/OVMF/OVMF_CODE_4M.fd", "/usr/share/OVMF/OVMF_VARS_4M.fd"},
      {"/usr/share/OVMF/OVMF_CODE.fd", "/usr/share/OVMF/OVMF_VARS.fd"}};
  std::error_code ec;
  for (const auto& [code, vars] : candidates)
    if (fs::is_regular_file(code, ec) && fs::is_regular_file(vars, ec)) return OvmfFiles{code, vars};
  return std::nullopt;
}

QemuOutcome TestUsbInQemu(AppContext& ctx, const std::string& disk, const QemuRunOptions& options) {
  QemuSettings s = ReadQemuSettings(ctx.settings);
  // Without a descriptor QEMU opens the disk path itself; with one, -add-fd puts it into fd set 1
  // and the drive names /dev/fdset/1.
  if (options.disk_fd < 0) return RunQemu(ctx, UsbTestArguments(s, disk, KvmUsable(), options.writable), options, true);
  std::vector<std::string> args = {"-add-fd", "fd=" + std::to_string(options.disk_fd) + ",set=1"};
  for (auto& arg : UsbTestArguments(s, "/dev/fdset/1", KvmUsable(), options.writable)) args.push_back(std::move(arg));
  return RunQemu(ctx, args, options, true);
}

QemuOutcome TestStickInQemu(AppContext& ctx, const DeviceSystem& system, const std::string& disk,
                            const QemuRunOptions& options) {
  // stick stays in scope across the whole run that uses its descriptor.
  QemuDisk stick = OpenDiskForQemu(ctx, system, disk, options.writable);
  if (!stick.ok()) {
    QemuOutcome outcome;
    outcome.reason = stick.detail;
    return outcome;
  }
  QemuRunOptions with = options;
  with.disk_fd = stick.fd();
  return TestUsbInQemu(ctx, disk, with);
}

QemuOutcome TestIsoInQemu(AppContext& ctx, const std::string& iso, const QemuRunOptions& options) {
  QemuSettings s = ReadQemuSettings(ctx.settings);
  return RunQemu(ctx, IsoTestArguments(s, iso, KvmUsable()), options, false);
}

fs::path TestIsoFolder(AppContext& ctx) {
  fs::path stored = ctx.settings.ReadString("ISO", "ISO_VELMO", ctx.program_folder.string());
  std::error_code ec;
  // The stored folder is kept only while it is still a directory; otherwise ProgramFolder/ISO is
  // created and stored in its place.
  if (fs::is_directory(stored, ec)) return stored;
  fs::path folder = ctx.program_folder / "ISO";
  fs::create_directories(folder, ec);
  ctx.settings.WriteString("ISO", "ISO_VELMO", folder.string());
  return folder;
}

std::optional<std::string> ChooseIsoToTest(AppContext& ctx) {
  fs::path folder = TestIsoFolder(ctx);
  auto chosen = ctx.ui->ChooseFile(rsopenvelmoiso.Text(), folder.string(), rsisofilter.Text());
  if (!chosen) return std::nullopt;
  fs::path parent = fs::path(*chosen).parent_path();
  // Stored only on change, so the next dialog opens in the folder of the last chosen file.
  if (parent != folder) ctx.settings.WriteString("ISO", "ISO_VELMO", parent.string());
  return chosen;
}

std::string VirtualDiskSize(const std::string& memory_text) {
  // An empty text is returned as is, since size() - 1 would wrap around for it.
  std::string text = memory_text.empty() ? memory_text : memory_text.substr(0, memory_text.size() - 1);
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

bool BuildVirtualDisk(AppContext& ctx, const std::string& format, const std::string& memory_text,
                      const fs::path& path) {
  auto tool = EnsureTool(ctx, "qemu-img.exe");
  if (!tool) {
    ctx.ui->Message(MessageKind::Warning, kProgramTitle,
                    FormatRs(rssoftnfw, "%s", {"Qemu-img"}, "Qemu-img is not present. Update VELMO_1!", &ctx.log));
    return false;
  }
  std::vector<std::string> argv = tool->Command({"create", "-f", format, path.string(), VirtualDiskSize(memory_text)});
  ctx.log.WriteLog(QuoteCommandLine(argv));
  ProcessOptions po;
  po.mode = LaunchMode::ReadMerged;
  ProcessResult r = RunProcess(argv, po);
  if (!r.ok()) {
    // Only the first line of qemu-img's output, or of the start error, is shown.
    ctx.ui->Message(MessageKind::Error, kProgramTitle, FirstLine(r.started ? r.output : r.start_error));
    return false;
  }
  // The settings are written only after qemu-img succeeded, so a failed create keeps the previous
  // virtual disk settings.
  ctx.settings.WriteString("Qemu", "PositionVirtualHD", path.string());
  ctx.settings.WriteBool("Qemu", "EnableVHD", true);
  return true;
}

}  // namespace velmo
