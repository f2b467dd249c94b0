#pragma once
// The blacklist dialog BlacklistDialog ("Blacklist Unit"): the units (disks) by model and
// serial, each with a check box. "Save" stores the ticked ones as USB/BLUnit and closes;
// "Clear" closes without writing. Which units are listed and ticked, and what is stored,
// is the core's (devices/blacklist.h).

#include <QDialog>

#include "devices/blacklist.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace velmo {
struct AppContext;
struct DeviceSystem;
}  // namespace velmo

namespace velmo::gui {

class BlacklistDialog : public QDialog {
  Q_OBJECT
 public:
  // FormShow: reads the units through `system` and the stored BLUnit.
  BlacklistDialog(AppContext& ctx, const DeviceSystem& system, QWidget* parent = nullptr);

  // One row per unit: the check box and the model in column 0, the serial, the device.
  QTableWidget* units() const { return units_; }
  QLabel* LabelDescr() const { return label_descr_; }
  // Why the disks could not be read; hidden when they could.
  QLabel* ScanError() const { return scan_error_; }

  void BtnSaveClick();
  void BtnClearClick() { reject(); }

 private:
  AppContext& ctx_;
  velmo::BlacklistForm form_;
  QTableWidget* units_ = nullptr;
  QLabel* label_descr_ = nullptr;
  QLabel* scan_error_ = nullptr;
};

}  // namespace velmo::gui
