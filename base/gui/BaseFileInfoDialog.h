#pragma once

// The options dialog in which the user picks what reading, writing or cleaning files takes part
// in. Main thread.

#include "base/BaseFileInfo.h"

class QWidget;

/// What the dialog is asked for.
enum TBaseFileInfoKind { bfkRead = 0, bfkWrite = 1, bfkClean = 2 };

/// A modal question with one check box per option that fits Kind (and the adding options when
/// asked). An empty Infos starts as all members. Buttons: with AskSelection "AllInList" (6) and
/// "Selected" (7), else "Ok" (1); always "Cancel" (2). The first is the default, but "Selected"
/// with RowsSelected: Enter never takes more files than the user picked. Cancel keeps Infos; any
/// other button rebuilds it from the shown boxes alone (bfiInfo added with bfiTrimFade). Gives
/// the button's result.
int SelectFileInfoTypes(QWidget *AOwner, TBaseFileInfoTypes &Infos, bool AskSelection, int Kind, bool ShowDuplicates,
                        bool ShowFolders, bool RowsSelected = false);
