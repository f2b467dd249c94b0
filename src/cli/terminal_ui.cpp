#include <iostream>

#include "cli/build_progress.h"
#include "cli/cli.h"
#include "platform/terminal.h"

namespace velmo::cli {

namespace {
// The boxes' line breaks are LF CR; a terminal wants plain LF.
std::string Plain(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (out.empty() || out.back() != '\n') out += '\n';
      continue;
    }
    if (text[i] == '\n' && !out.empty() && out.back() == '\n' && i > 0 && text[i - 1] == '\r') continue;
    out += text[i];
  }
  return out;
}
// Clears the live status area while something is printed, and draws it again after.
class AreaPause {
 public:
  explicit AreaPause(StatusArea* area) : area_(area && area->Drawn() ? area : nullptr) {
    if (area_) area_->Clear();
  }
  ~AreaPause() {
    if (area_) area_->Draw();
  }

 private:
  StatusArea* area_;
};

// One line typed on the terminal; false when Ctrl+C or SIGTERM came first. The wait
// looks at the signal flag between short polls: a signal that arrives just before
// the read would not interrupt it, and the read would wait for ever.
bool ReadTerminalLine(std::string& line) {
  for (;;) {
    if (InterruptReceived()) return false;
    if (WaitForStandardInput(100)) break;
  }
  return static_cast<bool>(std::getline(std::cin, line)) && !InterruptReceived();
}
}  // namespace

void TerminalUi::Message(MessageKind kind, const std::string& title, const std::string& text) {
  AreaPause pause(area);
  const char* tag = kind == MessageKind::Error ? "error" : kind == MessageKind::Warning ? "warning" : "info";
  std::cerr << "[" << tag << "] " << (title.empty() ? "" : title + ": ") << Plain(text) << "\n";
}

bool TerminalUi::Question(const std::string& title, const std::string& text) {
  AreaPause pause(area);
  std::cerr << "[question] " << (title.empty() ? "" : title + ": ") << Plain(text) << " [y/N] ";
  if (yes) {
    std::cerr << "y (--yes)\n";
    return true;
  }
  if (!StandardInputIsTerminal()) {
    std::cerr << "n (no terminal; use --yes)\n";
    return false;
  }
  std::string answer;
  if (!ReadTerminalLine(answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

std::optional<std::string> TerminalUi::ChooseFolder(const std::string& title, const std::string&) {
  if (!StandardInputIsTerminal()) return std::nullopt;
  std::cerr << title << ": ";
  std::string path;
  if (!ReadTerminalLine(path) || path.empty()) return std::nullopt;
  return path;
}

std::optional<std::string> TerminalUi::ChooseFile(const std::string& title, const std::string& start,
                                                  const std::string&) {
  return ChooseFolder(title, start);
}

void TerminalUi::SetStatus(int panel, const std::string& text) {
  if (quiet || json || text.empty() || panel == kPanelTime) return;
  AreaPause pause(area);
  std::cout << "[status " << panel << "] " << text << std::endl;
}

void TerminalUi::SetStatusLabel(const std::string& text) {
  if (quiet || json || text.empty()) return;
  AreaPause pause(area);
  std::cout << "[step] " << text << std::endl;
}

void TerminalUi::AddReport(const std::string& line) {
  if (quiet) return;
  if (json) {
    std::cout << "{\"event\":\"report\",\"text\":" << JsonString(Plain(line)) << "}" << std::endl;
    return;
  }
  AreaPause pause(area);
  std::cout << Plain(line) << std::endl;
}

void TerminalUi::SetProgress(int bar, std::int64_t position, std::int64_t max) {
  // The builds draw their own bars; these lines are for --verbose.
  if (!verbose || quiet || json || bar < 1 || bar > 2 || max <= 0) return;
  std::int64_t percent = position * 100 / max;
  if (percent == last_percent_[bar]) return;
  last_percent_[bar] = percent;
  if (percent % 10 == 0 || percent == 100) std::cout << "[bar " << bar << "] " << percent << "%" << std::endl;
}

}  // namespace velmo::cli
