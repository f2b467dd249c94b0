/*
 * Builds three modal entry dialogs from shared helpers and keeps each dialog's controls in step
 * with the core form object it owns. On Save, each dialog copies the edit texts into its form and
 * calls the form's Save. It then shows the form's error strings in red labels and refits its size,
 * and it accepts only when Save returned true. ExtraEntryDialog also mirrors the whole form both
 * ways: FromForm writes form state into the controls, ToForm reads them back, and every user
 * change makes a round trip so that enabling, warnings and errors follow the form's rules. Each
 * dialog gets a fixed size: its designed size, grown to the layout's size hint whenever labels
 * appear or disappear.
 */
#include "gui/dialogs/user_entry_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/context.h"
#include "app/font_size.h"
#include "app/settings_strings.h"
#include "catalogue/user_entry_strings.h"
#include "tools/tools_strings.h"

namespace velmo::gui {

namespace {

// Q and S convert between std::string and QString; S dereferences the edit, so it must be given an
// edit that really exists under the looked-up name.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QLineEdit* edit) { return edit->text().toStdString(); }

// Red text comes from the palette's WindowText role; the label starts hidden so an error line
// takes no room until Show gets a non-empty message.
QLabel* ErrorLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(palette);
  label->hide();
  return label;
}

// Visibility follows the text: an empty string hides the label, so clearing an error string in the
// form is enough to remove it from view.
void Show(QLabel* label, const std::string& text) {
  label->setText(Q(text));
  label->setVisible(!text.empty());
}

// Called before any child is created, so every widget built afterwards inherits the dialog's point
// size.
void SetFont(QDialog* dialog, AppContext& ctx) {
  QFont font = dialog->font();
  font.setPointSize(DialogFontSize(ctx));
  dialog->setFont(font);
}

// A label one point smaller than the dialog's text (footnotes and hints).
QLabel* SmallLabel(QWidget* parent, const std::string& text) {
  auto* label = new QLabel(Q(text), parent);
  QFont font = parent->font();
  // The std::max keeps the size at least 1. For example, a 1-point parent font would give 0, and a
  // font set in pixels reports -1, which would give -2.
  font.setPointSize(std::max(1, font.pointSize() - 1));
  label->setFont(font);
  return label;
}

QLineEdit* LineEdit(QWidget* parent, const char* name, const std::string& text) {
  auto* edit = new QLineEdit(Q(text), parent);
  edit->setObjectName(name);
  return edit;
}

// An edit with its error label (and an optional hint) under it.
QVBoxLayout* Column(QWidget* edit, QLabel* hint, QLabel* error) {
  auto* column = new QVBoxLayout;
  column->setSpacing(1);
  column->addWidget(edit);
  if (hint) column->addWidget(hint);
  if (error) column->addWidget(error);
  return column;
}

// save is an out-parameter so each caller connects its own slot; only Exit is wired here, to
// reject. setDefault makes Enter trigger Save.
QHBoxLayout* Buttons(QDialog* dialog, QPushButton*& save, const std::string& save_caption,
                     const std::string& exit_caption) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  save = new QPushButton(Q(save_caption), dialog);
  save->setObjectName("BtnSave");
  save->setDefault(true);
  auto* exit = new QPushButton(Q(exit_caption), dialog);
  exit->setObjectName("BtnExit");
  row->addWidget(save);
  row->addWidget(exit);
  QObject::connect(exit, &QPushButton::clicked, dialog, &QDialog::reject);
  return row;
}

// The dialog's designed size, or what its contents need when a larger font or shown
// error labels ask for more: fixed again whenever they change, so that no field is
// squeezed under its height.
void FixSize(QDialog* dialog, int width, int height) {
  // Stored as a dynamic property so Refit can recompute later without each dialog keeping its own
  // copy of the size.
  dialog->setProperty("velmoDesignedSize", QSize(width, height));
  // activate() forces the layout to recalculate now, so sizeHint reflects labels that were just
  // shown or hidden.
  if (QLayout* layout = dialog->layout()) layout->activate();
  const QSize hint = dialog->sizeHint();
  // Example: designed 600x450 with a hint of 580x480 after two error labels appear gives a fixed
  // 600x480. Once they are hidden again, the hint shrinks and Refit returns to 600x450.
  dialog->setFixedSize(std::max(width, hint.width()), std::max(height, hint.height()));
}

void Refit(QDialog* dialog) {
  const QSize designed = dialog->property("velmoDesignedSize").toSize();
  // A dialog that never went through FixSize has no property; toSize then gives an invalid size
  // and nothing changes.
  if (designed.isValid()) FixSize(dialog, designed.width(), designed.height());
}

}  // namespace

// ---- ExtraEntryDialog

ExtraEntryDialog::ExtraEntryDialog(AppContext& ctx, ExtraForm form, QWidget* parent)
    : QDialog(parent), ctx_(ctx), form_(std::move(form)) {
  setObjectName("FormExtra");
  setWindowTitle(Q(rsextracaption.Text()));
  setModal(true);
  SetFont(this, ctx);

  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  fields->setVerticalSpacing(3);
  // The error labels are looked up later by object name in ShowErrors, so these names must match
  // the ones used there.
  auto* name_error = ErrorLabel(this, "LabelNameError");
  auto* iso_error = ErrorLabel(this, "LabelNameISOError");
  auto* type_error = ErrorLabel(this, "LabelTypeError");
  auto* derivata_error = ErrorLabel(this, "LabelDerivataError");
  fields->addRow(Q(rsextraname.Text()), Column(LineEdit(this, "EditName", form_.EditName), nullptr, name_error));
  combo_type_ = new QComboBox(this);
  combo_type_->setObjectName("ComboType");
  // FromForm selects the type by its text, so a form type that is not in kTypes leaves the combo
  // with no current item.
  for (const char* type : ExtraForm::kTypes) combo_type_->addItem(type);
  check_type_ = new QCheckBox(Q(rsextraenabletype.Text()), this);
  check_type_->setObjectName("CheckType");
  auto* type_row = new QHBoxLayout;
  type_row->addWidget(combo_type_, 1);
  type_row->addWidget(check_type_);
  auto* type_column = new QVBoxLayout;
  type_column->addLayout(type_row);
  type_column->addWidget(type_error);
  fields->addRow(Q(rsextratype.Text()), type_column);
  fields->addRow(Q(rsextranameiso.Text()),
                 Column(LineEdit(this, "EditNameISO", form_.EditNameISO), nullptr, iso_error));
  fields->addRow(Q(rsextraversion.Text()), LineEdit(this, "EditVersion", form_.EditVersion));
  auto* cat = LineEdit(this, "EditCat", form_.EditCat);
  cat->setToolTip(Q(rsextracathint.Text()));
  fields->addRow(Q(rsextracategory.Text()), Column(cat, SmallLabel(this, rsextracathint.Text()), nullptr));
  fields->addRow(Q(rsextradown.Text()), LineEdit(this, "EditDown", form_.EditDown));
  fields->addRow(Q(rsextrahome.Text()), LineEdit(this, "EditHome", form_.EditHome));
  fields->addRow(Q(rsextrahelp.Text()), LineEdit(this, "EditHelp", form_.EditHelp));
  fields->addRow(Q(rsextranotes.Text()), LineEdit(this, "EditNote", form_.EditNote));
  layout->addLayout(fields);

  auto* panel = new QGroupBox(this);
  panel->setObjectName("PanelBoot");
  auto* boot = new QFormLayout(panel);
  combo_derivata_ = new QComboBox(panel);
  combo_derivata_->setObjectName("ComboDerivata");
  // The derivates come from the form; as with the type, FromForm selects by text, and a name
  // outside this list selects nothing.
  for (const std::string& name : form_.derivates) combo_derivata_->addItem(Q(name));
  radio_derivata_ = new QRadioButton(Q(rsextraenable.Text()), panel);
  radio_derivata_->setObjectName("RadioDerivata");
  auto* derivata_row = new QHBoxLayout;
  derivata_row->addWidget(combo_derivata_, 1);
  derivata_row->addWidget(radio_derivata_);
  auto* derivata_column = new QVBoxLayout;
  derivata_column->addLayout(derivata_row);
  derivata_column->addWidget(derivata_error);
  boot->addRow(Q(rsextraderivata.Text()), derivata_column);
  combo_mode_ = new QComboBox(panel);
  combo_mode_->setObjectName("ComboMode");
  // The mode is selected by index in FromForm, so form_.ComboMode must be a valid index into
  // kBootModeItems.
  for (const char* item : kBootModeItems) combo_mode_->addItem(item);
  radio_mode_ = new QRadioButton(panel);
  radio_mode_->setObjectName("RadioMode");
  // The two switches are exclusive through the form, not through Qt's radio groups.
  radio_derivata_->setAutoExclusive(false);
  radio_mode_->setAutoExclusive(false);
  auto* mode_row = new QHBoxLayout;
  mode_row->addWidget(combo_mode_, 1);
  mode_row->addWidget(radio_mode_);
  mode_warning_ = new QLabel(panel);
  mode_warning_->setObjectName("LabelModeWarning");
  mode_warning_->setWordWrap(true);
  mode_warning_->hide();
  auto* mode_column = new QVBoxLayout;
  mode_column->addLayout(mode_row);
  mode_column->addWidget(mode_warning_);
  boot->addRow(Q(rsextramode.Text()), mode_column);
  layout->addWidget(panel);
  // Three footnotes, each wrapped and in the smaller font, placed under the boot panel.
  for (const ResourceString* note : {&rsextrafoot1, &rsextrafoot2, &rsextrafoot3}) {
    QLabel* label = SmallLabel(this, note->Text());
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  layout->addLayout(Buttons(this, save_, form_.BtnSaveCaption, form_.BtnExitCaption));
  connect(save_, &QPushButton::clicked, this, &ExtraEntryDialog::BtnSaveClick);

  // The initial state is written before any signal is connected, so filling the controls cannot
  // start a handler.
  FromForm();
  // Typing, or changing the derivate, the mode or the type, hides the error labels.
  auto changed = [this] {
    // Skipped while FromForm is writing the controls, so a round trip never starts inside another
    // one.
    if (quiet_) return;
    // The order matters: the controls are read first so the form holds the latest text, then
    // errors are cleared, and FromForm hides the labels and updates enabling.
    ToForm();
    form_.ClearErrors();
    FromForm();
  };
  // findChildren collects every QLineEdit created so far, which are the eight named edits.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) connect(edit, &QLineEdit::textEdited, this, changed);
  for (QComboBox* combo : {combo_derivata_, combo_mode_, combo_type_})
    connect(combo, &QComboBox::activated, this, changed);
  // The form decides which switch is on. With auto-exclusivity off, FromForm sets both radios from
  // RadioDerivata and RadioMode, which unchecks the other one.
  connect(radio_derivata_, &QRadioButton::clicked, this, [this] {
    ToForm();
    form_.ChooseDerivateBoot();
    FromForm();
  });
  connect(radio_mode_, &QRadioButton::clicked, this, [this] {
    ToForm();
    form_.ChooseOwnBootMode();
    FromForm();
  });
  // Unlike the radio handlers, this one also clears errors, so a shown type error disappears when
  // the own-type switch is toggled.
  connect(check_type_, &QCheckBox::clicked, this, [this] {
    ToForm();
    form_.ToggleOwnType();
    form_.ClearErrors();
    FromForm();
  });
  // Called last, after every widget exists, so the size hint covers all of them.
  FixSize(this, 600, 450);
}

// Lookups by object name; each returns null when no child has that name.
QLineEdit* ExtraEntryDialog::Edit(const char* name) const { return findChild<QLineEdit*>(name); }
QLabel* ExtraEntryDialog::Error(const char* name) const { return findChild<QLabel*>(name); }

// The form's state into the controls.
void ExtraEntryDialog::FromForm() {
  quiet_ = true;
  // Pairs object names with the form fields; edits not found are skipped by the null check below.
  const std::pair<const char*, const std::string*> edits[] = {
      {"EditName", &form_.EditName}, {"EditNameISO", &form_.EditNameISO}, {"EditVersion", &form_.EditVersion},
      {"EditCat", &form_.EditCat},   {"EditDown", &form_.EditDown},       {"EditHome", &form_.EditHome},
      {"EditHelp", &form_.EditHelp}, {"EditNote", &form_.EditNote}};
  for (const auto& [name, text] : edits)
    if (QLineEdit* edit = Edit(name); edit && edit->text() != Q(*text)) edit->setText(Q(*text));
  // findText returns -1 when the form's text is not among the items, and setCurrentIndex(-1) then
  // leaves the combo empty.
  combo_derivata_->setCurrentIndex(combo_derivata_->findText(Q(form_.ComboDerivata)));
  combo_type_->setCurrentIndex(combo_type_->findText(Q(form_.ComboType)));
  combo_mode_->setCurrentIndex(form_.ComboMode);
  check_type_->setChecked(form_.CheckType);
  radio_derivata_->setChecked(form_.RadioDerivata);
  radio_mode_->setChecked(form_.RadioMode);
  combo_type_->setEnabled(form_.ComboTypeEnabled);
  combo_derivata_->setEnabled(form_.ComboDerivataEnabled);
  combo_mode_->setEnabled(form_.ComboModeEnabled);
  radio_derivata_->setEnabled(form_.RadiosEnabled);
  radio_mode_->setEnabled(form_.RadiosEnabled);
  // ModeWarning is optional: the label is shown only when a value is present.
  const auto warning = form_.ModeWarning();
  mode_warning_->setText(warning ? Q(*warning) : QString());
  mode_warning_->setVisible(warning.has_value());
  // Runs after the warning's visibility is set, because ShowErrors refits and the new size must
  // include the warning.
  ShowErrors();
  quiet_ = false;
}

// The controls into the form.
void ExtraEntryDialog::ToForm() {
  std::string* edits[] = {&form_.EditName, &form_.EditNameISO, &form_.EditVersion, &form_.EditCat,
                          &form_.EditDown, &form_.EditHome,    &form_.EditHelp,    &form_.EditNote};
  const char* names[] = {"EditName", "EditNameISO", "EditVersion", "EditCat",
                         "EditDown", "EditHome",    "EditHelp",    "EditNote"};
  // The two arrays must list the eight fields in the same order; S dereferences each lookup, and
  // the constructor creates all eight edits.
  for (int i = 0; i < 8; ++i) *edits[i] = S(Edit(names[i]));
  form_.ComboDerivata = combo_derivata_->currentText().toStdString();
  form_.ComboType = combo_type_->currentText().toStdString();
  // std::max maps -1 (no current item) to 0.
  form_.ComboMode = std::max(0, combo_mode_->currentIndex());
  // The radio states are not read back; the form changes them only through ChooseDerivateBoot and
  // ChooseOwnBootMode.
  form_.CheckType = check_type_->isChecked();
}

void ExtraEntryDialog::ShowErrors() {
  Show(Error("LabelNameError"), form_.name_error);
  Show(Error("LabelNameISOError"), form_.nameiso_error);
  Show(Error("LabelDerivataError"), form_.derivata_error);
  Show(Error("LabelTypeError"), form_.type_error);
  // Refit after the labels change, so shown errors never squeeze the fields.
  Refit(this);
}

void ExtraEntryDialog::BtnSaveClick() {
  ToForm();
  const bool saved = form_.Save(ctx_);
  // Runs on both outcomes; when Save fails, this is what shows the error labels that Save filled
  // in.
  FromForm();  // the home link may have got "http://"
  if (saved) accept();
}

// ---- WindowsEntryDialog

WindowsEntryDialog::WindowsEntryDialog(AppContext& ctx, const Software& base, QWidget* parent)
    : QDialog(parent), ctx_(ctx), form_(base) {
  setObjectName("FormWIN");
  setWindowTitle(Q(rswincaption.Text()));
  setModal(true);
  SetFont(this, ctx);
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  name_error_ = ErrorLabel(this, "LabelNameError");
  iso_error_ = ErrorLabel(this, "LabelISOError");
  edit_name_ = LineEdit(this, "EditName", form_.EditName);
  // The ISO and help edits start empty whatever the base entry holds; only the name comes from the
  // form.
  edit_iso_ = LineEdit(this, "EditISO", "");
  edit_help_ = LineEdit(this, "EditHelp", "");
  auto* choose = new QPushButton(Q(rschoose.Text()), this);
  choose->setObjectName("BtnChoose");
  auto* iso_row = new QHBoxLayout;
  iso_row->addWidget(edit_iso_, 1);
  iso_row->addWidget(choose);
  auto* iso_column = new QVBoxLayout;
  iso_column->addLayout(iso_row);
  iso_column->addWidget(iso_error_);
  fields->addRow(Q(rswinname.Text()), Column(edit_name_, nullptr, name_error_));
  fields->addRow(Q(rswiniso.Text()), iso_column);
  fields->addRow(Q(rswinhelp.Text()), edit_help_);
  layout->addLayout(fields);
  QPushButton* save = nullptr;
  layout->addLayout(Buttons(this, save, rssave.Text(), rsexit.Text()));
  connect(save, &QPushButton::clicked, this, &WindowsEntryDialog::BtnSaveClick);
  connect(choose, &QPushButton::clicked, this, &WindowsEntryDialog::BtnChooseClick);
  // Typing only hides the label; the form's error string stays until the next ShowErrors
  // overwrites it.
  connect(edit_name_, &QLineEdit::textEdited, this, [this] { name_error_->hide(); });
  connect(edit_iso_, &QLineEdit::textEdited, this, [this] { iso_error_->hide(); });
  FixSize(this, 430, 300);
}

void WindowsEntryDialog::ShowErrors() {
  Show(name_error_, form_.name_error);
  Show(iso_error_, form_.iso_error);
  Refit(this);
}

void WindowsEntryDialog::BtnChooseClick() {
  // The typed path is copied in first, so InitialFolder can start from what the person entered.
  form_.EditISO = S(edit_iso_);
  auto chosen = ctx_.ui->ChooseFile(rsloadiso.Text(), form_.InitialFolder(ctx_), "Image Disk|*.iso|Disk Image|*.img");
  // ChooseFile gives an optional; an empty one (the dialog was cancelled) changes nothing.
  if (!chosen) return;
  form_.Choose(ctx_, *chosen);
  // The edit is refreshed from the form rather than from the chosen path, since Choose sets
  // EditISO.
  edit_iso_->setText(Q(form_.EditISO));
  ShowErrors();
}

void WindowsEntryDialog::BtnSaveClick() {
  form_.EditName = S(edit_name_);
  form_.EditISO = S(edit_iso_);
  form_.EditHelp = S(edit_help_);
  // Save reads the three fields copied just above; ShowErrors then runs whether or not it
  // succeeded.
  const bool saved = form_.Save(ctx_);
  ShowErrors();
  if (saved) accept();
}

// ---- OtherEntryDialog

OtherEntryDialog::OtherEntryDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName("FormOther");
  setWindowTitle(Q(rsothercaption.Text()));
  setModal(true);
  SetFont(this, ctx);
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  name_error_ = ErrorLabel(this, "LabelNameError");
  nameiso_error_ = ErrorLabel(this, "LabelNameISOError");
  // Every edit starts empty; the form is default-constructed with the dialog.
  fields->addRow(Q(rswinname.Text()), Column(LineEdit(this, "EditName", ""), nullptr, name_error_));
  fields->addRow(Q(rsothersoftname.Text()), Column(LineEdit(this, "EditNameISO", ""), nullptr, nameiso_error_));
  fields->addRow(Q(rsextraversion.Text()), LineEdit(this, "EditVersion", ""));
  fields->addRow(Q(rsextradown.Text()), LineEdit(this, "EditDown", ""));
  fields->addRow(Q(rsotherhome.Text()), LineEdit(this, "EditHome", ""));
  auto* cat = LineEdit(this, "EditCat", "");
  cat->setToolTip(Q(rsextracathint.Text()));
  fields->addRow(Q(rsextracategory.Text()), Column(cat, SmallLabel(this, rsextracathint.Text()), nullptr));
  // The notes row is named EditHelp, and BtnSaveClick stores it in form_.EditHelp.
  fields->addRow(Q(rsextranotes.Text()), LineEdit(this, "EditHelp", ""));
  layout->addLayout(fields);
  QPushButton* save = nullptr;
  layout->addLayout(Buttons(this, save, rssave.Text(), rsexit.Text()));
  connect(save, &QPushButton::clicked, this, &OtherEntryDialog::BtnSaveClick);
  // Edit finds these widgets by name, so the lookups succeed only because the rows above were
  // already created.
  connect(Edit("EditName"), &QLineEdit::textEdited, this, [this] { name_error_->hide(); });
  connect(Edit("EditNameISO"), &QLineEdit::textEdited, this, [this] { nameiso_error_->hide(); });
  FixSize(this, 480, 280);
}

QLineEdit* OtherEntryDialog::Edit(const char* name) const { return findChild<QLineEdit*>(name); }

void OtherEntryDialog::ShowErrors() {
  Show(name_error_, form_.name_error);
  Show(nameiso_error_, form_.nameiso_error);
  Refit(this);
}

void OtherEntryDialog::BtnSaveClick() {
  form_.EditName = S(Edit("EditName"));
  form_.EditNameISO = S(Edit("EditNameISO"));
  form_.EditVersion = S(Edit("EditVersion"));
  form_.EditDown = S(Edit("EditDown"));
  form_.EditHome = S(Edit("EditHome"));
  form_.EditCat = S(Edit("EditCat"));
  form_.EditHelp = S(Edit("EditHelp"));
  const bool saved = form_.Save(ctx_);
  // Only the home link is written back after Save, on both outcomes; the other edits keep what was
  // typed.
  Edit("EditHome")->setText(Q(form_.EditHome));
  ShowErrors();
  if (saved) accept();
}

}  // namespace velmo::gui
