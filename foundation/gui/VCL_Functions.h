#pragma once

// Sizing, placing and measuring helpers shared by every window. Main thread only, except
// CheckMainThread and RepaintIfMainThread, which any thread may call.
//
// Pixel constants in layout code are 96-dpi design values; ScaleByPPI turns them into pixels of
// the monitor the control's window is on. "Margins" are the outer gaps a control keeps to its
// neighbours when it is stacked (set by SetScaledMargins); padding is a panel's inner gap.

#include "foundation/Exceptions.h"
#include "foundation/Values.h"

#include <QColor>
#include <QDateEdit>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDialog;
class QPainter;
class QProgressBar;
class QScreen;
class QTabWidget;
class QTreeView;

/// Raised by the placing helpers for a call they cannot carry out.
TALVENOR_DECLARE_EXCEPTION(EPlacementError, Exception);

// --- colours -----------------------------------------------------------------------------------

/// The program's colour value (system colours resolved) as a Qt colour, and back.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor &color);

/// The work area (screen without panels) of the monitor, the primary one for none.
QRect WorkAreaOf(QScreen *screen);

// --- the application's main form --------------------------------------------------------------

/// The program's main window, or none before it exists. Not owned.
QWidget *ApplicationMainForm();
void SetApplicationMainForm(QWidget *form);

// --- scaling and measuring ----------------------------------------------------------------------

/// Pixels per inch of the monitor showing the control's window (else the main form's); 96 without.
int GetControlPPI(const QWidget *control);
/// value x ppi / 96, ties to even.
int ScaleToPPI(int value, int ppi);
/// value x 96 / ppi, ties to even.
int UnscaleFromPPI(int value, int ppi);
int ScaleByPPI(const QWidget *control, int value);
int UnscaleByPPI(const QWidget *control, int value);
void SetScaledMargins(QWidget *control, int left, int top, int right, int bottom);
/// The stacking margins set by SetScaledMargins (none when never set).
QMargins ControlMargins(const QWidget *control);
void SetScaledPadding(QWidget *panel, int left, int top, int right, int bottom);
/// Width (height) with the control's margins; 0 for a hidden control.
int ControlFullWidth(const QWidget *control);
int ControlFullHeight(const QWidget *control);
/// Sums over the visible direct child widgets.
int ChildrenWidth(const QWidget *parent);
int ChildrenHeight(const QWidget *parent);
/// Widest line (lines split at CR and LF; tabs expanded).
int CanvasTextWidth(const QFont &font, const QString &text);
/// Height of "X" times the number of lines.
int CanvasTextHeight(const QFont &font, const QString &text);
/// Measured in the control's font; 0 without a control.
int TextWidthOf(const QWidget *control, const QString &text);
int TextHeightOf(const QWidget *control, const QString &text);
/// The width the window needs for the whole of its title (Title) in the window manager's title bar.
int WindowWidthForTitle(const QWidget *window, const QString &title);
/// WindowWidthForTitle of the window's own title, at most the width of its screen's work area.
/// Every dialog is given this much when shown (TitleRoom.cpp); dialogs of a fixed size use it in
/// their own layout.
int TitleRoomWidth(const QWidget *window);

// --- arranging and embedding --------------------------------------------------------------------

// How an embedded form fills its new parent: `TAlign` of the value forms (foundation/Values.h).

/// Places the visible controls side by side from `start`, each advancing by its full width.
void ArrangeControlsHorizontally(int start, const QList<QWidget *> &controls);
void ArrangeControlsVertically(int start, const QList<QWidget *> &controls);
void PlaceBelowControl(QWidget *form, const QWidget *control);
/// Makes `form` a borderless child of `owner` (nothing without an owner; an owner that is not a
/// widget raises "Owner must be TWinControl") and shows it.
void EmbedForm(QWidget *form, QObject *owner, TAlign align, const QWidget *belowControl = nullptr);
void SetComboItemIndex(QComboBox *combo, int index, int maxDropDown);
void SetActivePageSafe(QTabWidget *pages, int index);
void SetProgressPosition(QProgressBar *bar, int max, int value);
void SetTreeItemHeight(QTreeView *tree, int height = 18);
void DrawColorSwatch(QPainter &painter, int x, int y, int width, int height, const QColor &color);
/// A transparent pixmap covered by a colour swatch.
QPixmap CreateColorBitmap(int width, int height, const QColor &color);

/// A filled rounded rectangle whose outline is its colour darkened by half.
class TShape : public QWidget {
  Q_OBJECT
public:
  explicit TShape(QWidget *parent = nullptr);
  QColor brushColor() const { return brush_; }
  QColor penColor() const { return pen_; }
  void setColors(const QColor &brush, const QColor &pen);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QColor brush_ = Qt::white;
  QColor pen_ = Qt::black;
};

QColor GetShapeColor(const TShape *shape);
void SetShapeColor(TShape *shape, const QColor &color);

// --- window placement and showing ---------------------------------------------------------------

enum class TPlacement { Above = 1, Below = 2, LeftOf = 3, RightOf = 4, Center = 5 };

/// Places `child` relative to `anchor` (or the work area), keeping it 10 px inside the work area;
/// true when it fitted without being pushed back. Raises for no child or an unknown placement.
bool PlaceWindow(const QWidget *anchor, QWidget *child, int placement, QWidget *focusControl = nullptr);
void CenterOnScreen(QWidget *form);
/// Over the owner's window (over the visible main form without one), wholly on the screen that
/// holds it, now and again with its final size when it is next shown; nothing while the pin
/// panel's pin button is down or when the owner is not a widget.
void CenterOnOwner(QWidget *form, QObject *owner, QWidget *pinPanel = nullptr);
/// Keeps the window wholly on the screen that holds its owner (see CenterOnOwner), now and when it
/// is next shown; without an owner, on the screen showing most of it, centred when none does.
void EnsureFormOnScreen(QWidget *form, QObject *owner = nullptr);
/// The window's place and size for the program the restart starts (named by the window's object
/// name), and taking it there; false when this run is no such restart.
void HandOverWindowPlace(const QWidget *form);
bool TakeOverWindowPlace(QWidget *form);
void SetFormSizeCapped(QWidget *form, int width, int height, double fraction, bool setMinimum);
/// Raises the form over its siblings; nothing on a platform without a stacking order (offscreen,
/// where Qt would print a warning on every raise into the report of an unattended run).
void RaiseForm(QWidget *form);
/// RaiseForm, then the form takes the focus.
void BringFormToTop(QWidget *form);
/// Runs the dialog modally while every other stay-on-top window is made normal.
int ShowModalNormalized(QDialog *form);
/// Keeps `form` above its owner's window (the main form without an owner).
void AttachPopupParent(QWidget *form, QWidget *owner);
void FocusControlSafe(QWidget *form, QWidget *control);
void TrySetFocus(QWidget *control);

/// Remembers the window flags of the stay-on-top windows while a modal window runs.
class TFromStyles {
public:
  /// Makes every top-level window but `exceptForm` a normal (not stay-on-top) one and records it.
  void NormalizeForms(const QWidget *exceptForm);
  void RestoreForms();

private:
  QHash<QWidget *, Qt::WindowFlags> styles_;
  QList<QPointer<QWidget>> forms_;
};

// --- threads, repainting, fonts, fixes ----------------------------------------------------------

bool CheckMainThread();
/// Any thread: repaints only on the main thread, does nothing elsewhere.
void RepaintIfMainThread(QWidget *control);
/// The font dialog preset with the control's font; true when the user chose one.
bool SelectControlFont(QWidget *control, bool withEffects);

/// Tool bars inside paint their own background (they flicker otherwise under a repainting parent).
void FixFlickering(QWidget *control);
/// Drop targets follow their widgets in Qt; kept for callers that re-parent forms.
void FixDragDrop(QWidget *form);
/// Removes every child widget, innermost first; deletes them when `freeControl`.
void RemoveChildren(QWidget *control, bool freeControl);
/// Rescales the absolute row and column sizes of a grid layout to the current monitor.
void RescaleGridPanel(QWidget *panel);
void FixFormControls(QWidget *form);

// --- date picker with an "empty" state ---------------------------------------------------------

/// A date editor that can be left empty through a check box in front of it.
class TDateTimePicker : public QDateEdit {
  Q_OBJECT
public:
  explicit TDateTimePicker(QWidget *parent = nullptr);
  void setShowCheckBox(bool show);
  bool showCheckBox() const;
  bool isChecked() const;
  /// Empty: the check box is shown and not ticked.
  bool IsEmpty() const;
  void SetIsEmpty(bool empty);
  /// The date as a day count since 30.12.1899 (0 when empty); writing 0 empties a picker with a box.
  double DateEx() const;
  void SetDateEx(double value);
  void ShowPopup();

private:
  /// An empty picker shows no text.
  void UpdateEmptyFormat();
  QCheckBox *check_ = nullptr;
};
