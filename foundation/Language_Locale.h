#pragma once

// The conventions of the program's language for what is shown (dates, times): a Russian window
// shows Russian dates whatever the system locale says. Stored formats never use it.

#include <QLocale>
#include <QString>

/// The locale of a language code of the language files: ENG English (United Kingdom), ENU English
/// (United States), RUS Russian, any other code by its ISO 639-2 name; the default locale for a
/// code of no known language.
QLocale LocaleOfLanguageCode(const QString &ACode);

/// The locale of the program's language; the default locale until a language is chosen. Any thread.
QLocale LanguageQLocale();
/// Makes the language of ACode the one LanguageQLocale answers (the language manager calls it).
void SetLanguageQLocale(const QString &ACode);
