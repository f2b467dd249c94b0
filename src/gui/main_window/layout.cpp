// MainWindow: the controls and their layout. The side column of picture buttons switches
// the pages of PageControl (its tabs are hidden); the top row and the right column hold
// the small buttons; under the pages are the Status label, the space label SpazioISO
// and the two progress bars; the status bar closes the window.

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextOption>
#include <QVBoxLayout>
#include <tuple>

#include "devices/device_session.h"
#include "devices/device_strings.h"
#include "gui/gui_strings.h"
#include "gui/icons.h"
#include "gui/main_window/catalogue_page.h"
#include "gui/main_window/downloader_page.h"
#include "gui/main_window/main_window.h"
#include "gui/widgets.h"

namespace velmo::gui {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
constexpr int kSmallPicture = 26;
constexpr int kSidePicture = 40;
}  // namespace

// Creates a top-row picture button and records it in buttons_ under its object name, so other code
// can find it by that name (the downloads code asks for "runDL" with buttons_.value). A second
// button with the same name would replace the first in the map. The picture arrives as an int and
// is cast back to Picture.
PictureButton* MainWindow::SmallButton(const QString& name, int picture) {
  auto* button =
      new PictureButton(DrawPicture(static_cast<Picture>(picture), kSmallPicture), PictureButton::Kind::Small, this);
  button->setObjectName(name);
  buttons_[name] = button;
  return button;
}

// The Build* steps must run before RetranslateControls, because it writes captions into widgets
// they create: side_, useful_caption_, drive_labels_, clear_report_, cancel_build_,
// spazio_caption_, search_all_ and download_buttons_.
void MainWindow::BuildControls() {
  auto* central = new QWidget(this);
  auto* outer = new QHBoxLayout(central);
  outer->setContentsMargins(6, 6, 6, 2);
  outer->setSpacing(6);
  outer->addWidget(BuildSideColumn());

  auto* main = new QVBoxLayout;
  main->setSpacing(6);
  main->addWidget(BuildTopRow());
  main->addWidget(BuildBanner());
  auto* middle = new QHBoxLayout;
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("PageControl");
  // The stack order must match the side-button order in BuildSideColumn: catalogue pages from
  // kTabAV through kTabWIN, then Extra, Download and Report. ShowPage and CurrentPage use one
  // number for both the stack index and the side button.
  for (int page = kTabAV; page <= kTabWIN; ++page) pages_->addWidget(BuildCataloguePage(page));
  pages_->addWidget(BuildExtraPage());
  pages_->addWidget(BuildDownloadPage());
  pages_->addWidget(BuildReportPage());
  // Stretch 1 gives the pages all spare width; the right column keeps its own width.
  middle->addWidget(pages_, 1);
  middle->addWidget(BuildRightColumn());
  main->addLayout(middle, 1);
  main->addWidget(BuildStatusArea());
  outer->addLayout(main, 1);
  setCentralWidget(central);

  // The status bar is created after the texts are set, and RetranslateControls does not touch it.
  RetranslateControls();
  status_bar_ = new PanelStatusBar(this);
  status_bar_->setObjectName("StatusBar1");
  setStatusBar(status_bar_);
  resize(1120, 700);
}

QWidget* MainWindow::BuildSideColumn() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  // Both arrays are indexed by page number and hold kPageCount entries in stack order. Index 4 is
  // the Extra picture and the "ImageEX" name.
  const Picture pictures[kPageCount] = {Picture::Antivirus, Picture::Utility,  Picture::Linux, Picture::Windows,
                                        Picture::Extra,     Picture::Download, Picture::Report};
  const char* names[kPageCount] = {"ImageAV", "ImageUT", "ImageLNX", "ImageWIN", "ImageEX", "ImageDL", "ImageREP"};
  for (int page = 0; page < kPageCount; ++page) {
    side_[page] = new PictureButton(DrawPicture(pictures[page], kSidePicture), PictureButton::Kind::Side, column);
    side_[page]->setObjectName(names[page]);
    // The page is captured by value, so each button shows its own page.
    connect(side_[page], &PictureButton::clicked, this, [this, page] { ShowPage(page); });
    layout->addWidget(side_[page]);
    // After the Extra button, a 10-pixel gap sets Download and Report apart from the catalogue
    // pages.
    if (page == kTabEX) layout->addSpacing(10);
  }
  layout->addStretch(1);
  return column;
}

QWidget* MainWindow::BuildTopRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  // Each name is both the object name and the buttons_ key through SmallButton.
  const std::pair<const char*, Picture> small[] = {
      {"refreshList", Picture::Refresh},  {"ISOfold", Picture::IsoFolder},    {"runDL", Picture::RunDownloads},
      {"ImageTestISO", Picture::TestIso}, {"ImageTestUSB", Picture::TestUsb}, {"CDburn", Picture::Burn},
      {"Vivireruv", Picture::Web}};
  for (const auto& [name, picture] : small) layout->addWidget(SmallButton(name, static_cast<int>(picture)));
  layout->addStretch(1);
  search_all_ = new QLineEdit(row);
  search_all_->setObjectName("TextSearchAll");
  search_all_->setClearButtonEnabled(true);
  search_all_->setMinimumWidth(180);
  search_all_->setPlaceholderText(Q(rssearchall.Text()));
  layout->addWidget(search_all_);
  layout->addWidget(SmallButton("ImageSearchAll", static_cast<int>(Picture::Search)));
  // Pressing Return in the field runs the same global search as ImageSearchAllClick.
  connect(search_all_, &QLineEdit::returnPressed, this, &MainWindow::ImageSearchAllClick);
  layout->addSpacing(12);
  usb_combo_ = new QComboBox(row);
  usb_combo_->setObjectName("USBCombo");
  usb_combo_->setMinimumWidth(200);
  // The drive list starts with the single kNoDriveItem entry.
  usb_combo_->addItem(kNoDriveItem);
  layout->addWidget(usb_combo_);
  layout->addWidget(SmallButton("searchUSB", static_cast<int>(Picture::SearchUsb)));
  target_label_ = new QLabel(row);
  target_label_->setObjectName("LabelTarget");
  // A longer text (another language) wraps rather than widening the window.
  target_label_->setWordWrap(true);
  layout->addWidget(target_label_);
  return row;
}

QWidget* MainWindow::BuildRightColumn() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // These two big buttons use the side-column picture size and a caption. They bypass SmallButton,
  // so they are added to buttons_ here by hand.
  for (auto [name, picture, caption] :
       {std::tuple{"creaUSB", Picture::CreateUsb, "USB"}, std::tuple{"creaISO", Picture::CreateIso, "ISO"}}) {
    auto* button = new PictureButton(DrawPicture(picture, kSidePicture), PictureButton::Kind::Small, column);
    button->setObjectName(name);
    button->setCaption(caption);
    button->setFixedSize(64, 72);
    buttons_[name] = button;
    layout->addWidget(button);
  }
  layout->addStretch(1);
  // The stretch above pushes the exit button to the bottom of the column.
  auto* exit = new PictureButton(DrawPicture(Picture::Exit, kSidePicture), PictureButton::Kind::Small, column);
  exit->setObjectName("closeAll");
  exit->setFixedSize(64, 56);
  buttons_["closeAll"] = exit;
  layout->addWidget(exit);
  return column;
}

// sections_ is indexed by list number, and the page number is used as that index here. The tabs
// kTabAV..kTabWIN therefore also serve as list numbers, which ChangeNSelect relies on when it
// badges side_[list].
QWidget* MainWindow::BuildCataloguePage(int page) {
  auto* section = new ListSection(page, true, page == kTabWIN, this);
  sections_[page] = section;
  ConnectSection(section);
  return section;
}

// The Extra page is a vertical splitter: the Extra list on top, and the Useful software list with
// a bold caption below. Both sections are stored in sections_ and connected, so filters, ticks and
// pop-ups work on each. Only Extra has a side badge.
QWidget* MainWindow::BuildExtraPage() {
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("TabEX");
  sections_[kListExtra] = new ListSection(kListExtra, true, true, splitter);
  ConnectSection(sections_[kListExtra]);
  auto* useful = new QWidget(splitter);
  auto* layout = new QVBoxLayout(useful);
  layout->setContentsMargins(0, 4, 0, 0);
  useful_caption_ = new QLabel(Q(rsusefulsoftware.Text()), useful);
  QFont bold = useful_caption_->font();
  bold.setBold(true);
  useful_caption_->setFont(bold);
  layout->addWidget(useful_caption_);
  sections_[kListUseful] = new ListSection(kListUseful, false, true, useful);
  ConnectSection(sections_[kListUseful]);
  layout->addWidget(sections_[kListUseful], 1);
  splitter->addWidget(sections_[kListExtra]);
  splitter->addWidget(useful);
  return splitter;
}

// num_dl_ is cached here. download_buttons_ is filled in order: Start, Clear, then one Stop per
// slot (kMaxSlots of them). RetranslateControls searches this vector.
QWidget* MainWindow::BuildDownloadPage() {
  downloader_ = new DownloaderPage(this);
  num_dl_ = downloader_->NumDL();
  download_buttons_ = {downloader_->StartButton(), downloader_->ClearButton()};
  for (int slot = 0; slot < kMaxSlots; ++slot) download_buttons_.push_back(downloader_->StopButton(slot));
  return downloader_;
}

QWidget* MainWindow::BuildReportPage() {
  auto* page = new QWidget(this);
  page->setObjectName("TabREP");
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  report_ = new QPlainTextEdit(page);
  report_->setObjectName("ReportEdit");
  report_->setReadOnly(true);
  // Long lines (extraction patterns, image paths) wrap rather than run out of sight.
  report_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  report_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // The TypeWriter hint lets Qt fall back to a fixed-pitch font when no "Monospace" family exists.
  QFont fixed("Monospace");
  fixed.setStyleHint(QFont::TypeWriter);
  report_->setFont(fixed);
  layout->addWidget(report_, 1);

  auto* side = new QVBoxLayout;
  auto* group = new QGroupBox(page);
  auto* form = new QFormLayout(group);
  drive_group_ = new QLabel(kNoDriveItem, group);
  drive_group_->setObjectName("LabelGroupUSB");
  QFont bold = drive_group_->font();
  bold.setBold(true);
  drive_group_->setFont(bold);
  form->addRow(drive_group_);
  // names, captions, drive_labels_ and drive_fields_ run in parallel over six drive fields.
  // RetranslateControls repeats the caption list, so both lists must keep the same order.
  const char* names[6] = {"DeviceUSB_Edit", "SerialUSB_Edit",       "SerialPNP_Edit",
                          "LabelUSB_Edit",  "SpazioTotaleUsb_Edit", "SpazioLiberoUsb_Edit"};
  const ResourceString* captions[6] = {&rsdevice, &rsserial, &rspnpserial, &rslabel, &rstotalspace, &rsfreespace};
  for (int i = 0; i < 6; ++i) {
    drive_labels_[i] = new QLabel(Q(captions[i]->Text()), group);
    drive_fields_[i] = new QLineEdit(group);
    drive_fields_[i]->setObjectName(names[i]);
    drive_fields_[i]->setReadOnly(true);
    form->addRow(drive_labels_[i], drive_fields_[i]);
  }
  // ProgressBar returns this bar for any number other than 1 or 2.
  usb_space_ = new TextProgressBar(group);
  usb_space_->setObjectName("SpazioUSBProgress");
  usb_space_->setPosition64(0);
  usb_space_->setBarText("0");
  form->addRow(usb_space_);
  side->addWidget(group);
  auto* buttons = new QHBoxLayout;
  clear_report_ = new QPushButton(Q(rsclearreport.Text()), page);
  clear_report_->setObjectName("btnClearReport");
  buttons->addWidget(clear_report_);
  buttons->addWidget(SmallButton("ImageReadSet", static_cast<int>(Picture::ReadSettings)));
  buttons->addWidget(SmallButton("ImageSearchBurn", static_cast<int>(Picture::SearchBurner)));
  buttons->addStretch(1);
  side->addLayout(buttons);
  side->addStretch(1);
  layout->addLayout(side);
  return page;
}

QWidget* MainWindow::BuildStatusArea() {
  auto* area = new QWidget(this);
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  auto* labels = new QHBoxLayout;
  status_label_ = new QLabel(area);
  status_label_->setObjectName("Status");
  QPalette palette = status_label_->palette();
  // ResetStatusArea puts back this same colour before each new run.
  palette.setColor(QPalette::WindowText, FromTColor(kStatusColour));
  status_label_->setPalette(palette);
  labels->addWidget(status_label_, 1);
  spazio_caption_ = new QLabel(Q(rsspaceneeded.Text()), area);
  labels->addWidget(spazio_caption_);
  spazio_iso_ = new QLabel(area);
  spazio_iso_->setObjectName("SpazioISO");
  QFont bold = spazio_iso_->font();
  bold.setBold(true);
  spazio_iso_->setFont(bold);
  spazio_iso_->setMinimumWidth(90);
  labels->addWidget(spazio_iso_);
  layout->addLayout(labels);
  bar1_ = new TextProgressBar(area);
  bar1_->setObjectName("ProgressBarF1C");
  bar1_->setColour(QColor(0x2f, 0x8f, 0xa6));
  bar2_ = new TextProgressBar(area);
  bar2_->setObjectName("ProgressBarF2C");
  bar2_->setColour(QColor(0x2e, 0x9d, 0x4f));
  auto* bars = new QGridLayout;
  bars->setContentsMargins(0, 0, 0, 0);
  bars->setVerticalSpacing(3);
  int row = 0;
  // Each bar is 16 pixels high, starts at position 0 and goes into column 0, bar1_ in row 0 and
  // bar2_ in row 1.
  for (auto* bar : {bar1_, bar2_}) {
    bar->setFixedHeight(16);
    bar->setPosition64(0);
    bars->addWidget(bar, row++, 0);
  }
  // Beside the bars while a build runs.
  cancel_build_ = new QPushButton(Q(rscancel.Text()), area);
  cancel_build_->setObjectName("btnCancelBuild");
  cancel_build_->setVisible(false);
  connect(cancel_build_, &QPushButton::clicked, this, &MainWindow::CancelBuildClick);
  // The cancel button spans both bar rows in column 1. Stretch on column 0 lets the bars take the
  // remaining width.
  bars->addWidget(cancel_build_, 0, 1, 2, 1);
  bars->setColumnStretch(0, 1);
  layout->addLayout(bars);
  return area;
}

// Each signal is forwarded with the section's list number captured. One set of MainWindow handlers
// thus serves every list, taking the list as their first argument.
void MainWindow::ConnectSection(ListSection* section) {
  const int list = section->list();
  connect(section, &ListSection::filterChanged, this, [this, list] { ApplyFilter(list); });
  connect(section, &ListSection::categoryEdited, this,
          [this, list](const QString& text) { CategoryChanged(list, text); });
  connect(section->view(), &CatalogueListView::rowChecked, this,
          [this, list](int row, bool checked) { ItemChecked(list, row, checked); });
  connect(section->view(), &CatalogueListView::rowDoubleClicked, this,
          [this, list](int row, int column) { ListDblClick(list, row, column); });
  connect(section->view(), &CatalogueListView::popupRequested, this,
          [this, list](int row, const QPoint& where) { ShowPopup(list, row, where); });
}

// Sets every translated text again from its resource string, so it can run after a language change
// and not only at build time. ShowTarget refreshes the target label the same way.
void MainWindow::RetranslateControls() {
  const ResourceString* captions[kPageCount] = {&rsantivirus, &rsutility,  &rslinux, &rswindows,
                                                &rsextra,     &rsdownload, &rsreport};
  for (int page = 0; page < kPageCount; ++page) side_[page]->setCaption(Q(captions[page]->Text()));
  useful_caption_->setText(Q(rsusefulsoftware.Text()));
  const ResourceString* drive[6] = {&rsdevice, &rsserial, &rspnpserial, &rslabel, &rstotalspace, &rsfreespace};
  for (int i = 0; i < 6; ++i) drive_labels_[i]->setText(Q(drive[i]->Text()));
  clear_report_->setText(Q(rsclearreport.Text()));
  cancel_build_->setText(Q(rscancel.Text()));
  ShowTarget();
  spazio_caption_->setText(Q(rsspaceneeded.Text()));
  search_all_->setPlaceholderText(Q(rssearchall.Text()));
  // Among the download buttons, only one with the object name "clearDL" gets its text here.
  for (auto* button : download_buttons_) {
    if (button->objectName() == "clearDL") button->setText(Q(rscleardl.Text()));
  }
}

// 1 selects bar1_ and 2 selects bar2_; any other value, such as 0 or 3, gives the USB space bar.
TextProgressBar* MainWindow::ProgressBar(int bar) const { return bar == 1 ? bar1_ : bar == 2 ? bar2_ : usb_space_; }

// This index equals the page constant because of the order in which BuildControls stacks the
// pages.
int MainWindow::CurrentPage() const { return pages_->currentIndex(); }

}  // namespace velmo::gui
