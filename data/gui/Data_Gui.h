#pragma once

#include <QString>

#include <functional>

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
/// (data/Class_Data.h) when the session was told to log in again, else Text as an error, with
/// Context (a file's name) on a line above it.
void SayCommandFailed(QWidget *Owner, const QString &Text, const QString &Context = {});

/// The one guard of a window's commands: a click, a key, a window opened, and the reads of the
/// tree and the list. First it asks whether the base was replaced since the login
/// (TBaseSession::CheckNotRestored: one look at a table's definition), so that a workstation
/// logged in before a restore, a reset or an import reads nothing of the new base under its old
/// tree and goes to the login page as a write does; a session already told to log in again is not
/// asked (its windows are closing). Then Command runs. Then runs after it, whether it ended or
/// failed: what the window shows of the work done (a row count, a summary). Last, the first
/// failure of either, logged, is said by SayCommandFailed with Context. False when Command or Then
/// failed.
bool GuardCommand(QWidget *Owner, const std::function<void()> &Command, const std::function<void()> &Then = {},
                  const QString &Context = {});
