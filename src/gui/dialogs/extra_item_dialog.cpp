/*
 * Edits one Extra menu item: a name, a kernel and an append line, each in a line edit with a red
 * error label under it. The form object holds the texts and the error strings. BtnSaveClick copies
 * the edits into it and lets it check the fields and write the ini file, and ShowErrors mirrors
 * the form's three error strings onto the labels. Typing in a field calls the form's change hook
 * for that field and refreshes the labels, so a message can go away as soon as its field is
 * edited.
 */
#include "gui/dialogs/extra_item_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/context.h"
#include "app/font_size.h"
#include "app/resource_string.h"
#include "app/settings_strings.h"
#include "gui/gui_strings.h"
#include "menus/menu_strings.h"

namespace velmo::gui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The text is made red through the palette's WindowText role. The label stays hidden until
// ShowErrors gives it something to say.
QLabel* ErrorLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(palette);
  label->hide();
  return label;
}

}  // namespace

ExtraItemDialog::ExtraItemDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName("FormExtraItem");
  setWindowTitle(ExtraItemForm::kCaption);
  setModal(true);
  QFont font = this->font();
  font.setPointSize(DialogFontSize(ctx));
  setFont(font);

  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  // Stacks the edit, an optional note and the field's error label in one column with 2-pixel
  // spacing, so each error appears directly under its own field. An empty note adds no label.
  auto field = [&](const char* name, const ResourceString& caption, const std::string& text, QLabel* error,
                   const QString& note) {
    auto* edit = new QLineEdit(Q(text), this);
    edit->setObjectName(name);
    edit->setMinimumWidth(420);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(edit);
    if (!note.isEmpty()) column->addWidget(new QLabel(note, this));
    column->addWidget(error);
    fields->addRow(Q(caption.Text()), column);
    return edit;
  };
  // These are created before the fields because the field lambda places each label into its
  // column.
  name_error_ = ErrorLabel(this, "LabelNameError");
  kernel_error_ = ErrorLabel(this, "LabelKernelError");
  append_error_ = ErrorLabel(this, "LabelAppendError");
  edit_name_ = field("EditName", rsitemname, form_.name, name_error_, {});
  edit_kernel_ = field("EditKernel", rsitemkernel, form_.kernel, kernel_error_, {});
  edit_append_ = field("EditAppend", rsitemappend, form_.append, append_error_, ExtraItemForm::kAppendNote);
  layout->addLayout(fields);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* save = new QPushButton(Q(rssave.Text()), this);
  save->setObjectName("BtnSave");
  save->setDefault(true);
  auto* exit = new QPushButton(Q(rsexit.Text()), this);
  exit->setObjectName("BtnExit");
  buttons->addWidget(save);
  buttons->addWidget(exit);
  layout->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, &ExtraItemDialog::BtnSaveClick);
  connect(exit, &QPushButton::clicked, this, &ExtraItemDialog::BtnExitClick);
  // EditNameChange, EditKernelChange, EditAppendChange: editing hides the field's error.
  connect(edit_name_, &QLineEdit::textChanged, this, [this] {
    form_.EditNameChange();
    ShowErrors();
  });
  connect(edit_kernel_, &QLineEdit::textChanged, this, [this] {
    form_.EditKernelChange();
    ShowErrors();
  });
  connect(edit_append_, &QLineEdit::textChanged, this, [this] {
    form_.EditAppendChange();
    ShowErrors();
  });
}

void ExtraItemDialog::ShowErrors() {
  const std::pair<QLabel*, const std::string*> labels[] = {
      {name_error_, &form_.name_error}, {kernel_error_, &form_.kernel_error}, {append_error_, &form_.append_error}};
  // Each label takes its text and is shown only when that text is non-empty, so an error the form
  // has cleared is hidden here.
  for (const auto& [label, text] : labels) {
    label->setText(Q(*text));
    label->setVisible(!text->empty());
  }
}

void ExtraItemDialog::BtnSaveClick() {
  // The form's texts are updated only here, not while typing, so Save sees the fields as they
  // stand when the button is pressed.
  form_.name = edit_name_->text().toStdString();
  form_.kernel = edit_kernel_->text().toStdString();
  form_.append = edit_append_->text().toStdString();
  const ExtraIni ini(ExtraIniPath(ctx_));
  const bool saved = form_.Save(ini);
  // Runs before the result is checked, so a refused save shows its field errors before the dialog
  // decides whether to close.
  ShowErrors();
  if (saved) {
    accept();
    return;
  }
  // Every field was filled, so the file is what failed.
  if (form_.name_error.empty() && form_.kernel_error.empty() && form_.append_error.empty()) {
    const std::string file = ini.file().string();
    ctx_.ui->Message(MessageKind::Error, kProgramTitle,
                     FormatRs(rsnotsaved, "%s", {file}, file + " could not be written."));
  }
}

}  // namespace velmo::gui
