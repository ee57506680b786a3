#pragma once

// The splash shown from the start of the login until the main window shows. Callers never hold
// it: they go through the class functions, which act on the one instance StartupForm and do
// nothing while there is none. Main thread only.

#include <QPointer>
#include <QWidget>

class QLabel;

class TStartupForm : public QWidget {
  Q_OBJECT
public:
  /// Makes the splash when there is none, then fills its labels, centres and shows it.
  static void Execute();
  /// Shows the status line and paints it at once, so that it is seen while the main thread works.
  static void SetStatus(const QString &Status);
  /// Forgets the splash first, then destroys it; nothing when there is none.
  static void FreeForm();
  static void HideForm();

  /// The splash picture (400 x 200), painted by the program itself.
  static QPixmap Picture();

  QLabel *Image;
  QLabel *Label_Version;
  QLabel *Label_Status;
  QLabel *Label_Copyright;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  TStartupForm();
  void fillLabels();
};

/// The splash while it exists (cleared when it goes, however it goes).
extern QPointer<TStartupForm> StartupForm;
