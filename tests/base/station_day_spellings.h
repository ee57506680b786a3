#pragma once

// The station's day: the spellings a name is typed in at the workstations, and the key under which
// the names' column holds two spellings equal (its collation, utf8mb4_unicode_520_ci PAD SPACE),
// for the ledger to judge a typed name by the row it found.

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace talvenor::test::station {

/// Name spelled as users and tags write it: in another case, with a final space of another width
/// (no-break, en quad to hair space, narrow no-break, medium mathematical, ideographic), a space
/// and a character weighted as nothing (zero-width space, joiners, word joiner, byte order mark),
/// decomposed, in full-width letters. Which, Pick's choice of those.
inline QString spelledName(const QString &Name, int Pick) {
  static const QStringList endings{QStringLiteral("\u00a0"),  QStringLiteral("\u2000"),  QStringLiteral("\u2005"),
                                   QStringLiteral("\u200a"),  QStringLiteral("\u202f"),  QStringLiteral("\u205f"),
                                   QStringLiteral("\u3000"),  QStringLiteral(" \u200b"), QStringLiteral(" \u200c"),
                                   QStringLiteral(" \u200d"), QStringLiteral(" \u2060"), QStringLiteral(" \ufeff")};
  switch (Pick % 6) {
  case 0: return Name;
  case 1: return Name.toUpper();
  case 2: return Name + endings[(Pick / 6) % endings.size()];
  case 3: return Name.normalized(QString::NormalizationForm_D);
  case 4: {
    QString wide;
    for (const QChar c : Name)
      wide += c >= u'!' && c <= u'~' ? QChar(c.unicode() - u'!' + 0xFF01) : c;
    return wide;
  }
  default: return Name.toLower() + endings[(Pick / 6) % endings.size()];
  }
}

/// The names the day types: letters the collation folds (ё and е, ß and ss, accents, case).
inline const QStringList &typedNames() {
  static const QStringList names{QStringLiteral("ABBA"),   QStringLiteral("Ёлка"),    QStringLiteral("Елка"),
                                 QStringLiteral("Straße"), QStringLiteral("STRASSE"), QStringLiteral("Zoë"),
                                 QStringLiteral("Öst")};
  return names;
}

/// A typed name of the day in one of its spellings.
inline QString typedNameSpelled(QRandomGenerator &Random) {
  return spelledName(typedNames()[int(Random.bounded(typedNames().size()))], int(Random.bounded(72)));
}

/// Name as the names' column compares it, near enough for the day's spellings: without case,
/// accents and marks, characters weighted as nothing, final padding; full-width letters as their
/// plain forms, ß as ss.
inline QString collationKey(const QString &Name) {
  QString text = Name.normalized(QString::NormalizationForm_KD);
  text.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Other_Format; });
  while (!text.isEmpty() && text.back().isSpace())
    text.chop(1);
  return text.toCaseFolded().replace(QStringLiteral("\u00df"), QStringLiteral("ss"));
}

}  // namespace talvenor::test::station
