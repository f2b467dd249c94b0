/*
 * Draws each of the program's pictures in code with QPainter onto a transparent square pixmap, so
 * no image files are needed. Every shape is laid out on a 48-unit grid, and Begin scales the
 * painter so that grid fills whatever size is asked for. Small helpers (disc, arrow, house, stick,
 * monitor, magnifier) share one palette and are combined by Draw, which switches over Picture.
 * ListIcon uses the same helpers at 32 pixels for the list icons. Begin must run before any
 * drawing, because the scale only affects operations that come after it.
 */
#include "gui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <numbers>

namespace velmo::gui {

namespace {

// Shared palette; kInk is the outline colour of almost every shape.
const QColor kInk(0x33, 0x3d, 0x4a);
const QColor kTeal(0x2f, 0x8f, 0xa6);
const QColor kGold(0xd9, 0xa4, 0x41);
const QColor kGreen(0x2e, 0x9d, 0x4f);
const QColor kRed(0xc8, 0x3b, 0x3b);
const QColor kGrey(0x9a, 0xa3, 0xad);

// The fill is needed because a new QPixmap's contents are undefined; transparent corners let the
// icons sit on any background.
QPixmap Blank(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// Everything is drawn on a 48-unit grid and scaled to the size asked for.
void Begin(QPainter& p, int size) {
  p.setRenderHint(QPainter::Antialiasing);
  // For size 32 the factor is 32/48 ≈ 0.667, so the grid's edge at 48 lands on pixel 32 and a
  // radius of 19 becomes about 12.7 pixels. Pen widths are in grid units and scale the same way.
  p.scale(size / 48.0, size / 48.0);
}

// Round caps and joins soften line ends and polygon corners at every scale.
QPen Pen(const QColor& colour, double width) { return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Qt arc angles are in sixteenths of a degree, counted counter-clockwise from three o'clock, so
// the highlight runs from 100° to 160°, the upper left. It returns with a translucent white pen
// and no brush, so the next drawing must set its own.
void Disc(QPainter& p, const QColor& colour) {
  p.setPen(Pen(kInk, 2));
  p.setBrush(colour);
  p.drawEllipse(QPointF(24, 24), 19, 19);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(24, 24), 5, 5);
  p.setPen(Pen(QColor(255, 255, 255, 150), 2));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(11, 11, 26, 26), 100 * 16, 60 * 16);
}

// The shaft is 12 units wide (x 18–30), and the head widens to x 8–40 and points down to y 40.
void DownArrow(QPainter& p, const QColor& colour) {
  p.setPen(Pen(kInk, 2));
  p.setBrush(colour);
  p.drawPolygon(QPolygonF({QPointF(18, 6), QPointF(30, 6), QPointF(30, 22), QPointF(40, 22), QPointF(24, 40),
                           QPointF(8, 22), QPointF(18, 22)}));
}

// The roof spans y 6–23, the white body y 23–42, and the teal door stands on the body's bottom
// edge.
void House(QPainter& p) {
  p.setPen(Pen(kInk, 2));
  p.setBrush(kGold);
  p.drawPolygon(QPolygonF({QPointF(24, 6), QPointF(43, 23), QPointF(5, 23)}));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(10, 23, 28, 19));
  p.setBrush(kTeal);
  p.drawRect(QRectF(20, 29, 8, 13));
}

// It ends with no pen and an ink brush, so callers that draw lines afterwards, such as CreateUsb
// and list icon 3, must set a pen first.
void Stick(QPainter& p, const QColor& body) {
  p.setPen(Pen(kInk, 2));
  p.setBrush(kGrey.lighter(130));
  p.drawRect(QRectF(17, 4, 14, 10));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(12, 14, 24, 30), 4, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawRect(QRectF(20, 7, 3, 3));
  p.drawRect(QRectF(25, 7, 3, 3));
}

// The caption goes through the painter's scale like the shapes do. If the named family is missing,
// Qt's font matching picks a substitute.
void Monitor(QPainter& p, const QString& word) {
  p.setPen(Pen(kInk, 2));
  p.setBrush(QColor(0x1d, 0x2b, 0x3a));
  p.drawRoundedRect(QRectF(4, 6, 40, 28), 3, 3);
  p.setBrush(kGrey);
  p.drawRect(QRectF(19, 34, 10, 5));
  p.drawRect(QRectF(12, 39, 24, 4));
  p.setPen(kGold);
  QFont font("DejaVu Sans", 9, QFont::Bold);
  p.setFont(font);
  p.drawText(QRectF(4, 6, 40, 28), Qt::AlignCenter, word);
}

// 0.7 is about 1/√2, so the handle starts near the rim at 45°. With centre (20,20) and radius 12
// it runs from (28.4,28.4) to (40.4,40.4).
void Magnifier(QPainter& p, const QPointF& centre, double radius) {
  p.setPen(Pen(kInk, 4));
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(centre, radius, radius);
  p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7), centre + QPointF(radius * 1.7, radius * 1.7));
}

void Draw(QPainter& p, Picture picture) {
  switch (picture) {
    case Picture::Antivirus: {  // a shield with a cross
      QPainterPath shield;
      shield.moveTo(24, 4);
      shield.cubicTo(32, 8, 38, 9, 42, 9);
      shield.cubicTo(42, 28, 36, 38, 24, 45);
      shield.cubicTo(12, 38, 6, 28, 6, 9);
      shield.cubicTo(10, 9, 16, 8, 24, 4);
      p.setPen(Pen(kInk, 2));
      p.setBrush(kGreen);
      p.drawPath(shield);
      p.setPen(Pen(Qt::white, 5));
      p.drawLine(QPointF(24, 14), QPointF(24, 34));
      p.drawLine(QPointF(14, 23), QPointF(34, 23));
      break;
    }
    case Picture::Utility: {  // a spanner
      p.setPen(Pen(kInk, 2));
      p.setBrush(kGrey);
      // save and restore keep the translate and rotate from affecting later drawing. The spanner
      // is drawn around the origin and then turned 45° about the grid's centre.
      p.save();
      p.translate(24, 24);
      p.rotate(45);
      p.drawRoundedRect(QRectF(-4, -6, 8, 26), 3, 3);
      QPainterPath head;
      head.addEllipse(QPointF(0, -12), 10, 10);
      QPainterPath jaw;
      jaw.addRect(QRectF(-4, -24, 8, 10));
      // The head circle spans y −22 to −2, and the jaw rectangle (y −24 to −14) cuts open its top
      // to form the mouth.
      p.drawPath(head.subtracted(jaw));
      p.restore();
      break;
    }
    case Picture::Linux: {  // a penguin
      p.setPen(Pen(kInk, 2));
      p.setBrush(kInk);
      p.drawEllipse(QRectF(11, 6, 26, 38));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(16, 18, 16, 24));
      p.drawEllipse(QPointF(20, 13), 3, 3);
      p.drawEllipse(QPointF(28, 13), 3, 3);
      p.setBrush(kGold);
      p.drawPolygon(QPolygonF({QPointF(20, 18), QPointF(28, 18), QPointF(24, 23)}));
      p.drawEllipse(QRectF(9, 40, 12, 5));
      p.drawEllipse(QRectF(27, 40, 12, 5));
      break;
    }
    case Picture::Windows: {  // four window panes
      p.setPen(Pen(kInk, 2));
      // The colours and rectangles are paired by index, giving a 2×2 layout with 2-unit gaps.
      const QColor panes[4] = {kRed, kGreen, kTeal, kGold};
      const QRectF rects[4] = {{6, 6, 17, 17}, {25, 6, 17, 17}, {6, 25, 17, 17}, {25, 25, 17, 17}};
      for (int i = 0; i < 4; ++i) {
        p.setBrush(panes[i]);
        p.drawRoundedRect(rects[i], 2, 2);
      }
      break;
    }
    case Picture::Extra: {  // a star
      QPolygonF star;
      // The ten points alternate between radius 20 and 8.5 in 36° steps, starting straight up: i =
      // 0 gives (24, 6). The centre is at y 26, which moves the star 2 units down.
      for (int i = 0; i < 10; ++i) {
        double r = i % 2 ? 8.5 : 20;
        double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        star << QPointF(24 + r * std::cos(a), 26 + r * std::sin(a));
      }
      p.setPen(Pen(kInk, 2));
      p.setBrush(kGold);
      p.drawPolygon(star);
      break;
    }
    case Picture::Download:
      DownArrow(p, kTeal);
      p.setPen(Pen(kInk, 3));
      p.drawLine(QPointF(8, 44), QPointF(40, 44));
      break;
    case Picture::Report: {  // a sheet with lines
      p.setPen(Pen(kInk, 2));
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(9, 4), QPointF(31, 4), QPointF(40, 13), QPointF(40, 44), QPointF(9, 44)}));
      p.setPen(Pen(kTeal, 2.5));
      // The lines are drawn at y 16, 22, 28 and 34; the next step, 40, fails the ≤ 38 test, so
      // there are four lines.
      for (int y = 16; y <= 38; y += 6) p.drawLine(QPointF(15, y), QPointF(34, y));
      break;
    }
    case Picture::Refresh: {
      p.setPen(Pen(kTeal, 5));
      p.setBrush(Qt::NoBrush);
      // The arc starts at 40° and covers 280°, leaving an 80° gap on the right; the arrowhead sits
      // at the gap's upper end.
      p.drawArc(QRectF(9, 9, 30, 30), 40 * 16, 280 * 16);
      p.setPen(Pen(kTeal, 2));
      p.setBrush(kTeal);
      p.drawPolygon(QPolygonF({QPointF(34, 4), QPointF(42, 16), QPointF(29, 17)}));
      break;
    }
    case Picture::IsoFolder:
      p.setPen(Pen(kInk, 2));
      p.setBrush(kGold);
      p.drawPolygon(QPolygonF(
          {QPointF(4, 12), QPointF(18, 12), QPointF(22, 16), QPointF(44, 16), QPointF(44, 40), QPointF(4, 40)}));
      // The lighter rectangle over the lower part reads as the folder's front flap.
      p.setBrush(kGold.lighter(125));
      p.drawRect(QRectF(4, 20, 40, 20));
      break;
    case Picture::RunDownloads:
      DownArrow(p, kGreen);
      break;
    case Picture::TestIso:
      Monitor(p, "ISO");
      break;
    case Picture::TestUsb:
      Monitor(p, "USB");
      break;
    case Picture::Burn:
      Disc(p, QColor(0xe8, 0xe8, 0xf0));
      // Disc left a translucent pen and no brush, so the flame sets both before it is drawn.
      p.setPen(Pen(kInk, 1.5));
      p.setBrush(QColor(0xf0, 0x7a, 0x2a));
      p.drawPolygon(QPolygonF(
          {QPointF(36, 46), QPointF(30, 38), QPointF(34, 28), QPointF(38, 34), QPointF(42, 26), QPointF(46, 38)}));
      break;
    case Picture::Web:
      p.setPen(Pen(kInk, 2));
      p.setBrush(kTeal.lighter(140));
      p.drawEllipse(QPointF(24, 24), 19, 19);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(24, 24), 8, 19);
      p.drawLine(QPointF(5, 24), QPointF(43, 24));
      p.drawLine(QPointF(9, 14), QPointF(39, 14));
      p.drawLine(QPointF(9, 34), QPointF(39, 34));
      break;
    case Picture::Exit:
      p.setPen(Pen(kRed, 5));
      p.setBrush(Qt::NoBrush);
      // The arc runs from 125° through 290° to 55°, leaving a 70° gap centred on the top, where
      // the vertical bar is drawn.
      p.drawArc(QRectF(8, 10, 32, 32), 125 * 16, 290 * 16);
      p.drawLine(QPointF(24, 5), QPointF(24, 24));
      break;
    case Picture::SearchUsb:
      // The 0.8 scale multiplies Begin's scale and shrinks toward the grid's origin, moving the
      // stick up and left. restore brings back full scale before the magnifier is drawn over the
      // lower right.
      p.save();
      p.scale(0.8, 0.8);
      Stick(p, kTeal);
      p.restore();
      Magnifier(p, QPointF(30, 30), 8);
      break;
    case Picture::CreateUsb:
      Stick(p, kTeal);
      p.setPen(Pen(Qt::white, 3));
      p.drawLine(QPointF(18, 30), QPointF(30, 30));
      p.drawLine(QPointF(24, 24), QPointF(24, 36));
      break;
    case Picture::CreateIso:
      Disc(p, kGold);
      break;
    case Picture::ReadSettings: {  // a cog
      p.setPen(Pen(kInk, 2));
      p.setBrush(kGrey);
      QPolygonF cog;
      // The 16 steps of 22.5° alternate between radius 19 and 14, and each adds two points 0.15
      // rad either side. The result is 32 vertices forming 8 flat-topped teeth.
      for (int i = 0; i < 16; ++i) {
        double r = i % 2 ? 14 : 19;
        double a = i * std::numbers::pi / 8;
        cog << QPointF(24 + r * std::cos(a - 0.15), 24 + r * std::sin(a - 0.15))
            << QPointF(24 + r * std::cos(a + 0.15), 24 + r * std::sin(a + 0.15));
      }
      p.drawPolygon(cog);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(24, 24), 6, 6);
      break;
    }
    case Picture::Search:
      Magnifier(p, QPointF(20, 20), 12);
      break;
    case Picture::SearchBurner:
      p.save();
      p.scale(0.8, 0.8);
      Disc(p, QColor(0xe8, 0xe8, 0xf0));
      p.restore();
      Magnifier(p, QPointF(30, 30), 8);
      break;
    case Picture::Program:
      // There is no outline here: the rounded square nearly fills the grid (2–46) as a background
      // tile.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x16, 0x30, 0x4d));
      p.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);
      p.setPen(Pen(kGold, 6));
      p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(24, 37), QPointF(36, 12)}));
      break;
  }
}

}  // namespace

// Each call paints a new pixmap, and the size sets both the pixel dimensions and the scale of the
// grid.
QPixmap DrawPicture(Picture picture, int size) {
  QPixmap pixmap = Blank(size);
  QPainter p(&pixmap);
  Begin(p, size);
  Draw(p, picture);
  return pixmap;
}

QIcon ListIcon(int index) {
  // Indices outside 1–6 return an empty icon before any pixmap is made.
  if (index < 1 || index > 6) return {};
  QPixmap pixmap = Blank(32);
  QPainter p(&pixmap);
  Begin(p, 32);
  switch (index) {
    case 1:  // no image: an empty dashed disc
      // A plain QPen is used here, so the dashes have Qt's default square caps rather than the
      // rounded ones from Pen.
      p.setPen(QPen(kGrey, 3, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(24, 24), 17, 17);
      break;
    case 2:
      DownArrow(p, kGreen);
      break;
    case 3:
      Stick(p, kGreen);
      p.setPen(Pen(Qt::white, 4));
      p.drawPolyline(QPolygonF({QPointF(17, 29), QPointF(22, 35), QPointF(31, 23)}));
      break;
    case 4:
      House(p);
      break;
    case 5:
      // A lightened grey arrow with a red slash from corner to corner of the grid.
      DownArrow(p, kGrey.lighter(120));
      p.setPen(Pen(kRed, 5));
      p.drawLine(QPointF(8, 8), QPointF(40, 40));
      break;
    case 6:
      Disc(p, kTeal);
      break;
  }
  // Ending the painter first makes sure all drawing is finished before the pixmap is wrapped in
  // the icon.
  p.end();
  return QIcon(pixmap);
}

}  // namespace velmo::gui
