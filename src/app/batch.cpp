#include "app/batch.h"

#include <chrono>
#include <future>
#include <thread>

#include "app/context.h"
#include "platform/process.h"

namespace velmo {

bool RunBatch(AppContext& ctx, const std::vector<std::string>& argv, BatchStyle style, int pause_ms) {
  ProcessOptions options;
  options.working_dir = ctx.working_dir;
  ctx.log.WriteLog("Run " + QuoteCommandLine(argv));

  if (style != BatchStyle::Hidden) {
    options.mode = LaunchMode::WaitVisible;
    auto result = RunProcess(argv, options);
    if (!result.started) ctx.log.WriteLog("Command not started: " + result.start_error);
    return result.started;
  }

  // Hidden: a thread of its own runs and reaps the child; the caller only learns whether
  // it started. The thread keeps copies, so it may outlive the caller.
  auto started = std::make_shared<std::promise<bool>>();
  std::future<bool> started_future = started->get_future();
  options.mode = LaunchMode::WaitHidden;
  options.on_start = [started](pid_t) { started->set_value(true); };
  std::thread([argv, options, started] {
    auto result = RunProcess(argv, options);
    if (!result.started) started->set_value(false);
  }).detach();
  bool ok = started_future.get();
  if (!ok) ctx.log.WriteLog("Command not started: " + QuoteCommandLine(argv));
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  return ok;
}

}  // namespace velmo
