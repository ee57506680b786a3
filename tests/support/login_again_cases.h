#pragma once

// The rounds of a test of a workstation told to log in again: each language, and each way another
// workstation tells it (the base replaced, this user deleted). The test program never restarts
// itself after a round that went to the login page.

#include "config/Class_Settings.h"
#include "foundation/Language_Functions.h"

#include <QString>

#include <gtest/gtest.h>

namespace talvenor::test {

struct LogInAgainCase {
  QString Locale;
  /// The base replaced by a restore; false: this user deleted.
  bool Replaced = false;
  /// 1, 2, …: a name of the round's own (a deleted user's name is not used twice).
  int Round = 0;

  QString Kind() const { return Replaced ? QStringLiteral("replaced") : QStringLiteral("deleted"); }
  /// A user of the round's own: Prefix and the round.
  QString User(const QString &Prefix) const { return Prefix + QString::number(Round); }
};

/// Runs Body(const LogInAgainCase &) for each language × replaced/deleted, in that language and
/// traced by it; the language is English again afterwards.
template <typename Body>
void ForEachLogInAgainCase(Body body) {
  int round = 0;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    for (const bool replaced : {true, false}) {
      const LogInAgainCase c{locale, replaced, ++round};
      SCOPED_TRACE((locale + QStringLiteral(": ") + c.Kind()).toStdString());
      Settings().RestartMode = rmNone;
      body(c);
      Settings().RestartMode = rmNone;
    }
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

}  // namespace talvenor::test
