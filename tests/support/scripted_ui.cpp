/*
 * Plays the user for code that talks to a UiPort. Every call appends to the public record fields
 * under one lock. Question answers from standing_answers first, then from the answers queue, then
 * with default_answer, and both pickers take turns from one queue of choices.
 */
#include "support/scripted_ui.h"

namespace velmo {

void ScriptedUi::Message(MessageKind kind, const std::string& title, const std::string& text) {
  std::lock_guard lock(mutex_);
  messages.push_back({kind, title, text});
}

bool ScriptedUi::Question(const std::string& title, const std::string& text) {
  std::lock_guard lock(mutex_);
  // Standing answers are tried in order against the question's text only, never its title; the
  // first hit wins and leaves `answers` untouched.
  for (const auto& [part, standing] : standing_answers)
    if (text.find(part) != std::string::npos) {
      standing_asked.push_back({title, text, standing});
      return standing;
    }
  bool answer = default_answer;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  questions.push_back({title, text, answer});
  return answer;
}

std::optional<std::string> ScriptedUi::ChooseFolder(const std::string&, const std::string&) {
  std::lock_guard lock(mutex_);
  // An empty queue and a queued nullopt both come back as nullopt.
  if (choices.empty()) return std::nullopt;
  auto choice = choices.front();
  choices.pop_front();
  return choice;
}

std::optional<std::string> ScriptedUi::ChooseFile(const std::string& title, const std::string& start,
                                                  const std::string&) {
  // Files and folders share the `choices` queue, served in the order the code asks.
  return ChooseFolder(title, start);
}

void ScriptedUi::SetStatus(int panel, const std::string& text) {
  std::lock_guard lock(mutex_);
  // Only panels 0 to 4 have a slot; any other number is kept only in status_history.
  if (panel >= 0 && panel < 5) status[panel] = text;
  status_history.push_back(std::to_string(panel) + "|" + text);
}

void ScriptedUi::SetStatusLabel(const std::string& text) {
  std::lock_guard lock(mutex_);
  status_label = text;
}

void ScriptedUi::AddReport(const std::string& line) {
  std::lock_guard lock(mutex_);
  report.push_back(line);
}

void ScriptedUi::ClearReport() {
  std::lock_guard lock(mutex_);
  report.clear();
}

void ScriptedUi::SetProgress(int bar, std::int64_t position, std::int64_t max) {
  std::lock_guard lock(mutex_);
  progress.push_back({bar, position, max});
}

bool ScriptedUi::Showed(const std::string& part) const {
  std::lock_guard lock(mutex_);
  for (const auto& m : messages)
    if (m.text.find(part) != std::string::npos || m.title.find(part) != std::string::npos) return true;
  return false;
}

bool ScriptedUi::Reported(const std::string& part) const {
  std::lock_guard lock(mutex_);
  for (const auto& line : report)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace velmo
