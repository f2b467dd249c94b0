/*
 * Builds the download tab: a spin box for simultaneous downloads, start and clear buttons, a grid
 * of per-slot rows and a table of queued entries, all driven by a bound DownloadQueue. Clicks call
 * into the queue, and Refresh copies the queue's button states, slot rows and list back into the
 * widgets; until Bind gives it a queue, Refresh and every handler do nothing. The window-thread
 * dispatcher and the link-check dialog, which starts its check on first show and waits for it to
 * finish on destruction, are defined here too.
 */
#include "gui/main_window/downloader_page.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "app/context.h"
#include "app/format.h"
#include "downloads/download_strings.h"
#include "gui/widgets.h"
#include "gui/window_ui.h"

namespace velmo::gui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Creates a named line edit, optionally read-only and optionally right-aligned for figures.
QLineEdit* Edit(QWidget* parent, const QString& name, bool read_only, bool right) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(read_only);
  if (right) edit->setAlignment(Qt::AlignRight);
  return edit;
}

}  // namespace

bool WindowDispatcher::Sync(const std::function<void()>& work) {
  // The work is handed to ui_.OnWindowThread, and success is always reported.
  ui_.OnWindowThread(work);
  return true;
}

int WindowDispatcher::Pump(int wait_ms) {
  // Pending events are processed for up to wait_ms, then the thread sleeps at most 10 ms: a wait
  // of 20 sleeps 10, and a wait of 5 sleeps 5. The result is always 0.
  QCoreApplication::processEvents(QEventLoop::AllEvents, wait_ms);
  QThread::msleep(static_cast<unsigned long>(std::min(wait_ms, 10)));
  return 0;
}

DownloaderPage::DownloaderPage(QWidget* parent) : QWidget(parent) {
  setObjectName("TabDL");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* controls = new QHBoxLayout;
  num_dl_ = new QSpinBox(this);
  num_dl_->setObjectName("NumDL");
  // The slot count ranges from 1 to kMaxSlots, matching the slot rows built below.
  num_dl_->setRange(1, kMaxSlots);
  num_dl_->setValue(1);
  num_dl_->setToolTip("Number of simultaneous download");
  start_ = new QPushButton(Q(rsdlstart.Text()), this);
  start_->setObjectName("startDL");
  clear_ = new QPushButton("CLEAR", this);
  clear_->setObjectName("clearDL");
  clear_->setToolTip("Stop download and clear list");
  controls->addWidget(num_dl_);
  controls->addWidget(start_);
  controls->addWidget(clear_);
  controls->addStretch(1);
  layout->addLayout(controls);

  auto* grid = new QGridLayout;
  const char* headings[] = {"Name", "Size", "Progress", "Speed", "Time remaining"};
  for (int c = 0; c < 5; ++c) grid->addWidget(new QLabel(headings[c], this), 0, c);
  // Row 0 of the grid holds the headings, so slot s sits on grid row s + 1, and its object names
  // are numbered from 1.
  for (int s = 0; s < kMaxSlots; ++s) {
    SlotControls& row = slots_[static_cast<size_t>(s)];
    const QString n = QString::number(s + 1);
    row.name = Edit(this, "NameFile" + n, false, false);
    row.size = Edit(this, "SizeFile" + n, true, true);
    row.bar = new TextProgressBar(this);
    // Slot 0, for example, gets "ProgressBar1C".
    row.bar->setObjectName("ProgressBar" + n + "C");
    row.bar->setMaximum64(100);
    row.bar->setPosition64(0);
    row.bar->setColour(QColor(0x2e, 0x9d, 0x4f));
    row.speed = Edit(this, "SpeedDownload" + n, false, true);
    row.time = Edit(this, "Time" + n, true, true);
    row.stop = new QPushButton("Stop", this);
    row.stop->setObjectName("StopDL" + n);
    // Stop buttons start disabled; Refresh enables them from the queue's per-slot flags.
    row.stop->setEnabled(false);
    grid->addWidget(row.name, s + 1, 0);
    grid->addWidget(row.size, s + 1, 1);
    grid->addWidget(row.bar, s + 1, 2);
    grid->addWidget(row.speed, s + 1, 3);
    grid->addWidget(row.time, s + 1, 4);
    grid->addWidget(row.stop, s + 1, 5);
  }
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(2, 3);
  layout->addLayout(grid);

  list_ = new QTableWidget(0, 5, this);
  list_->setObjectName("ListDownload");
  list_->setHorizontalHeaderLabels({"Name", "Size", "Version", "Link", ""});
  list_->setColumnWidth(0, 238);
  list_->setColumnWidth(1, 90);
  list_->setColumnWidth(2, 70);
  list_->setColumnWidth(3, 180);
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->verticalHeader()->hide();
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setShowGrid(true);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Mouse tracking lets cellEntered fire without a pressed button, which the remove tip below
  // relies on.
  list_->setMouseTracking(true);
  layout->addWidget(list_, 1);

  connect(start_, &QPushButton::clicked, this, [this] {
    if (queue_) queue_->StartDownloads();
  });
  connect(clear_, &QPushButton::clicked, this, [this] {
    if (queue_) queue_->ClearQueue();
  });
  connect(num_dl_, &QSpinBox::valueChanged, this, [this](int value) {
    // The queue is told only when the value differs, so Bind setting the spin box from NumDL does
    // not call NumDLChange back.
    if (queue_ && value != queue_->NumDL) queue_->NumDLChange(value);
  });
  for (int s = 0; s < kMaxSlots; ++s)
    connect(slots_[static_cast<size_t>(s)].stop, &QPushButton::clicked, this, [this, s] {
      if (queue_) queue_->closeSingleThread(s);
    });
  connect(list_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& p) { ShowPopup(p); });
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    // Double-clicking the last column, which shows the close icon, removes that row.
    if (queue_ && column == 4) queue_->RemoveRow(row, true);
  });
  connect(list_, &QTableWidget::cellEntered, this, [this](int row, int column) {
    // The tip is set on the whole table as the pointer enters a cell of the close column; rows
    // past the queue's list are ignored.
    if (!queue_ || column != 4 || row >= static_cast<int>(queue_->ListDownload.size())) return;
    const std::string& name = queue_->ListDownload[static_cast<size_t>(row)].entry.Name;
    list_->setToolTip(Q(FormatRs(rsremovehint, "%s", {name}, "Remove " + name + " from download list")));
  });
}

void DownloaderPage::Bind(DownloadQueue* queue) {
  queue_ = queue;
  // The spin box takes the queue's count before the first Refresh.
  if (queue_) num_dl_->setValue(queue_->NumDL);
  Refresh();
}

void DownloaderPage::Refresh() {
  if (!queue_) return;
  const DownloadQueue& q = *queue_;
  start_->setText(Q(q.Buttons.startCaption));
  start_->setEnabled(q.Buttons.startDL);
  clear_->setEnabled(q.Buttons.clearDL);
  for (int s = 0; s < kMaxSlots; ++s) {
    SlotControls& row = slots_[static_cast<size_t>(s)];
    const SlotRow& slot = q.Slots[static_cast<size_t>(s)];
    row.name->setText(Q(slot.name));
    row.size->setText(Q(slot.size));
    row.speed->setText(Q(slot.speed));
    row.time->setText(Q(slot.time));
    row.bar->setPosition64(slot.position);
    // White text on the filled part from half-way on.
    QPalette palette = row.bar->palette();
    // Position 50 and above gives white text; 49 and below gives black.
    palette.setColor(QPalette::HighlightedText, slot.position > 49 ? Qt::white : Qt::black);
    palette.setColor(QPalette::Text, slot.position > 49 ? Qt::white : Qt::black);
    row.bar->setPalette(palette);
    row.stop->setEnabled(q.Buttons.stop[static_cast<size_t>(s)]);
  }
  const int rows = static_cast<int>(q.ListDownload.size());
  // The row count follows the queue; items are created only for new rows and existing ones are
  // overwritten, so the table mirrors the list order.
  list_->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    const QueueRow& row = q.ListDownload[static_cast<size_t>(r)];
    const QString cells[] = {Q(row.entry.Name), Q(row.SizeText), Q(row.entry.Version), Q(row.entry.LinkDownload), ""};
    for (int c = 0; c < 5; ++c) {
      auto* item = list_->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        list_->setItem(r, c, item);
      }
      item->setText(cells[c]);
    }
    // Column 4 has no text, only the close icon that marks the remove action.
    list_->item(r, 4)->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  }
}

void DownloaderPage::ShowPopup(const QPoint& where) {
  if (!queue_) return;
  const int row = list_->rowAt(where.y());
  // A right-click below the last row gives no menu.
  if (row < 0) return;
  const int last = static_cast<int>(queue_->ListDownload.size()) - 1;
  QMenu menu(this);
  menu.setObjectName("PopupDownloadList");
  QAction* up = menu.addAction("Brings up", this, [this, row] { queue_->MoveUp(row); });
  up->setObjectName("PopupUp");
  // Moving up is disabled on the first row, and moving down on the last.
  up->setEnabled(row > 0);
  QAction* down = menu.addAction("Brings down", this, [this, row] { queue_->MoveDown(row); });
  down->setObjectName("PopupDown");
  down->setEnabled(row < last);
  menu.addAction("Delete", this, [this, row] { queue_->RemoveRow(row, false); })->setObjectName("PopupDeleteDown");
  // The menu runs modally at the click point mapped to screen coordinates; its actions use the row
  // number captured when it opened.
  menu.exec(list_->viewport()->mapToGlobal(where));
}

// ---- LinkCheckDialog

LinkCheckDialog::LinkCheckDialog(AppContext& ctx, Dispatcher& dispatcher, std::vector<LinkCategory> categories,
                                 QWidget* parent)
    : QDialog(parent), ctx_(ctx), dispatcher_(dispatcher), categories_(std::move(categories)) {
  setObjectName("FormVerificaLink");
  setWindowTitle(Q(rsverifylink.Text()));
  // Only a title hint is given, so no close button is shown and the dialog ends through BtnExit.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  type_ = new QLabel(this);
  type_->setObjectName("LabelType");
  number_ = new QLabel(this);
  number_->setObjectName("LabelNumber");
  exit_ = new QPushButton(this);
  exit_->setObjectName("BtnExit");
  layout->addWidget(type_);
  layout->addWidget(number_);
  layout->addWidget(exit_, 0, Qt::AlignRight);
  resize(460, 140);
  connect(exit_, &QPushButton::clicked, this, [this] { BtnExitClick(); });
}

LinkCheckDialog::~LinkCheckDialog() {
  // A running check is asked to stop, and events are pumped until it reports finished, so
  // callbacks that reach this dialog can complete before it is destroyed.
  if (check_) {
    check_->RequestStop();
    while (!check_->Finished()) dispatcher_.Pump(20);
  }
}

void LinkCheckDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The check starts on the first show only; started_ keeps later shows from starting a second
  // one.
  if (!started_) FormActivate();
}

void LinkCheckDialog::FormActivate() {
  started_ = true;
  exit_->setText(Q(rsverifyexit.Text()));
  running_ = true;
  // The check gets the context and the categories given at construction.
  check_ = std::make_unique<CatalogueLinkCheck>(ctx_, categories_);
  auto on_window = [this](const std::function<void()>& work) { dispatcher_.Sync(work); };
  // Label updates are routed through the dispatcher's Sync; report, status and state lines go
  // straight to ctx_.ui.
  check_->OnLabelType = [this, on_window](const std::string& t) { on_window([&] { type_->setText(Q(t)); }); };
  check_->OnLabelNumber = [this, on_window](const std::string& t) { on_window([&] { number_->setText(Q(t)); }); };
  check_->OnReportLine = [this](const std::string& t) { ctx_.ui->AddReport(t); };
  check_->OnStatusPanel = [this](const std::string& t) { ctx_.ui->SetStatus(kPanelActivity, t); };
  check_->OnStateReady = [this](const std::string& t) { ctx_.ui->SetStatus(kPanelState, t); };
  // OnEnd clears running_ through the dispatcher, after which BtnExitClick closes without asking.
  check_->OnEnd = [this, on_window] { on_window([&] { running_ = false; }); };
  check_->Start();
}

void LinkCheckDialog::BtnExitClick() {
  // While the check runs, the person is asked first, and answering no keeps the dialog open.
  if (running_ && !ctx_.ui->Question(rsstopverify.Text(), rsstopverifyq.Text())) return;
  QThread::msleep(200);
  // A stop is requested and the dialog closes; the destructor then waits for the check to finish.
  if (check_) check_->RequestStop();
  accept();
}

}  // namespace velmo::gui
