#pragma once
// "Check for update" and "Force Qix Updates" run to the end on the calling thread: the
// request, straight to the server (no ping first), and the answer. The command line and
// the tests use it; the window runs the same steps with the request on its own thread.

#include <functional>
#include <string>
#include <vector>

#include "updates/process_update.h"

namespace velmo {

struct AppContext;

struct UpdateCommandResult {
  enum Outcome { kNoAnswer, kApplied, kRefused, kText };
  Outcome outcome = kNoAnswer;
  std::string error;  // why the request brought no answer
  ProcessUpdateResult answer;
};

// `force`: the request asks for everything (CFG/ForceUpdate.txt is created first).
// `reload` runs after an archive was applied, before the closing status texts, to read
// the catalogue, the lists and the language again.
UpdateCommandResult RunUpdateCommand(AppContext& ctx, const std::vector<std::string>& catalogue_versions, bool force,
                                     const std::function<void(const ProcessUpdateResult&)>& reload);

// The file marking the next request as forced.
bool CreateForceUpdateMarker(AppContext& ctx);

}  // namespace velmo
