/*
 * Turns a language code into a QLocale and keeps the one last chosen for the whole program behind
 * a mutex, from which readers get their own copy.
 */
#include "foundation/Language_Locale.h"

#include <QMutex>

#include <optional>

namespace {

QMutex &localeLock() {
  static QMutex lock;
  return lock;
}

std::optional<QLocale> &chosenLocale() {
  static std::optional<QLocale> locale;
  return locale;
}

}  // namespace

QLocale LocaleOfLanguageCode(const QString &ACode) {
  // The codes are Windows' abbreviated language names, where ENG is British English.
  const QString code = ACode.trimmed().toUpper();
  if (code == QLatin1String("ENG"))
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
  if (code == QLatin1String("ENU"))
    return QLocale(QLocale::English, QLocale::UnitedStates);
  if (code == QLatin1String("RUS"))
    return QLocale(QLocale::Russian, QLocale::Russia);
  // An ISO 639-2 code is matched in lower case, so DEU is looked up as "deu" and gives German; ENU
  // is no such code and has to be caught above.
  const QLocale::Language language = QLocale::codeToLanguage(code.toLower(), QLocale::ISO639Part2);
  return language == QLocale::AnyLanguage ? QLocale() : QLocale(language);
}

QLocale LanguageQLocale() {
  QMutexLocker locker(&localeLock());
  return chosenLocale().value_or(QLocale());
}

void SetLanguageQLocale(const QString &ACode) {
  const QLocale locale = LocaleOfLanguageCode(ACode);
  QMutexLocker locker(&localeLock());
  chosenLocale() = locale;
}
