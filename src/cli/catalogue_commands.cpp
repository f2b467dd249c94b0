// velmo-cli catalogue encipher IN OUT / catalogue decipher IN OUT: the maintainer's
// plain catalogue files and their stored form. The key is the installation's (the
// settings of --home), or the built-in one when there is no settings file, so that the
// build can encipher the default catalogue before any program folder exists.
// velmo-cli catalogue table OUT: the installation's catalogue as a Markdown table.

#include <fstream>
#include <iostream>
#include <memory>

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_key.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/catalogue_table.h"
#include "catalogue/maintainer_form.h"
#include "catalogue/packaged_catalogue.h"
#include "cli/cli.h"

namespace velmo::cli {
namespace {

// Held through a shared_ptr by both the sub-command's callback and the stored run lambda, so CLI11
// can write the parsed IN and OUT into it after Register has returned and Transform can read them
// later.
struct Paths {
  std::string in;
  std::string out;
};

// Gets the key from the context and runs one direction of the file transform; a failure prints the
// result's error to standard error and gives kFailed (1), a success prints result.text to standard
// output and gives kDone (0).
int Transform(Globals& globals, const Paths& paths, bool encipher) {
  AppContext ctx(globals.Layout(), globals.ui);
  std::string key = DeriveCatalogueKey(ctx);
  TransformResult result =
      encipher ? EncipherCatalogueFile(paths.in, paths.out, key) : DecipherCatalogueFile(paths.in, paths.out, key);
  if (!result.ok) {
    std::cerr << "velmo-cli catalogue: " << result.error << "\n";
    return kFailed;
  }
  // Flushed so the text is out before the exit code is returned.
  std::cout << result.text << std::flush;
  return kDone;
}

int Table(Globals& globals, const std::string& out) {
  AppContext ctx(globals.Layout(), globals.ui);
  // Stored in the context because SeedUserCatalogue and the reads below take the key from ctx, not
  // as an argument.
  ctx.catalogue_key = DeriveCatalogueKey(ctx);
  SeedUserCatalogue(ctx);
  // The derivates are read first: each catalogue read and CatalogueRows get their entries, and the
  // page gets their version.
  CatalogueRead derivates = ReadDerivates(ctx);
  if (derivates.status != CatalogueStatus::kRead) {
    std::cerr << "velmo-cli catalogue table: " << kDerivatesFile << " cannot be read\n";
    return kFailed;
  }
  std::vector<CatalogueTableRow> rows;
  // The order of this list is the order of the rows in the table.
  const std::pair<const char*, const char*> files[] = {{kAntivirusCatalogue, "Antivirus"},
                                                       {kUtilityCatalogue, "Utility"},
                                                       {kLinuxCatalogue, "Linux"},
                                                       {kWindowsCatalogue, "Windows"}};
  // Any one unreadable catalogue stops the command with kFailed before anything is written, so a
  // partial table never reaches OUT.
  for (const auto& [file, category] : files) {
    CatalogueRead read = ReadCatalogue(ctx, file, derivates.entries);
    if (read.status != CatalogueStatus::kRead) {
      std::cerr << "velmo-cli catalogue table: " << file << " cannot be read\n";
      return kFailed;
    }
    std::vector<CatalogueTableRow> part = CatalogueRows(read.entries, category, derivates.entries);
    rows.insert(rows.end(), part.begin(), part.end());
  }
  std::string page = CatalogueTableMarkdown(rows, derivates.version);
  // With "-" only the page goes to standard output, with no count line after it, so the output can
  // be piped as it is.
  if (out == "-") {
    std::cout << page << std::flush;
    return kDone;
  }
  // trunc replaces an existing file; binary keeps the page's line endings as they are.
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file << page;
  file.close();
  // Checked after close so that a write failing while the buffered page is flushed is also
  // reported.
  if (!file) {
    std::cerr << "velmo-cli catalogue table: cannot write " << out << "\n";
    return kFailed;
  }
  std::cout << rows.size() << " entries written to " << out << "\n";
  return kDone;
}

// The callbacks run while the command line is parsed and only store the work in `run`, which the
// caller runs afterwards. They capture `run` and `globals` by reference, so both must outlive the
// parse and the run. Each pass of the loop makes one sub-command with its own Paths.
void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  auto* catalogue = app.add_subcommand("catalogue", "catalogue files: plain maintainer form and stored form");
  catalogue->require_subcommand(1);
  for (bool encipher : {true, false}) {
    auto paths = std::make_shared<Paths>();
    auto* command = catalogue->add_subcommand(encipher ? "encipher" : "decipher",
                                              encipher ? "plain XML (rule values in clear) -> stored enciphered file"
                                                       : "stored enciphered file -> plain XML (rule values in clear)");
    command->add_option("IN", paths->in, "input file")->required();
    command->add_option("OUT", paths->out, "output file (\"-\": standard output)")->required();
    command->callback([&run, &globals, paths, encipher] {
      run = [&globals, paths, encipher] { return Transform(globals, *paths, encipher); };
    });
  }
  // Shared by the option and the run lambda for the same reason as Paths.
  auto out = std::make_shared<std::string>();
  auto* table = catalogue->add_subcommand("table", "the catalogue as a Markdown table (family, firmware, build)");
  table->add_option("OUT", *out, "output file (\"-\": standard output)")->required();
  table->callback([&run, &globals, out] { run = [&globals, out] { return Table(globals, *out); }; });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
