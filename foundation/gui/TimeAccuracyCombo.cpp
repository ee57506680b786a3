/*
 * Ties combo rows to TTimeAccuracy values by number, which holds only while TimeAccuracy::All
 * keeps the order of the enum.
 */
#include "foundation/gui/TimeAccuracyCombo.h"

#include <QComboBox>

#include <algorithm>

void TimeAccuracyCombo::FillCombo(QComboBox *combo) {
  // Appends without clearing, so the combo has to be empty beforehand for rows and values to
  // match.
  for (const TTimeAccuracy a : TimeAccuracy::All)
    combo->addItem(TimeAccuracy::Mask(a));
  combo->setCurrentIndex(0);
  combo->setMaxVisibleItems(std::min(combo->count(), 20));
}

void TimeAccuracyCombo::ToCombo(TTimeAccuracy accuracy, QComboBox *combo) {
  combo->setCurrentIndex(static_cast<int>(accuracy));
}

TTimeAccuracy TimeAccuracyCombo::FromCombo(const QComboBox *combo) {
  const int index = combo->currentIndex();
  return index >= taSec && index <= taMSec ? static_cast<TTimeAccuracy>(index) : taSec;
}
