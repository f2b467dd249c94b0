// Running a short program through RunProcess, against a bare posix_spawn and waitpid of
// the same program: the price of the runner's pipe, polling and reaping. A build runs a
// few hundred tools (7-Zip, mtools, syslinux), so a fixed cost per run shows in it.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/process.h"

extern char** environ;

namespace {

const std::string kTrue = velmo::FindProgram("true").string();

void BM_RunProcessMerged(benchmark::State& state) {
  velmo::ProcessOptions options;
  options.mode = velmo::LaunchMode::ReadMerged;
  for (auto _ : state) benchmark::DoNotOptimize(velmo::RunProcess({kTrue}, options).exit_code);
}
BENCHMARK(BM_RunProcessMerged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunProcessHidden(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(velmo::RunProcess({kTrue}).exit_code);
}
BENCHMARK(BM_RunProcessHidden)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSpawnAndWait(benchmark::State& state) {
  char* argv[] = {const_cast<char*>(kTrue.c_str()), nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, kTrue.c_str(), nullptr, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_BareSpawnAndWait)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
