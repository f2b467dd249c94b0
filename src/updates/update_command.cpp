/*
 * Runs one update check to the end on the calling thread. It returns early, changing only the
 * status texts, when no server is set. Otherwise it optionally writes the force marker, runs the
 * request job synchronously, and hands the saved answer to ProcessUpdate. An applied archive
 * triggers `reload` and then FinishAppliedUpdate, in that order.
 */
#include "updates/update_command.h"

#include <fstream>

#include "app/context.h"
#include "updates/update_request.h"
#include "updates/update_settings.h"
#include "updates/update_strings.h"

namespace velmo {

// Truncating creates an empty file; its existence alone is what LastUpdateTime tests and then
// deletes. Returns whether the file could be opened.
bool CreateForceUpdateMarker(AppContext& ctx) {
  std::ofstream marker(ctx.cfg() / kForceUpdateFile, std::ios::trunc);
  return static_cast<bool>(marker);
}

UpdateCommandResult RunUpdateCommand(AppContext& ctx, const std::vector<std::string>& catalogue_versions, bool force,
                                     const std::function<void(const ProcessUpdateResult&)>& reload) {
  UpdateCommandResult result;
  ctx.ui->ClearReport();
  if (!HasUpdateServer(ctx)) {
    // Nobody to ask: said as it is, and no request goes anywhere.
    result.error = rsupdnoserver.Text();
    ctx.log.WriteLog("No update server configured");
    ctx.ui->SetStatus(kPanelActivity, result.error);
    if (!force) ctx.ui->SetStatusLabel(result.error);
    return result;
  }
  if (force) {
    CreateForceUpdateMarker(ctx);
    ctx.ui->SetStatus(kPanelActivity, rsupdforce.Text());
  } else {
    ctx.ui->SetStatus(kPanelActivity, rsupdcheckforupdate.Text());
    ctx.ui->SetStatusLabel(rsupdcheckforupdate.Text());
  }
  ctx.ui->SetStatus(kPanelActivity, rsupdchecking.Text());
  UpdateCheckJob request(ctx, catalogue_versions);
  // Run executes here rather than on a thread, so the job's destructor finds nothing to join.
  request.Run();
  result.error = request.error;
  // Called whatever the request's result. Run removed any earlier answer first, so only a file
  // saved by this request can be processed.
  result.answer = ProcessUpdate(ctx, request.UpdateFile);
  switch (result.answer.kind) {
    case ProcessUpdateResult::kNoAnswer:
      result.outcome = UpdateCommandResult::kNoAnswer;
      break;
    case ProcessUpdateResult::kText:
      result.outcome = UpdateCommandResult::kText;
      break;
    case ProcessUpdateResult::kArchive:
      result.outcome = result.answer.applied ? UpdateCommandResult::kApplied : UpdateCommandResult::kRefused;
      if (result.answer.applied) {
        // The reload runs before FinishAppliedUpdate and the "updated" label.
        if (reload) reload(result.answer);
        FinishAppliedUpdate(ctx);
        ctx.ui->SetStatusLabel(rsupdupdated.Text());
        ctx.log.WriteLog("6967 updateVELMO");
      }
      break;
  }
  ctx.ui->SetStatus(kPanelState, " Ready");
  return result;
}

}  // namespace velmo
