/*
 * Runs a search and shows what it found in a window of its own. Execute creates the window hidden,
 * searches inside its frame, and either shows it or deletes it and tells the caller why through
 * the result callback. A shown window reports once, from closeEvent, whether the user goes back to
 * the conditions or closes, and then deletes itself. Settings are read before showing and written
 * at closing, the latter only if they were read.
 */
#include "ui/Form_Base_SearchResult.h"

#include "base/BaseData.h"
#include "base/BasePartition.h"
#include "base/BaseSearch.h"
#include "components/gui/KZListView.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "data/gui/Data_Gui.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"
#include "ui/Frame_BaseFileView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("FormSearchResult");
const QString kStayOnTop = QStringLiteral("Check_StayOnTop.Checked");
constexpr int kBackID = 6;
constexpr int kCloseID = 7;

// Adds a copy owned by AList. Assign is called by its base-class name, so an override in
// TBasePartition would not run; ParentID and Folder are therefore copied by hand.
void copyPartition(TBasePartitions &AList, const TBasePartition &ASource) {
  auto copy = std::make_unique<TBasePartition>();
  // Identity only: the tree links of the source belong to the tree's list.
  copy->TBaseData::Assign(ASource);
  copy->ParentID = ASource.ParentID;
  copy->Folder = ASource.Folder;
  AList.Add(std::move(copy));
}

}  // namespace

// Null entries are skipped, so the result can be shorter than the input. The returned list owns
// its copies.
std::unique_ptr<TBasePartitions> CopySearchPartitions(const QList<TBasePartition *> &APartitions) {
  auto list = std::make_unique<TBasePartitions>();
  for (const TBasePartition *partition : APartitions)
    if (partition)
      copyPartition(*list, *partition);
  return list;
}

// A null list gives an empty list, not a null pointer.
std::unique_ptr<TBasePartitions> CopySearchPartitions(const TBasePartitions *APartitions) {
  auto list = std::make_unique<TBasePartitions>();
  if (APartitions)
    for (int i = 0; i < APartitions->Count(); ++i)
      copyPartition(*list, *APartitions->Items(i));
  return list;
}

// Returns the window when something was found, else null. A failed search reports fsrBack, and an
// empty one asks the user to choose.
TFormBaseSearchResult *TFormBaseSearchResult::Execute(QWidget *AOwner, const TBaseSearchParamList &AParams,
                                                      const TBasePartitions *APartitions, TResultProc AOnResult) {
  // The guarded call can lead to the login page and close windows. If the owner is destroyed on
  // the way, the form goes with it as its child; both pointers then read null, and deleting a null
  // form does nothing.
  const QPointer<QWidget> owner(AOwner);
  QPointer<TFormBaseSearchResult> form = new TFormBaseSearchResult(AOwner);
  bool found = false;
  // Through the windows' one guard: a base replaced since the login is said and the login page
  // comes, before anything of the new base is searched; a failing search (a server error, a
  // condition that cannot be sent) is told, and the user goes back to the conditions.
  if (!GuardCommand(AOwner, [&] {
        // The frame keeps copies of the conditions and the partitions.
        found = form->FrameBaseFile->InitSearch(AParams, APartitions);
      })) {
    delete form.data();
    // On the way to the login page the windows are closing: nothing comes back.
    const TData *data = DataOrNull();
    if (owner && AOnResult && !(data && data->BaseSession && data->BaseSession->MustLogInAgain()))
      AOnResult(fsrBack);
    return nullptr;
  }
  if (!found) {
    // The window was never shown, so it is deleted directly and not closed: closeEvent does not
    // run, nothing is saved and Finished is not sent. The callback is called by hand below, where
    // any answer but Back counts as closing.
    delete form;
    const int answer = TMessageBox::Custom(
        AOwner, LangText(QStringLiteral("FilesNotFound")),
        TButtonPairs{{LangText(QStringLiteral("Back")), kBackID}, {LangText(QStringLiteral("Close")), kCloseID}},
        mbiWarning);
    if (AOnResult)
      AOnResult(answer == kBackID ? fsrBack : fsrClose);
    return nullptr;
  }
  // Before show(), so the window appears at once in its stored place, and the stay-on-top flag can
  // change without hiding and showing it again.
  form->LoadFormSettings(AOwner);
  if (AOnResult)
    connect(form, &TFormBaseSearchResult::Finished, form, std::move(AOnResult));
  form->show();
  BringFormToTop(form);
  // The window frees itself when closed, so a caller that keeps this pointer has to watch for
  // that, for example with QPointer.
  return form;
}

// Qt::Window makes it a top-level window although it has a parent; AOwner still owns it and
// destroys it with itself.
TFormBaseSearchResult::TFormBaseSearchResult(QWidget *AOwner) : QWidget(AOwner, Qt::Window) {
  setObjectName(QStringLiteral("FormBaseSearchResult"));
  setWindowTitle(QStringLiteral("Результат поиска"));
  setProperty("helpKeyword", QStringLiteral("Base.Form.SearchResult"));
  setAttribute(Qt::WA_DeleteOnClose);

  auto *body = new QWidget(this);
  body->setObjectName(QStringLiteral("Panel_Frame"));
  new QVBoxLayout(body);
  body->layout()->setContentsMargins(0, 0, 0, 0);
  FrameBaseFile = new TFrameBaseFileView(body);

  Panel_Buttons = new QFrame(this);
  Panel_Buttons->setObjectName(QStringLiteral("Panel_Buttons"));
  static_cast<QFrame *>(Panel_Buttons)->setFrameShape(QFrame::StyledPanel);
  auto *buttons = new QHBoxLayout(Panel_Buttons);
  buttons->setContentsMargins(6, 4, 6, 4);
  Check_StayOnTop = new QCheckBox(QStringLiteral("Поверх всех окон"), Panel_Buttons);
  Check_StayOnTop->setObjectName(QStringLiteral("Check_StayOnTop"));
  Button_Back = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Назад"), Panel_Buttons);
  Button_Back->setObjectName(QStringLiteral("Button_Back"));
  Button_Cancel =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Закрыть"), Panel_Buttons);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  for (QPushButton *button : {Button_Back, Button_Cancel}) {
    button->setMinimumSize(100, 26);
    button->setAutoDefault(false);
  }
  buttons->addWidget(Check_StayOnTop);
  buttons->addStretch(1);
  buttons->addWidget(Button_Back);
  buttons->addWidget(Button_Cancel);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(body, 1);
  layout->addWidget(Panel_Buttons);
  // Comes after the frame is built, since it measures the frame's columns. A stored size read
  // later by LoadFormSettings replaces this one.
  FitDefaultSize();

  connect(Button_Back, &QPushButton::clicked, this, &TFormBaseSearchResult::Button_BackClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &TFormBaseSearchResult::Button_CancelClick);
  connect(Check_StayOnTop, &QCheckBox::clicked, this, &TFormBaseSearchResult::Check_StayOnTopClick);

  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Base.Form.SearchResult");
  TranslateForm(this);
}

TFormBaseSearchResult::~TFormBaseSearchResult() = default;

// Adds the list's frame, a scroll bar and 8 px to the header's width. A header of 900 with a frame
// of 1 and a scroll bar of 16 gives 900 + 2 + 16 + 8 = 926; a screen 1000 px wide cuts that to
// 900. The minimum of 494 is applied last and wins over the screen limit.
void TFormBaseSearchResult::FitDefaultSize() {
  // The columns shown by default fit whole, within most of the screen.
  TKZListView *view = FrameBaseFile->FileView;
  int width = view->FullHeaderWidth() + 2 * view->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    width = std::min(width, screen->availableGeometry().width() * 9 / 10);
  resize(std::max(494, width), 301 + 200);
}

// Backspace comes here too, so a hidden Back button also switches the key off. The result is set
// before close(), because closeEvent sends it; Button_CancelClick leaves it as it is.
void TFormBaseSearchResult::Button_BackClick() {
  if (Button_Back->isHidden())
    return;
  FCloseResult = fsrBack;
  close();
}

void TFormBaseSearchResult::Button_CancelClick() { close(); }

// Also called by LoadFormSettings after the box is read, since setting the box from code sends no
// clicked signal. When the flag already matches, it returns early and spares the window a hide and
// show.
void TFormBaseSearchResult::Check_StayOnTopClick() {
  const bool onTop = Check_StayOnTop->isChecked();
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
    return;
  // Read before the flag changes, because afterwards the window is hidden and the answer would be
  // lost.
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  // Changing the flags hides a shown window.
  if (visible)
    show();
}

// Runs at each showing, also after a stay-on-top change. Installing the same filter again does not
// double it, and child widgets created since the last showing are covered as well.
void TFormBaseSearchResult::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The window sees the keys before its controls.
  for (QWidget *child : findChildren<QWidget *>())
    child->installEventFilter(this);
  if (FrameBaseFile && FrameBaseFile->FileView)
    FocusControlSafe(this, FrameBaseFile->FileView);
}

bool TFormBaseSearchResult::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget *>(watched)->window() == this) {
    auto *key = static_cast<QKeyEvent *>(event);
    // With the keypad flag removed, the test for no modifier lets Ctrl+Backspace and the like pass
    // through to the control.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && key->key() == Qt::Key_Backspace) {
      Button_BackClick();
      return true;
    }
    if (mods == Qt::NoModifier && key->key() == Qt::Key_Escape) {
      Button_CancelClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The base call may refuse the close, and then nothing is finished. FFinished is set before the
// signal, so a handler that closes the window again causes no second save or report.
void TFormBaseSearchResult::closeEvent(QCloseEvent *event) {
  QWidget::closeEvent(event);
  if (!event->isAccepted() || FFinished)
    return;
  FFinished = true;
  SaveFormSettings();
  emit Finished(FCloseResult);
}

void TFormBaseSearchResult::LoadFormSettings(QWidget *AOwner) {
  TSettings *settings = SettingsPtr();
  if (!settings || !settings->IniFile_User)
    return;
  // The column file is optional: without it the position, size and check box are still read.
  if (settings->IniColumns_User && FrameBaseFile && FrameBaseFile->FileView)
    FrameBaseFile->FileView->LoadColumns(*settings->IniColumns_User, kSection, QStringLiteral("FileView"), true);
  settings->IniFile_User->StateRead(kSection, this, TStateOptions{soPosition, soSize}, nullptr, AOwner);
  settings->IniFile_User->CheckRead(kSection, kStayOnTop, Check_StayOnTop);
  Check_StayOnTopClick();
  // Allows SaveFormSettings to write. A window that never read its settings would otherwise
  // replace the stored ones with its defaults.
  FSettingsLoaded = true;
}

void TFormBaseSearchResult::SaveFormSettings() {
  TSettings *settings = SettingsPtr();
  if (!FSettingsLoaded || !settings || !settings->IniFile_User)
    return;
  if (settings->IniColumns_User && FrameBaseFile && FrameBaseFile->FileView)
    FrameBaseFile->FileView->SaveColumns(*settings->IniColumns_User, kSection, QStringLiteral("FileView"));
  settings->IniFile_User->StateWrite(kSection, this, TStateOptions{soPosition, soSize});
  settings->IniFile_User->CheckWrite(kSection, kStayOnTop, Check_StayOnTop);
}
