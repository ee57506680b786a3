// Painting of the waveform view, in the order the view's layers stack.

#include "media/gui/WaveFormView.h"

#include "foundation/ColorUtil.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/MarkArithmetic.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace waveform;

namespace {

// Alpha runs from 0, invisible, to 255, opaque. The layers pass smaller values so that whatever
// was painted below them shines through.
QColor Q(TColor AColor, int AAlpha = 255) {
  QColor c = ToQColor(AColor);
  c.setAlpha(AAlpha);
  return c;
}

QColor Lighter(TColor AColor, int APercent, int AAlpha = 255) {
  return Q(TColorUtil::Lighter(AColor, APercent), AAlpha);
}
QColor Darker(TColor AColor, int APercent, int AAlpha = 255) { return Q(TColorUtil::Darker(AColor, APercent), AAlpha); }

// The size is turned into pixels at 96 to the inch, so it does not follow the screen's own
// resolution: 6 points give 8 pixels, 8 points give 11. At least 1 is kept because Qt accepts only
// pixel sizes above zero.
QFont SizedFont(const QFont &ABase, int APointSize, bool ABold = false) {
  QFont f = ABase;
  f.setPixelSize(std::max(1, int(std::lround(APointSize * 96.0 / 72.0))));
  f.setBold(ABold);
  return f;
}

/// The level of silence on the scale: minus infinity as the font can draw it.
QString minusInfinity(const QFont &AFont) {
  // Both characters must be in the font, otherwise one of them could appear as an empty box. The
  // plain text takes over for the pair.
  const QFontMetrics metrics(AFont);
  if (metrics.inFontUcs4(0x2212) && metrics.inFontUcs4(0x221E))
    return QStringLiteral("\u2212\u221E");
  return QStringLiteral("-inf");
}

// Milliseconds one step of the peaks lasts.
double StepMsOf(const TAudioSamples &APeaks, bool AReading) {
  // With a known duration the step is exact, for example 200000 ms over 4000 steps is 50 ms. While
  // a file is being read the count still grows, so the division would give steps that are too long
  // and the rate is used instead. Without a rate, 50 ms is assumed.
  if (!AReading && APeaks.DurationMs > 0 && APeaks.Count() > 0)
    return double(APeaks.DurationMs) / APeaks.Count();
  return APeaks.SamplesPerSecond > 0 ? 1000.0 / APeaks.SamplesPerSecond : 50.0;
}

}  // namespace

// Returns peaks reduced to ASize steps, or the shown peaks themselves when they are already that
// small or have no rate. The result is a reference, and a later call with another size overwrites
// the cached data behind it.
const TAudioSamples &TWaveFormView::CachedSamples(int ASize) {
  const TAudioSamples &peaks = ShownPeaks();
  if (peaks.Count() <= ASize || peaks.SamplesPerSecond == 0)
    return peaks;
  // Only the flag and the step count are compared, not the content. Code that changes the peaks
  // therefore has to clear FCacheValid, or the old waveform stays on screen.
  if (!FCacheValid || FCacheSamples.Count() != ASize) {
    peaks.ResizeTo(FCacheSamples, ASize);
    FCacheSamples.DurationMs = peaks.DurationMs;
    FCacheValid = true;
  }
  return FCacheSamples;
}

// Draws each layer over the one before, so the order of the calls decides what covers what. Layout
// and scale are taken once after UpdateMarks and handed to the layers, which keeps them aligned
// within one frame.
void TWaveFormView::PaintTo(QPainter &P) {
  UpdateMarks();
  const TWaveLayout L = Layout();
  const TWaveScale S = Scale();
  P.save();
  try {
    P.setFont(font());
    PaintBackground(P, L);
    if (FViewOptions.contains(wfoDBScale))
      PaintDBScale(P, L, S);
    if (hasFocus()) {
      QPen dotted(Q(ColorFrame), 1, Qt::DotLine);
      P.setPen(dotted);
      P.setBrush(Qt::NoBrush);
      // A one pixel pen draws a rectangle one pixel wider and higher than its size, so -2 on the
      // right and bottom leaves the same one pixel margin as on the left and top.
      P.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    // With a duration of -1, no view options or an empty layout, the frame ends with the
    // background and whatever scale and focus border were drawn above.
    if (FFileDurationMs != -1 && !FViewOptions.isEmpty() && !L.IsEmpty()) {
      PaintTimeScale(P, L, S);
      PaintWave(P, L, S);
      if (FViewOptions.contains(wfoProgressBar))
        PaintProgress(P, L, S);
      // Envelopes and marks may reach beyond the wave area. The clip ends with row L.Bottom, which
      // protects the time labels below it.
      P.setClipRect(QRect(0, 0, width(), L.Bottom + 1));
      PaintEnvelope(P, L, S, FVisibleFadeMarks, ColorFade);
      PaintEnvelope(P, L, S, FVisibleStopFadeMarks, ColorStopFade);
      for (TWaveMark *m : FAllMarks)
        if (m != FSelectedMark)
          PaintMark(P, L, S, m);
      // The selected mark comes last so that no neighbour at the same place can cover it.
      if (FSelectedMark)
        PaintMark(P, L, S, FSelectedMark);
      P.setClipping(false);
      PaintCursors(P, L, S);
    }
  } catch (...) {
    // A frame that fails stays as drawn so far.
  }
  // Stands after the catch so that save and restore stay paired even when a layer throws. It also
  // drops a clip or font the failed layer left behind.
  P.restore();
}

void TWaveFormView::PaintBackground(QPainter &P, const TWaveLayout &L) {
  P.fillRect(rect(), Q(ColorBg));
  if (L.IsEmpty())
    return;
  const QRect area = L.WaveRect();
  P.fillRect(area, Q(ColorFrameBg));
  const TWaveScale S = Scale();
  // The x where the file ends. A duration of -1 counts as 0 here, so everything from the file's
  // start on is treated as lying behind the end.
  const int endX = TimeToX(L, S, FZoom.StartMs, std::max<TDurationMs>(0, FFileDurationMs));
  // The stretch behind the file's end goes back to the outer background colour. The maximum with
  // L.Left matters when the end has been scrolled out to the left, since the fill would otherwise
  // spill over the scale.
  if (endX < L.Right)
    P.fillRect(QRect(QPoint(std::max(endX, L.Left), L.Top), QPoint(L.Right - 1, L.Bottom - 1)), Q(ColorBg));
  P.setPen(Q(ColorFrame));
  P.setBrush(Qt::NoBrush);
  P.drawRect(area);
  if (endX > L.Left && endX < L.Right)
    P.drawLine(endX, L.Top, endX, L.Bottom - 1);
  P.setPen(Q(ColorLightFrame));
  P.drawLine(L.Left + 1, L.YCenter, L.Right - 2, L.YCenter);
}

void TWaveFormView::PaintDBScale(QPainter &P, const TWaveLayout &L, const TWaveScale &) {
  if (L.IsEmpty())
    return;
  const QFont small = SizedFont(font(), 6);
  P.setFont(small);
  // Nine ticks divide the height into eighths, with silence at i = 4 and full level at both edges.
  // The lines across the area at 2 and 6 mark half the amplitude.
  for (int i = 0; i <= 8; ++i) {
    const int y = L.Top + int(std::lround(L.Height() * i / 8.0));
    P.setPen(Q(ColorFrame));
    P.drawLine(L.Left - 5, y, L.Left - 1, y);
    if (i == 2 || i == 6) {
      P.setPen(Q(ColorLightFrame));
      P.drawLine(L.Left + 1, y, L.Right - 2, y);
    }
    if (i >= 1 && i <= 7) {
      // The distance from the centre as a share of full level, turned into decibels: i = 2 gives
      // 0.5 and the text -6.0, i = 3 gives 0.25 and -12.0. At i = 4 the logarithm of zero has no
      // finite value, hence the separate text.
      const double fraction = std::abs(4 - i) / 4.0;
      const QString text = i == 4 ? minusInfinity(small) : QString::number(20 * std::log10(fraction), 'f', 1);
      P.setPen(Q(ColorFont));
      const QRect box(0, y - 6, L.Left - 7, 12);
      P.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
    }
  }
  QFont bold = SizedFont(font(), 8, true);
  P.setFont(bold);
  P.setPen(Lighter(ColorLeft, 50));
  P.drawText(QRect(L.Left - 20 - 8, L.Top, 12, 14), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("L"));
  P.setPen(Lighter(ColorRight, 50));
  P.drawText(QRect(L.Left - 20 - 8, L.Bottom - 14, 12, 14), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("R"));
  P.setFont(font());
}

void TWaveFormView::PaintTimeScale(QPainter &P, const TWaveLayout &L, const TWaveScale &S) {
  const TTimeScale T = TimeScale();
  const QFont f = SizedFont(font(), 7);
  P.setFont(f);
  QString previous;
  // Integer division rounds the start down to a multiple of the step, so ticks keep their times
  // while scrolling: a start of 12300 with a step of 5000 begins at 10000. StepMs must not be
  // zero.
  const TDurationMs first = std::max<TDurationMs>(0, FZoom.StartMs / T.StepMs * T.StepMs);
  // Steps left of the area are skipped arithmetically: a deep zoom starts far into the file.
  for (TDurationMs t = first; t <= FFullDurationMs; t = markmath::Add(t, T.StepMs)) {
    const int x = TimeToX(L, S, FZoom.StartMs, t);
    if (x > L.Right)
      break;
    if (x < L.Left)
      continue;
    P.setPen(Q(ColorLightFrame));
    P.drawLine(x, L.Bottom, x, L.Bottom + 1);
    QPen dotted(Q(ColorLightFrame), 1, Qt::DotLine);
    P.setPen(dotted);
    P.drawLine(x, L.Top + 1, x, L.Bottom - 1);
    const QString label = TTimeUtil::MSecToStr(T.Accuracy, t);
    // Two equal labels in a row mean that the accuracy can no longer tell the steps apart, so
    // labelling stops here.
    if (label == previous)
      break;
    previous = label;
    P.setPen(Q(ColorFont));
    // Centred under the tick, kept inside the control.
    const int w = P.fontMetrics().horizontalAdvance(label) + 2;
    // The inner maximum keeps the upper bound from falling below 0 when the label is wider than
    // the control; std::clamp requires ordered bounds.
    const int left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
    P.drawText(QRect(left, L.Bottom + 2, w, 12), Qt::AlignHCenter | Qt::AlignTop, label);
    // Once the tick at kMax is labelled the loop ends, without adding another step to it.
    if (t == markmath::kMax)
      break;
  }
  P.setFont(font());
}

// Reduces the peaks to about one step per pixel, gathers them into columns and fills one polygon
// per channel, the left one above the centre line and the right one below. During dimmed playback
// each channel is split in two at the play position.
void TWaveFormView::PaintWave(QPainter &P, const TWaveLayout &L, const TWaveScale &S) {
  const TAudioSamples &shown = ShownPeaks();
  if (shown.IsEmpty())
    return;
  // One step per pixel over the whole zoomed file: 800 pixels at zoom 4 ask for 3200 steps, of
  // which about 800 are visible. The limits keep the value positive and within the range of int.
  const int target = int(std::min<double>(1e8, std::max(1.0, double(L.Width()) * FZoom.ZoomX)));
  const bool reading = IsReadingFile && &shown == &FLoadingSamples;
  // The steps of the whole file at the target size: a cache over loading peaks keeps their rate.
  const double sourceStepMs = StepMsOf(shown, reading);
  // Peaks still being loaded bypass the cache, which would not notice new content of the same
  // size.
  const TAudioSamples &peaks = reading ? shown : CachedSamples(target);
  // Fewer steps must last longer for the total time to stay the same: 4000 steps of 50 ms reduced
  // to 800 become 250 ms each.
  const double stepMs = sourceStepMs * double(shown.Count()) / std::max(1, peaks.Count());
  const int count = peaks.Count();
  if (count == 0 || stepMs <= 0)
    return;
  const double visibleMs = double(FFullDurationMs) / FZoom.ZoomX;
  const int firstStep = std::clamp(int(std::floor(double(FZoom.StartMs) / stepMs)), 0, count - 1);
  // One step more than the visible range needs, so that the wave runs up to the right edge. The
  // clamp holds the index inside the peaks, which may end earlier than the visible time.
  const int lastStep = std::clamp(int(std::ceil((double(FZoom.StartMs) + visibleMs) / stepMs)) + 1, 0, count - 1);
  const bool dim = FViewOptions.contains(wfoDimPlayed) && IsPlaying() && PlayPositionMs >= 0;
  // Without dimming the border lies right of the last possible column, so every column goes to the
  // coloured polygons.
  const int dimX = dim ? TimeToX(L, S, FZoom.StartMs, PlayPositionMs) : L.Right + 1;

  // Columns: the largest left and right peak of the steps that fall on each x.
  QPolygon left, right, dimLeft, dimRight;
  const int columns = std::max(0, L.Right - L.Left);
  left.reserve(columns * 2 + 4);
  right.reserve(columns * 2 + 4);
  // Columns up to dimX go to the coloured pair and those from dimX on to the dim pair. The column
  // at dimX enters both, which leaves no gap between them. Each polygon starts with a point on the
  // centre line.
  auto flushColumn = [&](int x, int l, int r) {
    const int yl = L.YCenter - AmpToPixels(S, l);
    const int yr = L.YCenter + AmpToPixels(S, r);
    if (x >= dimX) {
      if (dimLeft.isEmpty()) {
        dimLeft << QPoint(x, L.YCenter);
        dimRight << QPoint(x, L.YCenter);
      }
      dimLeft << QPoint(x, yl);
      dimRight << QPoint(x, yr);
    }
    if (x <= dimX) {
      if (left.isEmpty()) {
        left << QPoint(x, L.YCenter);
        right << QPoint(x, L.YCenter);
      }
      left << QPoint(x, yl);
      right << QPoint(x, yr);
    }
  };
  int columnX = INT32_MIN, maxL = 0, maxR = 0;
  for (int i = firstStep; i <= lastStep; ++i) {
    int x = ToPixel(L.Left + S.PxPerZoomMs * (i * stepMs - double(FZoom.StartMs)));
    if (x >= L.Right)
      break;
    // Steps that begin just left of the area are folded into its first column, so their peaks
    // still count there.
    if (x < L.Left)
      x = L.Left;
    const TAudioSample &s = peaks.Samples[std::size_t(i)];
    // A new x means the previous column is complete and can be emitted. INT32_MIN stands for no
    // column yet.
    if (x != columnX) {
      if (columnX != INT32_MIN)
        flushColumn(columnX, maxL, maxR);
      columnX = x;
      maxL = maxR = 0;
    }
    maxL = std::max<int>(maxL, std::abs(int(s.Left())));
    maxR = std::max<int>(maxR, std::abs(int(s.Right())));
  }
  // The loop emits a column only when the next one starts, so the last one is still pending here.
  if (columnX != INT32_MIN)
    flushColumn(columnX, maxL, maxR);
  // Leads the outline back to the centre line below or above its last column, so that the fill
  // lies between the centre and the peaks.
  auto close = [&](QPolygon &poly) {
    if (!poly.isEmpty())
      poly << QPoint(poly.last().x(), L.YCenter);
  };
  close(left);
  close(right);
  close(dimLeft);
  close(dimRight);
  // One vertex per pixel column: smoothing the edges would only cost time.
  P.setRenderHint(QPainter::Antialiasing, false);
  auto fill = [&](const QPolygon &poly, const QColor &fillColor, const QColor &lineColor) {
    // A polygon with any column has at least three points, start, peak and end, so this skips just
    // the empty ones.
    if (poly.size() < 3)
      return;
    P.setPen(QPen(lineColor, 1));
    P.setBrush(fillColor);
    P.drawPolygon(poly);
  };
  fill(left, Q(ColorLeft, 0x80), Q(ColorLeft, 0x40));
  fill(right, Q(ColorRight, 0x80), Q(ColorRight, 0x40));
  fill(dimLeft, Darker(ColorBg, 15, 0x80), Darker(ColorBg, 15, 0x40));
  fill(dimRight, Darker(ColorBg, 30, 0x80), Darker(ColorBg, 30, 0x40));
  P.setRenderHint(QPainter::Antialiasing, false);
}

void TWaveFormView::PaintProgress(QPainter &P, const TWaveLayout &L, const TWaveScale &S) {
  if (L.ProgressBottom <= L.ProgressTop)
    return;
  const QRect bar = L.ProgressRect();
  // The block marks the visible part of the file, and it appears only when zoomed in because
  // otherwise the wave shows the whole file.
  if (FZoom.ZoomX > 1) {
    int x0 = TimeToProgressX(L, S, FZoom.StartMs);
    int x1 = TimeToProgressX(L, S, markmath::Add(FZoom.StartMs, markmath::FromReal(FFullDurationMs / FZoom.ZoomX)));
    // At deep zoom the block would shrink to a sliver, so it gets 20 pixels around its middle: 100
    // to 104 becomes 92 to 112. The bar's limits are applied afterwards and may cut it shorter at
    // the ends.
    if (x1 - x0 < 20) {
      const int mid = (x0 + x1) / 2;
      x0 = mid - 10;
      x1 = mid + 10;
    }
    x0 = std::max(x0, bar.left());
    x1 = std::min(x1, bar.right());
    TColor block = ColorLightFrame;
    // The two darkenings add up, so a block dragged under the mouse is darker than one merely
    // hovered.
    if (FOverProgress)
      block = TColorUtil::Darker(block, 10);
    if (FProgressDrag)
      block = TColorUtil::Darker(block, 10);
    P.fillRect(QRect(QPoint(x0, bar.top()), QPoint(x1, bar.bottom())), Q(block));
  }
  P.setPen(Q(ColorFrame));
  P.setBrush(Qt::NoBrush);
  P.drawRect(bar);
  if (FZoom.ZoomX > 1 && PlayPositionMs >= 0) {
    const int x = TimeToProgressX(L, S, PlayPositionMs);
    P.setPen(Q(ColorPlayPosition));
    P.drawLine(x, bar.top(), x, bar.bottom());
    P.setFont(SizedFont(font(), 7, true));
    P.drawText(QRect(x + 2, bar.top(), 100, bar.height()), Qt::AlignLeft | Qt::AlignVCenter,
               TTimeUtil::MSecToStr(TimeScale().Accuracy, PlayPositionMs));
    P.setFont(font());
  }
}

void TWaveFormView::PaintEnvelope(QPainter &P, const TWaveLayout &L, const TWaveScale &S, const TWaveMarkList &AMarks,
                                  TColor AColor) {
  QPolygon poly;
  int previousX = INT32_MIN;
  const int n = AMarks.Count();
  for (int i = 0; i < n; ++i) {
    TWaveMark *m = AMarks.Items(i);
    // A single negative position hides the whole envelope, because nothing has been drawn at this
    // point.
    if (m->Position() < 0)
      return;  // hidden envelope
    int x = TimeToX(L, S, FZoom.StartMs, std::min(m->Position(), FFullDurationMs));
    x = std::max(x, previousX);
    // A mark is drawn no further right than its successor: with marks at 120 and 100, both points
    // land on 100.
    if (i + 1 < n) {
      const int next = TimeToX(L, S, FZoom.StartMs, std::min(AMarks.Items(i + 1)->Position(), FFullDurationMs));
      x = std::min(x, next);
    }
    previousX = x;
    // Points outside the area move to one pixel beyond its border. previousX was stored before
    // this, so it keeps the unclamped value.
    x = std::clamp(x, L.Left - 1, L.Right + 1);
    poly << QPoint(x, LevelToY(L, S, m->Value()));
  }
  if (poly.size() < 2)
    return;
  // When zoomed in, the added points take both ends of the shape to the centre line at the x of
  // the outer marks. Otherwise the polygon closes straight from the last mark to the first.
  if (FZoom.ZoomX > 1) {
    poly.prepend(QPoint(poly.first().x(), L.YCenter));
    poly << QPoint(poly.last().x(), L.YCenter);
  }
  P.setRenderHint(QPainter::Antialiasing, true);
  P.setPen(QPen(Q(AColor), 1));
  P.setBrush(Q(AColor, 0x40));
  P.drawPolygon(poly);
  P.setRenderHint(QPainter::Antialiasing, false);
}

// The x follows the mark's time, held to the full duration. The y is fixed for mix, trim, intro
// and outro marks and follows the level for the others.
QPoint TWaveFormView::MarkPoint(const TWaveLayout &L, const TWaveScale &S, const TWaveMark *AMark) const {
  const TDurationMs position = std::min(AMark->Position(), FFullDurationMs);
  const int x = ClampMarkX(L, TimeToX(L, S, FZoom.StartMs, position));
  const int half = L.Height() / 2;
  switch (AMark->MarkType()) {
  case wmInMix:
  // Mix marks sit a quarter of the half height from the centre but at least 8 pixels: a height of
  // 200 gives 25, a height of 40 would give 5 and is raised to 8.
  case wmOutMix: return {x, L.YCenter + std::max(half / 4, 8)};
  case wmStopMix: return {x, L.YCenter - std::max(half / 4, 8)};
  case wmTrimStart:
  case wmTrimEnd: return {x, L.YCenter - half / 2};
  case wmIntro:
  case wmOutro: return {x, L.YCenter + half / 2};
  default: return {x, LevelToY(L, S, AMark->Value())};
  }
}

void TWaveFormView::PaintMark(QPainter &P, const TWaveLayout &L, const TWaveScale &S, TWaveMark *AMark) {
  const TWaveMarkType type = AMark->MarkType();
  if (type == wmNone || AMark->Position() < 0)
    return;
  const QPoint pt = MarkPoint(L, S, AMark);
  // Stored before the check for the visible range, so marks outside it get a current point too.
  // Hidden marks have returned already and keep their former one.
  AMark->Point = pt;
  if (pt.x() < L.Left - 1 || pt.x() > L.Right + 1)
    return;
  const bool selected = AMark == FSelectedMark;
  const TColor color = selected ? ColorSelected : ColorOfType(type);
  const bool fromCentre = type == wmIntro || type == wmOutro;
  // The translucent stem runs from the mark down to the bottom. Intro and outro marks lie below
  // the centre, so theirs starts at the centre line to be longer.
  P.fillRect(QRect(pt.x() - 1, fromCentre ? L.YCenter : pt.y(), 2, L.Bottom - (fromCentre ? L.YCenter : pt.y())),
             Q(color, 0x64));
  P.setRenderHint(QPainter::Antialiasing, true);
  P.setPen(QPen(Q(color), 1));
  P.setBrush(Lighter(color, 50));
  const int r = 4;
  switch (type) {
  case wmInMix:
  case wmOutMix: {
    QPolygon tri;
    tri << QPoint(pt.x(), pt.y() - r) << QPoint(pt.x() + r, pt.y() + r) << QPoint(pt.x() - r, pt.y() + r);
    P.drawPolygon(tri);
    break;
  }
  case wmStopMix: {
    QPolygon tri;
    tri << QPoint(pt.x(), pt.y() + r) << QPoint(pt.x() + r, pt.y() - r) << QPoint(pt.x() - r, pt.y() - r);
    P.drawPolygon(tri);
    break;
  }
  case wmTrimStart:
  case wmTrimEnd:
  case wmIntro:
  case wmOutro: P.drawRoundedRect(QRect(pt.x() - 4, pt.y() - 8, 8, 16), 3, 3); break;
  default: P.drawEllipse(pt, r, r);
  }
  P.setRenderHint(QPainter::Antialiasing, false);
  if (selected && FViewOptions.contains(wfoMarkLabels)) {
    const TTimeAccuracy acc = TimeScale().Accuracy;
    PaintLabel(P, L, pt.x(), L.Bottom - 12, TTimeUtil::MSecToStr(acc, AMark->Position()), ColorSelected, ColorFrameBg);
    switch (type) {
    case wmOutStart:
    case wmOutEnd:
    case wmOutMix:
    case wmStopStart:
    case wmStopEnd:
    case wmStopMix: {
      // Out and stop marks also show the time left to the file's end: a mark at 195000 in a file
      // of 200000 ms reads as minus 5 seconds. A mark behind the end shows the distance without a
      // sign.
      const TDurationMs toEnd = markmath::Sub(FFileDurationMs, AMark->Position());
      const QString text = (toEnd > 0 ? QStringLiteral("-") : QString()) + TTimeUtil::MSecToStr(acc, std::abs(toEnd));
      PaintLabel(P, L, pt.x(), L.Bottom - 32, text, ColorSelected, ColorFrameBg);
      break;
    }
    default: break;
    }
  }
}

// Centres a box on the given point and then pushes it inside the wave area. With the area from 40
// to 840 and a box 60 wide, x stays between 41 and 779. A box too large for the area starts at its
// left or top edge.
void TWaveFormView::PaintLabel(QPainter &P, const TWaveLayout &L, int AX, int AY, const QString &AText, TColor ABox,
                               TColor AText_) {
  // The font has to be set first, because the metrics below are taken from the painter.
  P.setFont(SizedFont(font(), FontSizeMark));
  const QFontMetrics fm(P.font());
  const int w = fm.horizontalAdvance(AText) + 8;
  const int h = fm.height() + 2;
  int x = AX - w / 2;
  x = std::clamp(x, L.Left + 1, std::max(L.Left + 1, L.Right - 1 - w));
  int y = std::clamp(AY - h / 2, L.Top + 1, std::max(L.Top + 1, L.Bottom - 1 - h));
  const QRect box(x, y, w, h);
  P.setRenderHint(QPainter::Antialiasing, true);
  P.setPen(Q(ABox));
  P.setBrush(Lighter(ABox, 15));
  P.drawRoundedRect(box, 4, 4);
  P.setRenderHint(QPainter::Antialiasing, false);
  P.setPen(Q(AText_));
  P.drawText(box, Qt::AlignCenter, AText);
  P.setFont(font());
}

void TWaveFormView::PaintCursors(QPainter &P, const TWaveLayout &L, const TWaveScale &S) {
  const TTimeAccuracy acc = TimeScale().Accuracy;
  auto visible = [&](int x) { return x >= L.Left && x < L.Right; };
  if (FViewOptions.contains(wfoPositionMark) && PlayPositionMs >= 0) {
    const int x = TimeToX(L, S, FZoom.StartMs, PlayPositionMs);
    if (visible(x)) {
      P.setPen(Q(ColorPlayPosition));
      for (int dx = -1; dx <= 1; ++dx)
        P.drawLine(x + dx, L.Top + 1, x + dx, L.Bottom - 1);
    }
  }
  if (CursorMs >= 0) {
    const int x = TimeToX(L, S, FZoom.StartMs, CursorMs);
    if (visible(x)) {
      P.setPen(Q(ColorMark));
      P.drawLine(x, L.Top + 1, x, L.Bottom - 1);
      P.drawLine(x + 1, L.Top + 1, x + 1, L.Bottom - 1);
      if (FViewOptions.contains(wfoMarkLabels))
        PaintLabel(P, L, x, L.Top + 16, TTimeUtil::MSecToStr(acc, CursorMs), ColorMark, ColorFrameBg);
    }
  }
  // The line under the mouse is left out while a mark is selected, and its time label goes with
  // it.
  const bool mouseLine = MouseInArea() && !FSelectedMark;
  if (mouseLine) {
    P.setPen(Q(ColorCursor));
    P.drawLine(FMousePos.x(), L.Top + 1, FMousePos.x(), L.Bottom - 1);
  }
  // These labels follow all the lines so that no cursor line crosses their text. The mouse label
  // comes last and covers the one of the play position where they meet.
  if (FViewOptions.contains(wfoPositionLabel)) {
    if (PlayPositionMs >= 0) {
      const int x = TimeToX(L, S, FZoom.StartMs, PlayPositionMs);
      if (visible(x))
        PaintLabel(P, L, x, L.Bottom - 16, TTimeUtil::MSecToStr(acc, PlayPositionMs), ColorPlayPosition, ColorFrameBg);
    }
    if (mouseLine)
      PaintLabel(P, L, FMousePos.x(), L.Bottom - 16,
                 TTimeUtil::MSecToStr(acc, std::max<TDurationMs>(0, TimeAt(FMousePos.x()))), ColorCursor, ColorFrameBg);
  }
}
