#include <iostream>

#include <fmt/format.h>

#include "cli/cli.h"
#include "shell/startup.h"

namespace velmo::cli {

std::unique_ptr<Session> StartSession(Globals& globals, int& exit_code) {
  auto session = std::make_unique<Session>(globals.ProgramFolder(), globals.ui);
  // The program's relative look-ups (CFG/ of the start-up checks) go from its folder.
  session->ctx.working_dir = session->ctx.program_folder;
  switch (RunStartup(*session)) {
    case StartupOutcome::Run:
      exit_code = kDone;
      return session;
    case StartupOutcome::AlreadyRunning:
    case StartupOutcome::Failed:
      exit_code = kFailed;
      return nullptr;
  }
  return nullptr;
}

namespace {

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20)
          out += fmt::format("\\u{:04x}", c);
        else
          out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* const kPageNames[] = {"Antivirus", "Utility", "Linux", "Windows", "Extra", "Useful software"};

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  auto* list = app.add_subcommand("list", "start up and list every catalogue entry");
  static bool json = false;
  list->add_flag("--json", json, "print JSON");
  list->callback([&globals, &run] {
    run = [&globals]() -> int {
      int rc = kDone;
      auto session = StartSession(globals, rc);
      if (!session) return rc;
      if (!json)
        std::cout << "tab\tID\tname\tversion\timage name\tassigned image\tselected\n";
      else
        std::cout << "[";
      bool first = true;
      for (int page = 0; page < CatalogueLists::kPages; ++page) {
        for (const auto& e : *session->lists.Page(page)) {
          const bool selected = session->selection.IsSelected(e.ID);
          if (json) {
            std::cout << (first ? "\n" : ",\n") << "  {\"tab\": " << JsonText(kPageNames[page])
                      << ", \"id\": " << JsonText(e.ID) << ", \"name\": " << JsonText(e.Name)
                      << ", \"version\": " << JsonText(e.Version) << ", \"image_name\": " << JsonText(e.NameISO)
                      << ", \"assigned\": " << (e.IsoFile.empty() ? "null" : JsonText(e.ImagePath()))
                      << ", \"selected\": " << (selected ? "true" : "false") << "}";
          } else {
            std::cout << kPageNames[page] << "\t" << e.ID << "\t" << e.Name << "\t" << e.Version << "\t" << e.NameISO
                      << "\t" << (e.IsoFile.empty() ? "-" : e.ImagePath()) << "\t" << (selected ? "yes" : "no") << "\n";
          }
          first = false;
        }
      }
      if (json) std::cout << "\n]\n";
      return kDone;
    };
  });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
