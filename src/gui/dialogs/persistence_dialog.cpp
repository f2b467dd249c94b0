/*
 * Lets the person choose the persistence size for one catalogue entry, using a slider and an edit
 * kept in step, plus an overwrite box. All the clamping and text rules live in choice_, and the
 * dialog only moves values between it and the widgets. Moving the slider updates the edit,
 * focusing the edit swaps in its editing text, and finishing an edit moves the slider. Opening the
 * dialog clears earlier answers, and Save records one answer for the entry's ID before closing.
 */
#include "gui/dialogs/persistence_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/context.h"
#include "app/font_size.h"
#include "builder/persistence/persistence_strings.h"
#include "catalogue/software.h"
#include "shell/session.h"

namespace velmo::gui {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

PersistenceDialog::PersistenceDialog(AppContext& ctx, const Software& entry, QWidget* parent)
    : QDialog(parent), ctx_(ctx), id_(entry.ID) {
  setObjectName("SetPersistence");
  setModal(true);
  setWindowTitle(Q(rssetpersistence.Text()));
  QFont font = this->font();
  font.setPointSize(DialogFontSize(ctx));
  setFont(font);
  // Runs before anything is shown, so the answers start empty each time the dialog opens.
  ClearPersistenceAnswers(ctx);

  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(Q(rspersistencefor.Text()), this);
  label->setObjectName("LabelPersistence");
  layout->addWidget(label);
  name_ = new QLabel(Q(entry.Name), this);
  name_->setObjectName("LabelNameISO");
  layout->addWidget(name_);

  auto* row = new QHBoxLayout;
  size_ = new QSlider(Qt::Horizontal, this);
  size_->setObjectName("SizePersistence");
  size_->setRange(PersistenceChoice::kMinimum, PersistenceChoice::kMaximum);
  size_->setValue(choice_.Position());
  row->addWidget(size_, 1);
  edit_ = new QLineEdit(Q(choice_.EditText()), this);
  edit_->setObjectName("EditPersistence");
  // The filter catches focus-in on the edit, for which QLineEdit has no signal.
  edit_->installEventFilter(this);
  row->addWidget(edit_);
  layout->addLayout(row);

  overwrite_ = new QCheckBox(Q(rspersreplace.Text()), this);
  overwrite_->setObjectName("CheckOverwrite");
  layout->addWidget(overwrite_);

  auto* buttons = new QHBoxLayout;
  auto* save = new QPushButton(Q(rspersave.Text()), this);
  save->setObjectName("btnSave");
  auto* clear = new QPushButton(Q(rsperclear.Text()), this);
  clear->setObjectName("btnClear");
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(clear);
  layout->addLayout(buttons);

  connect(size_, &QSlider::valueChanged, this, [this](int position) { SizePersistenceChange(position); });
  connect(edit_, &QLineEdit::editingFinished, this, [this] { EditPersistenceEditingDone(); });
  connect(save, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(clear, &QPushButton::clicked, this, [this] { btnClearClick(); });
}

bool PersistenceDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::FocusIn) EditPersistenceEnter();
  // Returning the base class's result lets the focus event still reach the edit.
  return QDialog::eventFilter(watched, event);
}

void PersistenceDialog::SizePersistenceChange(int position) {
  choice_.SetPosition(position);
  edit_->setText(Q(choice_.EditText()));
}

void PersistenceDialog::EditPersistenceEnter() { edit_->setText(Q(choice_.EnterText())); }

void PersistenceDialog::EditPersistenceEditingDone() {
  std::string shown = choice_.EditingDone(edit_->text().toStdString());
  // When the position changes, setValue re-enters SizePersistenceChange, which writes EditText
  // into the edit. The next line runs after that, so the text EditingDone returned is the one that
  // stays shown.
  size_->setValue(choice_.Position());
  edit_->setText(Q(shown));
}

void PersistenceDialog::btnSaveClick() {
  // A number typed but not yet confirmed counts, as the person sees it in the edit.
  if (edit_->hasFocus()) EditPersistenceEditingDone();
  // The slider position, not the edit's text, is what gets stored; after EditingDone the two
  // agree.
  SavePersistenceAnswer(ctx_, id_, choice_.Position(), overwrite_->isChecked());
  accept();
}

}  // namespace velmo::gui
