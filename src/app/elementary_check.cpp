#include "app/elementary_check.h"

#include "app/context.h"
#include "app/gsar.h"
#include "app/self_tests.h"
#include "app/tool_strings.h"
#include "app/tool_table.h"
#include "platform/files.h"
#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

void Announce(AppContext& ctx, const std::string& text) {
  ctx.ui->SetStatus(kPanelActivity, text);
  ctx.ui->AddReport(text);
}

class Checker {
 public:
  explicit Checker(AppContext& ctx) : ctx_(ctx) {}

  // A probe of a tool: "Result test 7z: OK" and "Test operation on 7z went well".
  void Tool(const std::string& name, const std::string& display, bool passed) {
    ctx_.log.WriteLog("Result test " + name + (passed ? ": OK" : ": KO"));
    Announce(ctx_,
             passed
                 ? FormatRs(rschecksofok, "%s", {display}, "Test operation on " + display + " went well", &ctx_.log)
                 : FormatRs(rschecksofko, "%s", {display}, "Test operation on " + display + " went wrong", &ctx_.log));
    Record(name, passed);
  }

  void NotAvailable(const std::string& name, const std::string& display) {
    ctx_.log.WriteLog("Result test " + name + ": not available on this system");
    Announce(ctx_, FormatRs(rschecksofna, "%s", {display},
                            "Test operation on " + display + " not available on this system", &ctx_.log));
    result_.probes.push_back({name, ProbeState::NotAvailable});
  }

  void Record(const std::string& name, bool passed) {
    result_.probes.push_back({name, passed ? ProbeState::Passed : ProbeState::Failed});
    if (!passed) result_.ok = false;
  }

  ElementaryCheck Result() const { return result_; }

 private:
  AppContext& ctx_;
  ElementaryCheck result_;
};

// Runs the tool and passes when it says anything at all.
bool Answers(const Tool& tool, const std::vector<std::string>& args) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.timeout_ms = 30000;
  auto run = RunProcess(tool.Command(args), options);
  return run.started && !run.output.empty();
}

// gsar is our own: it passes when it really changes a file.
bool GsarWorks(AppContext& ctx) {
  std::error_code ec;
  fs::create_directories(ctx.temp_folder, ec);
  const fs::path file = ctx.temp_folder / "gsar_test.txt";
  if (!WriteFileAtomically(file, "menu VELMO\r\nVELMO end\r\n")) return false;
  auto run = RunGsar({"-sVELMO", "-rvelmo:x21", "-o", file.filename().string()}, ctx.temp_folder);
  bool ok = run.exit_code == 0 && !run.output.empty() && ReadFile(file) == "menu velmo!\r\nvelmo! end\r\n";
  fs::remove(file, ec);
  return ok;
}

}  // namespace

ElementaryCheck CheckElementaryActions(AppContext& ctx, const std::optional<fs::path>& target) {
  Checker check(ctx);
  ctx.log.WriteLog(Repeat('=', 23));
  ctx.log.WriteLog("Check Elementary Actions");
  Announce(ctx, rscheckcopy);

  // Extracting, changing and reading back a file in the temporary folder.
  bool files = TempFolderTest(ctx);
  ctx.log.WriteLog(files ? "Check CMC done" : "Check CMC fail");
  Announce(ctx, files ? rstestfilesok.Text() : rstestfilesko.Text());
  check.Record("files", files);

  // Copying, writing and changing files on the target, when one is given.
  if (target) {
    bool usb = TargetFileTest(ctx, *target);
    Announce(ctx, usb ? rstestusbok.Text() : rstestusbko.Text());
    check.Record("usb", usb);
  }

  // Then one probe per tool, 7-Zip first: every other tool comes out of its archive.
  auto seven_zip = EnsureTool(ctx, "7z.exe");
  check.Tool("7z", "7z", seven_zip && Answers(*seven_zip, {"--help"}));

  // wget: an address it cannot fetch, so that it answers without the network.
  bool wget_found = EnsureWget(ctx);
  ctx.log.WriteLog(wget_found ? "Wget found" : "Wget not found");
  auto wget = wget_found ? ResolveTool("wget.exe") : std::nullopt;
  check.Tool("wget", "Wget", wget && Answers(*wget, {"/bin/sh"}));

  // syslinux onto the target.
  if (target) check.Tool("syslinux", "Syslinux", SyslinuxTest(ctx, *target));

  check.Tool("mkisofs", "Mkisofs", MkisofsTest(ctx));

  // bcdedit: nothing edits a Windows boot store here.
  if (auto bcdedit = EnsureTool(ctx, "bcdedit.exe"))
    check.Tool("bcdedit", "BCDedit", Answers(*bcdedit, {"/v"}));
  else if (const auto* d = FindToolDescriptor("bcdedit.exe"); d && d->kind == ToolKind::Unavailable)
    check.NotAvailable("bcdedit", "BCDedit");
  else
    check.Tool("bcdedit", "BCDedit", false);

  // gsar: the built-in one must really change a file; a gsar program only has to answer.
  auto gsar = EnsureTool(ctx, "gsar.exe");
  check.Tool("gsar", "Gsar", gsar && (gsar->builtin() ? GsarWorks(ctx) : Answers(*gsar, {"/v"})));

  ElementaryCheck result = check.Result();
  ctx.ui->SetStatus(kPanelActivity, "");
  ctx.ui->SetStatusLabel(result.ok ? rscheckok.Text() : rscheckko.Text());
  ctx.log.WriteLog(Repeat('=', 23));
  return result;
}

}  // namespace velmo
