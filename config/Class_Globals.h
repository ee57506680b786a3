#pragma once

// The global settings and data objects. The entry point makes Settings, then Data, after the
// application object, and frees them in the reverse order (FreeGlobals) after every window is
// gone. The profile check may replace Settings once. Main thread; worker threads may read through
// the accessors while the objects exist.

#include <memory>

class TSettings;
class TCommonDataMedia;

/// The settings object; none before it is made or after it is freed.
TSettings *SettingsPtr();
/// The settings object; raises when there is none.
TSettings &Settings();
/// Installs (or, with none, frees) the settings object; the previous one is freed first.
void SetSettings(std::unique_ptr<TSettings> ASettings);

/// The data object (the program's data class derives from TCommonDataMedia); none before it is made.
TCommonDataMedia *DataPtr();
void SetData(std::unique_ptr<TCommonDataMedia> AData);

/// Frees Data, then Settings (whose destruction writes the ini files and starts a restart).
void FreeGlobals();
