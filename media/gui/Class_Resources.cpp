/*
 * Paints the shared icons at run time and keeps them in one process-wide object. The shape helpers
 * return a Paint closure that draws on a 16-unit grid; picture runs it on a transparent pixmap
 * scaled to the target list, and add stores the result there. The constructor adds pictures in a
 * fixed order, which is part of the contract because OnCellData selects them by index. Create
 * needs a running GUI application, since it makes pixmaps, and Instance returns null until then.
 * Destroy frees the lists together with the object, so pointers to them end there.
 */
#include "media/gui/Class_Resources.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

// Returns a reference to the owning pointer itself, so that Create can fill it and Destroy can
// empty it.
std::unique_ptr<TCommonResources> &instance() {
  static std::unique_ptr<TCommonResources> resources;
  return resources;
}

using Paint = std::function<void(QPainter &, const QRectF &)>;

// A transparent picture of the list's size, painted on a 16-unit grid.
QPixmap picture(const TKZImageList &list, const Paint &paint) {
  QPixmap pixmap(list.Width(), list.Height());
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The scale lets one shape serve every list size: in a 20-pixel list the factor is 1.25, so grid
  // point 8 lands on pixel 10.
  p.scale(list.Width() / 16.0, list.Height() / 16.0);
  paint(p, QRectF(0, 0, 16, 16));
  return pixmap;
}

void add(TKZImageList &list, const QString &name, const Paint &paint) { list.Add(picture(list, paint), name); }

// Leaves the picture transparent. It still takes up an index, so the pictures after it keep their
// numbers.
Paint nothing() {
  return [](QPainter &, const QRectF &) {};
}

// The default edge is an invalid QColor, which means no outline.
Paint disc(QColor fill, QColor edge = QColor()) {
  return [=](QPainter &p, const QRectF &) {
    p.setPen(edge.isValid() ? QPen(edge, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  };
}

// The pen is centred on the outline: radius 5 with width 2 covers radii 4 to 6, so the ring
// reaches from 2 to 14.
Paint ring(QColor colour) {
  return [=](QPainter &p, const QRectF &) {
    p.setPen(QPen(colour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 3, 10, 10));
  };
}

// The points are captured by value because the closure runs after this function has returned. Qt
// joins the last point to the first.
Paint polygon(QColor colour, std::vector<QPointF> points) {
  return [=](QPainter &p, const QRectF &) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(points.data(), int(points.size()));
  };
}

Paint play(QColor c) { return polygon(c, {{4, 2}, {14, 8}, {4, 14}}); }
Paint square(QColor c) { return polygon(c, {{3, 3}, {13, 3}, {13, 13}, {3, 13}}); }

// The bars run from 3.5 to 7 and from 9 to 12.5, symmetric about 8. fillRect takes its own colour
// and ignores pen and brush.
Paint pause(QColor c) {
  return [=](QPainter &p, const QRectF &) {
    p.fillRect(QRectF(3.5, 3, 3.5, 10), c);
    p.fillRect(QRectF(9, 3, 3.5, 10), c);
  };
}

Paint check(QColor c) {
  return [=](QPainter &p, const QRectF &) {
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{{3, 8.5}, {6.5, 12}, {13, 4}});
  };
}

// Round caps add half the pen width at each end, so the strokes stay inside the grid although they
// are thick.
Paint cross(QColor c) {
  return [=](QPainter &p, const QRectF &) {
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
  };
}

Paint plus(QColor c) {
  return [=](QPainter &p, const QRectF &) {
    p.setPen(QPen(c, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 3), QPointF(8, 13));
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
  };
}

Paint letter(QColor back, const QString &text, QColor fore = Qt::white) {
  return [=](QPainter &p, const QRectF &r) {
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    QFont font = p.font();
    // The size is in grid units, because the painter is already scaled: 10 becomes 12.5 pixels in
    // a 20-pixel list. Longer texts such as "TF" get the smaller size to fit the box.
    font.setPixelSize(text.size() > 1 ? 7 : 10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(fore);
    p.drawText(r, Qt::AlignCenter, text);
  };
}

// Peaks of a waveform, the trimmed ends greyed when asked.
Paint wave(bool peaks, bool trim) {
  return [=](QPainter &p, const QRectF &) {
    // The end bars are drawn before the peaks are tested, so a trimmed item without waveform data
    // still gets a picture.
    if (trim) {
      p.fillRect(QRectF(0.5, 2, 3, 12), QColor(0xC0, 0x40, 0x40));
      p.fillRect(QRectF(12.5, 2, 3, 12), QColor(0xC0, 0x40, 0x40));
    }
    if (!peaks)
      return;
    p.setPen(QPen(QColor(0x20, 0x60, 0xC0), 1.2));
    // Half heights around the middle line at 8: the value 6 draws from 2 to 14. The seven lines
    // stand at 4.5 to 10.5, between the two trim bars.
    const double h[] = {2, 4, 6, 3, 5, 2, 4};
    for (int i = 0; i < 7; ++i)
      p.drawLine(QPointF(4.5 + i, 8 - h[i]), QPointF(4.5 + i, 8 + h[i]));
  };
}

// The hands start at the centre and show roughly four o'clock.
Paint clock(QColor c) {
  return [=](QPainter &p, const QRectF &) {
    p.setPen(QPen(c, 1.4));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    p.drawLine(QPointF(8, 8), QPointF(8, 4.5));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
  };
}

Paint folder(QColor c) { return polygon(c, {{1.5, 4}, {6, 4}, {7.5, 5.5}, {14.5, 5.5}, {14.5, 13}, {1.5, 13}}); }

// The white filling keeps the row's background colour from showing through the page.
Paint document(QColor c) {
  return [=](QPainter &p, const QRectF &) {
    p.setPen(QPen(c, 1.2));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF{{3.5, 1.5}, {10, 1.5}, {12.5, 4}, {12.5, 14.5}, {3.5, 14.5}});
    for (double y : {6.0, 8.5, 11.0})
      p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
  };
}

// The brush colours the head and the flag; the stem is a fillRect and needs the colour passed
// again.
Paint note(QColor c) {
  return [=](QPainter &p, const QRectF &) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(3, 10, 5, 4));
    p.fillRect(QRectF(7, 2.5, 1.6, 10), c);
    p.drawPolygon(QPolygonF{{7, 2.5}, {13, 4.5}, {13, 7}, {8.6, 5}});
  };
}

Paint warning() {
  return [](QPainter &p, const QRectF &r) {
    p.setPen(QPen(QColor(0x90, 0x60, 0x00), 1));
    p.setBrush(QColor(0xFF, 0xC8, 0x20));
    p.drawPolygon(QPolygonF{{8, 1.5}, {15, 14.5}, {1, 14.5}});
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    // Moving the top edge down by 3 puts the text's centre at 9.5 instead of 8, into the wider
    // part of the triangle.
    p.drawText(r.adjusted(0, 3, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
  };
}

Paint pen(QColor c) { return polygon(c, {{3, 13}, {4, 10}, {11, 3}, {13, 5}, {6, 12}}); }

}  // namespace

// Within a list, append new pictures at the end: inserting one would shift the indexes that
// OnCellData uses.
TCommonResources::TCommonResources() {
  const QColor green(0x20, 0xA0, 0x30), black(0x20, 0x20, 0x20), blue(0x20, 0x60, 0xC0), red(0xD0, 0x20, 0x20),
      grey(0x90, 0x90, 0x90), yellow(0xE0, 0xB0, 0x00), orange(0xE0, 0x70, 0x10);

  // OnCellData passes the tag state less one, so state 2 shows "TagFade".
  add(Images_Media_Tag, QStringLiteral("ClearTag"), nothing());
  add(Images_Media_Tag, QStringLiteral("TagFade"), letter(blue, QStringLiteral("F")));
  add(Images_Media_Tag, QStringLiteral("TagIntro"), letter(green, QStringLiteral("T")));
  add(Images_Media_Tag, QStringLiteral("TagFadeIntro"), letter(orange, QStringLiteral("TF")));

  // The mark column uses the numeric value of the item's mark as the index, so this order must
  // follow the values of that enumeration.
  add(Images_Media_Mark, QStringLiteral("erase"), nothing());
  add(Images_Media_Mark, QStringLiteral("mark_cycle"), ring(blue));
  add(Images_Media_Mark, QStringLiteral("mark_cycle_stop"), letter(blue, QStringLiteral("]")));
  add(Images_Media_Mark, QStringLiteral("mark_cycle_start"), letter(blue, QStringLiteral("[")));
  add(Images_Media_Mark, QStringLiteral("mark_pause"), pause(orange));
  add(Images_Media_Mark, QStringLiteral("mark_stop"), square(red));
  add(Images_Media_Mark, QStringLiteral("mark_lock"), letter(grey, QStringLiteral("L")));

  // Index 0 is for playing and 1 for paused.
  add(Images_Media_PlayStatus, QStringLiteral("play_green"), play(green));
  add(Images_Media_PlayStatus, QStringLiteral("pause_black"), pause(black));

  // Index 0 means peaks and trim, 1 peaks only, 2 trim only.
  add(Images_Media_Wave, QStringLiteral("waveform_trim"), wave(true, true));
  add(Images_Media_Wave, QStringLiteral("waveform"), wave(true, false));
  add(Images_Media_Wave, QStringLiteral("waveform_empty_trim"), wave(false, true));

  // OnCellData uses index 2 for a reserve, 3 for an automatic jingle and 4 for an item with a text
  // file.
  add(Images_List_Type, QStringLiteral("trash"), letter(grey, QStringLiteral("X")));
  add(Images_List_Type, QStringLiteral("folder2"), folder(yellow));
  add(Images_List_Type, QStringLiteral("support"), ring(orange));
  add(Images_List_Type, QStringLiteral("bell"), letter(yellow, QStringLiteral("J"), black));
  add(Images_List_Type, QStringLiteral("speach"), letter(blue, QStringLiteral("T")));
  add(Images_List_Type, QStringLiteral("music"), note(blue));
  add(Images_List_Type, QStringLiteral("document"), document(grey));
  add(Images_List_Type, QStringLiteral("shield_icon_16"), letter(green, QStringLiteral("S")));

  // This list is 20 by 20, so the same shapes come out a quarter larger.
  add(Images_MixerButton, QStringLiteral("Circle_Gray"), disc(grey));
  add(Images_MixerButton, QStringLiteral("Circle_Green"), disc(green));
  add(Images_MixerButton, QStringLiteral("MixerOff"), letter(grey, QStringLiteral("M")));
  add(Images_MixerButton, QStringLiteral("MixerOn"), letter(green, QStringLiteral("M")));

  // Some names repeat across lists; each list gets its own painted copy, so indexes hold only
  // within one list.
  add(Images_RunState, QStringLiteral("play_green"), play(green));
  add(Images_RunState, QStringLiteral("stop_black"), square(black));
  add(Images_RunState, QStringLiteral("disk_blue"), disc(blue));
  add(Images_RunState, QStringLiteral("application_restore"), document(blue));
  add(Images_RunState, QStringLiteral("check_green"), check(green));
  add(Images_RunState, QStringLiteral("navigate_cross_red"), cross(red));

  add(Images_FolderLists, QStringLiteral("document_music"), note(blue));
  add(Images_FolderLists, QStringLiteral("folder_music"), folder(yellow));

  // The transparent picture takes index 0, and the check marks start at 1.
  add(Images_Check, QStringLiteral("Clear"), nothing());
  add(Images_Check, QStringLiteral("check_blue"), check(blue));
  add(Images_Check, QStringLiteral("check_green"), check(green));

  add(Images_List_StartStop, QStringLiteral("alarm_clock_green"), clock(green));
  add(Images_List_StartStop, QStringLiteral("alarm_clock_black"), clock(black));

  add(Images_Error, QStringLiteral("warning_1"), warning());

  add(Images_Edit, QStringLiteral("add_blue"), plus(blue));
  add(Images_Edit, QStringLiteral("pen"), pen(orange));
  add(Images_Edit, QStringLiteral("cross_red"), cross(red));

  // Index 0 is shown for an item flagged as the start of a new hour.
  add(Images_Hour_Mark, QStringLiteral("time_hour_empty"), clock(blue));

  add(Images_Reserve, QStringLiteral("ring_green"), ring(green));
  add(Images_Reserve, QStringLiteral("ring_yellow"), ring(yellow));
  add(Images_Reserve, QStringLiteral("ring"), ring(grey));
}

// The caller gets a plain pointer without ownership and must be ready for null.
TCommonResources *TCommonResources::Instance() { return instance().get(); }

// A second call returns the existing object without painting again. There is no lock, so calls
// belong on one thread.
TCommonResources &TCommonResources::Create() {
  if (!instance())
    instance() = std::make_unique<TCommonResources>();
  return *instance();
}

// Instance returns null afterwards, and a repeated call does nothing.
void TCommonResources::Destroy() { instance().reset(); }
