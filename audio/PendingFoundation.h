#pragma once
// PRIVATE STAND-IN for a foundation routine that has not landed on main yet. It goes away
// (callers switch to the foundation's routine) as soon as it lands; nothing outside audio/ and
// media/ may include this header.

#include <QString>

/// The language text of a key; the key itself while no language is loaded.
inline QString LangText(const QString &AKey) { return AKey; }
