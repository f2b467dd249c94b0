/*
 * Implements the main window's custom widgets, converting the program's 0x00BBGGRR colour numbers
 * to QColor along the way. PictureButton paints its shape, picture, caption, focus frame and badge
 * by hand. Its hover colour is applied and removed in the enter and leave events, and clicks
 * arrive from the mouse or the keyboard. PanelStatusBar lays out five fixed-width panels, and the
 * second one absorbs any spare width. TextProgressBar keeps 64-bit position and maximum values and
 * scales them onto an int range.
 */
#include "gui/widgets.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

namespace velmo::gui {

QColor FromTColor(unsigned value) {
  // The low byte is red and the third byte is blue. kSpaceRed (255) gives pure red, and
  // kSpaceGreen (32768, 0x008000) gives a dark green; the top byte is dropped.
  const int bgr = static_cast<int>(value & 0xFFFFFF);
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Pushes a cursor onto Qt's override-cursor stack, and the destructor pops it, so nested
// BusyCursors restore in reverse order.
BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

// ---- PictureButton

PictureButton::PictureButton(const QPixmap& picture, Kind kind, QWidget* parent)
    : QWidget(parent), picture_(picture), kind_(kind) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // Reachable with Tab: the pages and the commands work from the keyboard too.
  setFocusPolicy(Qt::StrongFocus);
  // Small buttons start on a white shape; side buttons start with an invalid colour, which means
  // no shape is drawn.
  if (kind_ == Kind::Small) shape_ = FromTColor(kShapeWhite);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PictureButton::setCaption(const QString& caption) {
  caption_ = caption;
  // A caption adds a text line to the side button's size hint, so the layout must ask again.
  updateGeometry();
  update();
}

void PictureButton::setShape(const QColor& colour) {
  shape_ = colour;
  update();
}

void PictureButton::setBadge(int count) {
  badge_ = count;
  update();
}

QSize PictureButton::sizeHint() const {
  // Sizes are in logical pixels: a 96-pixel pixmap at ratio 2 counts as 48. That gives a side
  // button 84 wide (at least 84) and 60 tall plus the caption line, and a small button 56 by 56.
  const int picture = static_cast<int>(picture_.width() / picture_.devicePixelRatio());
  if (kind_ == Kind::Small) return QSize(picture + 8, picture + 8);
  const int text = caption_.isEmpty() ? 0 : fontMetrics().height() + 2;
  return QSize(std::max(picture + 16, 84), picture + 12 + text);
}

void PictureButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect area = rect().adjusted(1, 1, -1, -1);
  if (shape_.isValid()) {
    p.setPen(kind_ == Kind::Small ? QPen(QColor(0xc8, 0xcd, 0xd2)) : Qt::NoPen);
    p.setBrush(shape_);
    p.drawRoundedRect(area, 4, 4);
  }
  QPixmap picture = picture_;
  if (!isEnabled()) {
    QStyleOption option;
    option.initFrom(this);
    // A disabled button draws the style's greyed copy; picture_ itself is kept for when it is
    // enabled again.
    picture = style()->generatedIconPixmap(QIcon::Disabled, picture_, &option);
  }
  const int w = static_cast<int>(picture.width() / picture.devicePixelRatio());
  const int h = static_cast<int>(picture.height() / picture.devicePixelRatio());
  // Small pictures are centred vertically; side pictures sit 5 px from the top so that the caption
  // fits below them.
  const int top = kind_ == Kind::Small ? (height() - h) / 2 : 5;
  p.drawPixmap((width() - w) / 2, top, picture);
  if (!caption_.isEmpty()) {
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(QRect(0, top + h + 2, width(), fontMetrics().height()), Qt::AlignHCenter | Qt::AlignTop, caption_);
  }
  if (hasFocus()) {
    // The focus frame: a dotted line inside the button's edge.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette().color(QPalette::Highlight), 1.5, Qt::DashLine));
    p.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 4, 4);
  }
  if (badge_ != 0) {
    const QString text = QString::number(badge_);
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    // The badge is at least as wide as it is tall, so "7" is a circle and "128" a longer pill; a
    // radius of half the height rounds its ends.
    const int d = std::max(QFontMetrics(font).horizontalAdvance(text) + 8, QFontMetrics(font).height() + 2);
    const QRect badge(width() - d - 3, 3, d, QFontMetrics(font).height() + 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0x3b, 0x3b));
    p.drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, text);
  }
}

void PictureButton::enterEvent(QEnterEvent*) {
  if (!isEnabled()) return;
  // A side button that already has a shape, such as the selected page's, keeps it; only
  // transparent side buttons and small buttons take the hover colour.
  if (kind_ == Kind::Small || !shape_.isValid()) setShape(FromTColor(kShapeHover));
}

void PictureButton::leaveEvent(QEvent*) {
  // A side button drops only the hover colour, so a selected colour set while the pointer was over
  // it survives.
  if (kind_ == Kind::Small)
    setShape(FromTColor(kShapeWhite));
  else if (shape_ == FromTColor(kShapeHover))
    setShape(QColor());
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && isEnabled()) {
    emit clicked();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PictureButton::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void PictureButton::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
  // The release must fall inside the button: pressing and then dragging away is not a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled()) emit clicked();
}

// ---- PanelStatusBar

PanelStatusBar::PanelStatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  setMinimumHeight(fontMetrics().height() + 8);
}

void PanelStatusBar::setPanel(int panel, const QString& text) {
  // Indexes outside 0 to 4 are ignored.
  if (panel < 0 || panel >= 5) return;
  texts_[panel] = text;
  update();
}

QString PanelStatusBar::panel(int panel) const { return panel >= 0 && panel < 5 ? texts_[panel] : QString(); }

QRect PanelStatusBar::panelRect(int panel) const {
  int total = 0;
  for (int w : kWidths) total += w;
  // kWidths sum to 790. In a 1000 px bar the extra is 210, so panel 1 is 775 wide and panel 2
  // starts at 835; below 790 the extra is 0.
  const int extra = std::max(0, width() - total);
  int x = 0;
  for (int i = 0; i < panel; ++i) x += kWidths[i] + (i == 1 ? extra : 0);
  return QRect(x, 0, kWidths[panel] + (panel == 1 ? extra : 0), height());
}

void PanelStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  for (int i = 0; i < 5; ++i) {
    const QRect r = panelRect(i).adjusted(1, 2, -2, -2);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(texts_[i], Qt::ElideRight, r.width() - 5));
  }
}

// ---- TextProgressBar

namespace {
// QProgressBar works in int, so 64-bit positions map onto 0 to 10000 steps.
constexpr int kSteps = 10000;
}

TextProgressBar::TextProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, kSteps);
  setTextVisible(true);
  setAlignment(Qt::AlignCenter);
  Update();
}

void TextProgressBar::setMaximum64(std::int64_t max) {
  max_ = std::max<std::int64_t>(max, 0);
  Update();
}

void TextProgressBar::setPosition64(std::int64_t position) {
  position_ = std::max<std::int64_t>(position, 0);
  Update();
}

int TextProgressBar::percent() const {
  if (max_ <= 0) return 0;
  // A position above the maximum counts as the maximum, so the result stays between 0 and 100.
  return static_cast<int>(std::lround(100.0 * static_cast<double>(std::min(position_, max_)) / max_));
}

void TextProgressBar::setColour(const QColor& colour) {
  // The style sheet replaces the bar's whole native look; only the chunk takes the given colour.
  setStyleSheet(QString("QProgressBar { border: 1px solid #9aa3ad; border-radius: 3px; background: #f4f6f8; "
                        "text-align: center; } QProgressBar::chunk { background-color: %1; }")
                    .arg(colour.name()));
}

// "%p%" is Qt's placeholder for the current percentage.
void TextProgressBar::setBarText(const QString& text) { setFormat(text.isEmpty() ? QString("%p%") : text); }

void TextProgressBar::Update() {
  // With a maximum of 3,000,000,000 and a position of 1,500,000,000, part is 0.5 and the value is
  // 5000.
  const double part = max_ > 0 ? static_cast<double>(std::min(position_, max_)) / max_ : 0.0;
  setValue(static_cast<int>(part * kSteps));
}

}  // namespace velmo::gui
