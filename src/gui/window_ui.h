#pragma once
// The main window's UiPort: message and question boxes, file and folder dialogs, the
// status bar, the Status label, the report pane and the two progress bars. Callable from
// any thread: a call from a worker runs on the window's thread through a blocking queued
// invocation, so the worker waits for it as the build's notifications require.
//
// Tests (and unattended runs) hand it another port for the boxes and dialogs
// (set_dialogs); the status texts, the report and the bars still go to the widgets.

#include <QObject>
#include <QPointer>
#include <functional>

#include "app/ui_port.h"

class QWidget;
class QLabel;
class QPlainTextEdit;

namespace velmo::gui {

class PanelStatusBar;
class TextProgressBar;

struct WindowControls {
  QWidget* parent = nullptr;  // owner of the boxes
  PanelStatusBar* status_bar = nullptr;
  QLabel* status_label = nullptr;
  QPlainTextEdit* report = nullptr;
  TextProgressBar* bar1 = nullptr;
  TextProgressBar* bar2 = nullptr;
};

class WindowUi : public QObject, public UiPort {
  Q_OBJECT
 public:
  explicit WindowUi(QObject* parent = nullptr);

  void set_controls(const WindowControls& controls) { controls_ = controls; }
  // Boxes and dialogs go to `dialogs` instead of Qt's (nullptr: Qt's again).
  void set_dialogs(UiPort* dialogs) { dialogs_ = dialogs; }
  UiPort* dialogs() const { return dialogs_; }

  void Message(MessageKind kind, const std::string& title, const std::string& text) override;
  bool Question(const std::string& title, const std::string& text) override;
  std::optional<std::string> ChooseFolder(const std::string& title, const std::string& start) override;
  std::optional<std::string> ChooseFile(const std::string& title, const std::string& start,
                                        const std::string& filter) override;
  // A file to write: Qt's own (not the desktop's) "Save" dialog, which takes new names
  // and asks before it overwrites.
  std::optional<std::string> ChooseSaveFile(const std::string& title, const std::string& start,
                                            const std::string& filter);

  void SetStatus(int panel, const std::string& text) override;
  void SetStatusLabel(const std::string& text) override;
  void AddReport(const std::string& line) override;
  void ClearReport() override;
  void SetProgress(int bar, std::int64_t position, std::int64_t max) override;

  // Runs `work` on the window's thread and waits for it.
  void OnWindowThread(const std::function<void()>& work);

 private:
  WindowControls controls_;
  UiPort* dialogs_ = nullptr;
};

// "Disk Image|*.iso|All|*.*" (the filter notation of the core) as a Qt filter list.
QString QtFilter(const std::string& filter);
// The boxes' line breaks (CR LF, and LF CR) as plain new lines.
QString BoxText(const std::string& text);

}  // namespace velmo::gui
