#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPolygon>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

enum TDisplayedHint { dhAuto, dhCursorPoint, dhOutCursorPoint };
enum THintDirection { hdAuto, hdUpRight, hdUpLeft, hdDownRight, hdDownLeft };
enum TAutoDirection { adUp, adDown };
enum TAlignTXT { atLeft, atCenter, atRight, atJustified };
enum THintStyle { hsRectangle, hsElliptic, hsCutAngleRect, hsRoundRect };
enum TArrowStyle { asNone, asArrow };

/// The look of the balloons, as the hint component holds it.
struct TBalloonStyle {
  TDisplayedHint DisplayedHint = dhAuto;
  THintDirection HintDirection = hdAuto;
  TArrowStyle ArrowStyle = asArrow;
  THintStyle HintStyle = hsElliptic;
  int BorderWidth = 1;
  int BorderHeight = 1;
  int RadiusWidth = 15;
  int RadiusHeight = 15;
  int ArrowHeight = 21;
  int ArrowWidth = 40;
  int ArrowOffsetHor = 20;
};

/// Where one balloon goes and how it is shaped; all points but `Bounds` are in the window's coordinates.
struct TBalloonGeometry {
  QRect Bounds;  ///< on the screen
  THintDirection Direction = hdAuto;
  TDisplayedHint Displayed = dhAuto;
  TAutoDirection AutoDirection = adDown;
  bool ArrowAtBottom = false;
  QPolygon Arrow;  ///< tip, base point 1, base point 2; empty without an arrow
  QRect BodyBox;
  QPainterPath Body;
  QPainterPath Outline;  ///< body and arrow together: the window's shape
  QRect TextRect;
};

/// The ellipse that holds a w x h box: its two radii.
QSize BalloonEllipse(int w, int h);
/// The distance from the hot spot to the lowest drawn row of a 32 x 32 cursor, from its mask (64 rows for
/// a monochrome cursor); 32 when nothing is drawn.
int CursorMargin(const QImage &mask, const QPoint &hotSpot);
/// The balloon for a tw x th text at `cursor` on a desktop of `desktop` size.
TBalloonGeometry ComputeBalloon(const TBalloonStyle &style, QSize text, QPoint cursor, QSize desktop, int cursorMargin);

class TWQHint;

/// The shaped hint window: it computes its size, shape and place at every activation. Main thread only.
class TRegionHint : public QWidget {
  Q_OBJECT

public:
  explicit TRegionHint(QWidget *parent = nullptr);
  ~TRegionHint() override;

  /// Shows `hint` at the cursor; nothing happens without an active hint component.
  void ActivateHint(const QRect &rect, const QString &hint);
  /// Shows `hint` with its arrow at a point of the screen.
  void ActivateHintAt(const QPoint &globalPos, const QString &hint);
  const TBalloonGeometry &Geometry() const { return geometry_; }
  const QString &Hint() const { return hint_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  friend class TWQHint;
  QPointer<TWQHint> wqHint_;
  bool activating_ = false;
  QString hint_;
  TBalloonGeometry geometry_;
  QPixmap background_;
};

using TShowHintEvent = std::function<void(QString &hintStr, bool &canShow, QWidget *control)>;

/// The application's balloon hints: while active, every tooltip of the program shows in a shaped
/// `TRegionHint` instead of the plain one. Main thread only.
class TWQHint : public QObject {
  Q_OBJECT

public:
  explicit TWQHint(QObject *parent = nullptr);
  ~TWQHint() override;

  bool Active() const { return active_; }
  void SetActive(bool value);
  TDisplayedHint DisplayedHint() const { return style_.DisplayedHint; }
  void SetDisplayedHint(TDisplayedHint value);
  THintDirection HintDirection() const { return style_.HintDirection; }
  void SetHintDirection(THintDirection value);
  const QImage &WallPaper() const { return wallPaper_; }
  void SetWallPaper(const QImage &value);
  bool UseWallPaper() const { return useWallPaper_; }
  void SetUseWallPaper(bool value) { useWallPaper_ = value && !wallPaper_.isNull() && !wallPaper_.size().isEmpty(); }
  QColor HintColor() const { return hintColor_; }
  void SetHintColor(const QColor &value) { hintColor_ = value; }
  const QFont &HintFont() const { return hintFont_; }
  void SetHintFont(const QFont &value) { hintFont_ = value; }
  QColor HintFontColor() const { return hintFontColor_; }
  void SetHintFontColor(const QColor &value) { hintFontColor_ = value; }
  QColor BorderColor() const { return borderColor_; }
  void SetBorderColor(const QColor &value) { borderColor_ = value; }
  TAlignTXT AlignText() const { return alignText_; }
  void SetAlignText(TAlignTXT value) { alignText_ = value; }
  /// Milliseconds; 0 and negative values are ignored.
  int HintPause() const { return hintPause_; }
  void SetHintPause(int value);
  int HintHidePause() const { return hintHidePause_; }
  void SetHintHidePause(int value);
  int HintShortPause() const { return hintShortPause_; }
  void SetHintShortPause(int value);
  /// Shape settings (border, radii, arrow, style and the configured direction and mode).
  TBalloonStyle &Style() { return style_; }
  const TBalloonStyle &Style() const { return style_; }

  TShowHintEvent OnShowHint;

  /// The application's hint pauses, as last set by a hint component (milliseconds).
  static int ApplicationHintPause();
  static int ApplicationHintHidePause();
  static int ApplicationHintShortPause();

  /// Shows `hint` at a point of the screen at once and hides it after AHidePause ms; works whether
  /// or not the component is active (a control that places its own balloons).
  void ShowHintAt(const QPoint &globalPos, const QString &hint, int AHidePause);
  /// Hides a balloon shown by ShowHintAt.
  void HideHintNow() { HideHint(); }

  /// The hint window in use while active (owned by the component).
  TRegionHint *HintWindow() const { return window_.get(); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  friend class TRegionHint;
  void HideHint();

  bool active_ = false;
  TBalloonStyle style_;
  QImage wallPaper_;
  bool useWallPaper_ = false;
  QColor hintColor_ = Qt::white;
  QFont hintFont_;
  QColor hintFontColor_ = Qt::black;
  QColor borderColor_ = Qt::black;
  TAlignTXT alignText_ = atCenter;
  int hintPause_ = 500;
  int hintHidePause_ = 5000;
  int hintShortPause_ = 25;
  std::unique_ptr<TRegionHint> window_;
  QPointer<QWidget> hintControl_;
  int hideTimer_ = 0;

  void timerEvent(QTimerEvent *event) override;
};
