/*
 * Finds the burner through a chain of short tool queries and burns or blanks a disc through
 * BurnJob. When its step finds what the next one needs, SearchBurner calls CheckDrive, CheckDrive
 * calls ReadMediaInfo and ReadMediaInfo calls ReadSpeeds, and together they fill the BurnerState
 * that the window reads. Each query goes through Query, which runs the tool, saves its text in the
 * program folder and returns it; the step parses it with the burner_output functions, adds report
 * lines and removes the file. BurnJob holds copies of the device, mode, speed and image, runs
 * wodim on its own thread and reports through its callbacks.
 */
#include "tools/burner.h"

#include <filesystem>
#include <fstream>

#include "app/context.h"
#include "app/format.h"
#include "app/tool_table.h"
#include "platform/process.h"
#include "tools/tools_strings.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Runs wodim (or another tool) with standard error merged; the output is kept in
// ProgramFolder/`file` as the program always did, and returned. Nothing when the tool
// is missing.
std::optional<std::string> Query(AppContext& ctx, const char* tool_name, const std::vector<std::string>& args,
                                 const std::string& file) {
  auto tool = EnsureTool(ctx, tool_name);
  if (!tool) return std::nullopt;
  std::vector<std::string> argv = tool->Command(args);
  ctx.log.WriteLog(QuoteCommandLine(argv));
  ProcessOptions po;
  po.mode = LaunchMode::ReadMerged;
  po.working_dir = ctx.program_folder;
  // Each query may run for up to two minutes (120000 ms).
  po.timeout_ms = 120000;
  ProcessResult r = RunProcess(argv, po);
  // When the process did not start, its start error is saved and returned in place of output, so
  // the caller parses that text instead.
  std::string text = r.started ? r.output : r.start_error;
  // The file is truncated on every query, so it holds only this run's text until the caller
  // removes it.
  std::ofstream(ctx.program_folder / file, std::ios::binary | std::ios::trunc) << text;
  return text;
}

void Remove(AppContext& ctx, const std::string& file) {
  std::error_code ec;
  fs::remove(ctx.program_folder / file, ec);
}

void NoBurner(AppContext& ctx) {
  ctx.log.WriteLog("Burner not found");
  ctx.ui->Message(MessageKind::Warning, kProgramTitle, rsburnernotfound.Text());
}

}  // namespace

void SearchBurner(AppContext& ctx, BurnerState& state) {
  // Cleared first, so "Check media info" stays disabled on every path below that returns early.
  state.MediaInfo = false;
  // The earlier findings are kept when cdrecord cannot be resolved; they are cleared only once the
  // tool is there.
  if (!ResolveTool("cdrecord.exe")) {
    ctx.log.WriteLog("Extract cdrecord.exe");
    EnsureTool(ctx, "cdrecord.exe");  // logs which package to install
    ctx.log.WriteLog("cdrecord not found");
    NoBurner(ctx);
    return;
  }
  state.BurnerDevice.clear();
  state.eraseDisk = state.BurnISO = false;
  state.ComboBurner.clear();
  state.ComboVelox.clear();
  ctx.log.WriteLog("Searching cd reader");
  auto output = Query(ctx, "cdrecord.exe", {"-scanbus"}, "scan.txt");
  if (!output) {
    ctx.log.WriteLog("cdrecord output file not found");
    return;
  }
  // The findings go below what the report holds.
  ctx.ui->AddReport(" ...Check presence burner:");
  ScanbusResult scan = ParseScanbus(*output);
  for (const auto& line : scan.lines) ctx.ui->AddReport("\r\n" + line + "\r\n");
  state.BurnerDevice = scan.device;
  Remove(ctx, "scan.txt");
  // Empty when no scanbus line contained "CD-ROM".
  if (state.BurnerDevice.empty()) {
    NoBurner(ctx);
    return;
  }
  state.MediaInfo = true;
  CheckDrive(ctx, state);
}

void CheckDrive(AppContext& ctx, BurnerState& state) {
  ctx.log.WriteLog("Verify if there is a burner");
  // A failed query is parsed as empty text, giving no burner with empty vendor and model; the
  // chain still goes on to ReadMediaInfo either way.
  auto output = Query(ctx, "cdrecord.exe", {"-checkdrive", "dev=" + state.BurnerDevice}, "check_drive.txt");
  ctx.ui->AddReport(" ...Check if CD-Reader is burner:");
  DriveCheck check = ParseCheckDrive(output.value_or(""));
  state.VendorBR = check.vendor;
  state.ModelBR = check.model;
  if (check.burner) {
    ctx.log.WriteLog("burner found");
    // The list holds one entry, the drive just checked.
    state.ComboBurner = {check.vendor + " " + check.model};
    ctx.ui->AddReport("\r\n Burner found in " + state.BurnerDevice + "\r\n Vendor: " + check.vendor +
                      "\r\n Model: " + check.model + "\r\n");
  } else {
    ctx.log.WriteLog("burner not found");
    ctx.ui->AddReport("\r\n Burner not found\r\n");
  }
  Remove(ctx, "check_drive.txt");
  ReadMediaInfo(ctx, state);
}

void ReadMediaInfo(AppContext& ctx, BurnerState& state) {
  // For "1,0,0" this looks in /sys/class/scsi_device/1:0:0:0/device/block; an address already
  // starting with "/dev/" is used as it is.
  const std::string node = DriveNode(state.BurnerDevice);
  if (node.empty()) {
    ctx.log.WriteLog("No device node for the drive " + state.BurnerDevice);
    ctx.log.WriteLog("No disk writable");
    return;
  }
  auto output = Query(ctx, "dvd+rw-mediainfo", {node}, "media_info.txt");
  if (!output) {
    ctx.log.WriteLog("cdrecord output file not found");
    return;
  }
  ctx.ui->AddReport(" ...Check Media Info:");
  MediaInfo info = ParseDvdMediaInfo(*output);
  if (!info.media_class.empty()) {
    ctx.ui->AddReport(" Class: " + info.media_class);
    state.MediaClass = info.media_class;
  }
  if (!info.type.empty()) ctx.ui->AddReport(" Type: " + info.type);
  for (const auto& line : info.erasable_lines) ctx.ui->AddReport(" " + line);
  // Only ever set to true here; SearchBurner is where it is reset.
  if (info.erasable) state.eraseDisk = true;
  if (info.has_size) ctx.ui->AddReport(" Size: " + FormatSize(info.remaining_kb * 1024));
  if (!info.status.empty()) ctx.ui->AddReport(" Status: " + info.status);
  // ParseDvdMediaInfo reports a "blank" disc as "empty", so only a blank disc leads on to the
  // speeds.
  if (info.status == "empty") {
    ctx.log.WriteLog("Disk found");
    ReadSpeeds(ctx, state);
  } else {
    ctx.log.WriteLog("No disk writable");
  }
  Remove(ctx, "media_info.txt");
}

void ReadSpeeds(AppContext& ctx, BurnerState& state) {
  auto output = Query(ctx, "cdrecord.exe", {"-prcap", "dev=" + state.BurnerDevice}, "velocita.txt");
  if (!output) return;
  state.ComboVelox.clear();
  ctx.ui->AddReport("");
  ctx.ui->AddReport(" ...Check for burning speed:");
  ctx.ui->AddReport("");
  // For a "CD" medium a line of 7056 kB/s gives 7056 / 176 = 40.09, rounded to 40, listed as "40
  // X".
  for (int multiple : ParseWriteSpeeds(*output, state.MediaClass)) {
    ctx.ui->AddReport(" " + state.MediaClass + " " + std::to_string(multiple) + " X");
    state.ComboVelox.push_back(std::to_string(multiple) + " X");
    // Set by the first speed found; stays false when "-prcap" lists none above zero.
    state.BurnISO = true;
  }
}

std::string DriveNode(const std::string& address, const std::string& sysfs) {
  if (address.rfind("/dev/", 0) == 0) return address;
  // "bus,target,lun" -> "bus:0:target:lun"
  std::vector<std::string> parts;
  size_t start = 0;
  // Splits at every comma, so "1,0,0" gives "1", "0", "0" and "1,,0" gives an empty middle part,
  // rejected below.
  for (size_t comma; (comma = address.find(',', start)) != std::string::npos; start = comma + 1)
    parts.push_back(address.substr(start, comma - start));
  parts.push_back(address.substr(start));
  // Exactly three parts, each all digits; anything else has no node.
  if (parts.size() != 3) return {};
  for (const auto& p : parts)
    if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos) return {};
  fs::path block = fs::path(sysfs) / (parts[0] + ":0:" + parts[1] + ":" + parts[2]) / "device" / "block";
  std::error_code ec;
  // When the directory cannot be opened the error goes to `ec` and the loop does not run, giving
  // empty; otherwise the first entry listed names the node.
  for (const auto& entry : fs::directory_iterator(block, ec)) return "/dev/" + entry.path().filename().string();
  return {};
}

std::vector<std::string> BurnArguments(const std::string& speed, const std::string& device, const std::string& iso) {
  // The image path comes last, after every option.
  return {"speed=" + speed, "-v", "-dao", "driveropts=burnfree", "-eject", "dev=" + device, iso};
}

std::vector<std::string> EraseArguments(const std::string& device) { return {"blank=minimal", "dev=" + device}; }

// Joins the thread so it never runs Execute on a destroyed job.
BurnJob::~BurnJob() { Wait(); }

void BurnJob::Start() {
  // A previous run is joined first; assigning to a std::thread that is still joinable would call
  // std::terminate.
  Wait();
  thread_ = std::thread([this] { Execute(); });
}

void BurnJob::Wait() {
  if (thread_.joinable()) thread_.join();
}

void BurnJob::Execute() {
  // Each of these helpers does nothing when its callback is unset.
  auto report = [this] {
    if (OnBurnReport) OnBurnReport(BurnText);
  };
  auto status = [this] {
    if (OnBurnStatus) OnBurnStatus(BurnText);
  };
  auto panel = [this](const std::string& text) {
    if (OnBurnPanel) OnBurnPanel(text);
  };
  // Reset first, so a run with no device or no tool ends with Succeeded false.
  Succeeded = false;
  BurnText.clear();
  // The empty text is pushed to the report, the status and the panel to clear them before the run.
  report();
  status();
  panel(BurnText);
  const bool erase = BurnMode == "erase";
  // With no device or no tool nothing is run, but the finish callback, "Finish" and " Ready" below
  // still follow.
  if (!BurnerDevice.empty()) {
    auto tool = EnsureTool(ctx_, "cdrecord.exe");
    if (tool) {
      std::vector<std::string> argv =
          tool->Command(erase ? EraseArguments(BurnerDevice) : BurnArguments(SpeedValue, BurnerDevice, IsoPath));
      BurnText = erase ? "...Start format disk..." : "...Start burn disk...";
      status();
      ctx_.log.WriteLog(BurnMode + " disk with CDrecord");
      ctx_.log.WriteLog(QuoteCommandLine(argv));
      ProcessOptions po;
      po.mode = LaunchMode::ReadMerged;
      po.working_dir = ctx_.program_folder;
      // Each block of output from wodim replaces BurnText and is reported as it comes.
      po.on_block = [&](const std::string& block) {
        BurnText = block;
        report();
      };
      ProcessResult r = RunProcess(argv, po);
      if (!r.started) {
        BurnText = r.start_error;
        report();
      }
      Succeeded = r.ok();
      ctx_.log.WriteLog("Ending CDRecord process");
      // The success text is set first and replaced by the failure text when the run did not
      // succeed.
      BurnText = "\r\n" + MediaClass + (erase ? " Erased" : " Burned") + "\r\n";
      // A failed run says so instead of claiming the disc was written.
      if (!Succeeded) BurnText = "\r\n" + MediaClass + (erase ? " not erased" : " not burned") + "\r\n";
      report();
    }
  }
  // The callback is chosen by the mode and called whether or not the run succeeded; callers read
  // Succeeded for the outcome.
  if (erase) {
    if (OnErased) OnErased();
  } else if (OnBurned) {
    OnBurned();
  }
  BurnText = "Finish";
  status();
  panel(" Ready");
}

}  // namespace velmo
