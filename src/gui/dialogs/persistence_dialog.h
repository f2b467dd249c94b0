#pragma once
// PersistenceDialog ("Set persistence"): the size of one entry's persistence file on a
// track bar of 256..4000 MB with an edit beside it, and the overwrite box. "Save" appends
// the choice to CFG/persistence.txt and closes; "Clear" closes without writing. The
// rules (clamping, the edit's text, the answers file) are the core's PersistenceChoice.

#include <QDialog>

#include "builder/persistence/persistence.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace velmo {
struct AppContext;
struct Software;
}  // namespace velmo

namespace velmo::gui {

class PersistenceDialog : public QDialog {
  Q_OBJECT
 public:
  // On opening: the font of the settings, the labels, CFG/persistence.txt deleted.
  PersistenceDialog(AppContext& ctx, const Software& entry, QWidget* parent = nullptr);

  QSlider* SizePersistence() const { return size_; }
  QLineEdit* EditPersistence() const { return edit_; }
  QCheckBox* CheckOverwrite() const { return overwrite_; }
  QLabel* LabelNameISO() const { return name_; }

  void SizePersistenceChange(int position);
  void EditPersistenceEnter();
  void EditPersistenceEditingDone();
  void btnSaveClick();
  void btnClearClick() { reject(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppContext& ctx_;
  std::string id_;
  PersistenceChoice choice_;
  QSlider* size_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QCheckBox* overwrite_ = nullptr;
  QLabel* name_ = nullptr;
};

}  // namespace velmo::gui
