/*
 * Short ways from the user interface to the global data and settings. BaseDataListOf and the two
 * user queries answer null or false while those are absent; MainBaseSession dereferences the
 * session, which must exist by then.
 */
#include "baseui/gui/BaseUi_Data.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"

TBaseDataListCommon *BaseDataListOf(TBaseTableType Table) {
  TData *data = DataOrNull();
  return data ? data->BaseDataFromTable(Table) : nullptr;
}

TBaseSession &MainBaseSession() { return *Data().BaseSession; }

void ReloadBaseData(TBaseTableType Table) { Data().LoadBaseData(Table); }

bool BaseUserAllowed(TBaseUserRight Right) {
  TSettings *settings = SettingsPtr();
  return settings && settings->AllowAction(Right, true);
}

bool BaseUserIsAdmin() {
  TData *data = DataOrNull();
  if (!data || !data->BaseSession)
    return false;
  return data->BaseSession->UserLoggedIn() && data->BaseSession->BaseUser().IsAdmin;
}
