#pragma once
// The small custom controls of the main window: picture buttons with a shape behind
// them, the owner-drawn status bar of five panels, and a progress bar whose colour and
// text can be set and whose range is 64-bit.

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QWidget>
#include <array>
#include <cstdint>

namespace velmo::gui {

// The program's colours are the numbers the window always used: 0x00BBGGRR.
QColor FromTColor(unsigned value);
inline constexpr unsigned kShapeSelected = 4629947;  // 0x46A5BB: the side button of the page shown
inline constexpr unsigned kShapeHover = 7195090;     // 0x6DC9D2: pointer over a button
inline constexpr unsigned kShapeWhite = 16777215;
inline constexpr unsigned kRowOdd = 15658734;       // 0xEEEEEE: odd rows of the lists
inline constexpr unsigned kStatusColour = 9133384;  // 0x8B5D48: the Status label
inline constexpr unsigned kSpaceGreen = 32768;      // SpazioISO: enough room on the target
inline constexpr unsigned kSpaceRed = 255;          // SpazioISO: not enough room
inline constexpr unsigned kBuildSucceeded = 0x6DC9D2;
inline constexpr unsigned kBuildFailed = 0x0000FF;

// The wait cursor over the program while it lives (a command that works on the window's
// thread for more than a moment). Message boxes shown meanwhile have the arrow.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// A picture with a rectangle shape behind it and, for the side buttons, a caption and a
// count badge. Side buttons keep the shape of the page shown; small buttons light up
// while the pointer is over them.
class PictureButton : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Side, Small };
  PictureButton(const QPixmap& picture, Kind kind, QWidget* parent = nullptr);

  void setCaption(const QString& caption);
  QString caption() const { return caption_; }
  // The shape's colour; an invalid colour is the transparent shape.
  void setShape(const QColor& colour);
  QColor shape() const { return shape_; }
  // The badge (LabelNAV and its siblings); hidden when `count` is 0.
  void setBadge(int count);
  int badge() const { return badge_; }
  bool badgeVisible() const { return badge_ != 0; }

  QSize sizeHint() const override;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  // Space, Enter and Return press the button that has the keyboard focus.
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  QPixmap picture_;
  Kind kind_;
  QString caption_;
  QColor shape_;
  int badge_ = 0;
};

// StatusBar1: five owner-drawn panels of fixed widths; the second one takes what is
// left when the window is wider than their sum.
class PanelStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  static constexpr std::array<int, 5> kWidths = {60, 565, 75, 40, 50};
  explicit PanelStatusBar(QWidget* parent = nullptr);

  void setPanel(int panel, const QString& text);
  QString panel(int panel) const;
  QRect panelRect(int panel) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::array<QString, 5> texts_;
};

// A progress bar with a 64-bit range, a settable colour and an optional fixed text
// (otherwise it shows the percentage).
class TextProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit TextProgressBar(QWidget* parent = nullptr);

  void setMaximum64(std::int64_t max);
  void setPosition64(std::int64_t position);
  std::int64_t maximum64() const { return max_; }
  std::int64_t position64() const { return position_; }
  // Position over maximum in percent, rounded; 0 with no range.
  int percent() const;
  void setColour(const QColor& colour);
  // An empty text shows the percentage.
  void setBarText(const QString& text);

 private:
  void Update();
  std::int64_t max_ = 100;
  std::int64_t position_ = 0;
};

}  // namespace velmo::gui
