#pragma once

#include "foundation/TimeUtil.h"

class QComboBox;

/// The combo box operations of `TTimeAccuracy`: the combo lists the four masks in order.
/// Main thread only.
struct TimeAccuracyCombo {
  /// Adds the four masks, selects the first, and shows at most 20 items at once.
  static void FillCombo(QComboBox *combo);
  static void ToCombo(TTimeAccuracy accuracy, QComboBox *combo);
  /// taSec when nothing is selected.
  static TTimeAccuracy FromCombo(const QComboBox *combo);
};
