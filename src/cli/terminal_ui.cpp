#include <iostream>
#include <mutex>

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
// What a line is compared by: its words without the spaces and dots around them
// (" ...Verification successful!! " and "Verification successful!!" say the same).
std::string Key(const std::string& text) {
  const size_t first = text.find_first_not_of(" .\t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" .\t") + 1 - first);
}

// The status-bar panels other than the activity as --verbose names them.
const char* PanelName(int panel) {
  switch (panel) {
    case kPanelState:
      return "state";
    case kPanelDownloads:
      return "downloads";
    case kPanelSelected:
      return "selected";
    default:
      return "status";
  }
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
  // The window also puts some messages in its status bar: here they were said.
  std::lock_guard<std::mutex> lock(print_mutex_);
  last_key_ = Key(Plain(text));
  last_from_status_ = true;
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

// The window shows the same text in its status bar, its status label and its report
// pane; a terminal shows it once. The activity panel and the status label are printed
// as lines (unless the line just before says the same); the state, the download counter
// and the number of selected images are shown with --verbose only; the elapsed time
// never (a build shows its own).
void TerminalUi::SetStatus(int panel, const std::string& text) {
  if (quiet || json || panel == kPanelTime) return;
  if (panel != kPanelActivity) {
    if (verbose && !Key(text).empty()) PrintLine(std::string(PanelName(panel)) + ": " + Key(text), false);
    return;
  }
  PrintLine(text, false);
}

void TerminalUi::SetStatusLabel(const std::string& text) {
  if (quiet || json) return;
  PrintLine(text, false);
}

void TerminalUi::AddReport(const std::string& line) {
  if (quiet) return;
  if (json) {
    std::cout << "{\"event\":\"report\",\"text\":" << JsonString(Plain(line)) << "}" << std::endl;
    return;
  }
  PrintLine(line, true);
}

void TerminalUi::PrintLine(const std::string& text, bool report) {
  std::string shown = ForScreen(Plain(text));
  const std::string key = Key(shown);
  std::lock_guard<std::mutex> lock(print_mutex_);
  // A report keeps its empty lines and rulers; a status line is only its words.
  if (!report) {
    if (key.empty() || key == last_key_) return;
    shown = shown.substr(shown.find_first_not_of(' '), shown.find_last_not_of(' ') + 1 - shown.find_first_not_of(' '));
  } else if (!key.empty() && key == last_key_ && last_from_status_) {
    // The report line of the status just printed: the same event.
    return;
  }
  last_key_ = key;
  last_from_status_ = !report;
  AreaPause pause(area);
  std::cout << shown << std::endl;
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
