#pragma once
// STAND-IN: the language lookup of another branch, replaced by the shared one as soon as it lands on
// main. Before any language is loaded the lookup answers the key itself, as this does.

#include <QString>

namespace kz_standin {
inline QString LangText(const QString &key) { return key; }
}  // namespace kz_standin
