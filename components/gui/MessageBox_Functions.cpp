/*
 * Turns requests for messages, questions and small inputs into dialogs, or into immediate answers
 * when nobody is there to click. The message and question forms end in ShowDialog; Text, Spin and
 * the two timer forms build their own TDialogMessage. Both routes first ask AnswerUnattended, and
 * a value from it ends the call before a widget is made. Otherwise the dialog is built and run
 * through OnMainThread. A non-modal call returns before the box is answered, so its result comes
 * through the callback.
 */
#include "components/gui/MessageBox_Functions.h"

#include "components/gui/Dialog_Message.h"
#include "foundation/Process_Functions.h"
#include "foundation/Thread_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace {

/// Runs a dialog call on the main thread; a worker waits there for the answer.
template <typename F>
auto OnMainThread(F &&call) -> decltype(call()) {
  // The main thread has to call directly: a blocking queued call to the thread it is made from
  // would deadlock.
  if (TThreadUtil::IsMainThread())
    return call();
  DebugOutput(QStringLiteral("TMessageBox. Non main thread"));
  // Filled in by the main thread, so the result type must be default-constructible and assignable.
  // For the int results used here it starts as 0.
  decltype(call()) result{};
  // Capturing by reference works because the worker stays blocked here until the lambda has run.
  // The main thread must be processing events meanwhile; if it is itself waiting for this worker,
  // neither goes on.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { result = call(); }, Qt::BlockingQueuedConnection);
  return result;
}

// An empty function means that boxes are shown. Access takes no lock, so the function has to be in
// place before workers start asking for boxes.
std::function<void(const QString &)> &unattendedReport() {
  static std::function<void(const QString &)> report;
  return report;
}

// Leaves DefaultID at -1, so the first button added is the default.
TMessageBoxButtons FromSet(TMessageBoxButtonSet set) {
  TMessageBoxButtons b;
  b.Fill(set);
  return b;
}

TMessageBoxButtons FromPairs(const TButtonPairs &pairs, int defaultID = -1) {
  TMessageBoxButtons b;
  b.Fill(pairs);
  // Has to follow Fill, which goes through Clear and sets DefaultID back to -1.
  b.DefaultID = defaultID;
  return b;
}

QString TitleOr(const QString &title, TMessageBoxIcon icon) {
  return title.isEmpty() ? TMessageBox::DefaultTitle(icon) : title;
}

}  // namespace

// IDs and Captions are parallel lists: the same index in both describes one button, so they must
// grow and shrink together.
void TMessageBoxButtons::AddButton(const QString &Caption, int ID) {
  Captions << Caption;
  IDs << ID;
}

// Appends to the buttons already there and leaves DefaultID alone. The set's flags are not result
// IDs: mbxYes is 2, while a result of 2 means Cancel. For example mbxYes | mbxNo is 6, which
// passes the second and third test and adds the IDs 6 and 7.
void TMessageBoxButtons::AddButtons(TMessageBoxButtonSet Buttons) {
  if (Buttons & mbxOK)
    AddButton(LangText(QStringLiteral("Ok")), mrOk);
  if (Buttons & mbxYes)
    AddButton(LangText(QStringLiteral("Yes")), mrYes);
  if (Buttons & mbxNo)
    AddButton(LangText(QStringLiteral("No")), mrNo);
  if (Buttons & mbxCancel)
    AddButton(LangText(QStringLiteral("Cancel")), mrCancel);
}

// Replaces the buttons, where AddButtons only appends; a DefaultID set earlier is lost.
void TMessageBoxButtons::Fill(TMessageBoxButtonSet Buttons) {
  Clear();
  AddButtons(Buttons);
}

void TMessageBoxButtons::Fill(const TButtonPairs &Buttons) {
  Clear();
  for (const auto &pair : Buttons)
    AddButton(pair.first, pair.second);
}

void TMessageBoxButtons::Clear() {
  IDs.clear();
  Captions.clear();
  DefaultID = -1;
}

// Only the first entry decides: a null there drops the whole list, while later entries are passed
// on as they are.
TCheckBoxes TMessageBox::Checks(const QList<QCheckBox *> &AValues) {
  if (AValues.isEmpty() || !AValues.first())
    return {};
  return AValues;
}

QString TMessageBox::DefaultTitle(TMessageBoxIcon DialogIcon) {
  switch (DialogIcon) {
  case mbiWarning: return LangText(QStringLiteral("Warning"));
  case mbiError:
  case mbiCriticalError: return LangText(QStringLiteral("Error"));
  case mbiInformation: return LangText(QStringLiteral("Information"));
  case mbiQuestion: return LangText(QStringLiteral("Question"));
  // These two have no caption of their own and leave the switch for the application's display
  // name, as would a value outside the enumeration.
  case mbiNone:
  case mbiDefault: break;
  }
  return QGuiApplication::applicationDisplayName();
}

TModalResultProc TMessageBox::BoolResult(int TrueID, TBoolResultProc AOnResult) {
  // An empty callback must stay empty. Wrapped in the lambda it would look set to ShowDialog, and
  // calling it would throw std::bad_function_call.
  if (!AOnResult)
    return {};
  return [TrueID, AOnResult = std::move(AOnResult)](TModalResult result) { AOnResult(result == TrueID); };
}

void TMessageBox::SetUnattendedReport(std::function<void(const QString &)> AReport) {
  unattendedReport() = std::move(AReport);
}

bool TMessageBox::Unattended() { return static_cast<bool>(unattendedReport()); }

// An empty optional tells the caller to show its box. Any value, 0 included, is a finished answer,
// so callers test the optional and not the number in it.
std::optional<int> TMessageBox::AnswerUnattended(const QString &Title, TMessageBoxIcon DialogIcon,
                                                 const QString &MsgText, const TMessageBoxButtons &Buttons,
                                                 int TimerResult) {
  const auto &report = unattendedReport();
  if (!report)
    return std::nullopt;
  // With an empty Title and mbiWarning the line reads as the translated "Warning", a colon and the
  // message.
  report(TitleOr(Title, DialogIcon) + QStringLiteral(": ") + MsgText);
  // The default of -1 marks a box without a timer. The timer forms pass the result their countdown
  // would have given, and that one is taken without looking at the buttons.
  if (TimerResult >= 0)
    return TimerResult;
  return SafeAnswer(Buttons);
}

// The common end of the message and question forms. A modal call gives its answer twice, first to
// the callback and then as the return value; a non-modal one returns 0 (mrNone) and leaves the
// answer to the callback.
int TMessageBox::ShowDialog(QWidget *AOwner, const QString &MsgText, const QString &Title,
                            const TMessageBoxButtons &Buttons, TMessageBoxIcon DialogIcon, const TCheckBoxes &ACheckBox,
                            TMessageDialogModalType ModalType, TModalResultProc AOnResult, TDialogMessage **ADialog) {
  if (const auto answer = AnswerUnattended(Title, DialogIcon, MsgText, Buttons)) {
    // Callers of Ok get null here even for a non-modal box, so they must test the pointer before
    // using it.
    if (ADialog)
      *ADialog = nullptr;
    // Runs on the calling thread and before this function returns, for non-modal calls too. A
    // caller must therefore have its state ready before it asks.
    if (AOnResult)
      AOnResult(*answer);
    return ModalType == mdmNonModal ? 0 : *answer;
  }
  // The owner may be destroyed while a worker waits for its turn on the main thread. The guarded
  // pointer is then null, where a plain one would dangle.
  QPointer<QWidget> owner(AOwner);
  return OnMainThread([&]() -> int {
    const QString title = TitleOr(Title, DialogIcon);
    if (ModalType == mdmNonModal) {
      auto *dialog = new TDialogMessage(owner);  // frees itself when closed
      // Mode and callback are set before ShowMessage, so that they are in place when the box
      // opens.
      dialog->NonModal = true;
      // The box outlives this call and its parameters, so the callback is handed over to the
      // dialog.
      dialog->OnNonModalClose = AOnResult;
      dialog->ShowMessage(title, MsgText, Buttons, DialogIcon, ACheckBox);
      if (ADialog)
        *ADialog = dialog;
      return 0;
    }
    // The inner block destroys the dialog before the callback runs, so a callback that opens
    // another box or closes the owner does not meet this one still alive.
    int result = 0;
    {
      TDialogMessage dialog(owner);
      result = dialog.ShowMessage(title, MsgText, Buttons, DialogIcon, ACheckBox);
    }
    // Runs on the main thread even when a worker asked, and that worker goes on waiting until the
    // callback has returned.
    if (AOnResult)
      AOnResult(result);
    return result;
  });
}

int TMessageBox::Custom(QWidget *AOwner, const QString &MsgText, const QString &Title, TMessageBoxButtonSet Buttons,
                        TMessageBoxIcon DialogIcon, const TCheckBoxes &ACheckBox, TMessageDialogModalType ModalType,
                        TModalResultProc AOnResult) {
  return ShowDialog(AOwner, MsgText, Title, FromSet(Buttons), DialogIcon, ACheckBox, ModalType, std::move(AOnResult),
                    nullptr);
}

// DefaultID names a button by its ID, not by its position: with the pairs 6 and 7, a value of 7
// means the second button.
int TMessageBox::Custom(QWidget *AOwner, const QString &MsgText, const TButtonPairs &Buttons,
                        TMessageBoxIcon DialogIcon, const TCheckBoxes &ACheckBox, const QString &Title, int DefaultID,
                        TMessageDialogModalType ModalType, TModalResultProc AOnResult) {
  return ShowDialog(AOwner, MsgText, Title, FromPairs(Buttons, DefaultID), DialogIcon, ACheckBox, ModalType,
                    std::move(AOnResult), nullptr);
}

// Here the default button is the DefaultID carried by Buttons itself.
int TMessageBox::Custom(QWidget *AOwner, const QString &MsgText, const TMessageBoxButtons &Buttons,
                        TMessageBoxIcon DialogIcon, const TCheckBoxes &ACheckBox, const QString &Title,
                        TMessageDialogModalType ModalType, TModalResultProc AOnResult) {
  return ShowDialog(AOwner, MsgText, Title, Buttons, DialogIcon, ACheckBox, ModalType, std::move(AOnResult), nullptr);
}

TDialogMessage *TMessageBox::Ok(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon,
                                const TCheckBoxes &ACheckBox, const QString &Title, TMessageDialogModalType ModalType) {
  // Starts as null because ShowDialog's modal path does not write to it; that is how a modal call
  // comes to return null.
  TDialogMessage *dialog = nullptr;
  ShowDialog(AOwner, MsgText, Title, FromSet(mbxOK), DialogIcon, ACheckBox, ModalType, {}, &dialog);
  return dialog;
}

void TMessageBox::Error(QWidget *AOwner, const QString &MsgText, const TCheckBoxes &ACheckBox, const QString &Title,
                        TMessageDialogModalType ModalType) {
  Ok(AOwner, MsgText, mbiError, ACheckBox, Title, ModalType);
}

void TMessageBox::Info(QWidget *AOwner, const QString &MsgText, const QString &Title,
                       TMessageDialogModalType ModalType) {
  Ok(AOwner, MsgText, mbiInformation, {}, Title, ModalType);
}

void TMessageBox::Warning(QWidget *AOwner, const QString &MsgText, TMessageDialogModalType ModalType) {
  Ok(AOwner, MsgText, mbiWarning, {}, {}, ModalType);
}

// Passes -1 as DefaultID, so the first pair is the default button; put the choice that should
// answer Enter first or use Custom.
int TMessageBox::Warning(QWidget *AOwner, const QString &MsgText, const TButtonPairs &Buttons,
                         const TCheckBoxes &ACheckBox, const QString &Title, TMessageDialogModalType ModalType,
                         TModalResultProc AOnResult) {
  return Custom(AOwner, MsgText, Buttons, mbiWarning, ACheckBox, Title, -1, ModalType, std::move(AOnResult));
}

int TMessageBox::Question(QWidget *AOwner, const QString &MsgText, const TButtonPairs &Buttons,
                          const TCheckBoxes &ACheckBox, const QString &Title, TMessageDialogModalType ModalType,
                          TModalResultProc AOnResult) {
  return Custom(AOwner, MsgText, Buttons, mbiQuestion, ACheckBox, Title, -1, ModalType, std::move(AOnResult));
}

int TMessageBox::Question(QWidget *AOwner, const QString &MsgText, const TMessageBoxButtons &Buttons,
                          const TCheckBoxes &ACheckBox, const QString &Title, TMessageDialogModalType ModalType,
                          TModalResultProc AOnResult) {
  return Custom(AOwner, MsgText, Buttons, mbiQuestion, ACheckBox, Title, ModalType, std::move(AOnResult));
}

namespace {

/// A box of two standard buttons: whether the one of APositive was pressed.
bool twoButtons(QWidget *AOwner, const QString &MsgText, TMessageBoxButtonSet Buttons, TModalResult APositive,
                const TCheckBoxes &ACheckBox, TMessageBoxIcon DialogIcon, const QString &Title,
                TMessageDialogModalType ModalType, TBoolResultProc AOnResult) {
  // The return value means something for modal boxes only. A non-modal Yes/No box returns 0 at
  // once, 0 == 6 is false, and a later press of Yes reaches AOnResult as true. Code that needs the
  // answer of a non-modal box must wait for the callback.
  return TMessageBox::Custom(AOwner, MsgText, Title, Buttons, DialogIcon, ACheckBox, ModalType,
                             TMessageBox::BoolResult(APositive, std::move(AOnResult))) == APositive;
}

}  // namespace

bool TMessageBox::OkCancel(QWidget *AOwner, const QString &MsgText, const TCheckBoxes &ACheckBox,
                           TMessageBoxIcon DialogIcon, const QString &Title, TMessageDialogModalType ModalType,
                           TBoolResultProc AOnResult) {
  return twoButtons(AOwner, MsgText, mbxOK | mbxCancel, mrOk, ACheckBox, DialogIcon, Title, ModalType,
                    std::move(AOnResult));
}

// Goes on to the overload above with an empty list of check boxes.
bool TMessageBox::OkCancel(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon, const QString &Title,
                           TMessageDialogModalType ModalType, TBoolResultProc AOnResult) {
  return OkCancel(AOwner, MsgText, TCheckBoxes{}, DialogIcon, Title, ModalType, std::move(AOnResult));
}

bool TMessageBox::YesNo(QWidget *AOwner, const QString &MsgText, const TCheckBoxes &ACheckBox,
                        TMessageBoxIcon DialogIcon, const QString &Title, TMessageDialogModalType ModalType,
                        TBoolResultProc AOnResult) {
  return twoButtons(AOwner, MsgText, mbxYes | mbxNo, mrYes, ACheckBox, DialogIcon, Title, ModalType,
                    std::move(AOnResult));
}

bool TMessageBox::YesNo(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon, const QString &Title,
                        TMessageDialogModalType ModalType, TBoolResultProc AOnResult) {
  return YesNo(AOwner, MsgText, TCheckBoxes{}, DialogIcon, Title, ModalType, std::move(AOnResult));
}

// Returns the ID and not a bool, because No and Cancel have to stay distinct. A non-modal call
// gives 0, which is none of the three buttons.
int TMessageBox::YesNoCancel(QWidget *AOwner, const QString &MsgText, const TCheckBoxes &ACheckBox,
                             TMessageBoxIcon DialogIcon, const QString &Title, TMessageDialogModalType ModalType,
                             TModalResultProc AOnResult) {
  return Custom(AOwner, MsgText, Title, mbxYes | mbxNo | mbxCancel, DialogIcon, ACheckBox, ModalType,
                std::move(AOnResult));
}

int TMessageBox::YesNoCancel(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon, const QString &Title,
                             TMessageDialogModalType ModalType, TModalResultProc AOnResult) {
  return YesNoCancel(AOwner, MsgText, TCheckBoxes{}, DialogIcon, Title, ModalType, std::move(AOnResult));
}

int TMessageBox::Text(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon, QString &InText,
                      const TButtonPairs &Buttons, const TCheckBoxes &ACheckBox, const QString &Title) {
  return Text(AOwner, MsgText, DialogIcon, InText, FromPairs(Buttons), ACheckBox, Title);
}

int TMessageBox::Text(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon, QString &InText,
                      const TMessageBoxButtons &Buttons, const TCheckBoxes &ACheckBox, const QString &Title) {
  // Returns before InText is touched, so the caller keeps its preset text.
  if (const auto answer = AnswerUnattended(Title, DialogIcon, MsgText, Buttons))
    return *answer;
  QPointer<QWidget> owner(AOwner);
  return OnMainThread([&]() -> int {
    TDialogMessage dialog(owner);
    // The main thread works on the caller's own string. The blocked worker cannot read it at the
    // same time, so no lock is needed.
    return dialog.ShowStringInput(TitleOr(Title, DialogIcon), MsgText, InText, Buttons, DialogIcon, ACheckBox);
  });
}

// DialogIcon serves only to choose the title here, and ShowSpinEditInput is given no icon. The
// limits and the step go to the dialog unchecked.
int TMessageBox::Spin(QWidget *AOwner, const QString &MsgText, TMessageBoxIcon DialogIcon, double &Value,
                      double MinValue, double MaxValue, double Increment, const TButtonPairs &Buttons,
                      const TCheckBoxes &ACheckBox, const QString &Title) {
  if (const auto answer = AnswerUnattended(Title, DialogIcon, MsgText, FromPairs(Buttons)))
    return *answer;
  QPointer<QWidget> owner(AOwner);
  return OnMainThread([&]() -> int {
    TDialogMessage dialog(owner);
    return dialog.ShowSpinEditInput(TitleOr(Title, DialogIcon), MsgText, Value, MinValue, MaxValue, Increment,
                                    FromPairs(Buttons), ACheckBox);
  });
}

// DefaultModalResult marks the default button and TimerModalResult is the answer when time runs
// out; they may differ. With 6 and 7, Yes is the default, yet an unanswered box returns No. An
// unattended run returns TimerModalResult at once, without waiting for ReactionTime.
int TMessageBox::Timer(QWidget *AOwner, const QString &MsgText, const TButtonPairs &Buttons, TMessageBoxIcon DialogIcon,
                       int DefaultModalResult, int TimerModalResult, int ReactionTime, const TCheckBoxes &ACheckBox,
                       const QString &Title) {
  QPointer<QWidget> owner(AOwner);
  const TMessageBoxButtons buttons = FromPairs(Buttons, DefaultModalResult);
  if (const auto answer = AnswerUnattended(Title, DialogIcon, MsgText, buttons, TimerModalResult))
    return *answer;
  return OnMainThread([&]() -> int {
    TDialogMessage dialog(owner);
    return dialog.ShowMessageTimer(TitleOr(Title, DialogIcon), MsgText, buttons, DialogIcon, TimerModalResult,
                                   ReactionTime, ACheckBox);
  });
}

int TMessageBox::InfoTimer(QWidget *AOwner, const QString &MsgText, int ReactionTime, const QString &Title) {
  QPointer<QWidget> owner(AOwner);
  TMessageBoxButtons buttons;
  buttons.DefaultID = 0;  // matches no button: the first is the default
  // AddButtons and not Fill: Fill would clear the DefaultID just set.
  buttons.AddButtons(mbxOK);
  // A press of OK, the countdown and an unattended run all give mrOk.
  if (const auto answer = AnswerUnattended(Title, mbiInformation, MsgText, buttons, mrOk))
    return *answer;
  return OnMainThread([&]() -> int {
    TDialogMessage dialog(owner);
    return dialog.ShowMessageTimer(TitleOr(Title, mbiInformation), MsgText, buttons, mbiInformation, mrOk, ReactionTime,
                                   {});
  });
}

// Tries the most exact way first. For the file /a/b.txt it asks for b.txt to be selected, then for
// /a to be opened, and only then shows the message. A path that does not exist is no folder, so it
// takes the same route as a file.
void ShowInFolderOrSay(QWidget *AOwner, const QString &APath) {
  const QFileInfo info(APath);
  const bool shown = (!info.isDir() && ExplorerSelectFile(APath)) ||
                     (DesktopHandlesType(QStringLiteral("inode/directory")) &&
                      QDesktopServices::openUrl(QUrl::fromLocalFile(info.isDir() ? APath : info.absolutePath())));
  if (!shown)
    TMessageBox::Info(AOwner, LangFormat(QStringLiteral("FolderNotShown"), APath));
}
