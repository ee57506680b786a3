#pragma once

#include <QString>
#include <QStringView>

/// Order of texts with the letters a..z taken as A..Z and every other character by its UTF-16
/// code: below 0 when a comes first, 0 when equal, above 0 otherwise.
int CompareTextAscii(QStringView a, QStringView b);
