#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

// The keys of the program's files compare by one rule: the letters a..z are taken as A..Z, every
// other character by its UTF-16 code, whatever the locale (SameKey, Values.h).

/// Order of texts by that rule: below 0 when a comes first, 0 when equal, above 0 otherwise.
int CompareTextAscii(QStringView a, QStringView b);
/// A text equal by that rule to a key of a Latin-1 table, without a text made of the key.
bool SameLatin1Key(QStringView Text, QLatin1StringView Key);
