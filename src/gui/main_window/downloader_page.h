#pragma once
// The Downloader page (TabDL): the number of slots, START/PAUSE and CLEAR, the queue
// `ListDownload` with its remove icon and pop-up, and five slot rows (name, size,
// coloured bar, speed, time left, Stop). It shows a core DownloadQueue and sends the
// clicks to it; the queue's workers reach the window through WindowDispatcher.
// LinkCheckDialog is the modal dialog of "Verify all link".

#include <QDialog>
#include <QWidget>
#include <array>
#include <memory>

#include "downloads/dispatcher.h"
#include "downloads/download_queue.h"
#include "downloads/link_check.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace velmo::gui {

class TextProgressBar;
class WindowUi;

// Dispatcher over the window's thread (a blocking queued call).
class WindowDispatcher : public Dispatcher {
 public:
  explicit WindowDispatcher(WindowUi& ui) : ui_(ui) {}
  bool Sync(const std::function<void()>& work) override;
  int Pump(int wait_ms) override;

 private:
  WindowUi& ui_;
};

class DownloaderPage : public QWidget {
  Q_OBJECT
 public:
  explicit DownloaderPage(QWidget* parent = nullptr);
  void Bind(DownloadQueue* queue);
  // Redraws everything from the queue.
  void Refresh();

  QSpinBox* NumDL() const { return num_dl_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* ClearButton() const { return clear_; }
  QPushButton* StopButton(int slot) const { return slots_[static_cast<size_t>(slot)].stop; }
  QTableWidget* ListDownload() const { return list_; }
  TextProgressBar* Bar(int slot) const { return slots_[static_cast<size_t>(slot)].bar; }
  QLineEdit* NameFile(int slot) const { return slots_[static_cast<size_t>(slot)].name; }

 private:
  struct SlotControls {
    QLineEdit *name = nullptr, *size = nullptr, *speed = nullptr, *time = nullptr;
    TextProgressBar* bar = nullptr;
    QPushButton* stop = nullptr;
  };
  void ShowPopup(const QPoint& where);

  DownloadQueue* queue_ = nullptr;
  QSpinBox* num_dl_ = nullptr;
  QPushButton *start_ = nullptr, *clear_ = nullptr;
  QTableWidget* list_ = nullptr;
  std::array<SlotControls, kMaxSlots> slots_;
};

class LinkCheckDialog : public QDialog {
  Q_OBJECT
 public:
  LinkCheckDialog(AppContext& ctx, Dispatcher& dispatcher, std::vector<LinkCategory> categories,
                  QWidget* parent = nullptr);
  ~LinkCheckDialog() override;
  // FormActivate: starts the check.
  void FormActivate();
  void BtnExitClick();
  bool VerifyRunning() const { return running_; }
  QLabel* LabelType() const { return type_; }
  QLabel* LabelNumber() const { return number_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override { BtnExitClick(); }

 private:
  AppContext& ctx_;
  Dispatcher& dispatcher_;
  std::unique_ptr<CatalogueLinkCheck> check_;
  std::vector<LinkCategory> categories_;
  QLabel *type_ = nullptr, *number_ = nullptr;
  QPushButton* exit_ = nullptr;
  bool running_ = false;
  bool started_ = false;
};

}  // namespace velmo::gui
