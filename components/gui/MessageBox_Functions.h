#pragma once

// The one service for every message, question and small input of the program.
// May be called from any thread: a call from a worker is carried out by the main thread while the
// worker waits for the answer (widgets are never made off the main thread).

#include <QFlags>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QWidget;
class TDialogMessage;

enum TMessageBoxIcon { mbiNone, mbiDefault, mbiWarning, mbiError, mbiInformation, mbiCriticalError, mbiQuestion };
enum TMessageBoxButton : unsigned { mbxOK = 1, mbxYes = 2, mbxNo = 4, mbxCancel = 8 };
Q_DECLARE_FLAGS(TMessageBoxButtonSet, TMessageBoxButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMessageBoxButtonSet)
enum TMessageDialogModalType { mdmModal, mdmNonModal };

/// Button IDs are dialog results: 1 OK, 2 Cancel, 6 Yes, 7 No; any other number for own buttons; 0 = none.
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7;

/// The caller's check boxes (not owned); the dialog shows copies and mirrors every click back at once.
/// A box whose property "tag" is a non-zero integer starts a new group (a wider gap above it).
using TCheckBoxes = QList<QCheckBox *>;
/// Caption and ID of each button, in order.
using TButtonPairs = QList<QPair<QString, int>>;
using TModalResultProc = std::function<void(TModalResult)>;
using TBoolResultProc = std::function<void(bool)>;

struct TMessageBoxButtons {
  QList<int> IDs;
  QStringList Captions;
  int DefaultID = -1;  ///< -1: none (the first button is the default)

  void AddButton(const QString &Caption, int ID);
  /// The standard buttons of the set, always in the order OK, Yes, No, Cancel.
  void AddButtons(TMessageBoxButtonSet Buttons);
  void Fill(TMessageBoxButtonSet Buttons);
  void Fill(const TButtonPairs &Buttons);
  void Clear();
  int Count() const { return static_cast<int>(IDs.size()); }
};

class TMessageBox {
public:
  TMessageBox() = delete;

  /// The given boxes; empty when there are none or the first is none.
  static TCheckBoxes Checks(const QList<QCheckBox *> &AValues);

  /// The standard buttons of the set; the first is the default.
  static int Custom(QWidget *AOwner, const QString &MsgText, const QString &Title, TMessageBoxButtonSet Buttons,
                    TMessageBoxIcon DialogIcon, const TCheckBoxes &ACheckBox = {},
                    TMessageDialogModalType ModalType = mdmModal, TModalResultProc AOnResult = {});
  static int Custom(QWidget *AOwner, const QString &MsgText, const TButtonPairs &Buttons, TMessageBoxIcon DialogIcon,
                    const TCheckBoxes &ACheckBox = {}, const QString &Title = {}, int DefaultID = -1,
                    TMessageDialogModalType ModalType = mdmModal, TModalResultProc AOnResult = {});
  static int Custom(QWidget *AOwner, const QString &MsgText, const TMessageBoxButtons &Buttons,
                    TMessageBoxIcon DialogIcon, const TCheckBoxes &ACheckBox = {}, const QString &Title = {},
                    TMessageDialogModalType ModalType = mdmModal, TModalResultProc AOnResult = {});

  /// One OK button. Non-modal: the dialog (valid until it closes and frees itself); modal: none.
  static TDialogMessage *Ok(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon = mbiWarning,
                            const TCheckBoxes &ACheckBox = {}, const QString &Title = {},
                            TMessageDialogModalType ModalType = mdmModal);
  static void Error(QWidget *AOwner, const QString &MsgText, const TCheckBoxes &ACheckBox = {},
                    const QString &Title = {}, TMessageDialogModalType ModalType = mdmModal);
  static void Info(QWidget *AOwner, const QString &MsgText, const QString &Title = {},
                   TMessageDialogModalType ModalType = mdmModal);
  static void Warning(QWidget *AOwner, const QString &MsgText, TMessageDialogModalType ModalType = mdmModal);
  static int Warning(QWidget *AOwner, const QString &MsgText, const TButtonPairs &Buttons,
                     const TCheckBoxes &ACheckBox = {}, const QString &Title = {},
                     TMessageDialogModalType ModalType = mdmModal, TModalResultProc AOnResult = {});
  static int Question(QWidget *AOwner, const QString &MsgText, const TButtonPairs &Buttons,
                      const TCheckBoxes &ACheckBox = {}, const QString &Title = {},
                      TMessageDialogModalType ModalType = mdmModal, TModalResultProc AOnResult = {});
  static int Question(QWidget *AOwner, const QString &MsgText, const TMessageBoxButtons &Buttons,
                      const TCheckBoxes &ACheckBox = {}, const QString &Title = {},
                      TMessageDialogModalType ModalType = mdmModal, TModalResultProc AOnResult = {});

  /// OK (default) and Cancel; true for OK.
  static bool OkCancel(QWidget *AOwner, const QString &MsgText, const TCheckBoxes &ACheckBox,
                       TMessageBoxIcon DialogIcon = mbiQuestion, const QString &Title = {},
                       TMessageDialogModalType ModalType = mdmModal, TBoolResultProc AOnResult = {});
  static bool OkCancel(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon = mbiQuestion,
                       const QString &Title = {}, TMessageDialogModalType ModalType = mdmModal,
                       TBoolResultProc AOnResult = {});
  /// Yes (default) and No; true for Yes.
  static bool YesNo(QWidget *AOwner, const QString &MsgText, const TCheckBoxes &ACheckBox,
                    TMessageBoxIcon DialogIcon = mbiQuestion, const QString &Title = {},
                    TMessageDialogModalType ModalType = mdmModal, TBoolResultProc AOnResult = {});
  static bool YesNo(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon = mbiQuestion,
                    const QString &Title = {}, TMessageDialogModalType ModalType = mdmModal,
                    TBoolResultProc AOnResult = {});
  /// Yes (default), No and Cancel; the pressed ID.
  static int YesNoCancel(QWidget *AOwner, const QString &MsgText, const TCheckBoxes &ACheckBox,
                         TMessageBoxIcon DialogIcon = mbiQuestion, const QString &Title = {},
                         TMessageDialogModalType ModalType = mdmModal, TModalResultProc AOnResult = {});
  static int YesNoCancel(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon = mbiQuestion,
                         const QString &Title = {}, TMessageDialogModalType ModalType = mdmModal,
                         TModalResultProc AOnResult = {});

  /// A text field preset with InText; InText gets the field's text back when a button other than
  /// Cancel was pressed (Escape and the close box keep the caller's text). Modal.
  static int Text(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon, QString &InText,
                  const TButtonPairs &Buttons, const TCheckBoxes &ACheckBox = {}, const QString &Title = {});
  static int Text(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon, QString &InText,
                  const TMessageBoxButtons &Buttons, const TCheckBoxes &ACheckBox = {}, const QString &Title = {});
  /// A number field; Value gets the field's value back as Text does its text. Modal.
  static int Spin(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon, double &Value, double MinValue,
                  double MaxValue, double Increment, const TButtonPairs &Buttons, const TCheckBoxes &ACheckBox = {},
                  const QString &Title = {});
  /// Presses TimerModalResult by itself after ReactionTime seconds; the default button shows the
  /// seconds left. Modal.
  static int Timer(QWidget *AOwner, const QString &MsgText, const TButtonPairs &Buttons, TMessageBoxIcon DialogIcon,
                   int DefaultModalResult, int TimerModalResult, int ReactionTime, const TCheckBoxes &ACheckBox = {},
                   const QString &Title = {});
  static int InfoTimer(QWidget *AOwner, const QString &MsgText, int ReactionTime, const QString &Title = {});

  /// Wraps a Boolean callback: called with (result == TrueID). None for none.
  static TModalResultProc BoolResult(int TrueID, TBoolResultProc AOnResult);
  /// The title used for an empty Title.
  static QString DefaultTitle(TMessageBoxIcon DialogIcon);

  /// Unattended runs (cron, no display): with a report function set, no box is shown; its title
  /// and text go to the function and the call answers at once, taking Cancel, else No, else the
  /// default button (a timer box: its timer's answer), so that nothing is confirmed in nobody's
  /// name. Inputs keep their value. None: boxes are shown. Set on the main thread at start-up.
  static void SetUnattendedReport(std::function<void(const QString &)> AReport);
  static bool Unattended();

private:
  static int ShowDialog(QWidget *AOwner, const QString &MsgText, const QString &Title,
                        const TMessageBoxButtons &Buttons, TMessageBoxIcon DialogIcon, const TCheckBoxes &ACheckBox,
                        TMessageDialogModalType ModalType, TModalResultProc AOnResult, TDialogMessage **ADialog);
  /// In an unattended run: reports the box and gives its answer; no value otherwise.
  static std::optional<int> AnswerUnattended(const QString &Title, TMessageBoxIcon DialogIcon, const QString &MsgText,
                                             const TMessageBoxButtons &Buttons, int TimerResult = -1);
};

/// Shows a file (selected) or a folder in the desktop's file manager; where nothing on the
/// desktop shows folders, a box over AOwner says where it is instead, so that it can be reached
/// another way.
void ShowInFolderOrSay(QWidget *AOwner, const QString &APath);
