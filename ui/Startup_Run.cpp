/*
 * Creates the global objects, then starts the login. CreateGlobals has to run before StartLogin,
 * which tells the form whether the run is unattended before the login begins.
 */
#include "ui/Startup_Run.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "data/Class_Data.h"
#include "data/gui/Class_DB_Login.h"
#include "data/gui/Class_DB_Login_Common.h"
#include "data/gui/Frame_DB_Login.h"
#include "ui/Form_Main.h"

void CreateGlobals() {
  DBLoginUtil();
  SetSettings(std::make_unique<TSettings>());
  SetData(std::make_unique<TData>());
}

void StartLogin(TTalvenor &AForm) {
  AForm.SetEndOnLoginPage(TSettingsUi::Unattended());
  AppLogin().InitializeLogin();
}
