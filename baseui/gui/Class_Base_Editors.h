#pragma once

// The dispatcher that opens the editing window fitting a record of the music base. The records'
// `Modify` reaches it through the base library's editor hook, which InstallBaseEditors sets.
// Main thread only.

#include <functional>

class QWidget;
class TBaseData;
class TBaseFade;

namespace BaseEditors {

/// Opens the editor for the record, owned by AOwner; true when the user confirmed (the record
/// then holds the edited values; saving is the caller's), false on cancel or when no editor fits.
/// A user record opens only for an administrator ("UserHasNoRights" otherwise).
bool EditBaseData(QWidget *AOwner, TBaseData &AData);

/// The editor of fade presets (the file properties window in fade mode), installed by the unit
/// that owns that window; none until then, and fade presets cannot be edited.
using TFadeEditor = std::function<bool(QWidget *AOwner, TBaseFade &AFade)>;
void SetFadeEditor(TFadeEditor Editor);
bool HasFadeEditor();

}  // namespace BaseEditors

/// Makes BaseEditors::EditBaseData the base library's editor hook. Called once at start-up.
void InstallBaseEditors();
