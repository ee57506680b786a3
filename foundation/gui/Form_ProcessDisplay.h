#pragma once

// The progress window behind IProcessDisplay. Create and destroy it on the main thread; the work
// calls the IProcessDisplay operations from any thread (see Class_ProcessDisplay.h).

#include "foundation/Class_ProcessDisplay.h"
#include "foundation/ThreadTimer.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <mutex>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class TBusyPicture;

class TFormProcessDisplay : public QDialog, public TProcessDisplayState {
  Q_OBJECT
public:
  /// Called on the main thread when the user cancels; receives the window.
  using TCancelCallBack = std::function<void(TFormProcessDisplay *)>;

  /// Main thread. AOwner is the control the window is centred over (not owned; may be none).
  TFormProcessDisplay(QWidget *AOwner, const QString &ATitle = {}, bool AHideProgressBar = false,
                      bool AShowCancel = false, TCancelCallBack ACancelCallBack = {});
  ~TFormProcessDisplay() override;

  void ProcessCancel() override;
  void ProcessInc(int AProcessIncPos) override;
  void ProcessName(const QString &AProcessName) override { SetName(AProcessName); }
  void ProcessStart() override;
  void ProcessStop() override;
  void ProcessUpdate() override;

  /// Any thread.
  void ProcessTitle(const QString &ATitle);
  /// The title, or the text of "OperationInProgress" when it is empty.
  QString GetTitle() const;
  /// Any thread: not cancelled any more, Cancel enabled again.
  void ResetCancel();

  /// The gauge's range and position for a maximum and a position: an empty gauge for a maximum of 0
  /// or less, the position kept inside 0..maximum.
  static QPair<int, int> GaugeOf(int AMax, int APos);

  // Main thread, for the owner and tests.
  QProgressBar *ProgressBar() const { return ProgressBar_; }
  QPushButton *CancelButton() const { return Button_Cancel; }
  QLabel *StatusLabel() const { return Label_Status; }
  QWidget *ButtonPanel() const { return Panel_Buttons; }
  bool CanCancel() const { return static_cast<bool>(CancelCallBack) || ShowCancel; }

protected:
  void closeEvent(QCloseEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void UpdateProcessDisplay();
  void ResizeToContent();

  TCancelCallBack CancelCallBack;
  QPointer<QWidget> FOwner;
  const bool HideProgressBar;
  const bool ShowCancel;

  mutable std::mutex FTitleLock;
  QString FTitle;
  QString FShownName;  // main thread: the status text the window was last sized for

  TBusyPicture *Image_Busy;
  QLabel *Label_Status;
  QProgressBar *ProgressBar_;
  QFrame *Panel_Buttons;
  QPushButton *Button_Cancel;
  QFrame *Edge_Buttons;
  TThreadTimers FTimers;
  TThreadTimer *FRefreshTimer = nullptr;
};

/// Makes every display of CreateProcessDisplay a progress window over the active window, with Cancel
/// when asked; the window is made, shown by ProcessStart and freed on the main thread whatever thread
/// asks. Call once on the main thread after the application object exists.
void InstallProcessDisplayWindow();
