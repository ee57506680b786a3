// The files an add or a synchronisation could not take, said to the user with their reasons.
#include "base/BaseRun.h"

#include "foundation/Exception_Functions.h"
#include "foundation/Language_Functions.h"

namespace {

/// Files named in one message at most: a box of hundreds of lines helps nobody, the log has all.
constexpr qsizetype kFilesShown = 10;

}  // namespace

void TFailedFiles::Add(const QString &APath, const std::exception_ptr &AError) {
  Items.append({APath, TExceptionInfo::Describe(AError).ExceptionMessage});
}

QString TFailedFiles::Summary() const {
  if (IsEmpty())
    return {};
  QStringList lines{LangFormat(QStringLiteral("FailedFiles.Summary"), QString::number(Items.size()))};
  for (qsizetype i = 0; i < std::min(Items.size(), kFilesShown); ++i)
    lines << LangFormat(QStringLiteral("FailedFiles.Item"), Items[i].Path, Items[i].Reason);
  if (Items.size() > kFilesShown)
    lines << LangFormat(QStringLiteral("FailedFiles.More"), QString::number(Items.size() - kFilesShown),
                        ExceptionUtil.GetLogFileName());
  return lines.join(QLatin1Char('\n'));
}

QString TCutTexts::Summary() const {
  if (IsEmpty())
    return {};
  QStringList lines{LangFormat(QStringLiteral("CutTexts.Summary"), QString::number(Items.size()))};
  for (qsizetype i = 0; i < std::min(Items.size(), kFilesShown); ++i) {
    QStringList fields;
    for (const QString &column : Items[i].Columns)
      fields << LangText(QStringLiteral("SaveConflict.Field.") + column);
    lines << LangFormat(QStringLiteral("FailedFiles.Item"), Items[i].Path, fields.join(QStringLiteral(", ")));
  }
  if (Items.size() > kFilesShown)
    lines << LangFormat(QStringLiteral("CutTexts.More"), QString::number(Items.size() - kFilesShown));
  return lines.join(QLatin1Char('\n'));
}
