#pragma once

// The debug page of the settings dialog: switches the exception reporting into its debug modes,
// remembers that choice in the empty-named section of the user's ini file, raises test errors on
// the main thread, a thread timer and a worker thread (Ctrl+Shift+E on a debug box), and shows
// the error log. Main thread only; the test errors run where they say.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TThreadTimer;

class TFrameDebug : public QWidget {
  Q_OBJECT
public:
  /// Fills AOwner, translates itself and becomes the exception utility's way to the debug settings.
  explicit TFrameDebug(QWidget *AOwner);
  ~TFrameDebug() override;

  QLabel *Label_Debug_Info;
  QGroupBox *Group_Debug;
  QCheckBox *Check_Debug;
  QCheckBox *Check_Debug_Timers;
  QCheckBox *Check_Debug_Threads;
  QCheckBox *Check_Debug_Load;
  QGroupBox *Group_LogFile;
  QPushButton *Button_ShowLog;
  /// Mails the log through SendLogFile; disabled until the program sets that.
  QPushButton *Button_SendLogFile;

  /// The test error's text.
  static const QString TestErrorMessage;

  /// The keys live in the user's ini file, section "" (whatever ASection says).
  void SettingsLoad(const QString &ASection);
  void SettingsSave(const QString &ASection);
  /// Drives the exception utility: Enable, IsForceLog, DebugLevel.
  void SettingsApply();
  /// Opens the settings dialog at this page when it exists and is hidden (set by the dialog).
  std::function<void()> OpenDebugSettings;
  void OnDebugSettings(QObject *Sender);
  /// Mails the log file (recipient, address, subject and attachment are the page's); answers the
  /// mail routine's error text, empty when sent. Set by the program, which owns the mail routine.
  std::function<QString(const QString &ARecipient, const QString &AAddress, const QString &ASubject,
                        const QString &AFileName)>
      SendLogFile;
  /// Enables the send button once SendLogFile is set.
  void UpdateSendButton();

  /// The thread timer of the timer's test error ("FErrTimer", 100 ms, its own thread).
  TThreadTimer &ErrTimer() { return *FErrTimer; }

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  void Check_DebugClick();
  void Button_ShowLogClick();
  void Button_SendLogFileClick();
  /// Ctrl+Shift+E on one of the three boxes.
  void RaiseTestError(QCheckBox *ABox);

  std::unique_ptr<TThreadTimer> FErrTimer;
};
