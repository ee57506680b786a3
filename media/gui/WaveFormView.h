#pragma once

// The waveform view: the stereo peaks of one audio file with its time scale, the fade and
// stop-fade envelopes, the mix, trim, intro and outro marks, the cursor mark and the play
// position; marks are dragged with the mouse, the view zooms and scrolls, and it plays the file
// in a preview player of its own. The view holds its own copy of the fade values and reports
// each change through OnFadeChanged.
//
// Main thread only. Peaks are read by the owned analyzer on a worker thread; the view reads them
// only on the main thread: while a read runs, the steps done so far are copied under the
// analyzer's lock (PaintOnLoad), and the result is taken when the analyzer reports its end.

#include "audio/AudioAnalyzer.h"
#include "foundation/EnumSet.h"
#include "foundation/TimeUtil.h"
#include "media/SimpleFade.h"
#include "media/WaveFormGeometry.h"
#include "media/WaveMarks.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TThreadTimer;
class TUniPlayer;
class TWQHint;
class TWaveFormEdit;

enum TWaveFormOption {
  wfoDBScale,
  wfoProgressBar,
  wfoRightMargin,
  wfoFade,
  wfoStopFade,
  wfoIntro,
  wfoMark,
  wfoPositionLabel,
  wfoMarkLabels,
  wfoDimPlayed,
  wfoEditable,
  wfoPositionMark,
  wfoTrimMarks,
  wfoStopOnRightClick,
  wfoInMix,
  wfoOutMix,
};
using TWaveFormOptions = TEnumSet<TWaveFormOption>;
/// All sixteen options.
TWaveFormOptions AllWaveFormOptions();
/// The language text of "Error.FileNotFound" for a file: formatted with the name when the text
/// takes one, else followed by a line break and the name.
QString FileNotFoundText(const QString &AFileName);

class TWaveFormView;
/// The view and the mark types whose values changed.
using TKZWaveFormNotify = std::function<void(TWaveFormView *ASender, const TWaveMarkTypes &AMarkTypes)>;
using TWaveFormEvent = std::function<void(TWaveFormView *ASender)>;

class TWaveFormView : public QWidget {
  Q_OBJECT
public:
  explicit TWaveFormView(QWidget *AOwner = nullptr);
  /// Aborts a running read and waits for its worker.
  ~TWaveFormView() override;

  // Colours (TColor values; system colours resolve to the palette).
  TColor ColorBg = clBtnFace;
  TColor ColorFrameBg = clWindow;
  TColor ColorFrame = clBtnShadow;
  TColor ColorLightFrame = TColor(0xBBBBBB);
  TColor ColorFont = clBlack;
  TColor ColorLeft = TColor(0xFF2000);
  TColor ColorRight = TColor(0x20FF);
  TColor ColorFade = TColor(0x800000);
  TColor ColorMix = TColor(0xFF2000);
  TColor ColorStopFade = TColor(0x80);
  TColor ColorStopMix = TColor(0x20FF);
  TColor ColorTrim = TColor(0x40E1);
  TColor ColorIntro = TColor(0x8000);
  TColor ColorMark = TColor(0x808000);
  TColor ColorPlayPosition = TColor(0x8000);
  TColor ColorCursor = TColor(0x888888);
  TColor ColorSelected = clHighlight;
  /// The colour of a mark type's marks and editors; clNone for types without one.
  TColor ColorOfType(TWaveMarkType AType) const;

  // Published properties.
  TTimeAccuracy Accuracy() const { return FAccuracy; }
  void SetAccuracy(TTimeAccuracy AValue);
  bool DisablePlayer = false;
  /// Milliseconds; -1 is "unknown" (nothing but the background is drawn).
  TDurationMs FileDurationMs() const { return FFileDurationMs; }
  void SetFileDurationMs(TDurationMs AValue);
  int FontSizeMark = 8;
  bool PaintOnLoad = false;
  int SamplesPerSec() const { return FSamplesPerSec; }
  void SetSamplesPerSec(int AValue) { FSamplesPerSec = AValue; }
  bool SingleClickPositionChange = false;
  TDurationMs StartMS() const { return FZoom.StartMs; }
  void SetStartMS(TDurationMs AValue);
  TWaveFormOptions ViewOptions() const { return FViewOptions; }
  void SetViewOptions(TWaveFormOptions AValue);
  double ZoomX() const { return FZoom.ZoomX; }
  TWaveFormEvent OnAfterReadFile;
  TWaveFormEvent OnChangePlayPosition;
  TKZWaveFormNotify OnFadeChanged;

  // Public state.
  bool AllowPositionChange = true;
  /// The peaks shown (complete ones: of a finished read or handed in).
  const TAudioSamples &AudioSamples() const { return FSamples; }
  /// Replaces the peaks (the analyzer takes a copy too); a running read is aborted first.
  void SetAudioSamples(const TAudioSamples &AValue);
  /// Peaks of the current file that a finished read or a caller gave; never those of a read
  /// still running or of a file read before.
  bool HasCompletePeaks() const { return !IsReadingFile && !FSamples.IsEmpty(); }
  QString FileName() const { return FFileName; }
  void SetFileName(const QString &AValue) { FFileName = AValue; }
  /// The mark under the mouse (not owned), or none.
  TWaveMark *SelectedMark() const { return FSelectedMark; }
  const TSimpleFade &SimpleFade() const { return FSimpleFade; }
  /// The stored form; checked and shown.
  void SetSimpleFade(const TSimpleFade &AValue);
  /// The absolute form for the file duration, as last rebuilt.
  const TSimpleFade &AbsFade() const { return FAbsFade; }
  TUniPlayer *UniPlayer() const { return FUniPlayer.get(); }
  std::unique_ptr<TAudioAnalyzer> Analyzer;
  TExtraMarks ExtraMarks;
  bool IsReadingFile = false;
  QString LastError;
  TDurationMs CursorMs = -1;
  TDurationMs PlayPositionMs = -1;

  // Operations.
  void LoadFromFile(const QString &AFileName, int ASamplesPerSecond);
  void ReloadFromFile(int ASamplesPerSecond);
  void ReadFile(int ASamplesPerSecond, bool Force);
  void ReadFileDuration();
  void Clear();
  void ResetData();
  void ResetZoom();
  void SetAbsFade(const TSimpleFade &AAbsFade);
  void UpdateSimpleFade(const TWaveMarkTypes &AMarkTypes);
  void DoOnFadeChange(const TWaveMarkTypes &AMarkTypes);
  bool SetExtraMark(TWaveMarkType AMarkType, TDurationMs APosition);
  void SetFromCursor(TWaveMarkType AMarkType);
  void TrimFade(bool ApplyToFade);
  void Play(TDurationMs APosition);
  void Pause();
  void Stop();
  void CloseMedia();
  bool IsPlaying() const;
  bool IsValidFile() const;
  bool IsValidPlayer() const;
  void SetCurrentMark();
  void SetCurrentPlayPosition();
  void Zoom(bool AZoomIn, int AXPos, TDurationMs ATimeMs, double AMultiplier);
  void ZoomIn(int AX);
  void ZoomOut(int AX);
  void MoveStart(int AX);
  void DelayedRepaint(bool Force);
  TDurationMs CalculateFullDurationMs() const;
  TDurationMs FullDurationMs() const { return FFullDurationMs; }
  void UpdateEditors();
  void UpdateFromEditors();
  static TDurationMs VMax(TDurationMs AValue, TDurationMs AMinimum) { return std::max(AValue, AMinimum); }

  /// Rebuilds the marks from the fade (done before every paint).
  void UpdateMarks();
  /// The geometry of the current size, span and zoom.
  waveform::TWaveLayout Layout() const;
  waveform::TWaveScale Scale() const;
  waveform::TTimeScale TimeScale() const;
  /// Every mark on screen as last rebuilt (not owned): visible fade marks, visible stop-fade
  /// marks, then the mix, trim, intro and outro marks.
  const std::vector<TWaveMark *> &AllMarks() const { return FAllMarks; }
  /// The mark of a type among AllMarks that is shown, or none.
  TWaveMark *ShownMark(TWaveMarkType AType) const;
  /// Paints the whole view into APainter (the paint event, benchmarks and screenshots).
  void PaintTo(QPainter &APainter);

  /// TWaveFormEdit registers itself here (not owned).
  void RegisterEditor(TWaveFormEdit *AEditor);
  void UnregisterEditor(TWaveFormEdit *AEditor);

protected:
  void paintEvent(QPaintEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;
  void leaveEvent(QEvent *AEvent) override;
  void mousePressEvent(QMouseEvent *AEvent) override;
  void mouseMoveEvent(QMouseEvent *AEvent) override;
  void mouseReleaseEvent(QMouseEvent *AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
  void wheelEvent(QWheelEvent *AEvent) override;
  void keyPressEvent(QKeyEvent *AEvent) override;
  void focusInEvent(QFocusEvent *AEvent) override;
  void focusOutEvent(QFocusEvent *AEvent) override;

private:
  void CreatePlayer();
  void OnReadFinished(bool ASuccess);
  void OnLoadTimer();
  void OnRepaintTimer();
  void AbortRead();
  void UpdatePlayPosition();
  void HideMark(TWaveMark *AMark);
  TWaveMark *FindMarkAt(QPoint APoint) const;
  void SelectMark(TWaveMark *AMark);
  void DragMark(TWaveMark *AMark, QPoint APoint);
  TDurationMs TimeAt(int AX) const;
  bool MouseInArea() const;
  void ClickAt(QPoint APoint);
  void CenterProgressAt(int AX);
  const TAudioSamples &CachedSamples(int ASize);
  const TAudioSamples &ShownPeaks() const;
  int ShownPeakCount() const;
  // The player (WaveFormView_Play.cpp).
  void PassFadeToPlayer();
  void SeekOrPlay(TDurationMs APosition);

  // Painting (WaveFormView_Paint.cpp).
  void PaintBackground(QPainter &P, const waveform::TWaveLayout &L);
  void PaintDBScale(QPainter &P, const waveform::TWaveLayout &L, const waveform::TWaveScale &S);
  void PaintTimeScale(QPainter &P, const waveform::TWaveLayout &L, const waveform::TWaveScale &S);
  void PaintWave(QPainter &P, const waveform::TWaveLayout &L, const waveform::TWaveScale &S);
  void PaintProgress(QPainter &P, const waveform::TWaveLayout &L, const waveform::TWaveScale &S);
  void PaintEnvelope(QPainter &P, const waveform::TWaveLayout &L, const waveform::TWaveScale &S,
                     const TWaveMarkList &AMarks, TColor AColor);
  void PaintMark(QPainter &P, const waveform::TWaveLayout &L, const waveform::TWaveScale &S, TWaveMark *AMark);
  void PaintCursors(QPainter &P, const waveform::TWaveLayout &L, const waveform::TWaveScale &S);
  void PaintLabel(QPainter &P, const waveform::TWaveLayout &L, int AX, int AY, const QString &AText, TColor ABox,
                  TColor AText_);
  QPoint MarkPoint(const waveform::TWaveLayout &L, const waveform::TWaveScale &S, const TWaveMark *AMark) const;

  TTimeAccuracy FAccuracy = taSec;
  TDurationMs FFileDurationMs = waveform::kDefaultSpanMs;
  TDurationMs FFullDurationMs = waveform::kDefaultSpanMs;
  int FSamplesPerSec = 20;
  TWaveFormOptions FViewOptions;
  QString FFileName;
  TSimpleFade FSimpleFade, FAbsFade;
  TAudioSamples FSamples;
  /// The steps of a running read, copied for PaintOnLoad.
  TAudioSamples FLoadingSamples;
  TAudioSamples FCacheSamples;
  bool FCacheValid = false;

  TWaveMarkList FFadeMarks, FStopFadeMarks, FMarks;
  TWaveMarkList FVisibleFadeMarks{false}, FVisibleStopFadeMarks{false};
  std::vector<TWaveMark *> FAllMarks;
  std::vector<QPointer<TWaveFormEdit>> FEditors;
  waveform::TZoomState FZoom;

  // Mouse and drag state.
  QPoint FMousePos{-1, -1};
  bool FMouseInside = false;
  TWaveMark *FSelectedMark = nullptr;
  bool FWaveDrag = false, FProgressDrag = false, FDragged = false;
  QPoint FPressPos;
  TDurationMs FPressStartMs = 0;
  bool FOverProgress = false;
  int FWheelDelta = 0;

  // Freed where the player's type is known (WaveFormView_Play.cpp).
  struct TPlayerDeleter {
    void operator()(TUniPlayer *APlayer) const;
  };
  std::unique_ptr<TUniPlayer, TPlayerDeleter> FUniPlayer;
  std::unique_ptr<TThreadTimer> FLoadTimer, FRepaintTimer;
  std::unique_ptr<TWQHint> FHint;
};
