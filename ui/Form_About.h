#pragma once
// The about box (program, version, copyright and a grid of information lines that can be copied), the
// About submenu of the main window it builds, the timer that starts automatic update checks, and the
// what's-new window.

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QGridLayout;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;
class TLanguage;

class TAboutForm : public QDialog {
  Q_OBJECT
public:
  explicit TAboutForm(QObject *AOwner = nullptr);

  QGroupBox *Group_Version, *Group_Information;
  QLabel *Image, *Label_Software, *Label_Version, *Label_Copyright;
  QWidget *GridPanel_Info;
  QPushButton *Button_Copy, *Button_Ok;
  QTimer *Timer_Updates;
  TLanguage *Language;

  void Initialize(QMenu *AboutItem);
  void EnableUpdates();
  void Execute();
  void FillInfo();
  void OnLabelClick(QLabel *Sender);
  void Button_CopyClick();
  /// The information lines as filled (name=value).
  const QStringList &SysInfo() const { return FSysInfo; }
  int InfoRowCount() const { return FRows; }

protected:
  void keyPressEvent(QKeyEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  void BuildAboutMenu();
  void RunUpdateCheck(bool AutoUpdate);
  void FillSysInfo();
  void AddInfoRow(const QString &Name, const QString &Value);

  QPointer<QMenu> FAboutItem;
  bool FEnableUpdates = false;
  bool FInfoFilled = false;
  QStringList FSysInfo;
  QGridLayout *FGrid = nullptr;
  int FRows = 0;
};

class TWhatisNew : public QDialog {
  Q_OBJECT
public:
  explicit TWhatisNew(QWidget *AOwner = nullptr);
  QPlainTextEdit *RegMemo;
  QWidget *Panel_Buttons;
  QPushButton *Button_Ok;
  TLanguage *Language;
  /// The text, or the language folder's "WhatsNew.txt" when empty; modal.
  static void Execute(const QString &WhatsNewText);
};

/// The one about box, made on first use (on the main thread, after the application object).
TAboutForm &AboutForm();
