#include "ui/Startup_Run.h"

#include "config/Class_CommonData_Media.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "foundation/System_Functions.h"
#include "ui/Form_Main.h"
#include "ui/Form_Startup.h"

#include <QTabWidget>
#include <QTimer>

void CreateGlobals() {
  SetSettings(std::make_unique<TSettings>());
  SetData(std::make_unique<TCommonDataMedia>());
}

void StartLogin(TTalvenor &AForm) {
  if (TSettingsUi::Unattended()) {
    TSettingsUi::Report(Settings().IsSynch() ? QStringLiteral("Synch: the synchronisation is not available in this version")
                                             : QStringLiteral("No automatic login: an unattended run cannot log in"));
    std::fflush(nullptr);
    SysUtil.ExitProcess(1);
  }
  TStartupForm::Execute();
  AForm.PageControl->setTabVisible(AForm.PageControl->indexOf(AForm.Sheet_Login), true);
  AForm.PageControl->setCurrentWidget(AForm.Sheet_Login);
  QTimer::singleShot(2000, &AForm, [&AForm] {
    TStartupForm::FreeForm();
    AForm.show();
  });
}
