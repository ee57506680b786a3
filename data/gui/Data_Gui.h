#pragma once

class QString;
class QWidget;

/// Lets the data upgrade ask its questions with the program's message boxes. Main thread, once at
/// start-up after the application object.
void InstallDataGui();

/// The import of a base of the program's earlier generation (data version 1.8) into the current
/// base, from the settings dialog (an administrator's page): asks, lets the user pick the base,
/// imports it on a worker thread with its progress shown (the current base is kept when anything
/// fails or the user cancels) and restarts the program after success. True when imported.
bool Import_V2(QWidget *AOwner);

/// What a window says when one of its commands failed with Text: the way on of LogInAgainIfTold
/// (data/LogInAgain.h) when the session was told to log in again, else Text as an error.
void SayCommandFailed(QWidget *Owner, const QString &Text);
