#include "shell/startup.h"

#include <thread>
#include <vector>

#include "app/app_strings.h"
#include "app/check_path.h"
#include "app/tool_table.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_key.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/packaged_catalogue.h"
#include "catalogue/state_files.h"
#include "catalogue/user_entries.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/process.h"
#include "platform/scratch_folder.h"
#include "platform/this_process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

const std::string kStars = Repeat('*', 41);

// "warn": a working folder is not writable; the sequence goes on.
void Warn(AppContext& ctx, const std::string& path) {
  std::string line = "Attention please! " + path + " " + rsnotwritable.Text();
  ctx.log.WriteLog(line);
  ctx.log.WriteCriticalLog(line);
  ctx.ui->Message(MessageKind::Error, "Attention please!", path + " " + rsnotwritable.Text());
}

// A critical error: logged, shown, and the program ends.
void Critical(AppContext& ctx, const std::string& path, const std::string& what) {
  std::string line = "Critical Error! " + path + " " + what;
  ctx.log.WriteLog(line);
  ctx.log.WriteCriticalLog(line);
  ctx.ui->Message(MessageKind::Error, "Critical Error!", path + " " + what);
}

bool CheckFolders(AppContext& ctx) {
  const std::string program_folder = ctx.program_folder.string();
  // The program folder itself must pass the path check; a failure ends the program at once.
  if (!CheckPath(ctx, program_folder, rspathofvelmo.Text())) return false;

  // The header of this run's trace: program, system, version and the two folders it starts in.
  ctx.log.WriteLog(kStars);
  ctx.log.WriteLog("Start " + std::string(kProgramTitle) + " in " + program_folder);
  ctx.log.WriteLog("OS Version: " + OperatingSystemName());
  ctx.log.WriteLog(std::string(kProgramTitle) + " Version " + ctx.program_version);
  ctx.log.WriteLog(kStars);
  ctx.log.WriteLog("GetCurrentPath=" + program_folder + " -=- " + "GetCurrentDirUTF8=" + ctx.working_dir.string());
  if (ctx.layout.installed())
    for (const auto& line : FolderReport(ctx.layout)) ctx.log.WriteLog(line);

  // The working folders (tools, Temp and languages are made when missing): one that is
  // missing or not writable only warns. An installed program's languages are its own,
  // read-only.
  std::error_code ec;
  if (!fs::exists(ctx.program_folder, ec)) {
    std::string text = FormatRs(rsfilenotfound, "%s", {program_folder}, program_folder + " not found", &ctx.log);
    ctx.log.WriteLog("Attention please! with " + text);
    ctx.log.WriteCriticalLog("Attention please! with " + text);
    ctx.ui->Message(MessageKind::Error, "Attention please!", text);
  }
  if (!IsFolderWritable(ctx.program_folder)) Warn(ctx, program_folder);
  if (!IsFolderWritable(ctx.cfg())) Warn(ctx, ctx.cfg().string());
  if (ctx.layout.settings != ctx.cfg() && !IsFolderWritable(ctx.layout.settings))
    Warn(ctx, ctx.layout.settings.string());
  std::vector<fs::path> working = {ctx.tools(), ctx.layout.scratch};
  if (!ctx.layout.installed()) working.push_back(ctx.layout.Languages());
  for (const fs::path& folder : working) {
    if (!fs::exists(folder, ec)) fs::create_directories(folder, ec);
    if (!IsFolderWritable(folder)) Warn(ctx, folder.string());
  }
  return true;
}

// The files every function needs, looked up where the program looks for them: a settings
// file that cannot be read or written, a missing catalogue, VELMO_1 or 7-Zip ends the program.
bool CheckRequiredFiles(AppContext& ctx) {
  const fs::path cfg = ctx.working_dir / "CFG";
  const fs::path& ini = ctx.settings.file();
  std::error_code ec;
  if (fs::exists(ini, ec)) {
    if (!IsFileWritable(ini)) {
      Critical(ctx, ini.string(), rsnotwritable.Text());
      return false;
    }
    if (!IsFileReadable(ini)) {
      Critical(ctx, ini.string(), rsnotreadable.Text());
      return false;
    }
  }
  for (const char* name : {"QIX.xml", "QIX_AVR.xml", "QIX_LNX.xml", "QIX_UTI.xml", "QIX_WIN.xml"}) {
    if (!fs::exists(cfg / name, ec)) {
      Critical(ctx, (cfg / "*QIX Files").string(), rsnotreadable.Text());
      return false;
    }
  }
  if (!fs::exists(ctx.layout.ToolsArchive(), ec)) {
    ctx.ui->Message(MessageKind::Error, "",
                    FormatRs(rsfilespnotfound, "%s", {"VELMO_1"}, "File VELMO_1 not found", &ctx.log));
    ctx.log.WriteLog("VELMO_1 not found in " + ctx.layout.ToolsArchive().string());
    return false;
  }
  if (!EnsureTool(ctx, "7z.exe")) {
    ctx.ui->Message(MessageKind::Error, "", FormatRs(rsfilenotfound, "%s", {"7zip"}, "7zip not found", &ctx.log));
    return false;
  }
  return true;
}

}  // namespace

bool LoadCatalogues(Session& session) {
  AppContext& ctx = session.ctx;
  CatalogueLists& lists = session.lists;
  ctx.log.WriteLog("Load Section Files...");
  auto derivates = ReadDerivates(ctx);
  if (derivates.MustEnd()) return false;
  lists.derivates = std::move(derivates.entries);
  lists.versions.derivates = derivates.version;
  ctx.log.WriteLog("Load Derivates " + derivates.version);

  struct Page {
    const char* log;
    const char* file;
    SoftwareList* list;
    std::string* version;
  } pages[] = {
      {"Load Antivirus ", kAntivirusCatalogue, &lists.antivirus, &lists.versions.antivirus},
      {"Load Utility ", kUtilityCatalogue, &lists.utility, &lists.versions.utility},
      {"Load Linux ", kLinuxCatalogue, &lists.linux, &lists.versions.linux},
      {"Load Windows ", kWindowsCatalogue, &lists.windows, &lists.versions.windows},
  };
  for (auto& page : pages) {
    auto read = ReadCatalogue(ctx, page.file, lists.derivates);
    if (read.MustEnd()) return false;
    ctx.log.WriteLog(page.log + read.version);
    *page.list = std::move(read.entries);
    *page.version = read.version;
    // The Windows copies join their page before the merge gives each its own texts.
    if (page.list == &lists.windows) LoadWindowsCopies(ctx, lists.windows);
    MergeIsoLoaded(ctx, *page.list);
  }

  auto extra = ReadCatalogue(ctx, kExtraCatalogue, lists.derivates);
  if (extra.MustEnd()) return false;
  ctx.log.WriteLog("Load Extra");
  lists.extra = std::move(extra.entries);
  MergeIsoLoaded(ctx, lists.extra);

  auto useful = ReadUsefulSoftware(ctx, kUsefulCatalogue);
  if (useful.MustEnd()) return false;
  auto own = ReadUsefulSoftware(ctx, kUserUsefulCatalogue);
  if (own.MustEnd()) return false;
  lists.useful = std::move(useful.entries);
  lists.useful.insert(lists.useful.end(), own.entries.begin(), own.entries.end());
  lists.versions.useful = useful.version;
  MergeIsoLoaded(ctx, lists.useful);
  ctx.log.WriteLog("Load Useful Softwares " + useful.version);
  return true;
}

StartupOutcome RunStartup(Session& session) {
  AppContext& ctx = session.ctx;
  // An installed program's user folders, then the single instance.
  CreateUserFolders(ctx.layout);
  session.lock = std::make_unique<InstanceLock>(ctx.program_folder / "VELMO.lock");
  if (!session.lock->owned()) {
    if (session.lock->already_running()) {
      ctx.ui->Message(MessageKind::Error, kProgramTitle, rsvelmostarted.Text());
      return StartupOutcome::AlreadyRunning;
    }
    // The lock file could not be made: the folder that holds it is the reason, not a
    // second copy.
    Critical(ctx, ctx.program_folder.string(), rsnotwritable.Text());
    return StartupOutcome::Failed;
  }

  if (!CheckFolders(ctx)) return StartupOutcome::Failed;
  // An installed program's catalogue, copied to (or brought up to date in) the user's CFG/.
  SeedUserCatalogue(ctx);
  if (!CheckRequiredFiles(ctx)) return StartupOutcome::Failed;

  // The key that deciphers the catalogues; no update notice belongs to this run yet.
  ctx.catalogue_key = DeriveCatalogueKey(ctx);
  session.update_message.clear();
  session.update_banner.clear();

  // The settings, then the temporary and ISO folders they name: a folder that fails its check
  // is replaced by the default one in the settings.
  ctx.log.WriteLog("Load configuration");
  session.config.LoadConfig(ctx);
  ctx.log.WriteLog(std::string(kProgramTitle) + " have been configured");
  ctx.log.WriteLog("The Temp folder is " + ctx.temp_folder.string());
  ctx.log.WriteLog("The ISOs Directory is " + ctx.iso_folder.string());
  if (!CheckPath(ctx, ctx.temp_folder.string(), "Temp Folder")) {
    // The repaired value counts from the next start; this run keeps its folder.
    ctx.settings.WriteString("USB", "TempFolder", ctx.layout.scratch.string());
    ctx.ui->Message(MessageKind::Information, "", rssolved.Text());
  }
  if (!CheckPath(ctx, ctx.iso_folder.string(), "ISO Directory")) {
    ctx.settings.WriteString("Settings", "ISO_directory", (ctx.program_folder / "ISO").string());
    ctx.ui->Message(MessageKind::Information, "", rssolved.Text());
  }

  // The service links (CFG/QIX.xml): the program's own web addresses and its latest release.
  session.links = ReadServiceLinks(ctx);
  ctx.log.WriteLog("Load link");

  // A wget left running (by a copy of the program that did not end, or by anything else)
  // only warns; so does an ISO folder that cannot be written.
  if (IsProcessRunning("wget.exe") != 0) {
    ctx.log.WriteLog("wget is run!");
    ctx.ui->Message(MessageKind::Warning, "",
                    FormatRs(rssoftrun, "%s", {"wget.exe"}, "wget is running in background", &ctx.log));
  }
  if (!ctx.iso_folder.empty() && !IsFolderWritable(ctx.iso_folder)) Warn(ctx, ctx.iso_folder.string());

  // The catalogues; one that cannot be deciphered or has a damaged line ends the program.
  if (!LoadCatalogues(session)) return StartupOutcome::Failed;

  // Old logs, and the scratch folders a killed copy of the program left behind.
  ctx.log.DeleteOldLog();
  if (int removed = RemoveLeftoverScratchFolders(); removed > 0)
    ctx.log.WriteLog("Removed " + std::to_string(removed) + " scratch folders of a program that did not end");
  session.downloads_done = session.downloads_total = 0;

  // The language of the settings, applied before any text is shown.
  session.language = UpdateLanguage(ctx);

  // The selection of the last run, on the base size the settings ask for.
  session.selection.SelectionSize = session.selection.BaseSize();
  session.selection.LoadCharger(ctx.cfg() / kChargerFile);

  // The UEFI loader: an empty value means GRUB 2, written back so that the menus and the
  // build read the same loader.
  if (ctx.settings.ReadString("Settings", "UEFI").empty()) ctx.settings.WriteString("Settings", "UEFI", "GRUB2");

  ctx.log.WriteLog("Run!");
  ctx.log.WriteLog(kStars);
  // No pause here: the log lines above are written whole, and nothing the window or the
  // command line does next waits on anything that would need time to settle.
  return StartupOutcome::Run;
}

bool ExitByCloseBox(Session& session) {
  AppContext& ctx = session.ctx;
  if (!ctx.ui->Question(rsexittitle.Text(), rsexitquestion.Text())) return false;
  ctx.log.WriteLog("Closing VELMO");
  for (char c : {'=', '*', '-', '*', '='}) ctx.log.WriteLog(Repeat(c, 41));
  return true;
}

bool ExitByCommand(Session& session) {
  AppContext& ctx = session.ctx;
  if (!ctx.ui->Question(rsexittitle.Text(), rsexitquestion.Text())) return false;
  ctx.log.WriteLog("Closing VELMO 1");
  std::error_code ec;
  for (const char* name : {"banner.ini", "temp.txt", "TestoNomeISO.txt", "uninstalled.ini", "VociMenu.ini"})
    fs::remove(ctx.cfg() / name, ec);
  fs::remove(ctx.program_folder / "CheckContiguous.txt", ec);
  return true;
}

}  // namespace velmo
