/*
 * Builds a page of check boxes and uses them as the only store between the user's ini file and the
 * global ExceptionUtil. SettingsLoad fills the boxes from the file and then from what
 * ExceptionUtil already has in force, SettingsSave writes them back, and SettingsApply pushes them
 * into ExceptionUtil; loading or saving alone changes no reporting. The key filter on the debug
 * boxes applies the current ticks and then raises an error in the chosen context. SendLogFile and
 * OpenDebugSettings are callbacks set from outside, and the page copes with either being unset.
 */
#include "config/gui/Frame_Debug.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_BasicSettings.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Exceptions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/Process_Functions.h"
#include "foundation/ThreadTimer.h"
#include "foundation/Thread_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

const QString TFrameDebug::TestErrorMessage = QStringLiteral("Test Error Message");

namespace {

/// The debug keys stand in the section whose name is empty.
const QString kDebugSection;

// The caption goes through fromUtf8 because the callers pass Cyrillic in plain char literals; the
// object name is ASCII, so fromLatin1 is enough.
QCheckBox *box(QWidget *parent, const char *name, const char *caption) {
  auto *check = new QCheckBox(QString::fromUtf8(caption), parent);
  check->setObjectName(QString::fromLatin1(name));
  return check;
}

// Throws on whatever thread calls it, so the caller picks the context under test. The prefix tells
// the reports apart: "Timer " gives "Timer Test Error Message".
void raiseTestError(const QString &APrefix) { throw Exception(APrefix + TFrameDebug::TestErrorMessage); }

}  // namespace

TFrameDebug::TFrameDebug(QWidget *AOwner) : QWidget(nullptr) {
  setObjectName(QStringLiteral("FrameDebug"));
  setProperty("helpKeyword", QStringLiteral("Common.Frame.Debug"));
  EmbedForm(this, AOwner, alClient);

  Group_Debug = new QGroupBox(QStringLiteral("Отладка"), this);
  Group_Debug->setObjectName(QStringLiteral("Group_Debug"));
  Check_Debug = box(Group_Debug, "Check_Debug", "Включить отладку");
  Check_Debug_Timers = box(Group_Debug, "Check_Debug_Timers", "Отладка таймеров");
  Check_Debug_Threads = box(Group_Debug, "Check_Debug_Threads", "Отладка потоков");
  Check_Debug_Load = box(Group_Debug, "Check_Debug_Load", "Восстанавливать при запуске программы");
  auto *debugLayout = new QVBoxLayout(Group_Debug);
  debugLayout->addWidget(Check_Debug);
  // These two boxes depend on Check_Debug. They are disabled by hand because Check_Debug starts
  // unchecked and sends no toggled signal until it changes.
  for (QCheckBox *indented : {Check_Debug_Timers, Check_Debug_Threads}) {
    auto *row = new QHBoxLayout;
    row->addSpacing(20);
    row->addWidget(indented);
    debugLayout->addLayout(row);
    indented->setEnabled(false);
  }
  debugLayout->addWidget(Check_Debug_Load);

  Group_LogFile = new QGroupBox(QStringLiteral("Файл журнала"), this);
  Group_LogFile->setObjectName(QStringLiteral("Group_LogFile"));
  Button_ShowLog = new QPushButton(QStringLiteral("Показать файл"), Group_LogFile);
  Button_ShowLog->setObjectName(QStringLiteral("Button_ShowLog"));
  Button_SendLogFile = new QPushButton(QStringLiteral("Отправить разработчику"), Group_LogFile);
  Button_SendLogFile->setObjectName(QStringLiteral("Button_SendLogFile"));
  Button_SendLogFile->setEnabled(false);
  auto *logLayout = new QHBoxLayout(Group_LogFile);
  logLayout->addWidget(Button_ShowLog);
  logLayout->addWidget(Button_SendLogFile);
  logLayout->addStretch(1);

  Label_Debug_Info = new QLabel(
      QStringLiteral("Отладка нужна только для отчётов об ошибках разработчику и замедляет работу программы."), this);
  Label_Debug_Info->setObjectName(QStringLiteral("Label_Debug_Info"));
  Label_Debug_Info->setWordWrap(true);
  Label_Debug_Info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette maroon = Label_Debug_Info->palette();
  maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
  Label_Debug_Info->setPalette(maroon);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Group_Debug);
  layout->addWidget(Group_LogFile);
  layout->addWidget(Label_Debug_Info, 1);

  // The toggled signal also fires when SettingsLoad calls setChecked, so the dependent boxes
  // follow a loaded value; clicked would report the user's clicks only.
  connect(Check_Debug, &QCheckBox::toggled, this, &TFrameDebug::Check_DebugClick);
  connect(Button_ShowLog, &QPushButton::clicked, this, &TFrameDebug::Button_ShowLogClick);
  connect(Button_SendLogFile, &QPushButton::clicked, this, &TFrameDebug::Button_SendLogFileClick);
  // eventFilter hands the watched object on as a QCheckBox by static_cast, so install this filter
  // on check boxes only.
  for (QCheckBox *check : {Check_Debug, Check_Debug_Timers, Check_Debug_Threads})
    check->installEventFilter(this);

  auto *language = new TLanguage(this);
  language->setObjectName(QStringLiteral("Language"));
  language->Section = QStringLiteral("Common.Frame.Debug");
  TranslateForm(this);

  // ExceptionUtil keeps this handler after the page is gone, as the destructor does not remove it.
  // The QPointer then reads null and the call does nothing, where a captured raw this would
  // dangle.
  QPointer<TFrameDebug> self(this);
  ExceptionUtil.OnDebugSettings = [self](QObject *sender) {
    if (self)
      self->OnDebugSettings(sender);
  };
  // Stop has to come before the throw, since nothing after the throw runs; this makes each Start
  // raise one error instead of one every 100 ms.
  FErrTimer = std::make_unique<TThreadTimer>(QStringLiteral("FErrTimer"), false, 100, [](TThreadTimer *timer) {
    timer->Stop();
    raiseTestError(QStringLiteral("Timer "));
  });
}

// Defined here because the header only forward-declares TThreadTimer, and unique_ptr needs the
// complete type to delete it.
TFrameDebug::~TFrameDebug() { FErrTimer.reset(); }

// Changes only whether the two boxes can be used. Their ticks stay, so SettingsSave and
// SettingsApply still read them while Check_Debug is off.
void TFrameDebug::Check_DebugClick() {
  Check_Debug_Timers->setEnabled(Check_Debug->isChecked());
  Check_Debug_Threads->setEnabled(Check_Debug->isChecked());
}

void TFrameDebug::SettingsLoad(const QString &) {
  // Without settings or a user ini file the boxes keep their state. Each read below also passes
  // the box's present state as the default, so a missing key changes nothing.
  const TIniFile32 *ini = SettingsPtr() ? SettingsPtr()->IniFile_User : nullptr;
  if (ini) {
    Check_Debug_Load->setChecked(
        ini->BooleanRead(kDebugSection, QStringLiteral("DebugLoad"), Check_Debug_Load->isChecked()));
    // DebugLoad decides whether the other three are restored: with DebugLoad false and Debug true
    // in the file, Check_Debug is left as it was.
    if (Check_Debug_Load->isChecked()) {
      Check_Debug->setChecked(ini->BooleanRead(kDebugSection, QStringLiteral("Debug"), Check_Debug->isChecked()));
      Check_Debug_Timers->setChecked(
          ini->BooleanRead(kDebugSection, QStringLiteral("DebugTimers"), Check_Debug_Timers->isChecked()));
      Check_Debug_Threads->setChecked(
          ini->BooleanRead(kDebugSection, QStringLiteral("DebugThreads"), Check_Debug_Threads->isChecked()));
    }
  }
  // Started with a debug switch: the page shows what is in force.
  if (ExceptionUtil.IsActive()) {
    // Runs after the ini values, so an active ExceptionUtil ticks Check_Debug even when the file
    // holds Debug as false.
    const TExceptionDebugLevelSet level = ExceptionUtil.DebugLevel();
    Check_Debug->setChecked(true);
    if (level.testFlag(edlTimer))
      Check_Debug_Timers->setChecked(true);
    if (level.testFlag(edlThread))
      Check_Debug_Threads->setChecked(true);
  }
}

void TFrameDebug::SettingsSave(const QString &) {
  TIniFile32 *ini = SettingsPtr() ? SettingsPtr()->IniFile_User : nullptr;
  if (!ini)
    return;
  // All four values are written whatever DebugLoad is, so the stored choice is there when the user
  // later turns restoring on.
  ini->BooleanWrite(kDebugSection, QStringLiteral("DebugLoad"), Check_Debug_Load->isChecked());
  ini->BooleanWrite(kDebugSection, QStringLiteral("Debug"), Check_Debug->isChecked());
  ini->BooleanWrite(kDebugSection, QStringLiteral("DebugTimers"), Check_Debug_Timers->isChecked());
  ini->BooleanWrite(kDebugSection, QStringLiteral("DebugThreads"), Check_Debug_Threads->isChecked());
}

// Log forcing is on only when QUARVELIX_DEBUG is empty or unset and Check_Debug is clear; either
// one being set turns it off.
void TFrameDebug::SettingsApply() {
  ExceptionUtil.Enable(Check_Debug->isChecked());
  // A developer's machine (QUARVELIX_DEBUG set) and a debugging user see the error windows.
  ExceptionUtil.SetForceLog(qEnvironmentVariableIsEmpty("QUARVELIX_DEBUG") && !Check_Debug->isChecked());
  // Starts empty on each call, so clearing a box also drops its flag from the level in force.
  TExceptionDebugLevelSet level;
  if (Check_Debug_Timers->isChecked())
    level |= edlTimer;
  if (Check_Debug_Threads->isChecked())
    level |= edlThread;
  ExceptionUtil.SetDebugLevel(level);
}

void TFrameDebug::OnDebugSettings(QObject *) {
  if (OpenDebugSettings)
    OpenDebugSettings();
}

void TFrameDebug::Button_ShowLogClick() {
  const QString log = ExceptionUtil.GetLogFileName();
  if (!QFileInfo::exists(log)) {
    TMessageBox::Error(this, LangFormat(QStringLiteral("FileDoesNotExist"), log));
    return;
  }
  // The log is a text: it opens in the desktop's program for texts; without one, its place is said.
  if (!DesktopHandlesType(QStringLiteral("text/plain")) || !QDesktopServices::openUrl(QUrl::fromLocalFile(log)))
    TMessageBox::Info(this, LangFormat(QStringLiteral("FileNotShown"), log));
}

// Call this after assigning SendLogFile, because the assignment alone does not touch the button.
void TFrameDebug::UpdateSendButton() { Button_SendLogFile->setEnabled(static_cast<bool>(SendLogFile)); }

void TFrameDebug::Button_SendLogFileClick() {
  if (!SendLogFile)
    return;
  const QString log = ExceptionUtil.GetLogFileName();
  if (!QFileInfo::exists(log)) {
    TMessageBox::Error(this, LangFormat(QStringLiteral("FileDoesNotExist"), log));
    return;
  }
  const TSettings &settings = Settings();
  // For a program name "X" and version "3.1" the subject reads "Debug: X [ver. 3.1]".
  const QString subject = QStringLiteral("Debug: ") + settings.Info_FullProgramName + QStringLiteral(" [ver. ") +
                          settings.Info_Version + QStringLiteral("]");
  const QString error = SendLogFile(QStringLiteral("User"), settings.Info_LogEmail, subject, log);
  if (!error.isEmpty())
    TMessageBox::Error(this, LangText(QStringLiteral("ErroMAPI")) + QLatin1Char('\n') + error);
}

// The modifiers must equal Ctrl+Shift exactly, so adding Alt does not trigger the test. Returning
// true keeps the key from the check box; other events go on to it.
bool TFrameDebug::eventFilter(QObject *AWatched, QEvent *AEvent) {
  if (AEvent->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(AEvent);
    if (key->key() == Qt::Key_E && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
      RaiseTestError(static_cast<QCheckBox *>(AWatched));
      return true;
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

// Applies the ticks first, so the test runs under the settings shown on the page even if they were
// never applied. Nothing is written to the ini file.
void TFrameDebug::RaiseTestError(QCheckBox *ABox) {
  SettingsApply();
  if (ABox == Check_Debug) {
    // Reported as the event loop reports an escaping error; it must not unwind through Qt's
    // event dispatch.
    try {
      raiseTestError(QString());
    } catch (...) {
      ExceptionUtil.HandleApplicationException();
    }
  } else if (ABox == Check_Debug_Timers) {
    // Returns at once; the error is raised later by the timer's handler, outside this key event.
    FErrTimer->Start();
  } else if (ABox == Check_Debug_Threads) {
    ThreadUtil.Run([] { raiseTestError(QStringLiteral("Thread ")); });
  }
}
