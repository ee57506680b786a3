#pragma once

// The error window of the exception utility. Main thread only, except Execute, which any thread may
// call (the window is then shown by the main thread; a worker waits until it is up).

#include <QDialog>
#include <QList>
#include <QPointer>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TFormSmartException : public QDialog {
  Q_OBJECT
public:
  /// Shows an error window later, on the main thread, centred over AOwner (not owned; may be none).
  static void Execute(QObject *AOwner, const QString &ExceptionMessage, const QString &DetailsData, bool ShowDetails);
  /// Shows it now; main thread. From the fourth open window on, it is shown modally.
  static TFormSmartException *ShowNow(QObject *AOwner, const QString &ExceptionMessage, const QString &DetailsData,
                                      bool ShowDetails);
  /// Makes the exception utility show its reports in this window (main thread, at start).
  static void Install();
  /// The error windows that exist.
  static QList<TFormSmartException *> OpenWindows();

  ~TFormSmartException() override;

  bool Details() const { return FDetails; }
  void SetDetails(bool ADetails);
  bool IsThreadException() const { return FThreadException; }
  bool IsTimerException() const { return FTimerException; }
  QLabel *MessageLabel() const { return Label_Message; }
  QLabel *ImageLabel() const { return Image_Error; }
  QPlainTextEdit *DetailsBox() const { return Memo_Details; }
  QFrame *DebugPanel() const { return Panel_Debug; }
  QLabel *DebugLabel() const { return Label_Debug; }
  QPushButton *SettingsButton() const { return Button_Settings; }
  QPushButton *OkButton() const { return Button_Ok; }
  QPushButton *CopyButton() const { return Button_Copy; }
  QPushButton *DetailsButton() const { return Button_Details; }

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  TFormSmartException(QObject *AOwner, const QString &ExceptionMessage, const QString &DetailsData, bool ShowDetails);
  void ArrangeLayout();
  void CopyDetails();

  bool FDetails = false;
  QString FDebugCaption;
  QPointer<QObject> FOwner;
  /// The window that was active when the error came: it gets the focus back when this one goes,
  /// rather than whatever window a desktop would pick.
  QPointer<QWidget> FReturnTo;
  bool FThreadException = false;
  bool FTimerException = false;

  QLabel *Image_Error;
  QLabel *Label_Message;
  QPlainTextEdit *Memo_Details;
  QFrame *Panel_Debug;
  QLabel *Label_Debug;
  QPushButton *Button_Settings;
  QFrame *Panel_Buttons;
  QToolButton *Button_Terminate;
  QPushButton *Button_Ok;
  QPushButton *Button_Copy;
  QPushButton *Button_Details;
};
