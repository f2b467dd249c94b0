// velmo-cli catalogue encipher IN OUT / catalogue decipher IN OUT: the maintainer's
// plain catalogue files and their stored form. The key is the installation's (the
// settings of --home), or the built-in one when there is no settings file, so that the
// build can encipher the default catalogue before any program folder exists.

#include <iostream>
#include <memory>

#include "app/context.h"
#include "catalogue/catalogue_key.h"
#include "catalogue/maintainer_form.h"
#include "cli/cli.h"

namespace velmo::cli {
namespace {

struct Paths {
  std::string in;
  std::string out;
};

int Transform(Globals& globals, const Paths& paths, bool encipher) {
  AppContext ctx(globals.ProgramFolder(), globals.ui);
  std::string key = DeriveCatalogueKey(ctx);
  TransformResult result =
      encipher ? EncipherCatalogueFile(paths.in, paths.out, key) : DecipherCatalogueFile(paths.in, paths.out, key);
  if (!result.ok) {
    std::cerr << "velmo-cli catalogue: " << result.error << "\n";
    return kFailed;
  }
  std::cout << result.text << std::flush;
  return kDone;
}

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
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
