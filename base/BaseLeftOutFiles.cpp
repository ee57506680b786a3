// What a folder add or a synchronisation left out, said to the user.
#include "base/BaseRun.h"

#include "foundation/Language_Functions.h"

namespace {

/// Names shown in one message at most; the rest are counted.
constexpr qsizetype kNamesShown = 5;

}  // namespace

int TLeftOutFiles::Count() const {
  int count = int(NotUTF8.size());
  for (const int n : NotMedia)
    count += n;
  return count;
}

QString TLeftOutFiles::Summary() const {
  if (IsEmpty())
    return {};
  QStringList reasons;
  if (!NotMedia.isEmpty()) {
    QStringList kinds;
    for (auto it = NotMedia.cbegin(); it != NotMedia.cend(); ++it)
      kinds << (it.key().isEmpty() ? LangText(QStringLiteral("LeftOut.NoExtension")) : u'.' + it.key()) +
                   QStringLiteral(": ") + QString::number(it.value());
    reasons << LangFormat(QStringLiteral("LeftOut.NotMedia"), kinds.join(QStringLiteral(", ")));
  }
  if (!NotUTF8.isEmpty()) {
    QStringList names = NotUTF8.mid(0, kNamesShown);
    if (NotUTF8.size() > kNamesShown)
      names << QStringLiteral("… (+%1)").arg(NotUTF8.size() - kNamesShown);
    reasons << LangFormat(QStringLiteral("LeftOut.NotUTF8"), names.join(QStringLiteral(", ")));
  }
  return LangFormat(QStringLiteral("LeftOut.Summary"), QString::number(Count()), reasons.join(QStringLiteral("; ")));
}
