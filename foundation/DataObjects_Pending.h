#pragma once
// TEMPORARY stand-ins for helpers owned by other branches that have not reached main yet
// (language texts, colour utility). Each is replaced by the real helper as soon as it
// lands; only the data object and data list sources include this file.

#include "foundation/Values.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace pending_values {

inline QString LangText(const QString &key) { return key; }
inline QString LangFormat(const QString &key, const QString &arg) { return key + QStringLiteral(" ") + arg; }

inline TColor NextHSVColor() {
  return TColor(QRandomGenerator::global()->bounded(0x1000000));
}
inline bool SameColor(TColor c1, TColor c2, int deltaPercent) {
  const int delta = deltaPercent * 256 / 100;
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(((int(c1) >> shift) & 0xFF) - ((int(c2) >> shift) & 0xFF)) >= delta)
      return false;
  return true;
}

}  // namespace pending_values
