#pragma once

// The settings dialog's ways into the music base: the right to open it, the users page's list
// (each dialog keeps its own: add, edit, delete through the user editor, never leaving the base
// without an administrator) and the import of an earlier generation's base. Main thread only.

class QWidget;
class TBaseUserList;
class TSettingsForm;

/// Installs them into the settings dialog (TSettingsForm::SetBaseHooks). Once at start-up.
void InstallSettingsFormBase();

/// The list a dialog's users page read last (none before it first read one): TBaseUserList
/// under the page's ISettingsUsers.
TBaseUserList *SettingsUsers(TSettingsForm &AForm);
