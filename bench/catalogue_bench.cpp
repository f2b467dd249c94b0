// Reading a large enciphered catalogue (5,000 entries) with ReadCatalogue, against a
// plain pugixml parse of the same document: the price of the line cipher and of the
// Software records. The steps are timed apart too (deciphering the stored lines, and
// parsing the deciphered document); the last lines give the ratio of the whole read to
// the plain parse (CPU time; the target is 2 at most), and the floor below which no
// reader of the stored form gets: deciphering the lines plus parsing what they yield (the
// rule values still enciphered, as stored, so that document is larger than the plain
// one), then with the records themselves at their cheapest (a copy of the finished
// records, every string allocated once and freed once).

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <pugixml.hpp>

#include "app/context.h"
#include "app/ui_port.h"
#include "catalogue/catalogue_key.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/cipher.h"
#include "catalogue/enciphered_file.h"
#include "catalogue/maintainer_form.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 5000;

std::string GeneratedCatalogue() {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<catalogue date=\"2026-12-01-10:00\">\n";
  for (int i = 0; i < kEntries; ++i) {
    xml << "  <software ID=\"s-gen-IMG-" << i << "\" name=\"Generated image " << i << "\" nameISO=\"image-" << i
        << "-*.iso\" version=\"1." << i % 10 << "\" disp=\"ui\" supporto=\"w\">\n"
        << "    <infos>\n"
        << "      <info name=\"TextHelp\">Generated entry number " << i
        << " with a help text of ordinary length.</info>\n"
        << "      <info name=\"LinkDownload\">https://example.org/images/image-" << i << ".iso</info>\n"
        << "      <info name=\"LinkHome\">https://example.org/</info>\n"
        << "      <info name=\"Categoria\">rescue tools</info>\n"
        << "    </infos>\n"
        << "    <regole>\n"
        << "      <regola name=\"DirEstrazione\">img" << i << "</regola>\n"
        << "      <regola name=\"CopyImage\">img" << i << "/image.iso</regola>\n"
        << "      <regola name=\"PathMenuUSB\">name_software|LINUX /memdisk|INITRD /img" << i
        << "/image.iso|iso raw</regola>\n"
        << "      <regola name=\"PathMenuISO\">name_software|LINUX /memdisk|INITRD /img" << i
        << "/image.iso|iso raw</regola>\n"
        << "      <regola name=\"Uninstall\">img" << i << "</regola>\n"
        << "    </regole>\n"
        << "  </software>\n";
  }
  xml << "</catalogue>\n";
  return xml.str();
}

// A program folder with the generated catalogue, plain and stored.
struct Fixture {
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "velmo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    home = pattern;
    fs::create_directories(home / "CFG");
    plain = home / "plain.xml";
    std::ofstream(plain) << GeneratedCatalogue();
    ctx = std::make_unique<velmo::AppContext>(home, ui);
    ctx->catalogue_key = velmo::DeriveKey(velmo::kDefaultPassPhrase, velmo::kDefaultKeyConstant);
    if (!velmo::EncipherCatalogueFile(plain, ctx->cfg() / "QIX_GEN.xml", ctx->catalogue_key).ok) std::abort();
  }
  ~Fixture() { fs::remove_all(home); }

  fs::path home, plain;
  velmo::SilentUi ui;
  std::unique_ptr<velmo::AppContext> ctx;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_ReadCatalogue(benchmark::State& state) {
  Fixture& f = Shared();
  const velmo::SoftwareList derivates;
  for (auto _ : state) {
    velmo::CatalogueRead read = velmo::ReadCatalogue(*f.ctx, "QIX_GEN.xml", derivates);
    if (read.entries.size() != kEntries) state.SkipWithError("entries lost");
    benchmark::DoNotOptimize(read);
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(f.ctx->cfg() / "QIX_GEN.xml"));
}
BENCHMARK(BM_ReadCatalogue)->Unit(benchmark::kMillisecond);

void BM_PlainPugixmlParse(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_file(f.plain.c_str())) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(f.plain));
}
BENCHMARK(BM_PlainPugixmlParse)->Unit(benchmark::kMillisecond);

void BM_DecipherLines(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string stored = velmo::ReadFile(f.ctx->cfg() / "QIX_GEN.xml").value_or("");
  const velmo::Cipher cipher(f.ctx->catalogue_key);
  for (auto _ : state) {
    velmo::DecipherCheck check;
    std::string text = velmo::DecipherLinesChecked(stored, cipher, check);
    if (text.empty()) state.SkipWithError("nothing deciphered");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_DecipherLines)->Unit(benchmark::kMillisecond);

void BM_ParseDeciphered(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string stored = velmo::ReadFile(f.ctx->cfg() / "QIX_GEN.xml").value_or("");
  const std::string text = velmo::DecipherLines(stored, velmo::Cipher(f.ctx->catalogue_key));
  std::string copy;
  for (auto _ : state) {
    // Parsed in place as the reader does; the fresh copy of the text is not timed.
    state.PauseTiming();
    copy = text;
    state.ResumeTiming();
    pugi::xml_document doc;
    // The reader's options: each element's text kept in the element.
    if (!doc.load_buffer_inplace(copy.data(), copy.size(), pugi::parse_default | pugi::parse_embed_pcdata,
                                 pugi::encoding_utf8))
      state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseDeciphered)->Unit(benchmark::kMillisecond);

void BM_CopyRecords(benchmark::State& state) {
  Fixture& f = Shared();
  const velmo::CatalogueRead read = velmo::ReadCatalogue(*f.ctx, "QIX_GEN.xml", velmo::SoftwareList{});
  for (auto _ : state) {
    velmo::SoftwareList copy = read.entries;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyRecords)->Unit(benchmark::kMillisecond);

// Keeps the CPU time per iteration of every benchmark while the console shows them.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        cpu_ms[run.run_name.function_name] = run.GetAdjustedCPUTime();
  }
  std::map<std::string, double> cpu_ms;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto plain = reporter.cpu_ms.find("BM_PlainPugixmlParse");
  if (plain == reporter.cpu_ms.end() || plain->second <= 0) return 0;
  for (const char* name : {"BM_ReadCatalogue", "BM_DecipherLines", "BM_ParseDeciphered", "BM_CopyRecords"}) {
    auto it = reporter.cpu_ms.find(name);
    if (it != reporter.cpu_ms.end())
      std::printf("%s / BM_PlainPugixmlParse: ratio %.2f%s\n", name, it->second / plain->second,
                  std::string(name) == "BM_ReadCatalogue" ? " (target 2 at most)" : "");
  }
  auto decipher = reporter.cpu_ms.find("BM_DecipherLines");
  auto parse = reporter.cpu_ms.find("BM_ParseDeciphered");
  auto records = reporter.cpu_ms.find("BM_CopyRecords");
  if (decipher != reporter.cpu_ms.end() && parse != reporter.cpu_ms.end()) {
    const double before_records = decipher->second + parse->second;
    std::printf("floor before the first record (deciphering + parsing the deciphered document): ratio %.2f\n",
                before_records / plain->second);
    if (records != reporter.cpu_ms.end())
      std::printf("floor with the records (+ copying the finished records): ratio %.2f\n",
                  (before_records + records->second) / plain->second);
  }
  return 0;
}
