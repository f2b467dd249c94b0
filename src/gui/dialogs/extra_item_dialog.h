#pragma once
// ExtraItemDialog ("Useful tools to be used combined with VELMO"): one hand-written item
// of the Extra menu, stored in CFG/extra.ini under the first free Item_Menu_N. The
// checks of the fields and the writing are the core's (menus/extra_menu.h,
// ExtraItemForm); the dialog shows the fields and the three red error labels.

#include <QDialog>

#include "menus/extra_menu.h"

class QLabel;
class QLineEdit;

namespace velmo {
struct AppContext;
}

namespace velmo::gui {

class ExtraItemDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ExtraItemDialog(AppContext& ctx, QWidget* parent = nullptr);

  QLineEdit* EditName() const { return edit_name_; }
  QLineEdit* EditKernel() const { return edit_kernel_; }
  QLineEdit* EditAppend() const { return edit_append_; }
  // The error labels under the three fields; hidden while there is nothing to say.
  QLabel* NameError() const { return name_error_; }
  QLabel* KernelError() const { return kernel_error_; }
  QLabel* AppendError() const { return append_error_; }

  // Stores the item and closes; with an empty field, its error label shows and the
  // dialog stays.
  void BtnSaveClick();
  void BtnExitClick() { reject(); }

 private:
  void ShowErrors();

  AppContext& ctx_;
  ExtraItemForm form_;
  QLineEdit* edit_name_ = nullptr;
  QLineEdit* edit_kernel_ = nullptr;
  QLineEdit* edit_append_ = nullptr;
  QLabel* name_error_ = nullptr;
  QLabel* kernel_error_ = nullptr;
  QLabel* append_error_ = nullptr;
};

}  // namespace velmo::gui
