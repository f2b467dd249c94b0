// MD5 + SHA-1 + SHA-256 of a 2 GiB image in one read (DigestFile) against md5sum alone
// on the same file in the same run. The file is read once before the timings, so both
// read it from the page cache: what is compared is the digesting, not the disk.
// Target: DigestFile takes at most 1.1 times md5sum's time.
//
// VELMO_BENCH_DIR chooses the scratch folder (default /var/tmp); VELMO_BENCH_MB the size.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/process.h"
#include "tools/file_digests.h"

namespace {

namespace fs = std::filesystem;

struct BenchFile {
  fs::path path;
  BenchFile() {
    const char* dir = std::getenv("VELMO_BENCH_DIR");
    const char* mb = std::getenv("VELMO_BENCH_MB");
    const std::uint64_t size = (mb ? std::strtoull(mb, nullptr, 10) : 2048) << 20;
    path = fs::path(dir ? dir : "/var/tmp") / ("velmo-hash-bench-" + std::to_string(::getpid()) + ".iso");
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block((1 << 20) / 8);
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t written = 0; written < size; written += 1 << 20) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
    }
    out.close();
    velmo::DigestFile(path);  // into the page cache
  }
  ~BenchFile() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

const BenchFile& File() {
  static BenchFile file;
  return file;
}

void BM_DigestFileMd5Sha1Sha256(benchmark::State& state) {
  const fs::path& path = File().path;
  for (auto _ : state) {
    auto digests = velmo::DigestFile(path);
    if (!digests.ok) state.SkipWithError(digests.error.c_str());
    benchmark::DoNotOptimize(digests.md5);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

void BM_Md5sumAlone(benchmark::State& state) {
  const fs::path& path = File().path;
  velmo::ProcessOptions options;
  options.mode = velmo::LaunchMode::ReadHidden;
  for (auto _ : state) {
    auto result = velmo::RunProcess({"md5sum", path.string()}, options);
    if (!result.ok()) state.SkipWithError("md5sum failed");
    benchmark::DoNotOptimize(result.output);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

// md5sum first, then the three digests; two repetitions of three runs each.
BENCHMARK(BM_Md5sumAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(2);
BENCHMARK(BM_DigestFileMd5Sha1Sha256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(2);

}  // namespace

BENCHMARK_MAIN();
