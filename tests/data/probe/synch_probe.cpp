// Starts as the entry point does for a cron run with "/Synch": settings, the data object, a plain
// host window, the login. The host's synchronisation writes "synch" to standard output and fails
// when TALVENOR_PROBE_SYNCH_FAIL is set. Ending at all without the login ending the run is exit 99.
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "data/gui/Class_DB_Login.h"
#include "data/gui/Class_DB_Login_Host.h"

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>

#include <cstdio>

namespace {

class ProbeHost : public QMainWindow, public TLoginHost {
public:
  ProbeHost() {
    Pages = new QTabWidget(this);
    for (const char *name : {"Sheet_Loading", "Sheet_Login", "Sheet_Main"}) {
      auto *page = new QWidget;
      page->setObjectName(QLatin1String(name));
      Pages->addTab(page, QLatin1String(name));
    }
    setCentralWidget(Pages);
  }
  QWidget *LoginForm() override { return this; }
  QTabWidget *LoginPageControl() override { return Pages; }
  QMenuBar *LoginMainMenu() override { return nullptr; }
  void ExecutePatch() override {}
  void Initialize() override { Data().LoadAllBaseData(); }
  void ShowSplash() override {}
  void FreeSplash() override {}
  bool SynchronizeAuto(bool) override {
    std::printf("synch\n");
    std::fflush(stdout);
    return !qEnvironmentVariableIsSet("TALVENOR_PROBE_SYNCH_FAIL");
  }
  QTabWidget *Pages;
};

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  SetSettings(std::make_unique<TSettings>(QApplication::arguments()));
  SetData(std::make_unique<TData>());
  Settings().Initialize(QStringLiteral("Talvenor 3"));
  ProbeHost host;
  SetAppLogin(std::make_unique<TAppLogin>(host));
  AppLogin().InitializeLogin();
  return 99;
}
