#pragma once

// Apart from Class_Data.h, whose headers the windows' media headers clash with.

#include <QString>
#include <QStringList>

class QObject;

/// The one way on for a workstation told to log in again (its base replaced or its user deleted on
/// another workstation: the session's MustLogInAgain): Text is said, naming as not saved NotSaved
/// and the edits the shown windows still hold (TSettingsUi::EditsHeld), and the program goes to
/// the login page, closing those windows. False, and nothing said, when the session was not told.
bool LogInAgainIfTold(QObject *Owner, const QString &Text, QStringList NotSaved = {});
