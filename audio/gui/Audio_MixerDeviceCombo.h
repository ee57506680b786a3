#pragma once

// Combo boxes over a device list. Main thread only (widgets).

#include "audio/Audio_MixerDevice.h"

class QComboBox;

/// Clears the combo unless AAppend, adds every device's caption with the device as the item's
/// data, then selects the first item and shows at most 30 rows (nothing more for an empty combo).
void FillCombo(const TMixerDevices &ADevices, QComboBox *ACombo, bool AAppend = false);
/// The device at the combo's selected index; ERangeError outside the list.
TMixerDevice *FromCombo(const TMixerDevices &ADevices, const QComboBox *ACombo);
/// Selects the device a stored FullID finds (no real device required), or nothing (-1).
void ToCombo(const TMixerDevices &ADevices, QComboBox *ACombo, const QString &AFullID);
