// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/widgets/icons.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>
#include <cmath>
#include <functional>

namespace nsk {

namespace {

// One palette for every picture: saturated fills with a darker rim of the same hue.
const QColor kBlue(0x2F, 0x6F, 0xD6);
// These colours and kBlue above are shared by all pictures; Rim derives each outline from its
// fill.
const QColor kGreen(0x2E, 0xA0, 0x4A);
const QColor kRed(0xD9, 0x3A, 0x2B);
const QColor kAmber(0xF0, 0xA8, 0x1C);
const QColor kGrey(0x7A, 0x84, 0x94);
const QColor kPurple(0x7E, 0x57, 0xC2);
const QColor kTeal(0x14, 0x9A, 0x9A);
const QColor kBrown(0x9A, 0x62, 0x2E);
const QColor kInk(0x33, 0x3B, 0x48);
const QColor kPaper(0xFF, 0xFF, 0xFF);
const QColor kPaperLine(0x5B, 0x65, 0x75);
const QColor kWhite(0xFF, 0xFF, 0xFF);

using Draw = std::function<void(QPainter&)>;

// The outline of a fill colour: the same colour at a darker factor of 145.
QColor Rim(const QColor& c) { return c.darker(145); }

QPen Pen(const QColor& c, qreal width) {
  // Round caps and joins keep short strokes soft at the small sizes icons are drawn at.
  return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QBrush Shaded(const QColor& c, qreal top, qreal bottom) {
  // A vertical gradient from a lighter shade at top to the colour itself at bottom, spanning the
  // shape's own y range.
  QLinearGradient g(0, top, 0, bottom);
  g.setColorAt(0, c.lighter(122));
  g.setColorAt(1, c);
  return g;
}

// --- small white glyphs on an 8-unit grid, drawn into a box ---

enum class Glyph {
  // Each glyph is a small white symbol drawn by DrawGlyph on an 8-unit grid.
  Play, Stop, Plus, Minus, Cross, Check, Exclaim, Question, ArrowDown, ArrowUp, ArrowRight,
  Pause, Swap, Lines, Magnifier, Resume, Hands, Info
};

// Glyph coordinates lie in 0..8 and are mapped into box, so the same glyph fits discs, badges,
// tiles and check boxes; the painter state is saved and restored around it.
void DrawGlyph(QPainter& p, const QRectF& box, Glyph g, const QColor& c) {
  p.save();
  p.translate(box.topLeft());
  // Pen widths scale along with the coordinates, e.g. a 9-unit box widens the 1.8 stroke to about
  // 2.
  p.scale(box.width() / 8.0, box.height() / 8.0);
  p.setBrush(Qt::NoBrush);
  // The default is an unfilled round-capped stroke; cases that need solid shapes set their own pen
  // and brush.
  p.setPen(Pen(c, 1.8));
  switch (g) {
    case Glyph::Play:
      p.setPen(Pen(c, 0.6));
      p.setBrush(c);
      p.drawPolygon(QPolygonF({{2.3, 1.0}, {2.3, 7.0}, {7.0, 4.0}}));
      break;
    case Glyph::Stop:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(QRectF(1.5, 1.5, 5, 5), 0.6, 0.6);
      break;
    case Glyph::Plus:
      p.drawLine(QPointF(4, 1.2), QPointF(4, 6.8));
      p.drawLine(QPointF(1.2, 4), QPointF(6.8, 4));
      break;
    case Glyph::Minus: p.drawLine(QPointF(1.2, 4), QPointF(6.8, 4)); break;
    case Glyph::Cross:
      p.drawLine(QPointF(1.6, 1.6), QPointF(6.4, 6.4));
      p.drawLine(QPointF(6.4, 1.6), QPointF(1.6, 6.4));
      break;
    case Glyph::Check: p.drawPolyline(QPolygonF({{1.2, 4.2}, {3.2, 6.2}, {6.9, 1.8}})); break;
    case Glyph::Exclaim:
      p.drawLine(QPointF(4, 1.2), QPointF(4, 4.6));
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      // The dot is a filled circle, drawn after the pen is cleared so it has no outline.
      p.drawEllipse(QPointF(4, 6.7), 1.0, 1.0);
      break;
    case Glyph::Question: {
      QPainterPath q;
      q.moveTo(2.2, 2.9);
      // Two cubic curves form the hook of the question mark above its dot.
      q.cubicTo(2.2, 0.5, 5.8, 0.5, 5.8, 2.7);
      q.cubicTo(5.8, 4.1, 4.0, 4.0, 4.0, 5.2);
      p.setPen(Pen(c, 1.6));
      p.drawPath(q);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QPointF(4, 7.0), 0.9, 0.9);
      break;
    }
    case Glyph::ArrowDown:
      p.drawLine(QPointF(4, 0.8), QPointF(4, 6.6));
      p.drawPolyline(QPolygonF({{1.3, 4.0}, {4, 6.7}, {6.7, 4.0}}));
      break;
    case Glyph::ArrowUp:
      p.drawLine(QPointF(4, 1.4), QPointF(4, 7.2));
      p.drawPolyline(QPolygonF({{1.3, 4.0}, {4, 1.3}, {6.7, 4.0}}));
      break;
    case Glyph::ArrowRight:
      p.drawLine(QPointF(0.8, 4), QPointF(6.6, 4));
      p.drawPolyline(QPolygonF({{4.0, 1.3}, {6.7, 4}, {4.0, 6.7}}));
      break;
    case Glyph::Pause:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRect(QRectF(1.7, 1.5, 1.7, 5));
      p.drawRect(QRectF(4.6, 1.5, 1.7, 5));
      break;
    case Glyph::Swap:
      p.setPen(Pen(c, 1.4));
      p.drawLine(QPointF(1, 2.7), QPointF(6.8, 2.7));
      p.drawPolyline(QPolygonF({{5.0, 1.0}, {6.8, 2.7}, {5.0, 4.4}}));
      p.drawLine(QPointF(1.2, 5.5), QPointF(7, 5.5));
      p.drawPolyline(QPolygonF({{3.0, 3.8}, {1.2, 5.5}, {3.0, 7.2}}));
      break;
    case Glyph::Lines:
      p.setPen(Pen(c, 1.5));
      // Two horizontal strokes at a quarter and three quarters of the height.
      for (qreal y : {2.4, 5.6}) p.drawLine(QPointF(1.2, y), QPointF(6.8, y));
      break;
    case Glyph::Magnifier:
      p.setPen(Pen(c, 1.3));
      p.drawEllipse(QPointF(3.3, 3.3), 2.2, 2.2);
      p.setPen(Pen(c, 1.9));
      p.drawLine(QPointF(5.1, 5.1), QPointF(7.0, 7.0));
      break;
    case Glyph::Resume:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRect(QRectF(1.0, 1.2, 1.5, 5.6));
      p.drawPolygon(QPolygonF({{3.4, 1.2}, {3.4, 6.8}, {7.4, 4.0}}));
      break;
    case Glyph::Hands:
      p.setPen(Pen(c, 1.4));
      p.drawLine(QPointF(4, 4), QPointF(4, 1.3));
      p.drawLine(QPointF(4, 4), QPointF(6.3, 5.3));
      break;
    case Glyph::Info:
      p.drawLine(QPointF(4, 3.6), QPointF(4, 6.8));
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QPointF(4, 1.6), 1.0, 1.0);
      break;
  }
  // Undoes the translate, scale, pen and brush so the caller's painter is as before.
  p.restore();
}

// --- shapes on the 16-unit grid ---

// A round state disc with a white glyph.
void Disc(QPainter& p, QPointF c, qreal r, const QColor& fill, Glyph g) {
  // The disc is shaded from its top edge to its bottom edge and outlined in its rim colour.
  p.setPen(QPen(Rim(fill), 0.9));
  p.setBrush(Shaded(fill, c.y() - r, c.y() + r));
  p.drawEllipse(c, r, r);
  // The glyph box is 1.15 times the radius, e.g. 7.82 units for a radius of 6.8, centred on the
  // disc.
  const qreal s = r * 1.15;
  DrawGlyph(p, QRectF(c.x() - s / 2, c.y() - s / 2, s, s), g, kWhite);
}

// A small disc in a corner that qualifies the picture below it; a white ring keeps it
// apart from that picture.
void Badge(QPainter& p, const QColor& fill, Glyph g, QPointF c = {11.8, 11.8}, qreal r = 3.9) {
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  // The white ring is 0.9 units wider than the badge; at the default centre it reaches 16.6, so
  // the image edge clips it slightly.
  p.drawEllipse(c, r + 0.9, r + 0.9);
  p.setPen(QPen(Rim(fill), 0.7));
  p.setBrush(fill);
  p.drawEllipse(c, r, r);
  // Badges use a larger glyph box relative to their radius than discs, because they are small.
  const qreal s = r * 1.25;
  DrawGlyph(p, QRectF(c.x() - s / 2, c.y() - s / 2, s, s), g, kWhite);
}

// A rounded square tile with a white glyph.
void Tile(QPainter& p, const QColor& fill, Glyph g) {
  p.setPen(QPen(Rim(fill), 0.9));
  p.setBrush(Shaded(fill, 1.5, 14.5));
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  // The glyph box is inset 2 units inside the 13-unit tile.
  DrawGlyph(p, QRectF(3.5, 3.5, 9, 9), g, kWhite);
}

void Page(QPainter& p, const QRectF& r, bool lines = true) {
  // The top-right corner is cut off by this many units to show a folded page.
  const qreal fold = 3.5;
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(QPen(kPaperLine, 0.9, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(kPaper);
  p.drawPath(path);
  // The fold triangle keeps the page's outline pen but gets a grey fill.
  p.setBrush(QColor(0xD5, 0xDA, 0xE1));
  p.drawPolygon(QPolygonF({{r.right() - fold, r.top()},
                           {r.right() - fold, r.top() + fold},
                           {r.right(), r.top() + fold}}));
  if (!lines) return;
  p.setPen(QPen(QColor(0x9A, 0xA3, 0xB0), 1.0));
  // For a page from 1.5 to 14.5, lines fall at 6, 8.5 and 11; 13.5 is not below 13, so the loop
  // stops.
  for (qreal y = r.top() + 4.5; y < r.bottom() - 1.5; y += 2.5)
    p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void Folder(QPainter& p, bool open, bool page = false) {
  p.setPen(QPen(Rim(kAmber), 0.9));
  // The back of the folder is a darker shade of kAmber than the front.
  p.setBrush(kAmber.darker(112));
  QPainterPath back;
  back.moveTo(1.5, 13.5);
  back.lineTo(1.5, 3.5);
  back.lineTo(6, 3.5);
  back.lineTo(7.5, 5);
  back.lineTo(14.5, 5);
  back.lineTo(14.5, 13.5);
  back.closeSubpath();
  p.drawPath(back);
  // This brush serves the closed folder's front; the open branch sets its own.
  p.setBrush(Shaded(kAmber, 6, 13.5));
  if (open) {
    // The page is drawn between the back and the front, so the front flap covers its lower part.
    if (page) {
      p.setBrush(kPaper);
      p.setPen(QPen(kPaperLine, 0.7));
      p.drawRect(QRectF(3.5, 4, 9, 6));
      p.setPen(QPen(QColor(0x9A, 0xA3, 0xB0), 0.9));
      p.drawLine(QPointF(5, 6), QPointF(11, 6));
    }
    p.setPen(QPen(Rim(kAmber), 0.9));
    p.setBrush(Shaded(kAmber, 7, 13.5));
    // The open front is a slanted flap reaching past the back to 15.5.
    p.drawPolygon(QPolygonF({{1.5, 13.5}, {4, 7.5}, {15.5, 7.5}, {13, 13.5}}));
  } else {
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
  }
}

void Clock(QPainter& p, QPointF c = {7, 7}, qreal r = 6) {
  p.setPen(QPen(kBlue.darker(120), 1.4));
  p.setBrush(kPaper);
  p.drawEllipse(c, r, r);
  p.setPen(Pen(kInk, 1.2));
  // One hand points up at 0.65 of the radius and the other down-right, both from the centre.
  p.drawLine(c, c + QPointF(0, -r * 0.65));
  p.drawLine(c, c + QPointF(r * 0.5, r * 0.2));
}

// A plug: the picture of one connection.
void Plug(QPainter& p, const QColor& body) {
  // The cable and the two prongs are drawn first, so the body covers their inner ends.
  p.setPen(Pen(kGrey, 1.6));
  p.drawLine(QPointF(1, 10.5), QPointF(3.5, 8));
  p.setPen(Pen(kGrey.darker(130), 1.4));
  p.drawLine(QPointF(9.5, 4.5), QPointF(12.3, 1.7));
  p.drawLine(QPointF(11.5, 6.5), QPointF(14.3, 3.7));
  p.setPen(QPen(Rim(body), 0.9));
  p.setBrush(Shaded(body, 3, 12));
  // The body is a diamond-like square turned 45 degrees.
  QPolygonF shape({{3, 8.5}, {8.5, 3}, {13, 7.5}, {7.5, 13}});
  QPainterPath path;
  path.addPolygon(shape);
  path.closeSubpath();
  p.drawPath(path);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c, qreal width) {
  p.setPen(Pen(c, width));
  p.drawLine(from, to);
  const QPointF d = to - from;
  const qreal len = std::hypot(d.x(), d.y());
  // u is the unit direction of the shaft and n its normal; together they place the head's corners.
  const QPointF u = d / len, n(-u.y(), u.x());
  // The head grows with the shaft width: a width of 2 gives a head of 3.8 units.
  const qreal head = width * 1.9;
  p.setPen(Pen(c, 0.6));
  p.setBrush(c);
  // The tip lies 0.6 of the head beyond the shaft's end and the base one head behind it, as wide
  // as two heads; for width 2 the tip sits 2.28 past to.
  p.drawPolygon(QPolygonF({to + u * head * 0.6, to - u * head + n * head, to - u * head - n * head}));
}

void Globe(QPainter& p, QPointF c, qreal r) {
  p.setPen(QPen(kBlue.darker(130), 1.0));
  // The globe is filled with a lighter shade of kBlue, shaded over its own height.
  p.setBrush(Shaded(kBlue.lighter(130), c.y() - r, c.y() + r));
  p.drawEllipse(c, r, r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kWhite, 0.8));
  // A narrow ellipse as the meridian, plus the equator and the vertical axis.
  p.drawEllipse(c, r * 0.45, r);
  p.drawLine(c - QPointF(r, 0), c + QPointF(r, 0));
  p.drawLine(c - QPointF(0, r), c + QPointF(0, r));
}

void Gear(QPainter& p, QPointF c, qreal r, const QColor& fill) {
  QPainterPath gear;
  const int teeth = 8;
  for (int i = 0; i < teeth * 2; ++i) {
    // Sixteen steps of pi/8 each go once round the circle; step i spans the angles from (i - 0.5)
    // to (i + 0.5) times pi/8.
    const qreal a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
    // Even steps lie on the full radius (teeth), odd ones on 0.74 of it (gaps).
    const qreal rr = i % 2 == 0 ? r : r * 0.74;
    const QPointF p0 = c + QPointF(std::cos(a0), std::sin(a0)) * rr;
    const QPointF p1 = c + QPointF(std::cos(a1), std::sin(a1)) * rr;
    // Only the first point starts the path; each later lineTo to p0 draws the radial edge between
    // a tooth and a gap.
    if (i == 0)
      gear.moveTo(p0);
    else
      gear.lineTo(p0);
    gear.lineTo(p1);
  }
  gear.closeSubpath();
  // With the odd-even fill rule, the inner circle is cut out of the gear as a hole.
  gear.addEllipse(c, r * 0.3, r * 0.3);
  gear.setFillRule(Qt::OddEvenFill);
  p.setPen(QPen(Rim(fill), 0.8));
  p.setBrush(Shaded(fill, c.y() - r, c.y() + r));
  p.drawPath(gear);
}

// --- the pictures ---

void DrawApplication(QPainter& p, int frame) {
  // frame < 0: the still picture; 0..3: the arrow moves down and the bar fills.
  QLinearGradient g(0, 1, 0, 15);
  g.setColorAt(0, QColor(0x4A, 0x8B, 0xF0));
  g.setColorAt(1, QColor(0x1D, 0x4E, 0xC0));
  p.setPen(QPen(QColor(0x17, 0x3C, 0x93), 0.9));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(1, 1, 14, 14), 3.2, 3.2);
  // The four frames shift the arrow by -1.5, -0.5, 0.5 and 1.5 units; the still picture leaves it
  // in place.
  const qreal dy = frame < 0 ? 0 : -1.5 + frame;
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawPolygon(QPolygonF({{6.6, 2.6 + dy}, {9.4, 2.6 + dy}, {9.4, 6.4 + dy}, {12.2, 6.4 + dy},
                           {8, 10.6 + dy}, {3.8, 6.4 + dy}, {6.6, 6.4 + dy}}));
  const QRectF bar(3.5, 12, 9, 1.6);
  // A translucent white track under the progress bar.
  p.setBrush(QColor(0xFF, 0xFF, 0xFF, 110));
  p.drawRect(bar);
  if (frame >= 0) {
    p.setBrush(QColor(0x6C, 0xE0, 0x7E));
    // Each frame fills one more quarter: frame 0 covers 2.25 of the 9 units, frame 3 all of them.
    p.drawRect(QRectF(bar.left(), bar.top(), bar.width() * (frame + 1) / 4.0, bar.height()));
  } else {
    // The still picture shows the bar fully white.
    p.setBrush(kWhite);
    p.drawRect(bar);
  }
}

// n selects the picture; numbers outside 0..40 draw nothing and leave the icon transparent.
void DrawAction(QPainter& p, int n) {
  switch (n) {
    case 0:  // separator
      p.setPen(Qt::NoPen);
      p.setBrush(kGrey);
      p.drawRoundedRect(QRectF(6.5, 1.5, 1.5, 13), 0.7, 0.7);
      p.setBrush(kGrey.lighter(150));
      p.drawRoundedRect(QRectF(8.3, 1.5, 1.2, 13), 0.6, 0.6);
      break;
    case 1:  // new job list
      Page(p, QRectF(2.5, 1.5, 10, 13));
      Badge(p, kGreen, Glyph::Plus);
      break;
    case 2:  // open job list
      Folder(p, true, true);
      break;
    case 3: {  // save job list as
      p.setPen(QPen(Rim(kBlue), 0.9));
      p.setBrush(Shaded(kBlue, 1.5, 14.5));
      QPainterPath disk;
      disk.moveTo(1.5, 1.5);
      disk.lineTo(12.5, 1.5);
      disk.lineTo(14.5, 3.5);
      disk.lineTo(14.5, 14.5);
      disk.lineTo(1.5, 14.5);
      disk.closeSubpath();
      p.drawPath(disk);
      p.setPen(Qt::NoPen);
      p.setBrush(kPaper);
      p.drawRect(QRectF(4, 2.2, 7.5, 4.3));
      p.setBrush(kBlue.darker(150));
      p.drawRect(QRectF(9, 2.8, 1.6, 3.1));
      p.setBrush(QColor(0xE8, 0xEE, 0xF8));
      p.drawRoundedRect(QRectF(3.5, 8.5, 9, 5.2), 0.8, 0.8);
      break;
    }
    case 4:  // links of a page
      Globe(p, QPointF(7, 7), 5.8);
      Badge(p, kGreen, Glyph::ArrowDown);
      break;
    case 5:  // import URL list
      Page(p, QRectF(3.5, 1.5, 10, 13));
      Badge(p, kBlue, Glyph::ArrowRight, QPointF(4.2, 11.8));
      break;
    case 6:  // batch download
      Page(p, QRectF(5.5, 0.5, 9, 10), false);
      Page(p, QRectF(3.5, 2.5, 9, 10), false);
      Page(p, QRectF(1.5, 4.5, 9, 10));
      Badge(p, kGreen, Glyph::ArrowDown);
      break;
    case 7:  // view history
      Clock(p, QPointF(8, 8), 6.3);
      Arrow(p, QPointF(4.0, 2.8), QPointF(1.6, 5.5), kGreen, 1.2);
      break;
    case 8:  // clear history
      Clock(p);
      Badge(p, kRed, Glyph::Cross);
      break;
    case 9:  // exit
      p.setPen(QPen(kBrown.darker(140), 0.9));
      p.setBrush(QColor(0xE9, 0xDC, 0xC9));
      p.drawRect(QRectF(1.5, 1.5, 8.5, 13));
      p.setBrush(Shaded(kBrown, 1.5, 14.5));
      p.drawPolygon(QPolygonF({{1.5, 1.5}, {6.5, 3}, {6.5, 15.2}, {1.5, 14.5}}));
      Arrow(p, QPointF(7.5, 8), QPointF(14, 8), kRed, 1.9);
      break;
    case 10:  // start job
      p.setPen(QPen(Rim(kGreen), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Shaded(kGreen, 2, 14));
      p.drawPolygon(QPolygonF({{3.5, 1.8}, {3.5, 14.2}, {14, 8}}));
      break;
    case 11:  // stop job
      p.setPen(QPen(Rim(kRed), 0.9));
      p.setBrush(Shaded(kRed, 2.5, 13.5));
      p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.6, 1.6);
      break;
    case 12:  // start all
      p.setPen(QPen(Rim(kGreen), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Shaded(kGreen, 2, 14));
      p.drawPolygon(QPolygonF({{0.8, 2.5}, {0.8, 13.5}, {8, 8}}));
      p.drawPolygon(QPolygonF({{7.8, 2.5}, {7.8, 13.5}, {15.2, 8}}));
      break;
    case 13:  // stop all
      p.setPen(QPen(Rim(kRed), 0.9));
      p.setBrush(Shaded(kRed.lighter(125), 1, 10));
      p.drawRoundedRect(QRectF(1, 1, 9, 9), 1.3, 1.3);
      p.setBrush(Shaded(kRed, 6, 15));
      p.drawRoundedRect(QRectF(6, 6, 9, 9), 1.3, 1.3);
      break;
    case 14: {  // restart job
      p.setPen(QPen(kGreen.darker(115), 2.4, Qt::SolidLine, Qt::FlatCap));
      p.setBrush(Qt::NoBrush);
      // Qt arc angles are in sixteenths of a degree: this arc runs 290 degrees counterclockwise
      // from 100, leaving 30 to 100 degrees free.
      p.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, 290 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(kGreen.darker(115));
      // The arrowhead sits on the open end of the arc.
      p.drawPolygon(QPolygonF({{5.2, 0.2}, {10.2, 3.0}, {5.2, 6.4}}));
      break;
    }
    case 15:  // add job
      p.setPen(QPen(Rim(kGreen), 0.9));
      p.setBrush(Shaded(kGreen, 1.5, 14.5));
      p.drawPolygon(QPolygonF({{6, 1.5}, {10, 1.5}, {10, 6}, {14.5, 6}, {14.5, 10}, {10, 10},
                               {10, 14.5}, {6, 14.5}, {6, 10}, {1.5, 10}, {1.5, 6}, {6, 6}}));
      break;
    case 16: {  // edit job
      p.save();
      // The pencil is drawn level around the origin, then the rotation tilts it 45 degrees about
      // the picture's centre.
      p.translate(8, 8);
      p.rotate(45);
      p.setPen(QPen(Rim(kAmber), 0.8));
      p.setBrush(Shaded(kAmber, -2, 2));
      p.drawRect(QRectF(-4.5, -2, 9, 4));
      p.setBrush(QColor(0xF3, 0xC6, 0xA0));
      p.drawPolygon(QPolygonF({{4.5, -2}, {8.8, 0}, {4.5, 2}}));
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      p.drawPolygon(QPolygonF({{7.3, -0.7}, {8.8, 0}, {7.3, 0.7}}));
      p.setBrush(QColor(0xE8, 0x7A, 0x90));
      p.drawRect(QRectF(-7.5, -2, 2.6, 4));
      p.restore();
      break;
    }
    case 17:  // delete job
      p.setPen(QPen(kRed.darker(115), 3.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
      p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
      break;
    case 18:  // explore
      Folder(p, false);
      Badge(p, kBlue, Glyph::Magnifier);
      break;
    case 19:  // launch
      p.setPen(QPen(Rim(kAmber), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Shaded(kAmber, 1, 15));
      p.drawPolygon(QPolygonF({{9.5, 0.8}, {3, 9}, {7.3, 9}, {5.8, 15.2}, {13, 6.5}, {8.7, 6.5},
                               {10.5, 0.8}}));
      break;
    case 20:  // find job
      p.setPen(QPen(kGrey, 2.8, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(10.3, 10.3), QPointF(14.2, 14.2));
      p.setPen(QPen(kBlue.darker(130), 1.6));
      p.setBrush(QColor(0xCF, 0xE2, 0xFA));
      p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
      p.setPen(QPen(kWhite, 1.1));
      p.drawArc(QRectF(3.6, 3.6, 5.8, 5.8), 100 * 16, 70 * 16);
      break;
    case 21:  // select all
      for (int i = 0; i < 3; ++i) {
        const qreal y = 1.5 + i * 5;
        p.setPen(QPen(Rim(kBlue), 0.8));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(1.5, y, 3.8, 3.8), 0.7, 0.7);
        DrawGlyph(p, QRectF(1.6, y + 0.1, 3.6, 3.6), Glyph::Check, kWhite);
        p.setPen(QPen(kGrey, 1.4));
        p.drawLine(QPointF(7, y + 1.9), QPointF(14.5, y + 1.9));
      }
      break;
    case 22: Plug(p, kBlue); Badge(p, kGreen, Glyph::Play); break;    // run connection
    case 23: Plug(p, kBlue); Badge(p, kRed, Glyph::Stop); break;      // stop connection
    case 24: Plug(p, kBlue); Badge(p, kGreen, Glyph::Plus); break;    // add connection
    case 25: Plug(p, kBlue); Badge(p, kRed, Glyph::Minus); break;     // delete connection
    case 26: {  // customise toolbar
      p.setPen(QPen(kGrey.darker(120), 0.9));
      p.setBrush(Shaded(QColor(0xDD, 0xE1, 0xE7), 4, 12));
      p.drawRoundedRect(QRectF(0.5, 4.5, 15, 7), 1.5, 1.5);
      const QColor colors[] = {kBlue, kGreen, kRed};
      for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(Rim(colors[i]), 0.7));
        p.setBrush(colors[i]);
        p.drawRoundedRect(QRectF(2.2 + i * 4.2, 6.2, 3.4, 3.6), 0.6, 0.6);
      }
      break;
    }
    case 27:  // customise info columns
      p.setPen(QPen(kPaperLine, 0.9));
      p.setBrush(kPaper);
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      p.setBrush(kBlue);
      p.drawRect(QRectF(1.5, 2.5, 13, 3));
      p.setPen(QPen(QColor(0x9A, 0xA3, 0xB0), 0.9));
      p.drawLine(QPointF(6, 5.5), QPointF(6, 13.5));
      p.drawLine(QPointF(10.5, 5.5), QPointF(10.5, 13.5));
      p.drawLine(QPointF(1.5, 8.5), QPointF(14.5, 8.5));
      p.drawLine(QPointF(1.5, 11), QPointF(14.5, 11));
      break;
    case 28:  // show drop window: a basket
      Arrow(p, QPointF(8, 0.6), QPointF(8, 5.8), kBlue, 1.8);
      p.setPen(QPen(kBrown.darker(130), 0.9));
      p.setBrush(Shaded(QColor(0xD8, 0x9A, 0x4E), 7, 15));
      p.drawPolygon(QPolygonF({{1, 7.5}, {15, 7.5}, {12.8, 14.8}, {3.2, 14.8}}));
      p.setPen(QPen(kBrown.darker(120), 0.8));
      p.drawLine(QPointF(2, 10.2), QPointF(14, 10.2));
      p.drawLine(QPointF(2.8, 12.6), QPointF(13.2, 12.6));
      for (qreal x : {5.5, 8.0, 10.5}) p.drawLine(QPointF(x, 7.5), QPointF(x, 14.8));
      break;
    case 29: Gear(p, QPointF(8, 8), 7, kGrey); break;  // options
    case 30:  // clipboard monitor
      p.setPen(QPen(kBrown.darker(140), 0.9));
      p.setBrush(Shaded(kBrown, 1.5, 15));
      p.drawRoundedRect(QRectF(2, 2, 12, 13.5), 1.5, 1.5);
      p.setPen(QPen(kPaperLine, 0.6));
      p.setBrush(kPaper);
      p.drawRect(QRectF(3.5, 4, 9, 10));
      p.setPen(QPen(QColor(0x9A, 0xA3, 0xB0), 1.0));
      for (qreal y : {7.0, 9.5, 12.0}) p.drawLine(QPointF(5, y), QPointF(11, y));
      p.setPen(QPen(kInk, 0.8));
      p.setBrush(QColor(0xC8, 0xCD, 0xD5));
      p.drawRoundedRect(QRectF(5, 0.8, 6, 3.2), 1, 1);
      break;
    case 31:  // automatic shut-down
      p.setPen(QPen(kRed.darker(110), 2.2, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // A negative span runs clockwise: from 125 degrees through the top and right round to 195.
      p.drawArc(QRectF(2.2, 2.8, 11.6, 11.6), 125 * 16, -(360 - 70) * 16);
      p.drawLine(QPointF(8, 1.3), QPointF(8, 7.8));
      break;
    case 32: {  // automatic hang-up: a handset laid down
      p.setPen(QPen(kRed.darker(110), 2.6, Qt::SolidLine, Qt::FlatCap));
      p.setBrush(Qt::NoBrush);
      // The handset arc spans 25 to 155 degrees, the upper part of the ellipse.
      p.drawArc(QRectF(2.5, 4, 11, 9), 25 * 16, 130 * 16);
      p.setPen(QPen(Rim(kRed), 0.8));
      p.setBrush(Shaded(kRed, 6, 12));
      p.drawRoundedRect(QRectF(0.8, 6.8, 4.6, 4.2), 1.4, 1.4);
      p.drawRoundedRect(QRectF(10.6, 6.8, 4.6, 4.2), 1.4, 1.4);
      Arrow(p, QPointF(8, 8.2), QPointF(8, 13.6), kGrey, 1.4);
      break;
    }
    case 33: Clock(p); Badge(p, kGreen, Glyph::Play); break;  // scheduled start
    case 34: Clock(p); Badge(p, kRed, Glyph::Stop); break;    // scheduled stop
    case 35: {  // configure tools: a wrench
      p.setPen(QPen(kGrey.darker(140), 3.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(3, 13), QPointF(9, 7));
      p.setPen(QPen(kGrey.darker(140), 0.9));
      p.setBrush(Shaded(kGrey, 1, 10));
      QPainterPath head;
      head.addEllipse(QPointF(10.6, 5.4), 4.3, 4.3);
      QPainterPath notch;
      // Two quadrilaterals cut the jaw out of the wrench head; subtracted leaves only the head
      // outside them.
      notch.addPolygon(QPolygonF({{12.0, 4.0}, {16.5, -0.5}, {16.5, 8.0}, {12.8, 6.8}}));
      notch.addPolygon(QPolygonF({{12.0, 4.0}, {16.5, -0.5}, {7.5, -0.5}, {9.4, 3.4}}));
      p.drawPath(head.subtracted(notch));
      // The handle is drawn twice, dark and wide and then lighter and narrower, giving it an
      // outline.
      p.setPen(QPen(kGrey, 2.0, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(3, 13), QPointF(9, 7));
      break;
    }
    case 36:  // user guide
      p.setPen(QPen(kBlue.darker(150), 0.9));
      p.setBrush(kPaper);
      p.drawRoundedRect(QRectF(3.5, 2.5, 11, 13), 1, 1);
      p.setBrush(Shaded(kBlue, 1, 14));
      p.drawRoundedRect(QRectF(2, 1, 11, 13), 1.2, 1.2);
      p.setPen(QPen(kBlue.darker(160), 1.2));
      p.drawLine(QPointF(4, 1.5), QPointF(4, 13.5));
      DrawGlyph(p, QRectF(5.2, 3.5, 7, 7), Glyph::Question, kWhite);
      break;
    case 37:  // about
      Disc(p, QPointF(8, 8), 7, kBlue, Glyph::Info);
      break;
    case 38: Folder(p, false); break;  // category
    case 39: Folder(p, true); break;   // selected category
    case 40:  // info row mark
      p.setPen(QPen(Rim(kBlue), 0.8));
      p.setBrush(Shaded(kBlue, 4, 12));
      p.drawPolygon(QPolygonF({{8, 3.5}, {12.5, 8}, {8, 12.5}, {3.5, 8}}));
      break;
    default: break;
  }
}

// index selects the picture; numbers outside 0..17 draw nothing.
void DrawTree(QPainter& p, int index) {
  const QPointF c(8, 8);
  switch (index) {
    case 0: {  // all jobs
      const QColor colors[] = {kGreen, kAmber, kBlue};
      for (int i = 0; i < 3; ++i) {
        const qreal y = 3 + i * 5;
        p.setPen(QPen(Rim(colors[i]), 0.7));
        p.setBrush(colors[i]);
        p.drawEllipse(QPointF(3, y), 2, 2);
        p.setPen(QPen(kGrey, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6.5, y), QPointF(14.5, y));
      }
      break;
    }
    case 1: Disc(p, c, 6.8, kGreen, Glyph::Play); break;
    case 2: Disc(p, c, 6.8, kAmber, Glyph::Hands); break;
    case 3: Disc(p, c, 6.8, kGrey, Glyph::Stop); break;
    case 4: Disc(p, c, 6.8, kRed, Glyph::Exclaim); break;
    case 5: Disc(p, c, 6.8, kBlue, Glyph::Check); break;
    case 6: Tile(p, kGrey.lighter(115), Glyph::Question); break;
    case 7: Tile(p, kGreen, Glyph::Resume); break;
    case 8: Tile(p, kRed, Glyph::Cross); break;
    case 9: Plug(p, kBlue); break;
    case 10:  // selected connection: the plug lit
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xFF, 0xD5, 0x4F, 150));
      p.drawEllipse(QPointF(8, 8), 7.6, 7.6);
      Plug(p, kAmber);
      break;
    case 11: Disc(p, c, 6.3, kPurple, Glyph::Magnifier); break;
    case 12: Disc(p, c, 6.3, kAmber, Glyph::Swap); break;
    case 13: Disc(p, c, 6.3, kTeal, Glyph::ArrowUp); break;
    case 14: Disc(p, c, 6.3, kBlue, Glyph::Lines); break;
    case 15: Disc(p, c, 6.3, kGreen, Glyph::ArrowDown); break;
    case 16: Disc(p, c, 6.3, kGrey, Glyph::Stop); break;
    case 17: Disc(p, c, 6.3, kGrey.lighter(125), Glyph::Pause); break;
    default: break;
  }
}

QIcon Make(const Draw& draw, std::initializer_list<int> sizes = {16, 20, 24, 32, 48, 64}) {
  QIcon icon;
  for (int size : sizes) {
    // A premultiplied ARGB image cleared to transparent, so only the drawn shapes are opaque.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing functions all work on a 16-unit grid; size 48, for example, scales it by 3.
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    // Painting must end before the image is turned into a pixmap.
    p.end();
    // One pixmap per size; QIcon picks among them by the size requested.
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace

QIcon MainImageIcon(int index) {
  if (index < 0 || index >= kMainImageCount) return {};
  // Each call renders every size anew; nothing is cached here.
  return Make([index](QPainter& p) { DrawAction(p, index); });
}

QIcon ActionIcon(int number) {
  // Action numbers use the same pictures as the main image list, limited by kActionCount.
  return number >= 0 && number < kActionCount ? MainImageIcon(number) : QIcon();
}

QIcon TreeImageIcon(int index) {
  if (index < 0 || index >= kTreeImageCount) return {};
  return Make([index](QPainter& p) { DrawTree(p, index); });
}

// Filters 0..5 map to tree images 0..5.
QIcon FilterIcon(int filter) { return filter >= 0 && filter <= 5 ? TreeImageIcon(filter) : QIcon(); }
// Job states 0..4 map to tree images 1..5.
QIcon JobStateIcon(int state) { return state >= 0 && state <= 4 ? TreeImageIcon(state + 1) : QIcon(); }
QIcon ResumeStateIcon(int state) {
  // Resume states 0..2 map to tree images 6..8.
  return state >= 0 && state <= 2 ? TreeImageIcon(state + 6) : QIcon();
}
// Image 10 is image 9's plug in kAmber over a translucent glow.
QIcon ConnectionNodeIcon(bool selected) { return TreeImageIcon(selected ? 10 : 9); }
QIcon ConnectionStateIcon(int state) {
  // Connection states 0..6 map to tree images 11..17.
  return state >= 0 && state <= 6 ? TreeImageIcon(state + 11) : QIcon();
}

QIcon StatusPanelIcon(int panel) {
  // Panels 2 and 3 reuse the clock pictures of actions 33 and 34; any other panel than 1..4 gets
  // an empty icon.
  switch (panel) {
    case 1: return TreeImageIcon(0);
    case 2: return ActionIcon(33);
    case 3: return ActionIcon(34);
    case 4:
      return Make([](QPainter& p) {
        Arrow(p, QPointF(8, 0.8), QPointF(8, 9.5), kGreen.darker(110), 2.4);
        p.setPen(QPen(kGrey, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // An open tray under the arrow, its sides rising from the bottom line.
        p.drawPolyline(QPolygonF({{1.5, 10}, {1.5, 14.3}, {14.5, 14.3}, {14.5, 10}}));
      });
    default: return {};
  }
}

QIcon SortIcon() {
  return Make([](QPainter& p) {
    // Three lines getting shorter beside an arrow pointing down.
    p.setPen(Pen(kInk, 1.8));
    p.drawLine(QPointF(1.5, 3.5), QPointF(9.5, 3.5));
    p.drawLine(QPointF(1.5, 8), QPointF(7.5, 8));
    p.drawLine(QPointF(1.5, 12.5), QPointF(5.5, 12.5));
    Arrow(p, QPointF(12.8, 1.8), QPointF(12.8, 14.2), kBlue, 2.0);
  });
}

QIcon HidePanelIcon() {
  return Make([](QPainter& p) {
    p.setPen(Pen(kGrey.darker(120), 1.8));
    p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
  });
}

QList<QIcon> TrayActivityFrames() {
  QList<QIcon> frames;
  for (int i = 0; i < kTrayFrameCount; ++i)
    frames.append(Make([i](QPainter& p) { DrawApplication(p, i); }));
  return frames;
}

// The idle tray picture is the still application picture.
QIcon TrayIdleIcon() { return ApplicationIcon(); }

QIcon ApplicationIcon() {
  // Two larger sizes are added to the default list for the application icon.
  return Make([](QPainter& p) { DrawApplication(p, -1); }, {16, 20, 24, 32, 48, 64, 128, 256});
}

}  // namespace nsk
