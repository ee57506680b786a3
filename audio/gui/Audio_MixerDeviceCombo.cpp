/*
 * Links combo rows to a device list by position: the row index is used directly as the list index,
 * so lookups rely on rows in the list's order.
 */
#include "audio/gui/Audio_MixerDeviceCombo.h"

#include <QComboBox>

void FillCombo(const TMixerDevices &ADevices, QComboBox *ACombo, bool AAppend) {
  if (!AAppend)
    ACombo->clear();
  // The item data is a bare pointer; the combo does not keep the device alive.
  for (TMixerDevice *d : ADevices)
    ACombo->addItem(d->GetCaption(), QVariant::fromValue(static_cast<void *>(d)));
  if (ACombo->count() == 0)
    return;
  ACombo->setCurrentIndex(0);
  ACombo->setMaxVisibleItems(std::min(ACombo->count(), 30));
}

TMixerDevice *FromCombo(const TMixerDevices &ADevices, const QComboBox *ACombo) {
  return ADevices.Items(ACombo->currentIndex());
}

void ToCombo(const TMixerDevices &ADevices, QComboBox *ACombo, const QString &AFullID) {
  ACombo->setCurrentIndex(ADevices.IndexOfID(AFullID, false));
}
