#pragma once
// The image tools' small windows: HashCompareDialog (digests against typed values), ShutdownDialog (the
// shutdown countdown after a build) and DiskImageDialog (a virtual hard disk with qemu-img).
// What they compare, count and run is the core's (tools/); these draw the forms.

#include <QDialog>
#include <string>

#include "tools/shutdown.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace velmo {
struct AppContext;
}

namespace velmo::gui {

class HashCompareDialog : public QDialog {
  Q_OBJECT
 public:
  HashCompareDialog(AppContext& ctx, std::string file, std::string md5, std::string sha1, std::string sha256,
                    QWidget* parent = nullptr);
  QLineEdit* Edit_MD5 = nullptr;
  QLineEdit* Edit_SHA1 = nullptr;
  QLineEdit* Edit_SHA256 = nullptr;
  QPushButton* BtnOK = nullptr;
  QPushButton* BtnExit = nullptr;
  // The comparison of the filled edits, shown in a message box; nothing when all are empty.
  void BtnOKClick();

 private:
  AppContext& ctx_;
  std::string HashFile, HashMd5, HashSha1, HashSha256;
};

class ShutdownDialog : public QDialog {
  Q_OBJECT
 public:
  ShutdownDialog(AppContext& ctx, QWidget* parent = nullptr);
  QLabel* LabelDesc = nullptr;
  QLabel* LabelTime = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnClear = nullptr;
  QTimer* ShutdownTimer = nullptr;
  int SecondsLeft() const { return countdown_.SecondsLeft; }
  // One second of the countdown; at 0 the timer stops and the computer is powered off.
  void Tick();
  // Stops the countdown and powers off at once.
  void BtnOkClick();

 private:
  void PowerOff();
  AppContext& ctx_;
  ShutdownCountdown countdown_;
};

class DiskImageDialog : public QDialog {
  Q_OBJECT
 public:
  DiskImageDialog(AppContext& ctx, QWidget* parent = nullptr);
  QComboBox* DiskImageFormat_Combo = nullptr;
  QComboBox* DiskImageMemory_Combo = nullptr;
  void BtnSaveClick();

 private:
  AppContext& ctx_;
};

}  // namespace velmo::gui
