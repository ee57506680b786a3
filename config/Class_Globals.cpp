/*
 * Holds the two global objects, each in a slot that owns it. Accessors hand out plain pointers or
 * references, which end with the object, so callers must not keep them across a SetSettings,
 * SetData or FreeGlobals.
 */
#include "config/Class_Globals.h"

#include "config/Class_CommonData_Media.h"
#include "config/Class_Settings.h"
#include "foundation/Exceptions.h"

namespace {

std::unique_ptr<TSettings> &settingsSlot() {
  static std::unique_ptr<TSettings> slot;
  return slot;
}

std::unique_ptr<TCommonDataMedia> &dataSlot() {
  static std::unique_ptr<TCommonDataMedia> slot;
  return slot;
}

}  // namespace

TSettings *SettingsPtr() { return settingsSlot().get(); }

TSettings &Settings() {
  if (!settingsSlot())
    throw Exception(QStringLiteral("Settings are not created"));
  return *settingsSlot();
}

void SetSettings(std::unique_ptr<TSettings> ASettings) {
  // The old object ends (and saves) before the new one takes its place.
  settingsSlot().reset();
  settingsSlot() = std::move(ASettings);
}

TCommonDataMedia *DataPtr() { return dataSlot().get(); }

void SetData(std::unique_ptr<TCommonDataMedia> AData) {
  // Resetting first empties the slot, so DataPtr answers null while the old object is being
  // destroyed.
  dataSlot().reset();
  dataSlot() = std::move(AData);
}

void FreeGlobals() {
  dataSlot().reset();
  settingsSlot().reset();
}
