// velmo-cli settings           the settings report, then where each kind of file lives
// velmo-cli set SECTION/KEY V  one setting ("-" as the proxy password reads it from stdin)
// velmo-cli strings --pot      a PO template of every resource string, for translators

#include <algorithm>
#include <cctype>
#include <iostream>

#include "app/ascii_text.h"
#include "app/config.h"
#include "app/context.h"
#include "app/po_file.h"
#include "app/proxy_secret.h"
#include "app/resource_string.h"
#include "app/settings_report.h"
#include "cli/cli.h"

namespace velmo::cli {
namespace {

// The configuration is loaded as at start-up but with no drive and no burner chosen. When no
// settings file exists afterwards, the command fails before printing anything. The report gets
// empty selected sizes, and a blank report line separates it from the folder lines.
int PrintSettings(Globals& globals) {
  AppContext ctx(globals.Layout(), globals.ui);
  Config config;
  config.LoadConfig(ctx, {.drive_chosen = false, .burner_known = false});
  if (!ctx.settings.Exists()) return kFailed;
  ShowSettingsReport(ctx, config.marks.MenuUSBEFI, SelectedSizes{});
  ctx.ui->AddReport("");
  for (const auto& line : FolderReport(ctx.layout)) ctx.ui->AddReport(line);
  return kDone;
}

int SetOne(Globals& globals, const std::string& name, std::string value) {
  auto slash = name.find('/');
  // A name with no slash ("USB"), a leading slash ("/TempFolder") or a trailing slash ("USB/") is
  // a usage error. Only the first slash splits, so "A/B/C" gives section "A" and key "B/C".
  if (slash == std::string::npos || slash == 0 || slash + 1 == name.size()) {
    std::cerr << "velmo-cli: the setting is named SECTION/KEY, as USB/TempFolder\n";
    return kUsage;
  }
  std::string section = name.substr(0, slash), key = name.substr(slash + 1);
  AppContext ctx(globals.Layout(), globals.ui);
  // Section and key are matched case-insensitively, so "download/PROXY_PASS" also takes this path.
  // Every other setting is written as given through WriteString below.
  if (EqualsNoCase(section, "Download") && EqualsNoCase(key, "proxy_pass")) {
    // A password given as an argument would sit in the shell history and the process list.
    if (value != "-") {
      std::cerr << "velmo-cli: give the proxy password as \"-\" and type it on standard input\n";
      return kUsage;
    }
    // Only the first line of standard input is read. End of input or an empty line gives kUsage,
    // and nothing is written.
    if (!std::getline(std::cin, value) || value.empty()) return kUsage;
    return WriteProxyPassword(ctx, value) ? kDone : kFailed;
  }
  return ctx.settings.WriteString(section, key, value) ? kDone : kFailed;
}

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  auto* settings = app.add_subcommand("settings", "print the settings report");
  settings->callback([&globals, &run] { run = [&globals] { return PrintSettings(globals); }; });

  auto* set = app.add_subcommand("set", "store one setting, named SECTION/KEY");
  // The callbacks store lambdas that run after parsing, once Register has returned, so the values
  // CLI11 fills must have static storage.
  static std::string name, value;
  set->add_option("setting", name, "SECTION/KEY")->required();
  set->add_option("value", value, "the value as it is stored")->required();
  set->callback([&globals, &run] { run = [&globals] { return SetOne(globals, name, value); }; });

  auto* strings = app.add_subcommand("strings", "the program's resource strings");
  static bool pot = false;
  strings->add_flag("--pot", pot, "print a PO template of every resource string");
  strings->callback([&run] {
    run = [] {
      // Without --pot, each registered string becomes one line, in name order: its name, a tab,
      // then its English text quoted as in a PO file.
      if (!pot) {
        auto sorted = Translator::Registry();
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto* a, const auto* b) { return std::string(a->name()) < b->name(); });
        for (const auto* rs : sorted) std::cout << rs->name() << "\t" << PoQuote(rs->english()) << "\n";
        return kDone;
      }
      std::cout << PoTemplate(Translator::Registry());
      return kDone;
    };
  });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
