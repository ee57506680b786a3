/*
 * Keeps the fade values of one audio file, turns them into marks on screen and maps mouse, wheel
 * and key input back to times and values. FSimpleFade is the stored form, FAbsFade the working
 * form in absolute times. UpdateMarks rebuilds the second from the first, so an edit of FAbsFade
 * must go through UpdateSimpleFade or the next rebuild discards it. UpdateMarks also derives the
 * mark lists, the full duration and the drawing points, so it has to follow a change of fade,
 * options, zoom or size. Peaks arrive through the analyzer's callback, and timers refresh the view
 * while reading and playing.
 */
#include "media/gui/WaveFormView.h"

#include "components/gui/wqhint.h"
#include "foundation/Language_Functions.h"
#include "foundation/ThreadTimer.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/Class_InfoData.h"
#include "media/MarkArithmetic.h"
#include "media/gui/WaveFormEdit.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace waveform;

namespace {

// A media name that is an address, not a file.
bool IsUrl(const QString &AName) { return AName.contains(QStringLiteral("://")); }

}  // namespace

QString FileNotFoundText(const QString &AFileName) {
  const QString key = QStringLiteral("Error.FileNotFound");
  const QString text = LangText(key);
  return text.contains(QLatin1String("%s")) ? LangFormat(key, AFileName) : text + QLatin1Char('\n') + AFileName;
}

// wfoOutMix has the value 15, so the mask is (1 << 16) - 1 = 65535, one bit for each option from 0
// to 15. An option added after wfoOutMix stays out of the set until this line names the new last
// one.
TWaveFormOptions AllWaveFormOptions() { return TWaveFormOptions::fromMask((1u << (wfoOutMix + 1)) - 1); }

TWaveFormView::TWaveFormView(QWidget *AOwner) : QWidget(AOwner), Analyzer(std::make_unique<TAudioAnalyzer>()) {
  FViewOptions = AllWaveFormOptions();
  setObjectName(QStringLiteral("WaveFormView"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // Qt does not erase the background of an opaque widget, so painting has to cover every pixel
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont f(QStringLiteral("Sans Serif"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(11);
  setFont(f);
  // These marks are created once, hidden at -1; UpdateMarks only looks them up and moves them. A
  // mark type that is not added here is silently skipped there.
  for (TWaveMarkType t : {wmInMix, wmOutMix, wmStopMix, wmIntro, wmOutro, wmTrimStart, wmTrimEnd})
    FMarks.Add(-1, 0, t);
  CreatePlayer();
  FLoadTimer = std::make_unique<TThreadTimer>(QStringLiteral("TWaveFormView.FLoadTimer"), true, 50,
                                              [this](TThreadTimer *) { OnLoadTimer(); });
  FRepaintTimer = std::make_unique<TThreadTimer>(QStringLiteral("TWaveFormView.FRepaintTimer"), true, 25,
                                                 [this](TThreadTimer *) { OnRepaintTimer(); });
  FHint = std::make_unique<TWQHint>();
  Clear();
  FSamplesPerSec = 20;
}

TWaveFormView::~TWaveFormView() {
  // Runs first, while the timers, mark lists and analyzer that it touches still exist.
  ResetData();
  // No tick may reach a view being torn down: destroying a timer drops a tick on its way.
  FLoadTimer.reset();
  FRepaintTimer.reset();
  for (const QPointer<TWaveFormEdit> &e : FEditors)
    if (e)
      e->DetachView(this);
  FEditors.clear();
  Analyzer.reset();  // aborted above; waits for the worker
}

TColor TWaveFormView::ColorOfType(TWaveMarkType AType) const {
  switch (AType) {
  case wmVolume:
  case wmInStart:
  case wmInLength:
  case wmInEnd:
  case wmInVolume:
  case wmOutStart:
  case wmOutLength:
  case wmOutEnd:
  case wmOutVolume: return ColorFade;
  case wmInMix:
  case wmOutMix: return ColorMix;
  case wmStopStart:
  case wmStopLength:
  case wmStopEnd:
  case wmStopVolume: return ColorStopFade;
  case wmStopMix: return ColorStopMix;
  case wmTrimStart:
  case wmTrimEnd: return ColorTrim;
  case wmIntro:
  case wmOutro: return ColorIntro;
  default: return clNone;
  }
}

void TWaveFormView::SetAccuracy(TTimeAccuracy AValue) {
  FAccuracy = AValue;
  DelayedRepaint(false);
}

void TWaveFormView::SetFileDurationMs(TDurationMs AValue) {
  FFileDurationMs = AValue;
  FCacheValid = false;
  // Must come before the clamp, since it recomputes FFullDurationMs from the new duration. The
  // delayed repaint then rebuilds the marks for the clamped start.
  UpdateMarks();
  FZoom.StartMs = ClampStart(FZoom.StartMs, FFullDurationMs, FZoom.ZoomX);
  DelayedRepaint(false);
}

void TWaveFormView::SetStartMS(TDurationMs AValue) {
  FZoom.StartMs = ClampStart(AValue, FFullDurationMs, FZoom.ZoomX);
  DelayedRepaint(false);
}

void TWaveFormView::SetViewOptions(TWaveFormOptions AValue) {
  FViewOptions = AValue;
  // The hovered mark may belong to an option that has just been switched off.
  FSelectedMark = nullptr;
  UpdateMarks();
  update();
}

void TWaveFormView::SetAudioSamples(const TAudioSamples &AValue) {
  AbortRead();
  FSamples = AValue;
  FCacheValid = false;
  // A rate of zero or less keeps the previous one, which Scale goes on using.
  if (AValue.SamplesPerSecond > 0)
    FSamplesPerSec = AValue.SamplesPerSecond;
  DelayedRepaint(false);
}

// Stores and shows the values without calling DoOnFadeChange or UpdateEditors, so a caller that
// pushes a fade in gets no change report back.
void TWaveFormView::SetSimpleFade(const TSimpleFade &AValue) {
  FSimpleFade = AValue;
  FSimpleFade.Check(0);
  UpdateMarks();
  DelayedRepaint(false);
}

// ---------------------------------------------------------------------------------------------
// Reading peaks

void TWaveFormView::LoadFromFile(const QString &AFileName, int ASamplesPerSecond) {
  // A read of another file still running is dropped: its peaks must never show for this one.
  AbortRead();
  // An empty name keeps the current file, so the call then acts as a reload.
  if (!AFileName.isEmpty())
    FFileName = AFileName;
  if (IsValidFile()) {
    FSamples = TAudioSamples();
    FCacheValid = false;
    // The duration is set before the peaks are read, so that the time scale already fits the file
    // when the first steps are shown.
    ReadFileDuration();
    ReadFile(ASamplesPerSecond, false);
  } else {
    LastError = FileNotFoundText(FFileName);
  }
}

void TWaveFormView::ReloadFromFile(int ASamplesPerSecond) { LoadFromFile(FFileName, ASamplesPerSecond); }

void TWaveFormView::ReadFile(int ASamplesPerSecond, bool Force) {
  // Without Force a second request during a read is ignored; with Force the running read is
  // aborted and a new one begins.
  if ((IsReadingFile && !Force) || !IsValidFile())
    return;
  AbortRead();
  // Set after AbortRead, which clears it, and before the asynchronous call, whose callback clears
  // it again at the end.
  IsReadingFile = true;
  LastError.clear();
  FLoadingSamples = TAudioSamples();
  if (PaintOnLoad)
    FLoadTimer->Start();
  FSamplesPerSec = ASamplesPerSecond;
  FCacheValid = false;
  Analyzer->SetPrefereBass(true);
  Analyzer->SetSamplesPerSecond(ASamplesPerSecond);
  Analyzer->LoadFromFileAsync(FFileName, [this](bool ASuccess) { OnReadFinished(ASuccess); });
}

void TWaveFormView::AbortRead() {
  // Nothing happens when no read is running. Otherwise the partial steps are dropped, while
  // FSamples, the last complete peaks, is left to the caller.
  if (!IsReadingFile)
    return;
  Analyzer->Abort();
  IsReadingFile = false;
  FLoadTimer->Stop();
  FLoadingSamples = TAudioSamples();
}

void TWaveFormView::ReadFileDuration() {
  const double seconds = GetMediaFileSeconds(FFileName, true);
  // Fractions of a millisecond are cut off: 12.3456 seconds become 12345 ms. A result of zero or
  // less leaves the previous duration in place.
  const TDurationMs ms = markmath::FromReal(std::trunc(seconds * 1000.0));
  if (ms > 0)
    SetFileDurationMs(ms);
}

void TWaveFormView::OnReadFinished(bool ASuccess) {
  FLoadTimer->Stop();
  IsReadingFile = false;
  FLoadingSamples = TAudioSamples();
  LastError = Analyzer->LastError();
  // The load has ended and no other was asked for since: the analyzer's steps are stable.
  FSamples = ASuccess ? Analyzer->Samples() : TAudioSamples();
  if (ASuccess && Analyzer->SamplesPerSecond() > 0)
    FSamplesPerSec = Analyzer->SamplesPerSecond();
  FCacheValid = false;
  update();
  // Comes last, so that the handler sees IsReadingFile already false and the final peaks, or empty
  // peaks and LastError after a failure.
  if (OnAfterReadFile)
    OnAfterReadFile(this);
}

void TWaveFormView::OnLoadTimer() {
  // A tick that still comes after the read has ended or been aborted must not bring partial steps
  // back.
  if (!IsReadingFile)
    return;
  TAudioSamples copy = Analyzer->CopySamples();
  // The count serves as the sign of progress: without new steps the peak cache stays valid and
  // nothing is repainted.
  if (copy.Count() != FLoadingSamples.Count()) {
    FLoadingSamples = std::move(copy);
    FCacheValid = false;
    update();
  }
}

// ---------------------------------------------------------------------------------------------
// State

void TWaveFormView::Clear() {
  AbortRead();
  FSimpleFade.Clear();
  FAbsFade.Clear();
  FFullDurationMs = 0;
  // A default span and not -1, which stands for an unknown length and leaves only the background
  // drawn. UpdateMarks below derives the full duration from it.
  FFileDurationMs = kDefaultSpanMs;
  IsReadingFile = false;
  FFileName.clear();
  PlayPositionMs = -1;
  FZoom = TZoomState();
  CursorMs = -1;
  FSelectedMark = nullptr;
  // The analyzer's own steps are left to it (a running read may still touch them until it sees
  // the abort); the view shows only its own peaks.
  FSamples = TAudioSamples();
  FCacheSamples = TAudioSamples();
  FCacheValid = false;
  UpdateMarks();
  update();
}

void TWaveFormView::ResetData() {
  // Errors while closing the media or aborting are swallowed so that the state is still cleared.
  // The destructor calls this too, and an exception leaving a destructor would end the program.
  try {
    CloseMedia();
  } catch (...) {
  }
  try {
    AbortRead();
  } catch (...) {
  }
  Clear();
  ResetZoom();
}

void TWaveFormView::ResetZoom() {
  FZoom = TZoomState();
  update();
}

// Takes times in absolute form and stores them relative to the current file duration, so the
// duration has to be set before this call.
void TWaveFormView::SetAbsFade(const TSimpleFade &AAbsFade) {
  FSimpleFade = AAbsFade;
  FSimpleFade.FromAbsolute(FFileDurationMs);
  UpdateMarks();
  DelayedRepaint(false);
}

// Ends an edit of FAbsFade. The values are checked while they are still absolute, then converted
// into FSimpleFade. Handlers and editors are told only after that, so they read the new values,
// and UpdateMarks finally rebuilds FAbsFade from the stored form.
void TWaveFormView::UpdateSimpleFade(const TWaveMarkTypes &AMarkTypes) {
  FAbsFade.Check(FFileDurationMs);
  FAbsFade.CheckCrossMarks(FFileDurationMs);
  FSimpleFade = FAbsFade;
  FSimpleFade.FromAbsolute(FFileDurationMs);
  DoOnFadeChange(AMarkTypes);
  UpdateEditors();
  UpdateMarks();
  DelayedRepaint(false);
}

// Trim end and outro are stored as a length before the end of the file. With a duration of 200000
// ms, a position of 180000 is stored as 20000, and UpdateMarks turns it back into 180000. The
// result is false when ExtraMarks does not hold the type, and nothing changes then.
bool TWaveFormView::SetExtraMark(TWaveMarkType AMarkType, TDurationMs APosition) {
  if (!ExtraMarks.ContainsType(AMarkType))
    return false;
  // An unknown duration of -1 becomes 0, because std::clamp needs an upper bound that is not below
  // the lower one.
  const TDurationMs duration = std::max<TDurationMs>(0, FFileDurationMs);
  const TDurationMs position = std::clamp<TDurationMs>(APosition, 0, duration);
  switch (AMarkType) {
  case wmTrimStart:
  case wmIntro: ExtraMarks.SetValue(AMarkType, position); return true;
  case wmTrimEnd:
  case wmOutro: ExtraMarks.SetValue(AMarkType, duration - position); return true;
  default: return false;
  }
}

void TWaveFormView::SetFromCursor(TWaveMarkType AMarkType) {
  TDurationMs p;
  // The play position counts only during playback; otherwise the cursor mark is used, and with
  // neither of them the call does nothing.
  if (IsPlaying() && PlayPositionMs >= 0)
    p = PlayPositionMs;
  else if (CursorMs >= 0)
    p = CursorMs;
  else
    return;
  // Rebuilds FAbsFade from the stored fade, so that the edit below starts from current values.
  UpdateMarks();
  TSimpleFade &f = FAbsFade;
  switch (AMarkType) {
  case wmInStart: {
    // The end is read before the start moves, so that it can stay in place while the length gives
    // way. For a fade from 1000 to 5000, a new start of 2000 leaves a length of 3000; a start of
    // 6000 would make it negative, so it becomes 0.
    const TDurationMs end = f.InEnd();
    f.SetValue(wmInStart, p);
    f.SetValue(wmInLength, std::max<TDurationMs>(0, markmath::Sub(end, p)));
    break;
  }
  // The cursor gives a point in time, so the length is its distance from the start of the fade.
  case wmInLength: f.SetValue(wmInLength, markmath::Sub(p, f.InStart())); break;
  case wmOutStart: {
    const TDurationMs end = f.OutEnd();
    f.SetValue(wmOutStart, p);
    f.SetValue(wmOutLength, std::max<TDurationMs>(0, markmath::Sub(end, p)));
    break;
  }
  case wmOutLength: f.SetValue(wmOutLength, markmath::Sub(p, f.OutStart())); break;
  case wmStopLength: f.SetValue(wmStopStart, p); break;
  default:
    // Trim, intro and outro values live in ExtraMarks and not in the fade. They skip
    // UpdateSimpleFade, and the editors and listeners are told here instead.
    if (SetExtraMark(AMarkType, p)) {
      UpdateEditors();
      DoOnFadeChange(TWaveMarkTypes{AMarkType});
      UpdateMarks();
      DelayedRepaint(false);
      return;
    }
    if (!IsSimpleFadeType(AMarkType) || AMarkType == wmNone)
      return;
    f.SetValue(AMarkType, p);
  }
  UpdateSimpleFade(TWaveMarkTypes{AMarkType});
  DelayedRepaint(false);
}

void TWaveFormView::TrimFade(bool ApplyToFade) {
  if (IsReadingFile)
    return;
  // A searcher of its own on the shown peaks: the view's analyzer may still be ending an
  // aborted read, and its steps are not the view's to change.
  TAudioAnalyzer searcher;
  if (!FSamples.IsEmpty())
    searcher.SetSamples(FSamples);
  TDurationMs trimStart = ExtraMarks.GetValue(wmTrimStart);
  TDurationMs trimEnd = ExtraMarks.GetValue(wmTrimEnd);  // a length before the end
  try {
    // The volume is handed over divided by 1000, so 50 becomes 0.05. The search works on local
    // copies of the trim values, so an exception leaves the marks and the fade as they were.
    searcher.FindTrimMarks(FFileName, trimStart, trimEnd, double(FSimpleFade.GetValue(wmAutoVolume)) / 1000.0,
                           FSimpleFade.GetValue(wmAutoLength));
  } catch (const std::exception &) {
    return;
  }
  const TDurationMs duration = std::max<TDurationMs>(0, FFileDurationMs);
  ExtraMarks.SetValue(wmTrimStart, std::clamp<TDurationMs>(trimStart, 0, duration));
  ExtraMarks.SetValue(wmTrimEnd, std::clamp<TDurationMs>(trimEnd, 0, duration));
  // Refreshes FAbsFade, which both branches below pass on to UpdateSimpleFade.
  UpdateMarks();
  if (!ApplyToFade) {
    UpdateSimpleFade(TWaveMarkTypes{wmTrimStart, wmTrimEnd});
    return;
  }
  TSimpleFade &f = FAbsFade;
  // The fade is first put back to the edges of the file, so that a repeated trim does not build on
  // the start and mix points of an earlier one. With a duration of 200000 and an out length of
  // 5000, the fade-out starts at 195000 before the trim marks are applied.
  f.SetValue(wmInStart, 0);
  f.SetValue(wmInMix, 0);
  f.SetValue(wmOutStart, duration - f.OutLength());
  f.SetValue(wmOutMix, duration);
  f.ApplyTrimMarks(ExtraMarks, true);
  UpdateSimpleFade(TWaveMarkTypes{wmInStart, wmInMix, wmOutStart, wmOutMix, wmTrimStart, wmTrimEnd});
}

void TWaveFormView::DoOnFadeChange(const TWaveMarkTypes &AMarkTypes) {
  if (OnFadeChanged)
    OnFadeChanged(this, AMarkTypes);
  // The player is updated even without a handler, and after it, so that a fade changed again by
  // the handler is the one passed on.
  PassFadeToPlayer();
}

bool TWaveFormView::IsValidFile() const {
  // An empty name, a URL, a directory and a missing file all give false, so peaks are read only
  // from existing local files.
  return !FFileName.isEmpty() && !IsUrl(FFileName) && QFileInfo(FFileName).isFile();
}

// ---------------------------------------------------------------------------------------------
// Marks

void TWaveFormView::HideMark(TWaveMark *AMark) { AMark->SetPosition(-1); }

void TWaveFormView::UpdateMarks() {
  UpdatePlayPosition();
  const TDurationMs duration = FFileDurationMs;
  FAbsFade = FSimpleFade;
  FAbsFade.ToAbsolute(duration);
  if (FViewOptions.contains(wfoFade)) {
    FAbsFade.FadeToMarkList(FFadeMarks, duration);
  } else {
    for (int i = 0; i < FFadeMarks.Count(); ++i)
      HideMark(FFadeMarks.Items(i));
  }
  auto place = [&](TWaveMarkType AType, bool AShown, TDurationMs APosition) {
    // The mark object is moved and not replaced, so pointers to it survive a rebuild. Position -1
    // hides it.
    TWaveMark *m = FMarks.Find(AType);
    if (!m)
      return;
    m->Setup(AShown ? APosition : TDurationMs(-1), 0, AType);
  };
  place(wmInMix, FViewOptions.contains(wfoInMix), FAbsFade.GetValue(wmInMix));
  place(wmOutMix, FViewOptions.contains(wfoOutMix), FAbsFade.GetValue(wmOutMix));
  if (FViewOptions.contains(wfoStopFade)) {
    FAbsFade.StopFadeToMarkList(FStopFadeMarks, duration);
  } else {
    for (int i = 0; i < FStopFadeMarks.Count(); ++i)
      HideMark(FStopFadeMarks.Items(i));
  }
  place(wmStopMix, FViewOptions.contains(wfoStopFade), FAbsFade.GetValue(wmStopMix));
  const bool intro = FViewOptions.contains(wfoIntro);
  place(wmIntro, intro, ExtraMarks.GetValue(wmIntro));
  place(wmOutro, intro, markmath::Sub(duration, ExtraMarks.GetValue(wmOutro)));
  const bool trim = FViewOptions.contains(wfoTrimMarks);
  place(wmTrimStart, trim, ExtraMarks.GetValue(wmTrimStart));
  place(wmTrimEnd, trim, markmath::Sub(duration, ExtraMarks.GetValue(wmTrimEnd)));
  FAbsFade.CheckCrossMarks(duration);
  // Follows the cross check because it is calculated from FAbsFade; the visible range below
  // depends on it in turn.
  FFullDurationMs = CalculateFullDurationMs();

  // The windows of the envelopes over the visible range, and every mark on screen.
  const TDurationMs visibleEnd =
      markmath::Add(FZoom.StartMs, markmath::FromReal(double(FFullDurationMs) / FZoom.ZoomX) + 1);
  // For a full duration of 200000 ms, a zoom of 4 and a start of 50000, the window runs from 50000
  // to 100001, one millisecond past its exact end.
  FVisibleFadeMarks.CropMarks(FFadeMarks, FZoom.StartMs, visibleEnd);
  FVisibleStopFadeMarks.CropMarks(FStopFadeMarks, FZoom.StartMs, visibleEnd);
  // Holds bare pointers into the three lists, so it has to be refilled whenever one of them is
  // rebuilt.
  FAllMarks.clear();
  for (const TWaveMarkList *list : {&FVisibleFadeMarks, &FVisibleStopFadeMarks, &FMarks})
    for (int i = 0; i < list->Count(); ++i)
      FAllMarks.push_back(list->Items(i));
  // The selection is compared by address only. A mark that was cropped away or rebuilt as another
  // object loses the hover, which keeps FSelectedMark from dangling.
  if (FSelectedMark && std::find(FAllMarks.begin(), FAllMarks.end(), FSelectedMark) == FAllMarks.end())
    FSelectedMark = nullptr;
  // Where each mark is drawn, so that the mouse finds it before the next paint.
  const TWaveLayout l = Layout();
  const TWaveScale s = Scale();
  // Hidden marks keep their old Point, which is why FindMarkAt checks the position as well.
  for (TWaveMark *m : FAllMarks)
    if (m->Position() >= 0)
      m->Point = MarkPoint(l, s, m);
}

TDurationMs TWaveFormView::CalculateFullDurationMs() const {
  return waveform::FullDurationMs(FFileDurationMs, FAbsFade);
}

TWaveMark *TWaveFormView::ShownMark(TWaveMarkType AType) const {
  for (TWaveMark *m : FAllMarks)
    if (m->MarkType() == AType && m->Position() >= 0)
      return m;
  return nullptr;
}

// The last argument is the display scale relative to 96 pixels per inch: 144 gives 1.5.
TWaveLayout TWaveFormView::Layout() const {
  return ComputeLayout(size(), FViewOptions.contains(wfoDBScale), FViewOptions.contains(wfoProgressBar),
                       GetControlPPI(this) / 96.0);
}

const TAudioSamples &TWaveFormView::ShownPeaks() const {
  // Until the first steps of a running read have been copied, the previous peaks are still
  // returned. The reference is to a member, so its content changes with the next load tick or read
  // result.
  return IsReadingFile && !FLoadingSamples.IsEmpty() ? FLoadingSamples : FSamples;
}

int TWaveFormView::ShownPeakCount() const {
  // While a read runs, the steps it will have in the end: the scale does not jump as it grows.
  const TAudioSamples &peaks = ShownPeaks();
  // 20 steps per second over 200000 ms give 4000 steps. The cap of 2e9 keeps the conversion within
  // the range of int.
  if (IsReadingFile && peaks.DurationMs > 0 && peaks.SamplesPerSecond > 0)
    return int(std::min<double>(2e9, double(peaks.SamplesPerSecond) * double(peaks.DurationMs) / 1000.0));
  return peaks.Count();
}

TWaveScale TWaveFormView::Scale() const {
  return ComputeScale(Layout(), FFullDurationMs, FZoom.ZoomX, ShownPeakCount(), FFileDurationMs, FSamplesPerSec);
}

TTimeScale TWaveFormView::TimeScale() const {
  QFont f = font();
  f.setPointSize(7);
  // The width is measured on a label with milliseconds whatever the accuracy, in a smaller font
  // than that of the widget.
  const int labelWidth = QFontMetrics(f).horizontalAdvance(QStringLiteral("00:00:00,000"));
  return ComputeTimeScale(Layout(), Scale(), labelWidth, FAccuracy);
}

TDurationMs TWaveFormView::TimeAt(int AX) const { return XToTime(Layout(), Scale(), FZoom.StartMs, AX); }

bool TWaveFormView::MouseInArea() const { return FMouseInside && Layout().Contains(FMousePos); }

TWaveMark *TWaveFormView::FindMarkAt(QPoint APoint) const {
  // The first hit wins where marks overlap: fade marks come before stop-fade marks, and both
  // before the marks kept in FMarks.
  for (TWaveMark *m : FAllMarks)
    if (m->MarkType() != wmNone && m->Position() >= 0 && InHitSquare(APoint, m->Point))
      return m;
  return nullptr;
}

void TWaveFormView::RegisterEditor(TWaveFormEdit *AEditor) {
  if (!AEditor)
    return;
  for (const QPointer<TWaveFormEdit> &e : FEditors)
    if (e == AEditor)
      return;
  FEditors.emplace_back(AEditor);
}

void TWaveFormView::UnregisterEditor(TWaveFormEdit *AEditor) {
  // Entries whose editor has already been destroyed are swept out along the way.
  FEditors.erase(std::remove_if(FEditors.begin(), FEditors.end(),
                                [AEditor](const QPointer<TWaveFormEdit> &e) { return !e || e == AEditor; }),
                 FEditors.end());
}

void TWaveFormView::UpdateEditors() {
  // Walks over a copy, because an editor that registers or unregisters during its update would
  // invalidate iterators into FEditors. UpdateFromEditors does the same.
  for (const QPointer<TWaveFormEdit> &e : std::vector<QPointer<TWaveFormEdit>>(FEditors))
    if (e)
      e->UpdateFromView();
}

void TWaveFormView::UpdateFromEditors() {
  for (const QPointer<TWaveFormEdit> &e : std::vector<QPointer<TWaveFormEdit>>(FEditors))
    if (e)
      e->ApplyToView();
}

// ---------------------------------------------------------------------------------------------
// Zoom, scrolling, repaint

void TWaveFormView::Zoom(bool AZoomIn, int AXPos, TDurationMs ATimeMs, double AMultiplier) {
  // The namespace is needed, since this method hides the free function of the same name. That
  // function changes FZoom, and only a true result leads to a rebuild.
  if (waveform::Zoom(FZoom, AZoomIn, AXPos, ATimeMs, AMultiplier, Layout(), FFullDurationMs, ShownPeakCount(),
                     FFileDurationMs, FSamplesPerSec)) {
    FCacheValid = false;
    UpdateMarks();
    update();
  }
}

// A negative AX stands for no mouse position, as with the keypad keys. Time 0 is passed then, and
// the negative value itself goes on to the zoom function.
void TWaveFormView::ZoomIn(int AX) { Zoom(true, AX, AX < 0 ? TDurationMs(0) : TimeAt(AX), 2); }

void TWaveFormView::ZoomOut(int AX) { Zoom(false, AX, AX < 0 ? TDurationMs(0) : TimeAt(AX), 2); }

void TWaveFormView::MoveStart(int AX) {
  const TWaveScale s = Scale();
  if (s.PxPerZoomMs <= 0)
    return;
  // The new start is worked out from the start and mouse position at the press, not from the
  // previous move, so rounding errors do not add up during a drag.
  FZoom.StartMs = ClampStart(DragStart(s, FPressStartMs, FPressPos.x(), AX), FFullDurationMs, FZoom.ZoomX);
  if (AX != FPressPos.x())
    FDragged = true;
  UpdateMarks();
  update();
}

void TWaveFormView::CenterProgressAt(int AX) {
  const TWaveLayout l = Layout();
  const TWaveScale s = Scale();
  const TDurationMs t = ProgressXToTime(l, s, AX);
  // Half of the visible window: a full duration of 200000 at zoom 4 shows 50000, so half is 25000,
  // and a click at 60000 gives a start of 35000 before clamping.
  const TDurationMs half = markmath::FromReal(double(FFullDurationMs) / FZoom.ZoomX / 2);
  FZoom.StartMs = ClampStart(markmath::Sub(t, half), FFullDurationMs, FZoom.ZoomX);
  UpdateMarks();
  update();
}

void TWaveFormView::DelayedRepaint(bool Force) {
  // There is no timer before the constructor creates it or after the destructor has released it.
  if (!FRepaintTimer)
    return;
  if (Force && FRepaintTimer->Enabled())
    FRepaintTimer->Restart();
  else
    FRepaintTimer->Start();
}

void TWaveFormView::OnRepaintTimer() {
  UpdateMarks();
  update();
  // During playback the timer keeps running so that the play position moves; otherwise it stops
  // after one repaint.
  if (!IsPlaying())
    FRepaintTimer->Stop();
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

void TWaveFormView::SetCurrentMark() {
  // A click on a hovered mark must not move the cursor mark.
  if (FSelectedMark)
    return;
  if (MouseInArea() && FViewOptions.contains(wfoMark))
    CursorMs = std::max<TDurationMs>(0, TimeAt(FMousePos.x()));
  else
    CursorMs = -1;
  update();
}

void TWaveFormView::SetCurrentPlayPosition() {
  const TDurationMs t = std::max<TDurationMs>(0, TimeAt(FMousePos.x()));
  PlayPositionMs = t;
  if (OnChangePlayPosition)
    OnChangePlayPosition(this);
  // The new position and the event above apply even without a player; only the seek depends on
  // these conditions.
  if (IsValidPlayer() && !FSelectedMark && MouseInArea() && AllowPositionChange)
    SeekOrPlay(t);
  update();
}

void TWaveFormView::SelectMark(TWaveMark *AMark) {
  // Mouse moves call this repeatedly, and without this check the hint would be shown anew at each
  // one.
  if (AMark == FSelectedMark)
    return;
  FSelectedMark = AMark;
  if (AMark) {
    setCursor(Qt::PointingHandCursor);
    if (isVisible())
      FHint->ShowHintAt(mapToGlobal(QPoint(AMark->Point.x(), AMark->Point.y() - 25)), ToCaption(AMark->MarkType()),
                        500);
  } else {
    unsetCursor();
    FHint->HideHintNow();
  }
  update();
}

void TWaveFormView::DragMark(TWaveMark *AMark, QPoint APoint) {
  // Copied first, because UpdateSimpleFade rebuilds the mark lists and AMark may no longer exist
  // afterwards.
  const TWaveMarkType type = AMark->MarkType();
  const TDurationMs position = std::max<TDurationMs>(0, TimeAt(APoint.x()));
  FDragged = true;
  if (!IsSimpleFadeType(type)) {
    if (SetExtraMark(type, position)) {
      UpdateEditors();
      DoOnFadeChange(TWaveMarkTypes{type});
      UpdateMarks();
      update();
    }
    return;
  }
  TSimpleFade &f = FAbsFade;
  switch (type) {
  case wmInStart: {
    const TDurationMs end = f.InEnd();
    f.SetValue(wmInStart, position);
    f.SetValue(wmInLength, std::max<TDurationMs>(0, markmath::Sub(end, position)));
    break;
  }
  case wmOutStart: {
    const TDurationMs end = f.OutEnd();
    f.SetValue(wmOutStart, position);
    f.SetValue(wmOutLength, std::max<TDurationMs>(0, markmath::Sub(end, position)));
    break;
  }
  // The end of the stop fade keeps its time; only a level may follow the mouse, in the step below.
  case wmStopEnd: break;
  default: f.SetValue(type, position);
  }
  // Types with a level take it from the height of the mouse, so one drag can change time and level
  // together.
  const TWaveMarkType levelType = LevelTypeOfMark(type);
  if (levelType != wmNone)
    f.SetValue(levelType, YToLevel(Layout(), APoint.y()));
  UpdateSimpleFade(TWaveMarkTypes{type});
  // The dragged mark stays the hovered one: find it again in the rebuilt lists.
  FSelectedMark = ShownMark(type);
  update();
}

void TWaveFormView::ClickAt(QPoint) {
  setFocus(Qt::MouseFocusReason);
  SetCurrentMark();
  if (SingleClickPositionChange)
    SetCurrentPlayPosition();
}

void TWaveFormView::mousePressEvent(QMouseEvent *AEvent) {
  FMousePos = AEvent->position().toPoint();
  FMouseInside = rect().contains(FMousePos);
  FDragged = false;
  FPressPos = FMousePos;
  // Remembered for MoveStart, which measures the whole drag from here.
  FPressStartMs = FZoom.StartMs;
  if (AEvent->button() == Qt::RightButton) {
    CursorMs = -1;
    if (FViewOptions.contains(wfoStopOnRightClick))
      Stop();
    update();
    return;
  }
  if (AEvent->button() != Qt::LeftButton)
    return;
  const TWaveLayout l = Layout();
  // A hovered mark takes precedence over the progress bar, so it can still be dragged where the
  // two overlap.
  if (!FSelectedMark && FViewOptions.contains(wfoProgressBar) && l.InProgress(FMousePos)) {
    FProgressDrag = true;
    CenterProgressAt(FMousePos.x());
    return;
  }
  // Set even over a mark; the move handler tries the selected mark first, so the wave is not
  // scrolled then.
  FWaveDrag = true;
}

void TWaveFormView::mouseMoveEvent(QMouseEvent *AEvent) {
  FMousePos = AEvent->position().toPoint();
  FMouseInside = rect().contains(FMousePos);
  const Qt::MouseButtons buttons = AEvent->buttons();
  const Qt::KeyboardModifiers mods = AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // Hovering changes only while no button or modifier is held, so a dragged mark stays selected
  // when the mouse runs ahead of it. Without wfoEditable no mark is ever hovered here, and so none
  // can be dragged.
  if (buttons == Qt::NoButton && mods == Qt::NoModifier) {
    TWaveMark *hovered = FViewOptions.contains(wfoEditable) ? FindMarkAt(FMousePos) : nullptr;
    SelectMark(hovered);
    const bool over = !hovered && Layout().InProgress(FMousePos);
    FOverProgress = over;
    update();
    return;
  }
  if (buttons == Qt::LeftButton) {
    if (FSelectedMark) {
      DragMark(FSelectedMark, FMousePos);
      return;
    }
    if (FProgressDrag) {
      if (FMousePos.x() != FPressPos.x())
        FDragged = true;
      CenterProgressAt(FMousePos.x());
      return;
    }
    if (FWaveDrag)
      MoveStart(FMousePos.x());
  }
}

void TWaveFormView::mouseReleaseEvent(QMouseEvent *AEvent) {
  FMousePos = AEvent->position().toPoint();
  const bool wasDrag = FDragged;
  const bool wasProgress = FProgressDrag;
  FWaveDrag = FProgressDrag = false;
  // A release counts as a click only if nothing was dragged since the press and the press did not
  // land on the progress bar.
  if (AEvent->button() == Qt::LeftButton && !wasDrag && !wasProgress)
    ClickAt(FMousePos);
  FDragged = false;
  update();
}

void TWaveFormView::mouseDoubleClickEvent(QMouseEvent *AEvent) {
  FMousePos = AEvent->position().toPoint();
  if (AEvent->button() != Qt::LeftButton)
    return;
  // When SingleClickPositionChange is on, the release of the first click has already moved the
  // position through ClickAt.
  if (!IsPlaying())
    Play(std::max<TDurationMs>(0, TimeAt(FMousePos.x())));
  else if (!SingleClickPositionChange)
    SetCurrentPlayPosition();
}

void TWaveFormView::wheelEvent(QWheelEvent *AEvent) {
  // One zoom step per 120 units, however a touchpad splits them.
  FWheelDelta += AEvent->angleDelta().y();
  const int x = int(AEvent->position().x());
  // The remainder is kept between events: three deltas of 50 add up to 150, which makes one zoom
  // step and leaves 30.
  while (FWheelDelta >= 120) {
    FWheelDelta -= 120;
    ZoomIn(x);
  }
  while (FWheelDelta <= -120) {
    FWheelDelta += 120;
    ZoomOut(x);
  }
  AEvent->accept();
}

void TWaveFormView::keyPressEvent(QKeyEvent *AEvent) {
  // Qt sets the keypad flag by where a key sits, not because a modifier is held, so it must not
  // turn Space into Pause.
  const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
  const TTimeScale t = TimeScale();
  switch (AEvent->key()) {
  case Qt::Key_Space:
    if (mods != Qt::NoModifier) {
      Pause();
    } else if (IsPlaying()) {
      Stop();
    } else if (CursorMs >= 0) {
      Play(CursorMs);
    } else if (MouseInArea()) {
      Play(TimeAt(FMousePos.x()));
    } else {
      Play(-1);
    }
    break;
  // Page Up moves the window to later times by one step of the time scale, up to the last window
  // start; Page Down moves it back, down to 0.
  case Qt::Key_PageUp:
    FZoom.StartMs =
        std::min<TDurationMs>(markmath::Add(FZoom.StartMs, t.StepMs), LastWindowStart(FFullDurationMs, FZoom.ZoomX));
    UpdateMarks();
    update();
    break;
  case Qt::Key_PageDown:
    FZoom.StartMs = std::max<TDurationMs>(0, markmath::Sub(FZoom.StartMs, t.StepMs));
    UpdateMarks();
    update();
    break;
  case Qt::Key_Home:
    FZoom.StartMs = 0;
    UpdateMarks();
    update();
    break;
  case Qt::Key_End:
    FZoom.StartMs = LastWindowStart(FFullDurationMs, FZoom.ZoomX);
    UpdateMarks();
    update();
    break;
  case Qt::Key_Plus:
    if (AEvent->modifiers() & Qt::KeypadModifier) {
      ZoomIn(-1);
      break;
    }
    // The main plus key is left to the base class, which ignores the event so that the parent can
    // have it. Returning here skips the accept at the end.
    QWidget::keyPressEvent(AEvent);
    return;
  case Qt::Key_Minus:
    if (AEvent->modifiers() & Qt::KeypadModifier) {
      ZoomOut(-1);
      break;
    }
    QWidget::keyPressEvent(AEvent);
    return;
  default: QWidget::keyPressEvent(AEvent); return;
  }
  AEvent->accept();
}

void TWaveFormView::leaveEvent(QEvent *AEvent) {
  // Cleared directly and not through SelectMark, so the cursor and the hint have to be reset here
  // too.
  FSelectedMark = nullptr;
  FMouseInside = false;
  FMousePos = QPoint(-1, -1);
  FOverProgress = false;
  unsetCursor();
  FHint->HideHintNow();
  update();
  QWidget::leaveEvent(AEvent);
}

void TWaveFormView::focusInEvent(QFocusEvent *AEvent) {
  update();
  QWidget::focusInEvent(AEvent);
}

void TWaveFormView::focusOutEvent(QFocusEvent *AEvent) {
  update();
  QWidget::focusOutEvent(AEvent);
}

void TWaveFormView::resizeEvent(QResizeEvent *AEvent) {
  // Both the cached peaks and the points of the marks depend on the widget size; Qt asks for the
  // repaint itself.
  FCacheValid = false;
  UpdateMarks();
  QWidget::resizeEvent(AEvent);
}

void TWaveFormView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  PaintTo(p);
}
