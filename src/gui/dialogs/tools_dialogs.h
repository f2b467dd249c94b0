#pragma once
// The image tools' small windows: TFormHash (digests against typed values), TFormSD (the
// shutdown countdown after a build) and TBuildVHD (a virtual hard disk with qemu-img).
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

class TFormHash : public QDialog {
  Q_OBJECT
 public:
  TFormHash(AppContext& ctx, std::string file, std::string md5, std::string sha1, std::string sha256,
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

class TFormSD : public QDialog {
  Q_OBJECT
 public:
  TFormSD(AppContext& ctx, QWidget* parent = nullptr);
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

class TBuildVHD : public QDialog {
  Q_OBJECT
 public:
  TBuildVHD(AppContext& ctx, QWidget* parent = nullptr);
  QComboBox* DiskImageFormat_Combo = nullptr;
  QComboBox* DiskImageMemory_Combo = nullptr;
  void BtnSaveClick();

 private:
  AppContext& ctx_;
};

}  // namespace velmo::gui
