#pragma once

// How the windows of the reference tables reach the data object: its record lists, its
// session with the music base and the logged-in user's rights. Main thread only.

#include "base/BaseSession.h"

/// The record list of the table in the data object; none for a table without a list or while
/// there is no data object.
TBaseDataListCommon *BaseDataListOf(TBaseTableType Table);
/// The data object's session with the music base (the main thread's); raises while there is no
/// data object.
TBaseSession &MainBaseSession();
/// Reloads the table's list of the data object from the base.
void ReloadBaseData(TBaseTableType Table);
/// The logged-in user may do what the right stands for (an administrator may do anything).
bool BaseUserAllowed(TBaseUserRight Right);
/// The logged-in user is an administrator.
bool BaseUserIsAdmin();
