// The program's entry point: start-up in a fixed order, the switches that take the whole run,
// the message loop of the main window and the shut-down in the reverse order.
//
// Exit codes: 0 done; 1 the work of an unattended run failed (no automatic login, login refused,
// backup or synchronisation incomplete); 2 the run could not start (no usable data folder, a
// profile manager nobody can answer). The reason goes to the error log and standard error.

#include "baseui/gui/BaseUi_Settings.h"
#include "baseui/gui/Class_Base_Editors.h"
#include "components/gui/Dialog_Message.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Debug.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "config/gui/Form_Profiler.h"
#include "config/gui/Form_Settings.h"
#include "config/gui/Frame_Debug.h"
#include "config/gui/Frame_DataConfig.h"
#include "config/gui/Settings_Gui.h"
#include "data/gui/Class_DB_Login_Common.h"
#include "data/gui/Frame_DB_Login.h"
#include "data/gui/Data_Gui.h"
#include "foundation/Exception_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/Termination.h"
#include "foundation/gui/Form_Exception.h"
#include "foundation/gui/Form_ProcessDisplay.h"
#include "foundation/gui/SysUtil_Gui.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/gui/Class_Resources.h"
#include "ui/Form_Base_File.h"
#include "ui/Form_Main.h"
#include "ui/Form_Startup.h"
#include "ui/Mapi_Functions.h"
#include "ui/Startup_Clock.h"
#include "ui/Startup_Run.h"

#include <QApplication>
#include <QDialog>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// Without any display the run goes offscreen; with both X11 and Wayland it takes X11, where
/// the saved window positions are honoured. A platform the user chose stays.
void choosePlatform() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    return;
  const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
  const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!x11 && !wayland)
    qputenv("QT_QPA_PLATFORM", "offscreen");
  else if (x11 && wayland)
    qputenv("QT_QPA_PLATFORM", "xcb");
}

/// A run that no one watches: a switch that works alone, or no display (the offscreen platform).
/// Asked before the application object exists, from the process's command line and environment.
bool unattendedRun() {
  return TFileUtil::HasParam(QStringLiteral("Backup")) || TFileUtil::HasParam(QStringLiteral("Synch")) ||
         qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen"));
}

/// An unattended run's standard error is its report, which cron mails: the diagnostics of Qt and
/// of the libraries below critical go to the debug log with "/Debug" and nowhere else.
QtMessageHandler defaultMessageHandler = nullptr;
void unattendedMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    defaultMessageHandler(type, context, text);
    return;
  }
  TDebug::Log(QString::fromUtf8(context.category ? context.category : "default") + QStringLiteral(": ") + text);
}

int termPipe[2] = {-1, -1};
bool terminationAsked = false;

/// How long the end after SIGTERM may take before the process goes without the rest: what a close
/// saves is saved first, and a server that vanished can hold a statement for minutes.
constexpr unsigned kTerminationGraceSeconds = 10;

/// The end took longer than its time: the process goes at once, from the signal itself, since the
/// main thread may be the one that hangs.
void onTerminationTimeout(int) {
  static constexpr char text[] = "talvenor: the end after SIGTERM took too long; ending without the rest\n";
  [[maybe_unused]] const auto n = ::write(STDERR_FILENO, text, sizeof text - 1);
  std::_Exit(0);
}

void onTerminate(int) {
  // The time of the end counts from the signal, not from when the main thread comes to read it:
  // a thread held in a statement reads nothing.
  if (!TerminationAsked())
    ::alarm(kTerminationGraceSeconds);
  AskTermination();
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(termPipe[1], &c, 1);
}

/// SIGTERM (a logout, a service stop, `kill`) ends the run as a normal exit whatever window is
/// open: the main window closes and saves what a close saves, then every event loop ends, the
/// dialogs' own included, so that an open dialog cannot keep the process alive. Nobody answers
/// from here on: what the dialogs' callers ask next takes its safe answer, errors are only logged.
void endAsNormalExit() {
  if (terminationAsked)
    return;
  terminationAsked = true;
  TDebug::Log(QStringLiteral("Termination asked"));
  TMessageBox::SetUnattendedReport(&TSettingsUi::Report);
  ExceptionUtil.SetForceLog(true);
  // The open dialogs end as if their user cancelled them: their callers must not read a result
  // that the end of their event loop left as a confirmation.
  for (QWidget *window : QApplication::topLevelWidgets()) {
    auto *dialog = qobject_cast<QDialog *>(window);
    if (!dialog || !dialog->isVisible() || !dialog->isModal())
      continue;
    if (auto *box = qobject_cast<TDialogMessage *>(dialog))
      box->AnswerSafely();
    else
      dialog->reject();
  }
  if (Talvenor)
    Talvenor->CloseAsNormalExit();
  QCoreApplication::exit(0);
}

/// SIGTERM is read through a socket pair on the main thread (a signal handler may do nothing else).
void installTerminateHandler(QObject *owner) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, termPipe) != 0)
    return;
  auto *notifier = new QSocketNotifier(termPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    char c;
    [[maybe_unused]] const auto n = ::read(termPipe[0], &c, 1);
    endAsNormalExit();
  });
  struct sigaction action {};
  action.sa_handler = &onTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction timeout {};
  timeout.sa_handler = &onTerminationTimeout;
  sigemptyset(&timeout.sa_mask);
  sigaction(SIGALRM, &timeout, nullptr);
}

/// With "/Debug" the debug log names every dialog and error window when it opens, with its title
/// as the user read it: what held a run up, or what the user was told, is seen there (the switch
/// is read with the settings, after this is installed).
class TModalWindowLog : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() && TDebug::DebugEnabled()) {
      const auto *widget = static_cast<QWidget *>(watched);
      if (widget->isWindow() && (widget->isModal() || qobject_cast<const QDialog *>(widget)))
        TDebug::Log(QStringLiteral("%1 shown: %2 %3 \"%4\"")
                        .arg(widget->isModal() ? QStringLiteral("Modal window") : QStringLiteral("Window"),
                             QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                             widget->windowTitle()));
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int main(int argc, char **argv) {
  StartupClockStart();
  ExceptionUtil.InstallCrashHandlers();
  choosePlatform();
  if (unattendedRun())
    defaultMessageHandler = qInstallMessageHandler(&unattendedMessage);
  TReportingApplication<QApplication> app(argc, argv);
  StartupStep(QStringLiteral("application"));

  const QStringList arguments = QCoreApplication::arguments();
  const bool unattended = TFileUtil::HasParam(arguments, QStringLiteral("Backup")) ||
                          TFileUtil::HasParam(arguments, QStringLiteral("Synch")) ||
                          QGuiApplication::platformName() == QLatin1String("offscreen");
  TSettingsUi::SetUnattended(unattended);
  InstallSysUtilGuiHooks();
  // Unattended, windows would wait for nobody: reports and progress are only logged then.
  if (!unattended) {
    TFormSmartException::Install();
    InstallProcessDisplayWindow();
  }
  InstallSettingsGui();
  TFrameDataConfig::InstallUiHooks();
  InstallDataGui();
  InstallBaseEditors();
  // File properties window: edits fade presets for the record editors (and files for the file list).
  InstallFileProperties();
  InstallSettingsFormBase();
  TSettingsUi::SetStatusHook(&TStartupForm::SetStatus);
  if (unattended)
    TMessageBox::SetUnattendedReport(&TSettingsUi::Report);
  installTerminateHandler(&app);
  app.installEventFilter(new TModalWindowLog(&app));
  // The session ends (logout): the same normal exit, without a question that would hold it up.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager &) {
    if (Talvenor)
      Talvenor->CloseAsNormalExit();
  });

  CreateGlobals();
  if (Settings().HasParam(QStringLiteral("RemoveAutoStart"))) {
    // The settings removed the autostart entries as they were made: that is the whole run.
    std::fflush(nullptr);
    SysUtil.ExitProcess(0);
  }
  Settings().Initialize(QStringLiteral("Talvenor 3"));
  // Window titles name the program as its windows and guide do, not by its file's name.
  QGuiApplication::setApplicationDisplayName(Settings().Info_FullProgramName);
  StartupStep(QStringLiteral("settings initialised"));
  // May replace Settings (a new default data folder): no reference to it is kept across.
  InitializeProfiler();
  StartupStep(QStringLiteral("profile checked"));

  // The lists' and windows' shared pictures, made before any window that shows them.
  const TCommonResources &pictures = TCommonResources::Create();
  StartupStep(QStringLiteral("shared pictures: %1 waveform, %2 tag")
                  .arg(pictures.Images_Media_Wave.Count())
                  .arg(pictures.Images_Media_Tag.Count()));

  auto mainForm = std::make_unique<TTalvenor>();
  Talvenor = mainForm.get();
  mainForm->hide();
  SetApplicationMainForm(mainForm.get());
  StartupStep(QStringLiteral("main window created %1x%2").arg(mainForm->width()).arg(mainForm->height()));
  // The settings dialog lives for the whole run: its answers are the settings in force.
  auto settingsForm = std::make_unique<TSettingsForm>();
  SettingsForm = settingsForm.get();
  settingsForm->OnUpdateViews = [form = mainForm.get()] { form->UpdateViews(); };
  // The debug page mails the error log through the desktop's mail program.
  settingsForm->FrameDebug->SendLogFile = [](const QString &ARecipient, const QString &AAddress,
                                             const QString &ASubject, const QString &AFileName) {
    return SendMapiMail(ARecipient, AAddress, ASubject, QString(), AFileName);
  };
  settingsForm->FrameDebug->UpdateSendButton();
  StartupStep(QStringLiteral("settings dialog created"));
  // The backup page lives on the dialog's backup page: it owns the backup manager and its timer
  // from the start.
  mainForm->FrameDataConfig = settingsForm->FrameDataConfig;

  if (Settings().HasParam(QStringLiteral("Backup"))) {
    const int code = mainForm->InitializeBackup();
    std::fflush(nullptr);
    SysUtil.ExitProcess(code);
  }

  StartLogin(*mainForm);
  // SIGTERM while a dialog before the main loop was open: the run ends here as a normal exit.
  const int code = terminationAsked ? 0 : QApplication::exec();
  // The close path: the windows are closed, Data and Settings still there.
  if (mainForm->FrameDataConfig)
    mainForm->FrameDataConfig->ExitBackup();

  // Windows first, then Data and Settings (which writes the ini files and may restart), the
  // application object last.
  SetApplicationMainForm(nullptr);
  TStartupForm::FreeForm();
  settingsForm.reset();
  mainForm.reset();
  TCommonResources::Destroy();
  FreeDBLoginUtil();
  FreeGlobals();
  return code;
}
