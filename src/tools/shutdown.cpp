/*
 * Decides whether to power off after a build and runs the power-off through a replaceable command.
 * The command lives in a function-local static guarded by a mutex. SetPowerOffCommand swaps it
 * under the lock, while ShutdownNow copies it under the lock and runs the copy outside it, so a
 * running power-off never holds up a swap.
 */
#include "tools/shutdown.h"

#include <mutex>

#include "app/context.h"
#include "app/tool_table.h"
#include "platform/process.h"
#include "tools/tools_strings.h"

namespace velmo {

namespace {

int SystemPowerOff(AppContext& ctx) {
  auto tool = EnsureTool(ctx, "shutdown.exe");
  if (!tool) return -1;
  std::vector<std::string> argv = tool->Command();
  ctx.log.WriteLog(QuoteCommandLine(argv));
  ProcessResult r = RunProcess(argv);
  if (!r.started) ctx.log.WriteLog(r.start_error);
  // -1 stands both for a missing tool and for a process that could not start.
  return r.started ? r.exit_code : -1;
}

std::mutex& CommandMutex() {
  static std::mutex mutex;
  return mutex;
}

PowerOffCommand& Command() {
  static PowerOffCommand command = SystemPowerOff;
  return command;
}

}  // namespace

bool ShutdownWanted(AppContext& ctx, bool usb_build) {
  return ctx.settings.ReadBool(usb_build ? "USB" : "ISO", "Shutdown", false);
}

PowerOffCommand SetPowerOffCommand(PowerOffCommand command) {
  std::lock_guard<std::mutex> lock(CommandMutex());
  PowerOffCommand old = std::move(Command());
  // An empty command restores SystemPowerOff, so ShutdownNow always has a command to call.
  Command() = command ? std::move(command) : PowerOffCommand(SystemPowerOff);
  return old;
}

int ShutdownNow(AppContext& ctx) {
  PowerOffCommand command;
  {
    std::lock_guard<std::mutex> lock(CommandMutex());
    command = Command();
  }
  ctx.log.WriteLog("Shutdown of the system");
  return command(ctx);
}

std::string ShutdownCountdown::Label(const AppContext* ctx) const {
  const std::string n = std::to_string(SecondsLeft);
  return FormatRs(rstimeremaining, "%d", {n}, "Time remaining: " + n, ctx ? &ctx->log : nullptr);
}

}  // namespace velmo
