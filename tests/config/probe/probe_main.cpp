// Starts like the program's entry point: settings, data object, profile check, then the "main
// road", which here only notes that it was reached. What it does beyond that is told by the
// environment of the test that runs it:
//   TALVENOR_PROBE_MARK        file to which it appends "main <arguments>" and "end <pid>"
//   TALVENOR_PROBE_UNATTENDED  set: the run is unattended
//   TALVENOR_PROBE_PROFILER    "start" or "cancel": what it does in the profile manager
//   TALVENOR_PROBE_ACTION      on a run without "/Restart": "save" (a key into the main ini file),
//                              "restart-nosave" (a changed key, then a restart without saving),
//                              "hold" (notes its temporary folder and waits for TALVENOR_PROBE_RELEASE)
#include "config/Class_CommonData_Media.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "config/gui/Form_Profiler.h"
#include "config/gui/Settings_Gui.h"
#include "foundation/File_Functions.h"

#include <QApplication>
#include <QFile>
#include <QThread>
#include <QTimer>

namespace {

void mark(const QString &line) {
  QFile file(qEnvironmentVariable("TALVENOR_PROBE_MARK"));
  if (file.open(QIODevice::WriteOnly | QIODevice::Append))
    file.write((line + QLatin1Char('\n')).toUtf8());
}

void driveProfiler(const QString &how) {
  auto *timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, how] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *form = qobject_cast<TFormProfiler *>(w);
      if (!form || !form->isVisible())
        continue;
      timer->stop();
      mark(QStringLiteral("profiler %1").arg(form->Profiles().Count()));
      if (how == QLatin1String("start"))
        form->Button_OkClick();
      else
        form->close();
    }
  });
  timer->start(50);
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  InstallSettingsGui();
  TSettingsUi::SetUnattended(qEnvironmentVariableIsSet("TALVENOR_PROBE_UNATTENDED"));
  SetSettings(std::make_unique<TSettings>());
  SetData(std::make_unique<TCommonDataMedia>());
  Settings().Initialize(QStringLiteral("Talvenor 3"));
  if (qEnvironmentVariableIsSet("TALVENOR_PROBE_PROFILER"))
    driveProfiler(qEnvironmentVariable("TALVENOR_PROBE_PROFILER"));
  InitializeProfiler();

  const QStringList args = QCoreApplication::arguments().mid(1);
  mark(QStringLiteral("main ") + args.join(QLatin1Char(' ')));
  const QString action =
      Settings().HasParam(QStringLiteral("Restart")) ? QString() : qEnvironmentVariable("TALVENOR_PROBE_ACTION");
  if (action == QLatin1String("save") || action == QLatin1String("restart-nosave"))
    Settings().IniFile_Main->StringWrite(QStringLiteral("Probe"), QStringLiteral("Key"), action);
  if (action == QLatin1String("restart-nosave"))
    Settings().RestartApplication(false, true);
  if (action == QLatin1String("hold")) {
    QFile(Settings().Folder_Temp + QStringLiteral("keep.txt")).open(QIODevice::WriteOnly);
    mark(QStringLiteral("temp ") + Settings().Folder_Temp);
    const QString release = qEnvironmentVariable("TALVENOR_PROBE_RELEASE");
    for (int i = 0; i < 600 && !QFile::exists(release); ++i)
      QThread::msleep(50);
  }
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  app.exec();
  FreeGlobals();
  mark(QStringLiteral("end %1").arg(QCoreApplication::applicationPid()));
  return 0;
}
