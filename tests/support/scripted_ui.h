#pragma once
// A UiPort for tests and unattended runs: records everything it is told, answers
// questions from a queue (then with a default), and returns queued file choices.

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/ui_port.h"

namespace velmo {

class ScriptedUi : public UiPort {
 public:
  struct Shown {
    MessageKind kind;
    std::string title;
    std::string text;
  };
  struct Asked {
    std::string title;
    std::string text;
    bool answer;
  };

  void Message(MessageKind kind, const std::string& title, const std::string& text) override;
  bool Question(const std::string& title, const std::string& text) override;
  std::optional<std::string> ChooseFolder(const std::string& title, const std::string& start) override;
  std::optional<std::string> ChooseFile(const std::string& title, const std::string& start,
                                        const std::string& filter) override;
  void SetStatus(int panel, const std::string& text) override;
  void SetStatusLabel(const std::string& text) override;
  void AddReport(const std::string& line) override;
  void ClearReport() override;
  void SetProgress(int bar, std::int64_t position, std::int64_t max) override;

  // Script.
  std::deque<bool> answers;  // next Question answers; empty -> default_answer
  bool default_answer = false;
  // A question whose text holds one of these parts gets its answer, outside the queue and
  // the record of `questions` (kept in `standing_asked`): a fixture's answer to what its
  // stand-ins always raise (a sparse file is no image 7-Zip reads).
  std::vector<std::pair<std::string, bool>> standing_answers;
  std::deque<std::optional<std::string>> choices;  // next ChooseFolder/ChooseFile results

  // Record.
  std::vector<Shown> messages;
  std::vector<Asked> questions;
  std::vector<Asked> standing_asked;
  std::vector<std::string> report;
  std::string status[5];
  std::vector<std::string> status_history;  // "panel|text"
  std::string status_label;
  struct Progress {
    int bar;
    std::int64_t position, max;
  };
  std::vector<Progress> progress;

  // True when some message text contains `part`.
  bool Showed(const std::string& part) const;
  bool Reported(const std::string& part) const;

 private:
  mutable std::recursive_mutex mutex_;
};

}  // namespace velmo
