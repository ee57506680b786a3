#pragma once

// Key comparison of the media units' text forms against their Latin-1 key tables: the rule of
// SameKey (equal length, A..Z without case), making no text of the key.

#include <QLatin1String>
#include <QStringView>

inline bool SameLatin1Key(QStringView AText, QLatin1String AKey) {
  if (AText.size() != AKey.size())
    return false;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    char16_t x = AText[i].unicode(), y = char16_t(uchar(AKey[i].toLatin1()));
    if (x >= u'a' && x <= u'z')
      x -= 32;
    if (y >= u'a' && y <= u'z')
      y -= 32;
    if (x != y)
      return false;
  }
  return true;
}
