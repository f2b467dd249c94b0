#pragma once
// The narrow port through which core operations talk to the person: message boxes,
// questions, file and folder choices, the status bar, the status label, the report
// pane and the two progress bars. The window implements it with Qt, the command line
// with the terminal, tests with ScriptedUi.
//
// Worker threads call it too: an implementation must be safe to call from any thread
// (the window marshals each call onto its own thread and waits for it).

#include <cstdint>
#include <optional>
#include <string>

namespace velmo {

enum class MessageKind { Information, Warning, Error };

// Status-bar panels: state, activity, elapsed build time, downloads, selected images.
enum StatusPanel : int { kPanelState = 0, kPanelActivity = 1, kPanelTime = 2, kPanelDownloads = 3, kPanelSelected = 4 };

class UiPort {
 public:
  virtual ~UiPort() = default;

  virtual void Message(MessageKind kind, const std::string& title, const std::string& text) = 0;
  // A Yes/No confirmation; true means Yes.
  virtual bool Question(const std::string& title, const std::string& text) = 0;
  // A folder or file choice; nullopt when the person cancels.
  virtual std::optional<std::string> ChooseFolder(const std::string& title, const std::string& start) = 0;
  virtual std::optional<std::string> ChooseFile(const std::string& title, const std::string& start,
                                                const std::string& filter) = 0;

  virtual void SetStatus(int panel, const std::string& text) = 0;
  // The label `Status` above the progress bars.
  virtual void SetStatusLabel(const std::string& text) = 0;
  virtual void AddReport(const std::string& line) = 0;
  virtual void ClearReport() = 0;
  // bar is 1 or 2; max 0 hides the bar's scale.
  virtual void SetProgress(int bar, std::int64_t position, std::int64_t max) = 0;
};

// A port that says nothing and answers No: for operations run without a person.
class SilentUi : public UiPort {
 public:
  void Message(MessageKind, const std::string&, const std::string&) override {}
  bool Question(const std::string&, const std::string&) override { return false; }
  std::optional<std::string> ChooseFolder(const std::string&, const std::string&) override { return {}; }
  std::optional<std::string> ChooseFile(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  void SetStatus(int, const std::string&) override {}
  void SetStatusLabel(const std::string&) override {}
  void AddReport(const std::string&) override {}
  void ClearReport() override {}
  void SetProgress(int, std::int64_t, std::int64_t) override {}
};

}  // namespace velmo
