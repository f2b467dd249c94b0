/*
 * Holds three tool dialogs. HashCompareDialog shows a file's MD5, SHA1 and SHA256 next to edits
 * for the expected values, and OK reports the comparison without closing the dialog.
 * ShutdownDialog starts a one-second timer when it is built: each tick advances countdown_,
 * relabels the remaining time, and powers off when the countdown says so. Its OK button powers off
 * at once and Clear stops the timer. DiskImageDialog picks a format and a size, asks for a file
 * name, and builds the virtual disk.
 */
#include "gui/dialogs/tools_dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/context.h"
#include "app/font_size.h"
#include "app/settings_strings.h"
#include "gui/dialogs/tool_dialog_strings.h"
#include "gui/window_ui.h"
#include "menus/menu_strings.h"
#include "tools/hash_job.h"
#include "tools/qemu_test.h"
#include "tools/tools_strings.h"

namespace velmo::gui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

void ApplyDialogFont(QWidget* dialog, const AppContext& ctx) {
  QFont font = dialog->font();
  font.setPointSize(DialogFontSize(ctx));
  dialog->setFont(font);
}

}  // namespace

// ---- HashCompareDialog

HashCompareDialog::HashCompareDialog(AppContext& ctx, std::string file, std::string md5, std::string sha1,
                                     std::string sha256, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      HashFile(std::move(file)),
      HashMd5(std::move(md5)),
      HashSha1(std::move(sha1)),
      HashSha256(std::move(sha256)) {
  setObjectName("HashCompareDialog");
  setWindowTitle(Q(rshashcaption.Text()));
  setModal(true);
  ApplyDialogFont(this, ctx);
  auto* layout = new QVBoxLayout(this);
  auto* iso = new QLabel(Q(HashFile), this);
  iso->setObjectName("LabelISO");
  QFont bold = iso->font();
  bold.setBold(true);
  iso->setFont(bold);
  layout->addWidget(iso);
  auto row = [&](const char* label_name, const char* caption, const std::string& value, const char* edit_name) {
    // The caption and the computed value share one label, such as "MD5 : " followed by the hash.
    // The label is selectable with the mouse, so the value can be copied.
    auto* label = new QLabel(Q(std::string(caption) + " " + value), this);
    label->setObjectName(label_name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(edit_name);
    layout->addWidget(label);
    layout->addWidget(edit);
    return edit;
  };
  Edit_MD5 = row("Label_MD5", "MD5 :", HashMd5, "Edit_MD5");
  Edit_SHA1 = row("Label_SHA1", "SHA1 :", HashSha1, "Edit_SHA1");
  Edit_SHA256 = row("Label_SHA256", "SHA256 :", HashSha256, "Edit_SHA256");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  BtnOK = new QPushButton(Q(rsok.Text()), this);
  BtnOK->setObjectName("BtnOK");
  BtnExit = new QPushButton(Q(rsexit.Text()), this);
  BtnExit->setObjectName("BtnExit");
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnExit);
  layout->addLayout(buttons);
  connect(BtnOK, &QPushButton::clicked, this, &HashCompareDialog::BtnOKClick);
  connect(BtnExit, &QPushButton::clicked, this, &QDialog::reject);
  // The width is fixed at 560, and the height is whatever the layout asks for.
  resize(560, sizeHint().height());
}

void HashCompareDialog::BtnOKClick() {
  const std::string message =
      TypedHashMessage(HashMd5, HashSha1, HashSha256, Edit_MD5->text().toStdString(), Edit_SHA1->text().toStdString(),
                       Edit_SHA256->text().toStdString(), &ctx_.log);
  // The dialog stays open after the message, so other hashes can be typed and compared.
  if (!message.empty()) ctx_.ui->Message(MessageKind::Information, kProgramTitle, message);
}

// ---- ShutdownDialog

ShutdownDialog::ShutdownDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName("ShutdownDialog");
  setWindowTitle(Q(rsshutdowncaption.Text()));
  setModal(true);
  ApplyDialogFont(this, ctx);
  auto* layout = new QVBoxLayout(this);
  LabelDesc = new QLabel(Q(rsshutdowndesc.Text()), this);
  LabelDesc->setObjectName("LabelDesc");
  // The label first shows countdown_'s starting state; the first tick comes one second after the
  // timer starts.
  LabelTime = new QLabel(Q(countdown_.Label(&ctx)), this);
  LabelTime->setObjectName("LabelTime");
  layout->addWidget(LabelDesc);
  layout->addWidget(LabelTime);
  auto* buttons = new QHBoxLayout;
  BtnOk = new QPushButton(Q(rsok.Text()), this);
  BtnOk->setObjectName("BtnOk");
  BtnClear = new QPushButton(Q(rsclear.Text()), this);
  BtnClear->setObjectName("BtnClear");
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnClear);
  layout->addLayout(buttons);
  ShutdownTimer = new QTimer(this);
  ShutdownTimer->setInterval(1000);
  connect(ShutdownTimer, &QTimer::timeout, this, &ShutdownDialog::Tick);
  connect(BtnOk, &QPushButton::clicked, this, &ShutdownDialog::BtnOkClick);
  // Clear: no shutdown; the timer goes with the dialog.
  connect(BtnClear, &QPushButton::clicked, this, [this] {
    ShutdownTimer->stop();
    reject();
  });
  ShutdownTimer->start();
}

void ShutdownDialog::Tick() {
  // Tick runs before the label is drawn, so the label shows the state after this second, and the
  // power-off follows that last update.
  const bool now = countdown_.Tick();
  LabelTime->setText(Q(countdown_.Label(&ctx_)));
  if (now) {
    ShutdownTimer->stop();
    PowerOff();
  }
}

void ShutdownDialog::BtnOkClick() {
  // Stopped first: a countdown reaching 0 afterwards would run the command again.
  ShutdownTimer->stop();
  PowerOff();
}

void ShutdownDialog::PowerOff() {
  const int rc = ShutdownNow(ctx_);
  // Any non-zero exit code is reported with its number, and the dialog closes in either case.
  if (rc != 0) {
    const std::string code = std::to_string(rc);
    ctx_.ui->Message(
        MessageKind::Error, kProgramTitle,
        FormatRs(rsshutdownfailed, "%d", {code}, "The shutdown command failed (exit code " + code + ")", &ctx_.log));
  }
  accept();
}

// ---- DiskImageDialog

DiskImageDialog::DiskImageDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName("DiskImageDialog");
  setWindowTitle(Q(rsbuildvhdcaption.Text()));
  setModal(true);
  ApplyDialogFont(this, ctx);
  auto* form = new QFormLayout(this);
  DiskImageFormat_Combo = new QComboBox(this);
  DiskImageFormat_Combo->setObjectName("DiskImageFormat_Combo");
  // The shown texts are passed on as they are: the format goes into the file filter and to
  // BuildVirtualDisk, and the memory size is passed as its label, such as "1 Gb".
  DiskImageFormat_Combo->addItems({"raw", "qcow2", "vmdk"});
  DiskImageFormat_Combo->setCurrentText("qcow2");
  DiskImageMemory_Combo = new QComboBox(this);
  DiskImageMemory_Combo->setObjectName("DiskImageMemory_Combo");
  DiskImageMemory_Combo->addItems({"512 Mb", "1 Gb", "2 Gb", "4 Gb", "8 Gb", "16 Gb", "32 Gb"});
  DiskImageMemory_Combo->setCurrentText("512 Mb");
  form->addRow(Q(rsformat.Text()), DiskImageFormat_Combo);
  form->addRow(Q(rsmemory.Text()), DiskImageMemory_Combo);
  auto* buttons = new QHBoxLayout;
  auto* save = new QPushButton(Q(rssave.Text()), this);
  save->setObjectName("BtnSave");
  auto* clear = new QPushButton(Q(rsclear.Text()), this);
  clear->setObjectName("BtnClear");
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(clear);
  form->addRow(buttons);
  connect(save, &QPushButton::clicked, this, &DiskImageDialog::BtnSaveClick);
  connect(clear, &QPushButton::clicked, this, &QDialog::reject);
}

void DiskImageDialog::BtnSaveClick() {
  const std::string format = DiskImageFormat_Combo->currentText().toStdString();
  const std::string title = rschooseaname.Text() + " - " + rsvirtualhd.Text();
  auto* port = dynamic_cast<WindowUi*>(ctx_.ui);
  // With the window port a save-file dialog is used; otherwise the generic file chooser is. Both
  // get a filter such as "Virtual HD|*.qcow2", built from the chosen format.
  std::optional<std::string> path =
      port ? port->ChooseSaveFile(title, ctx_.program_folder.string(), rsvirtualhd.Text() + "|*." + format)
           : ctx_.ui->ChooseFile(title, ctx_.program_folder.string(), rsvirtualhd.Text() + "|*." + format);
  // Cancelling the file choice keeps the dialog open.
  if (!path) return;
  // A failed build also leaves the dialog open.
  if (BuildVirtualDisk(ctx_, format, DiskImageMemory_Combo->currentText().toStdString(), *path)) accept();
}

}  // namespace velmo::gui
