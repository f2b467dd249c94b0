/*
 * Declares the three entry dialogs. Each holds a reference to the application context and owns its
 * core form by value, and form() gives read-only access to that form after Save. Accessors expose
 * the child widgets, and the click handlers are public, so they can be called directly as well as
 * from the buttons. The widget pointers do not own anything; Qt's parent tree deletes the widgets.
 */
#pragma once
// The dialogs of the person's own entries: ExtraEntryDialog (an Extra entry, added or
// modified), WindowsEntryDialog (a copy of a Windows entry with its own image) and OtherEntryDialog
// (Useful software). Checks and writing are the core's (catalogue/user_entry_forms.h);
// the dialogs show the fields, the switches and the red error labels.

#include <QDialog>

#include "catalogue/user_entry_forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velmo {
struct AppContext;
}

namespace velmo::gui {

class ExtraEntryDialog : public QDialog {
  Q_OBJECT
 public:
  // The form is taken by value and moved in, so the dialog works on its own copy; results are
  // visible only through form().
  ExtraEntryDialog(AppContext& ctx, ExtraForm form, QWidget* parent = nullptr);

  // Returns null when no edit has the given object name.
  QLineEdit* Edit(const char* name) const;  // "EditName", "EditNameISO", ...
  QComboBox* ComboDerivata() const { return combo_derivata_; }
  QComboBox* ComboMode() const { return combo_mode_; }
  QComboBox* ComboType() const { return combo_type_; }
  QCheckBox* CheckType() const { return check_type_; }
  QRadioButton* RadioDerivata() const { return radio_derivata_; }
  QRadioButton* RadioMode() const { return radio_mode_; }
  QLabel* Error(const char* name) const;  // "LabelNameError", "LabelNameISOError", ...
  QLabel* ModeWarning() const { return mode_warning_; }
  QPushButton* BtnSave() const { return save_; }
  const ExtraForm& form() const { return form_; }

  void BtnSaveClick();

 private:
  void FromForm();
  void ToForm();
  void ShowErrors();

  AppContext& ctx_;
  ExtraForm form_;
  // Set in the constructor and never reassigned; the two radios are not auto-exclusive, so
  // FromForm sets both of them.
  QComboBox *combo_derivata_ = nullptr, *combo_mode_ = nullptr, *combo_type_ = nullptr;
  QCheckBox* check_type_ = nullptr;
  QRadioButton *radio_derivata_ = nullptr, *radio_mode_ = nullptr;
  QLabel* mode_warning_ = nullptr;
  QPushButton* save_ = nullptr;
  // True only while FromForm is running; the change handler checks it so that filling the controls
  // does not start another round trip.
  bool quiet_ = false;
};

class WindowsEntryDialog : public QDialog {
  Q_OBJECT
 public:
  WindowsEntryDialog(AppContext& ctx, const Software& base, QWidget* parent = nullptr);

  QLineEdit* EditName() const { return edit_name_; }
  QLineEdit* EditISO() const { return edit_iso_; }
  QLineEdit* EditHelp() const { return edit_help_; }
  QLabel* NameError() const { return name_error_; }
  QLabel* IsoError() const { return iso_error_; }
  const WindowsCopyForm& form() const { return form_; }

  void BtnChooseClick();
  void BtnSaveClick();

 private:
  void ShowErrors();

  AppContext& ctx_;
  // Built from the base entry given to the constructor; its name fills the name edit.
  WindowsCopyForm form_;
  QLineEdit *edit_name_ = nullptr, *edit_iso_ = nullptr, *edit_help_ = nullptr;
  QLabel *name_error_ = nullptr, *iso_error_ = nullptr;
};

class OtherEntryDialog : public QDialog {
  Q_OBJECT
 public:
  OtherEntryDialog(AppContext& ctx, QWidget* parent = nullptr);

  QLineEdit* Edit(const char* name) const;
  QLabel* NameError() const { return name_error_; }
  QLabel* NameIsoError() const { return nameiso_error_; }
  const UsefulForm& form() const { return form_; }

  void BtnSaveClick();

 private:
  void ShowErrors();

  AppContext& ctx_;
  UsefulForm form_;
  QLabel *name_error_ = nullptr, *nameiso_error_ = nullptr;
};

}  // namespace velmo::gui
