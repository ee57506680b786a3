#pragma once

// The dialog behind TMessageBox. Main thread only.

#include "components/gui/MessageBox_Functions.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TKZSpinEdit;

/// Layout sizes at 96 dpi, scaled to the dialog's monitor on every read.
struct TDialogMetrics {
  enum TButtonAlign { baLeft, baRight, baCenter };
  const QWidget *Control;
  int Margin() const;
  int ButtonHeight() const;
  int ButtonGap() const;
  int BottomHeight() const;
  TButtonAlign ButtonAlign() const { return baRight; }
};

/// The answer a box takes in nobody's name (an unattended run, the end of the run): Cancel, else
/// No, else its default button, else the first; mrNone without buttons. Nothing is confirmed so.
int SafeAnswer(const TMessageBoxButtons &Buttons);

class TDialogMessage : public QDialog {
  Q_OBJECT
public:
  explicit TDialogMessage(QWidget *AOwner);
  ~TDialogMessage() override;

  /// Modal (returns the pressed ID) or, with NonModal, shown at once (returns 0).
  int ShowMessage(const QString &Title, const QString &MsgText, const TMessageBoxButtons &Buttons,
                  TMessageBoxIcon DialogIcon, const TCheckBoxes &ACheckBox);
  int ShowMessageTimer(const QString &Title, const QString &MsgText, const TMessageBoxButtons &Buttons,
                       TMessageBoxIcon DialogIcon, int TimerModalResult, int ReactionTime,
                       const TCheckBoxes &ACheckBox);
  int ShowStringInput(const QString &Title, const QString &Question, QString &InText, const TMessageBoxButtons &Buttons,
                      TMessageBoxIcon DialogIcon, const TCheckBoxes &ACheckBox);
  int ShowSpinEditInput(const QString &Title, const QString &Question, double &Value, double MinValue, double MaxValue,
                        double Increment, const TMessageBoxButtons &Buttons, const TCheckBoxes &ACheckBox);
  /// Margin plus the icon's width (the icon counts 0 when there is none).
  int GetImageWidth() const;
  /// Ends the box with its SafeAnswer (a timer box: its timer's answer), as if nobody were there.
  void AnswerSafely();
  /// A box that stays open across a language switch (a non-modal one): ARetranslate sets its texts
  /// anew, from the accessors below, whenever the program's language is loaded; the box is then
  /// laid out again for them.
  void FollowLanguage(std::function<void(TDialogMessage &)> ARetranslate);

  bool NonModal = false;
  /// A question the program asks on its own, not in answer to a command (a suggestion some time
  /// after the login): it appears without taking the focus from the window the user types into,
  /// and no button is the default, so that a Return typed meanwhile answers nothing. Return
  /// presses only a button the user has moved the focus to.
  bool Unasked = false;
  /// Result callback of a non-modal dialog, run on the main thread after it has closed.
  TModalResultProc OnNonModalClose;

  /// One countdown step (the timer calls it every second).
  void TimerTick();
  /// The clock of the countdowns; tests put their own in place. An empty function restores the real one.
  static void SetClock(std::function<QDateTime()> AClock);

  // Read access for the owner and for tests.
  const QList<QPushButton *> &ButtonList() const { return FButtonList; }
  QPushButton *DefaultButton() const { return FDefaultButton; }
  QLabel *MessageLabel() const { return Label_Message; }
  QLabel *MessageImage() const { return Image_Message; }
  QLineEdit *StringEdit() const { return Edit_String; }
  TKZSpinEdit *SpinEdit() const { return Edit_Spin; }
  QWidget *CheckBoxPanel() const { return Panel_CheckBoxes; }
  QWidget *MessagePanel() const { return Panel_Message; }
  QWidget *ButtonPanel() const { return Panel_Buttons; }

public slots:
  void done(int r) override;
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void SetButtons(const TMessageBoxButtons &Buttons);
  void SetCheckBoxes(const TCheckBoxes &ACheckBox);
  void SetIcon(TMessageBoxIcon DialogIcon);
  void Prepare(const QString &Title, const QString &MsgText, const TMessageBoxButtons &Buttons,
               TMessageBoxIcon DialogIcon, const TCheckBoxes &ACheckBox);
  int Run();
  void ArrangeLayout();
  void ButtonClick(QPushButton *Button);
  /// True when the key was Enter or Escape (then handled).
  bool HandleKey(QKeyEvent *event);
  void CopyMessage();
  bool CanClose() const;
  /// The answer of an input box is taken: a button other than Cancel, not Escape, not the close box.
  bool InputConfirmed(int result) const;
  static QDateTime Now();

  QLabel *Image_Message;
  QWidget *Panel_Message;
  QLabel *Label_Message;
  QLineEdit *Edit_String;
  TKZSpinEdit *Edit_Spin;
  QWidget *Panel_CheckBoxes;
  QFrame *Panel_Bottom;
  QWidget *Panel_Buttons;
  QTimer *Timer;

  QDateTime FAutoOperateTime;
  QList<QPushButton *> FButtonList;
  QList<QPointer<QCheckBox>> FCheckBoxes;
  int FChecksMaxWidth = 0;
  QPushButton *FDefaultButton = nullptr;
  QString FDefaultButtonCaption;
  bool FHasCancelButton = false;
  bool FIsButtonClicked = false;
  bool FTimerEnded = false;
  bool FDismissed = false;  // Escape or the close box ended the run
  int FTimerModalResult = 0;
  int FIconWidth = 0;
  QPointer<QWidget> FOwner;
};
