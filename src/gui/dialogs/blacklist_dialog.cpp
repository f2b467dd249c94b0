/*
 * Shows a modal table of disk units, each with a check box, and writes the ticked set back through
 * the form object. The constructor asks form_.FormShow to read the units and the stored choice,
 * then builds one table row per entry of form_.rows, in the same order. BtnSaveClick later reads
 * the check boxes back by row index into those same entries and calls form_.Save. The table is
 * never sorted and gains no rows after construction, so row numbers and form_.rows stay aligned.
 */
#include "gui/dialogs/blacklist_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/context.h"
#include "app/font_size.h"
#include "app/resource_string.h"
#include "devices/device_strings.h"
#include "devices/device_system.h"
#include "gui/gui_strings.h"
#include "gui/window_ui.h"

namespace velmo::gui {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

BlacklistDialog::BlacklistDialog(AppContext& ctx, const DeviceSystem& system, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
  setObjectName("FormBL");
  setModal(true);
  QFont font = this->font();
  font.setPointSize(DialogFontSize(ctx));
  setFont(font);

  // FormShow fills this only when reading fails. The label below is built from it either way, but
  // stays hidden when the read succeeded.
  std::string error;
  const bool read = form_.FormShow(ctx, system, &error);
  setWindowTitle(Q(form_.caption));

  auto* layout = new QVBoxLayout(this);
  label_descr_ = new QLabel(Q(form_.LabelDescr), this);
  label_descr_->setObjectName("LabelDescr");
  layout->addWidget(label_descr_);
  scan_error_ = new QLabel(this);
  scan_error_->setObjectName("ScanError");
  scan_error_->setWordWrap(true);
  scan_error_->setText(
      BoxText(FormatRs(rslsblkfailed, "%s", {error}, "The list of disks could not be read: " + error)));
  scan_error_->setVisible(!read);
  layout->addWidget(scan_error_);

  // The row count comes from form_.rows, so an empty or failed scan gives a table with only its
  // headers.
  units_ = new QTableWidget(static_cast<int>(form_.rows.size()), 3, this);
  units_->setObjectName("Units");
  units_->setHorizontalHeaderLabels({Q(rsmodel.Text()), Q(rsserial.Text()), Q(rsdevice.Text())});
  units_->verticalHeader()->hide();
  units_->setSelectionMode(QAbstractItemView::NoSelection);
  units_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  units_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int row = 0; row < static_cast<int>(form_.rows.size()); ++row) {
    const BlacklistRow& unit = form_.rows[row];
    auto* model = new QTableWidgetItem(Q(unit.model));
    // Leaving out ItemIsSelectable and ItemIsEditable lets the box be ticked while the model text
    // can be neither selected nor edited.
    model->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    model->setCheckState(unit.checked ? Qt::Checked : Qt::Unchecked);
    // The identity is what is stored: the tip shows it for units that look alike.
    model->setToolTip(Q(unit.identity));
    units_->setItem(row, 0, model);
    units_->setItem(row, 1, new QTableWidgetItem(Q(unit.serial)));
    units_->setItem(row, 2, new QTableWidgetItem(Q(unit.device)));
  }
  units_->resizeColumnsToContents();
  units_->horizontalHeader()->setStretchLastSection(true);
  units_->setMinimumWidth(520);
  layout->addWidget(units_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* save = new QPushButton(Q(form_.BtnSave), this);
  save->setObjectName("BtnSave");
  save->setDefault(true);
  auto* clear = new QPushButton(Q(form_.BtnClear), this);
  clear->setObjectName("BtnClear");
  buttons->addWidget(save);
  buttons->addWidget(clear);
  layout->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, &BlacklistDialog::BtnSaveClick);
  connect(clear, &QPushButton::clicked, this, &BlacklistDialog::BtnClearClick);
}

void BlacklistDialog::BtnSaveClick() {
  // Row i of the table was built from form_.rows[i], so each tick goes back to the unit it was
  // shown for.
  for (int row = 0; row < units_->rowCount(); ++row)
    form_.rows[row].checked = units_->item(row, 0)->checkState() == Qt::Checked;
  // On a failed write the message names the settings file and the dialog stays open with the ticks
  // kept, so Save can be tried again.
  if (!form_.Save(ctx_)) {
    const std::string file = ctx_.settings.file().string();
    ctx_.ui->Message(MessageKind::Error, kProgramTitle,
                     FormatRs(rsnotsaved, "%s", {file}, file + " could not be written."));
    return;
  }
  accept();
}

}  // namespace velmo::gui
