/*
 * Holds the character limit of each text column and measures, cuts or refuses texts against it.
 * FitToColumn looks the limit up and lets FitText shorten the text, while RequireTextFits raises
 * instead of cutting. Limits count code points, whereas QString's size counts UTF-16 units, so
 * both first try the cheap size test and count only when it fails. A limit of 0 means no limit is
 * known, and the text passes unchanged.
 */
#include "base/BaseTextColumns.h"

#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"

#include <QHash>
#include <QTextBoundaryFinder>

namespace talvenor::base {

qsizetype TextColumnChars(const QString &Column) {
  // The lookup is case-sensitive, so a misspelt column gets 0 and is treated as unlimited.
  static const QHash<QString, qsizetype> columns{
      {QStringLiteral("Album_Name"), 255},     {QStringLiteral("Artist_Name"), 255},
      {QStringLiteral("Artist_Comment"), 511}, {QStringLiteral("Composer_Name"), 255},
      {QStringLiteral("Country_Name"), 255},   {QStringLiteral("Fade_Name"), 255},
      {QStringLiteral("File_Name"), 255},      {QStringLiteral("File_Path"), 4096},
      {QStringLiteral("File_CD"), 255},        {QStringLiteral("File_Song"), 255},
      {QStringLiteral("File_Comment"), 511},   {QStringLiteral("Text_File"), 4096},
      {QStringLiteral("File_Title"), 255},     {QStringLiteral("Info_Name"), 255},
      {QStringLiteral("User_Name"), 30},       {QStringLiteral("Mood_Name"), 255},
      {QStringLiteral("Partition_Name"), 255}, {QStringLiteral("Partition_Folder"), 4096},
      {QStringLiteral("Producer_Name"), 255},  {QStringLiteral("Rate_Name"), 255},
      {QStringLiteral("Sex_Name"), 63},        {QStringLiteral("Style_Name"), 63},
      {QStringLiteral("Temp_Name"), 255},      {QStringLiteral("TextAuthor_Name"), 255},
      {QStringLiteral("Type_Name"), 63},
  };
  return columns.value(Column, 0);
}

QString FitText(const QString &Text, qsizetype Chars, bool *Cut) {
  if (Cut)
    *Cut = false;
  // Most texts fit by their length in UTF-16 units already, which no count of code points exceeds.
  if (Chars <= 0 || Text.size() <= Chars)
    return Text;
  // Surrogate pairs take two units but count once: 200 emoji of one pair each have size 400 and
  // still fit 255.
  if (Text.toUcs4().size() <= Chars)
    return Text;
  if (Cut)
    *Cut = true;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, Text);
  qsizetype fits = 0;  // the end, in UTF-16 units, of the last whole character that fits
  qsizetype counted = 0, at = 0;
  for (qsizetype next = graphemes.toNextBoundary(); next != -1; next = graphemes.toNextBoundary()) {
    // Counts each surrogate pair once, at its high half; at carries on from the previous boundary,
    // so no unit is counted twice.
    for (; at < next; ++at)
      if (!Text[at].isLowSurrogate())
        ++counted;
    // Leaves before fits moves on. With Chars 3 and "abe" plus a combining accent, the boundaries
    // 1, 2 and 4 count 1, 2 and 4, so the result is "ab".
    if (counted > Chars)
      break;
    fits = next;
  }
  // Empty when the very first character alone has more code points than Chars.
  return Text.left(fits);
}

QString FitToColumn(const QString &Text, const QString &Column, bool *Cut) {
  return FitText(Text, TextColumnChars(Column), Cut);
}

qsizetype TextChars(const QString &Text) {
  qsizetype chars = 0;
  for (const QChar c : Text)
    if (!c.isLowSurrogate())
      ++chars;
  return chars;
}

void RequireTextFits(const QString &Text, const QString &Column, const QString &Field) {
  const qsizetype limit = TextColumnChars(Column);
  // No count of code points exceeds the length in UTF-16 units.
  if (limit <= 0 || Text.size() <= limit)
    return;
  const qsizetype chars = TextChars(Text);
  if (chars > limit)
    throw Exception(
        LangFormat(QStringLiteral("Error.Text.TooLong"), Field, QString::number(chars), QString::number(limit)));
}

}  // namespace talvenor::base
