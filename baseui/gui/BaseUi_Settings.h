#pragma once

// The settings dialog's ways into the music base: the right to open it, the users page (add,
// edit, delete through the user editor, never leaving the base without an administrator) and the
// import of an earlier generation's base. Main thread only.

class QWidget;

/// Installs them into the settings dialog (TSettingsForm::SetBaseHooks). Once at start-up.
void InstallSettingsFormBase();

/// The users page's commands on Data().BaseDB->BaseUsers(); true when the list changed. Only an
/// administrator gets anywhere; errors of the base are shown in an error box.
bool SettingsUserAdd(QWidget *AOwner);
bool SettingsUserEdit(QWidget *AOwner, int ARow);
bool SettingsUserDelete(QWidget *AOwner, int ARow);
