#pragma once

// The settings dialog's ways into the music base: the right to open it, the users page (add,
// edit, delete through the user editor, never leaving the base without an administrator) and the
// import of an earlier generation's base. Main thread only.

class QWidget;
class TBaseUserList;

/// Installs them into the settings dialog (TSettingsForm::SetBaseHooks). Once at start-up.
void InstallSettingsFormBase();

/// Reads the users page's list as the base holds it now: when the page opens, on F5 and after
/// each of its commands.
void SettingsUsersLoad();
/// The users page's list as last read (none before).
TBaseUserList *SettingsUsers();

/// The users page's commands on its list; true when the list changed. Only an
/// administrator gets anywhere; errors of the base are shown in an error box.
bool SettingsUserAdd(QWidget *AOwner);
bool SettingsUserEdit(QWidget *AOwner, int ARow);
bool SettingsUserDelete(QWidget *AOwner, int ARow);
