/*
 * Handles the file that the update server's answer was saved into. When TestArchive accepts it as
 * an archive, the detached signature is verified against the configured public key. The contents
 * are then staged, their ".inc" notes are copied to the log folder, and the staged files are
 * applied; any failed step is refused, with the reason logged and shown. Otherwise the file is
 * read as text line by line, and each directive is shown as a message, a report line or a status
 * text. The answer and its signature file are deleted afterwards, and FinishAppliedUpdate later
 * clears the notes.
 */
#include "updates/process_update.h"

#include <fstream>
#include <sstream>

#include "app/archive.h"
#include "app/context.h"
#include "app/file_in_use.h"
#include "app/format.h"
#include "app/resource_string.h"
#include "catalogue/catalogue_files.h"
#include "updates/signature.h"
#include "updates/update_archive.h"
#include "updates/update_request.h"
#include "updates/update_settings.h"
#include "updates/update_strings.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Removes every occurrence of the word, then expands "@crlf"; the blank after the word stays, so
// "velmostatusbar Checking" becomes " Checking".
std::string Without(std::string_view line, std::string_view word) {
  std::string text(line);
  for (size_t at; (at = text.find(word)) != std::string::npos;) text.erase(at, word.size());
  return ExpandCrlf(text);
}

// Reads the whole file as bytes; it is used only for the signature file, whose existence is
// checked first.
std::string ReadSmallFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Deletes the "*.inc" files of `folder` (and below it with `recursive`) that are not in use.
void DeleteNotes(AppContext& ctx, const fs::path& folder, bool recursive) {
  // Paths are gathered first and removed after the walk, so the folder is not changed while it is
  // iterated; the walk stops at the first error.
  std::error_code ec;
  std::vector<fs::path> notes;
  auto take = [&](const fs::directory_entry& entry) {
    if (entry.is_regular_file(ec) && entry.path().extension() == ".inc") notes.push_back(entry.path());
  };
  if (recursive) {
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      take(*it);
  } else {
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      take(*it);
  }
  for (const auto& note : notes)
    if (!IsFileInUse(ctx, note)) fs::remove(note, ec);
}

// The reason goes to result.refusal, to both logs, to the report and to an error box.
void Refuse(AppContext& ctx, ProcessUpdateResult& result, const std::string& reason) {
  result.refusal = reason;
  ctx.log.WriteLog("Update refused: " + reason);
  ctx.log.WriteCriticalLog("Update refused: " + reason);
  const std::string text = FormatRs(rsupdrefused, "%s", {reason}, "The update was not applied: " + reason, &ctx.log);
  ctx.ui->AddReport(text);
  ctx.ui->Message(MessageKind::Error, "", text);
}

}  // namespace

UpdateDirective ParseUpdateDirective(std::string_view line) {
  struct Word {
    const char* word;
    UpdateDirective::Kind kind;
  };
  // The first word found anywhere in the line wins, in this order, and the match is
  // case-sensitive. The no-update phrases are checked only when no directive word occurs.
  for (const Word& w :
       {Word{"velmoerrore", UpdateDirective::kError}, Word{"velmoshowmessage", UpdateDirective::kShowMessage},
        Word{"velmoreportedit", UpdateDirective::kReportEdit}, Word{"velmostatusbar", UpdateDirective::kStatusBar}})
    if (line.find(w.word) != std::string_view::npos) return {w.kind, Without(line, w.word)};
  if (line.find("nessun aggiornamento") != std::string_view::npos ||
      line.find("nessun software VELMO_1 da aggiornare") != std::string_view::npos)
    return {UpdateDirective::kNoUpdate, {}};
  // Any other line is kNone and is only logged by ProcessUpdate.
  return {};
}

fs::path UpdateStageFolder(const AppContext& ctx) { return ctx.program_folder / "update.stage"; }

ProcessUpdateResult ProcessUpdate(AppContext& ctx, const fs::path& update_file) {
  ProcessUpdateResult result;
  std::error_code ec;
  const fs::path signature_file = SignatureFilePath(update_file);
  ctx.log.WriteLog("-=-=-0-=-=-");
  // TestArchive picks the branch: an archive is never read as text, even when it is refused.
  if (TestArchive(ctx, update_file)) {
    result.kind = ProcessUpdateResult::kArchive;
    // Rule scripts, catalogue and tools are code: nothing of an archive is used before
    // its signature verifies.
    const std::string signature = fs::exists(signature_file, ec) ? ReadSmallFile(signature_file) : std::string();
    const SignatureCheck check = VerifyFileSignature(update_file, signature, ReadUpdateSettings(ctx).public_key);
    if (check != SignatureCheck::kValid) {
      Refuse(ctx, result, SignatureCheckText(check));
    } else {
      ctx.log.WriteLog("-=-=-0A-=-=-");
      ctx.log.WriteLog("Files update are correct --");
      const fs::path stage = UpdateStageFolder(ctx);
      StageResult staged = StageUpdateArchive(ctx, update_file, stage);
      if (!staged.ok) {
        Refuse(ctx, result, staged.reason);
      } else {
        // The notes of the archive wait in the log folder until the update is done.
        const fs::path log_folder = ctx.log.Folder();
        fs::create_directories(log_folder, ec);
        // The notes are copied before applying. A failed apply deletes them again below; after
        // success, FinishAppliedUpdate removes them.
        for (auto it = fs::recursive_directory_iterator(stage, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
          if (it->is_regular_file() && it->path().extension() == ".inc")
            fs::copy_file(it->path(), log_folder / it->path().filename(), fs::copy_options::overwrite_existing, ec);
        result.what = ApplyStagedUpdate(ctx, stage);
        if (!result.what.ok) {
          Refuse(ctx, result, result.what.reason);
          DeleteNotes(ctx, log_folder, false);
        } else {
          result.applied = true;
        }
      }
      // The staging folder is removed whatever the outcome of staging or applying.
      fs::remove_all(stage, ec);
    }
    // The answer and its signature are deleted even after a refusal.
    fs::remove(update_file, ec);
    fs::remove(signature_file, ec);
    return result;
  }

  // With no archive and no file the result stays kNoAnswer and nothing else happens.
  if (!fs::exists(update_file, ec)) return result;
  result.kind = ProcessUpdateResult::kText;
  const auto size = fs::file_size(update_file, ec);
  ctx.log.WriteLog("-=-=-0B-=-=-");
  // A file_size error is logged as size 0.
  ctx.log.WriteLog("=== FILE UPDATE regole.zip SIZE (" + FormatSize(ec ? 0 : static_cast<std::int64_t>(size)) + ")");
  const fs::path iso_ini = ctx.cfg() / kIsoIniFile;
  // The ISO ini in the cfg folder is deleted before the lines are handled, unless it is in use.
  if (fs::exists(iso_ini, ec) && !IsFileInUse(ctx, iso_ini)) fs::remove(iso_ini, ec);
  ctx.ui->SetStatus(kPanelActivity, "... " + rsupddownloaded.Text() + " ....");
  {
    std::ifstream in(update_file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ctx.ui->SetStatus(kPanelActivity, rsupdupdating.Text());
      ctx.log.WriteLog("server message: " + line);
      // Each line is logged and then only shown, never executed.
      const UpdateDirective d = ParseUpdateDirective(line);
      switch (d.kind) {
        case UpdateDirective::kError:
          ctx.ui->Message(MessageKind::Error, "", d.text);
          break;
        case UpdateDirective::kShowMessage:
          ctx.ui->Message(MessageKind::Information, "", d.text);
          break;
        case UpdateDirective::kReportEdit:
          ctx.ui->AddReport("");
          ctx.ui->AddReport(d.text);
          break;
        case UpdateDirective::kStatusBar:
          ctx.ui->SetStatus(kPanelActivity, d.text);
          break;
        case UpdateDirective::kNoUpdate:
          result.no_update = true;
          ctx.ui->SetStatusLabel(rsupdnoupdate.Text());
          break;
        case UpdateDirective::kNone:
          break;
      }
    }
  }
  // An answer still in use stays on disk; its signature is removed in any case.
  if (!IsFileInUse(ctx, update_file)) fs::remove(update_file, ec);
  fs::remove(signature_file, ec);
  ctx.log.WriteLog("-=-=-0BF-=-=-");
  return result;
}

void FinishAppliedUpdate(AppContext& ctx) {
  ctx.ui->SetStatus(kPanelState, " Ready");
  ctx.ui->SetStatus(kPanelActivity, rsupdupdated.Text());
  ctx.ui->AddReport(" ..." + rsupdupdated.Text());
  // Notes go from the log folder, the program folder and, recursively, the cfg folder; files in
  // use are skipped.
  DeleteNotes(ctx, ctx.log.Folder(), false);
  // The places an update writes to; image folders and the user's files are left alone.
  DeleteNotes(ctx, ctx.program_folder, false);
  DeleteNotes(ctx, ctx.cfg(), true);
  ctx.log.WriteLog("-=-=-0AF-=-=-");
}

}  // namespace velmo
