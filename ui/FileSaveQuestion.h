#pragma once

// The question a file save asks when another workstation changed a field this user changed too.

#include "base/BaseSession.h"
#include "base/BaseFileStore.h"

class QWidget;

/// Asks through a message box over Owner, in the program's language, naming the file, the field
/// and both values: "Keep mine" (the default, also when the box is closed) or "Take the stored
/// one".
TFileSaveAsk FileSaveQuestion(QWidget *Owner);
