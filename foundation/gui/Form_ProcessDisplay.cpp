/*
 * Shows a progress window that work on other threads can drive. The work changes position, name,
 * title and cancel state, which are kept apart from the widgets, and a repeating refresh timer
 * copies them into the widgets through UpdateProcessDisplay. Calls that must touch a widget at
 * once go through ThreadUtil.Synchronize. ProcessStart resets the state, lays the window out,
 * starts the timer and shows it; ProcessStop stops the timer and hides it. Button, close box and
 * Escape all end in ProcessCancel, which only raises a flag and runs the callback, so the work
 * itself must notice the cancel and stop.
 */
#include "foundation/gui/Form_ProcessDisplay.h"

#include "foundation/Thread_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

/// The turning picture at the left of the window; it turns while the window exists.
class TBusyPicture : public QWidget {
public:
  explicit TBusyPicture(QWidget *parent) : QWidget(parent) {
    setFixedWidth(70);
    connect(&turn_, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 30) % 360;
      update();
    });
    // A step of 30 degrees every 80 ms makes a full turn in 12 steps, a little under a second.
    turn_.start(80);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The fixed width of 70 limits the circle to 46 pixels, however tall the window grows.
    const int side = std::min(width(), height()) - 24;
    if (side <= 0)
      return;
    const QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(palette().color(QPalette::Mid), 4));
    p.drawEllipse(r);
    p.setPen(QPen(palette().color(QPalette::Highlight), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree and counter-clockwise, so the negated start
    // makes the 100 degree arc run clockwise.
    p.drawArc(r, -angle_ * 16, 100 * 16);
  }

private:
  QTimer turn_;
  int angle_ = 0;
};

TFormProcessDisplay::TFormProcessDisplay(QWidget *AOwner, const QString &ATitle, bool AHideProgressBar,
                                         bool AShowCancel, TCancelCallBack ACancelCallBack)
    : QDialog(AOwner ? AOwner->window() : nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      CancelCallBack(std::move(ACancelCallBack)),
      FOwner(AOwner),
      HideProgressBar(AHideProgressBar),
      ShowCancel(AShowCancel),
      FTitle(ATitle) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *top = new QHBoxLayout;
  Image_Busy = new TBusyPicture(this);
  Label_Status = new QLabel(this);
  Label_Status->setTextFormat(Qt::PlainText);
  Label_Status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Label_Status->setContentsMargins(5, 5, 5, 5);
  // The window sizes itself to the text (ResizeToContent); the label never forces it wider or taller.
  Label_Status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  top->addWidget(Image_Busy);
  top->addWidget(Label_Status, 1);
  layout->addLayout(top, 1);
  ProgressBar_ = new QProgressBar(this);
  ProgressBar_->setFixedHeight(20);
  ProgressBar_->setTextVisible(false);
  SetScaledMargins(ProgressBar_, 5, 0, 5, 5);
  auto *barRow = new QHBoxLayout;
  barRow->setContentsMargins(ControlMargins(ProgressBar_));
  barRow->addWidget(ProgressBar_);
  layout->addLayout(barRow);
  Panel_Buttons = new QFrame(this);
  auto *panel = new QVBoxLayout(Panel_Buttons);
  panel->setContentsMargins(0, 0, 0, 0);
  Edge_Buttons = new QFrame(Panel_Buttons);
  Edge_Buttons->setFrameShape(QFrame::HLine);
  Edge_Buttons->setFrameShadow(QFrame::Sunken);
  panel->addWidget(Edge_Buttons);
  auto *buttons = new QHBoxLayout;
  panel->addLayout(buttons);
  buttons->setContentsMargins(7, 7, 7, 7);
  buttons->addStretch(1);
  Button_Cancel = new QPushButton(LangText(QStringLiteral("Cancel")), Panel_Buttons);
  Button_Cancel->setFixedSize(100, 24);
  buttons->addWidget(Button_Cancel);
  layout->addWidget(Panel_Buttons);
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { ProcessCancel(); });

  FRefreshTimer = FTimers.NewTimer(
      QStringLiteral("TFormProcessDisplay.UpdateProcessDisplay"), true, 100,
      [this](TThreadTimer *) { UpdateProcessDisplay(); }, true);
  setWindowTitle(GetTitle());
  resize(400, 110);
}

TFormProcessDisplay::~TFormProcessDisplay() {
  // The timer goes first: no refresh may reach a half-destroyed window.
  if (FRefreshTimer)
    FRefreshTimer->Stop();
}

// A range of 0..0 would turn QProgressBar into a busy indicator, so a maximum of 0 or less becomes
// an empty bar of range 1: (0, 5) gives {1, 0}. An overshoot is cut to the end: (50, 70) gives
// {50, 50}.
QPair<int, int> TFormProcessDisplay::GaugeOf(int AMax, int APos) {
  if (AMax <= 0)
    return {1, 0};
  return {AMax, std::clamp(APos, 0, AMax)};
}

void TFormProcessDisplay::ProcessCancel() {
  // The exchange lets one caller through when button, close box and work cancel at the same
  // moment. The flag is already set when the callback runs, and it stays set until ResetCancel.
  bool expected = false;
  if (!FIsCanceled.compare_exchange_strong(expected, true))
    return;  // the callback runs once
  ThreadUtil.Synchronize([this] {
    Button_Cancel->setEnabled(false);
    ProgressBar_->setValue(0);
    if (CancelCallBack)
      CancelCallBack(this);
  });
}

void TFormProcessDisplay::ProcessInc(int AProcessIncPos) {
  // fetch_add returns the value before the addition, so adding the step again gives this caller's
  // own position even when several threads count at once. With a maximum of 10 and a position of
  // 8, a step of 2 refreshes at once, while a step of 3 gives 11 and waits for the timer.
  const int pos = FPos.fetch_add(AProcessIncPos) + AProcessIncPos;
  if (pos == FMax.load())
    ProcessUpdate();  // the bar reaches its end even when the stop follows at once
}

void TFormProcessDisplay::ProcessTitle(const QString &ATitle) {
  // A QString may not be read and written at the same time, so setter and reader share this lock.
  // The window shows the new title at its next refresh.
  const std::lock_guard lock(FTitleLock);
  FTitle = ATitle;
}

QString TFormProcessDisplay::GetTitle() const {
  const std::lock_guard lock(FTitleLock);
  return FTitle.isEmpty() ? LangText(QStringLiteral("OperationInProgress")) : FTitle;
}

void TFormProcessDisplay::ResetCancel() {
  FIsCanceled = false;
  ThreadUtil.Synchronize([this] { Button_Cancel->setEnabled(true); });
}

// The state is reset before the widgets are filled, so the window never opens with the position of
// an earlier run.
void TFormProcessDisplay::ProcessStart() {
  ResetCancel();
  FIsFinished = false;
  FPos = 0;
  ThreadUtil.Synchronize([this] {
    ProgressBar_->setVisible(!HideProgressBar);
    Edge_Buttons->setVisible(HideProgressBar);
    Panel_Buttons->setVisible(CanCancel());
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (CanCancel())
      flags |= Qt::WindowCloseButtonHint;
    // Changing the flags hides a visible window, and hideEvent stops the refresh timer. That is
    // why flags change only when they differ, and why the timer start and show() come afterwards.
    if (windowFlags() != flags)
      setWindowFlags(flags);
    setWindowTitle(GetTitle());
    UpdateProcessDisplay();
    // UpdateProcessDisplay resizes only for a new name, but the bar or button panel may just have
    // appeared or gone. Centring follows because it depends on the final size.
    ResizeToContent();
    FRefreshTimer->Start();
    CenterOnOwner(this, FOwner, nullptr);
    show();
  });
}

void TFormProcessDisplay::ProcessStop() {
  FRefreshTimer->Stop();
  FIsFinished = true;
  ThreadUtil.Synchronize([this] { hide(); });
}

void TFormProcessDisplay::ProcessUpdate() {
  ThreadUtil.Synchronize([this] { UpdateProcessDisplay(); });
}

void TFormProcessDisplay::UpdateProcessDisplay() {
  const QString title = GetTitle();
  if (windowTitle() != title)
    setWindowTitle(title);
  const QString name = Name();
  if (FShownName != name) {
    FShownName = name;
    ResizeToContent();
  }
  const auto [max, pos] = GaugeOf(FMax, FPos);
  if (ProgressBar_->maximum() != max)
    ProgressBar_->setRange(0, max);
  if (ProgressBar_->value() != pos)
    SetProgressPosition(ProgressBar_, max, pos);
  // An unset "tag" property reads as 0, so raising is the default; a tag of -1 lets the window
  // stay behind others.
  if (isVisible() && !isActiveWindow() && property("tag").toInt() != -1)
    BringFormToTop(this);
}

// The width grows but does not shrink for a shorter name, apart from the monitor limit, so the
// window does not jump about as names change. The height follows each text.
void TFormProcessDisplay::ResizeToContent() {
  QScreen *screen = this->screen();
  const QRect monitor = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  // However long the text, the window (and its Cancel button) stays within 90 % of the monitor.
  const int maxWidth = std::max(ScaleByPPI(this, 400), monitor.width() * 9 / 10);
  const int maxHeight = std::max(ScaleByPPI(this, 150), monitor.height() * 9 / 10);
  const int chrome = Image_Busy->width() + ScaleByPPI(this, 40);
  // Both limits are at least the scaled 400 and 150, since std::clamp needs a lower bound that is
  // not above the upper one.
  const int needed = std::clamp(TextWidthOf(Label_Status, FShownName) + chrome, ScaleByPPI(this, 400), maxWidth);
  int width = std::min(this->width(), maxWidth);
  if (width < needed) {
    // Half of the growth goes to the left, which keeps the centre in place: from 400 to 500 the
    // window moves 50 to the left.
    move(x() - (needed - width) / 2, y());
    width = needed;
  }
  // A line wider than the room shows its start and its end (a path keeps its file name).
  const QFontMetrics metrics(Label_Status->font());
  QStringList lines = FShownName.split(QLatin1Char('\n'));
  for (QString &line : lines)
    line = metrics.elidedText(line, Qt::ElideMiddle, std::max(1, width - chrome));
  const QString shown = lines.join(QLatin1Char('\n'));
  Label_Status->setText(shown);
  // isHidden is asked rather than isVisible because ProcessStart sizes the window before show(),
  // when no child counts as visible yet.
  const int barHeight = ProgressBar_->isHidden() ? 0 : ControlFullHeight(ProgressBar_);
  int height = std::max(ScaleByPPI(this, 70), TextHeightOf(Label_Status, shown) + ScaleByPPI(this, 40) + barHeight);
  if (!Panel_Buttons->isHidden())
    height += Panel_Buttons->sizeHint().height();
  resize(width, std::min(height, maxHeight));
}

// The first close request of a cancellable window becomes a cancel; a later one is accepted
// because the flag is set. A window that cannot be cancelled refuses to close until ProcessStop
// has set FIsFinished.
void TFormProcessDisplay::closeEvent(QCloseEvent *event) {
  if (CanCancel() && !FIsCanceled) {
    ProcessCancel();  // the window stays until the work stops
    event->ignore();
    return;
  }
  if (FIsCanceled || FIsFinished)
    event->accept();
  else
    event->ignore();
}

void TFormProcessDisplay::keyPressEvent(QKeyEvent *event) {
  // Escape is a close request, not an unconditional hide.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormProcessDisplay::hideEvent(QHideEvent *event) {
  FRefreshTimer->Stop();
  QDialog::hideEvent(event);
}

void InstallProcessDisplayWindow() {
  SetProcessDisplayFactory([](const QString &ATitle, bool AShowCancel) -> std::shared_ptr<IProcessDisplay> {
    TFormProcessDisplay *window = nullptr;
    // Widgets must be created on the main thread. The lambda fills a local by reference, so this
    // relies on Synchronize having run it before returning.
    ThreadUtil.Synchronize(
        [&] { window = new TFormProcessDisplay(QApplication::activeWindow(), ATitle, false, AShowCancel); });
    // The last reference may be dropped on a worker, where deleting a widget is not allowed. The
    // deletion is then queued to the application object's thread, and the worker does not wait for
    // it.
    return std::shared_ptr<IProcessDisplay>(window, [](IProcessDisplay *AWindow) {
      auto *form = static_cast<TFormProcessDisplay *>(AWindow);
      if (TThreadUtil::IsMainThread())
        delete form;
      else
        QMetaObject::invokeMethod(
            qApp, [form] { delete form; }, Qt::QueuedConnection);
    });
  });
}
