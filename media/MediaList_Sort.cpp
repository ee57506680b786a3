#include "media/Class_Media.h"

#include "foundation/Text_Functions.h"

#include <unordered_map>

// Every sort goes through the list's stable sort: several of these comparisons (texts compared
// over the shorter length, variants that cannot be compared) are no strict weak order, and a
// stable merge keeps equal items in their order instead of running off the range.

namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
int compareNumbers(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Ordinal, with A..Z folded to a..z and nothing else.
int compareAsciiNoCase(const QString &a, const QString &b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x >= u'A' && x <= u'Z')
      x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z')
      y = char16_t(y + 32);
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

int TMediaList::DefaultCompare(TMedia *Left, TMedia *Right) {
  if (Left->SortIndex != Right->SortIndex)
    return Left->SortIndex < Right->SortIndex ? -1 : 1;
  if (const int c = sign(Left->Title().compare(Right->Title(), Qt::CaseSensitive)))
    return c;
  return sign(Left->FileName().compare(Right->FileName(), Qt::CaseSensitive));
}

void TMediaList::SortAlpha(bool Reverse) {
  const int dir = Reverse ? -1 : 1;
  Sort([dir](TMedia *l, TMedia *r) { return dir * compareAsciiNoCase(l->Title(), r->Title()); });
}

void TMediaList::SortDuration(bool Reverse) {
  const int dir = Reverse ? -1 : 1;
  Sort([dir](TMedia *l, TMedia *r) {
    const int c = compareNumbers(l->Duration(), r->Duration());
    return dir * (c ? c : DefaultCompare(l, r));
  });
}

void TMediaList::SortLogTime(bool Reverse) {
  for (int i = 0; i < Count(); ++i)
    Items(i)->SortIndex = i;
  const int dir = Reverse ? -1 : 1;
  Sort([dir](TMedia *l, TMedia *r) {
    const int c = compareNumbers(l->LogStartTime, r->LogStartTime);
    return dir * (c ? c : DefaultCompare(l, r));
  });
  for (TMedia *item : *this)
    item->SortIndex = 0;
}

void TMediaList::SortByTag(int ColumnTag, bool ReverseSort) {
  // Each item's key once: the comparisons would make both items' cell texts (times formatted,
  // numbers read back from them) again for every one of their n log n.
  std::unordered_map<const TMedia *, TMediaColumns::TSortKey> keys;
  keys.reserve(size_t(Count()));
  for (TMedia *item : *this)
    keys.emplace(item, TMediaColumns::SortKey(ColumnTag, *item));
  const int dir = ReverseSort ? -1 : 1;
  Sort([dir, &keys](TMedia *l, TMedia *r) {
    int c = TMediaColumns::CompareKeys(keys.at(l), keys.at(r));
    if (!c)
      c = compareNumbers(l->LogStartTime, r->LogStartTime);
    if (!c)
      c = DefaultCompare(l, r);
    return dir * c;
  });
}

void TMediaList::SortByReportValue(const QString &SortBy, bool GroupSpots) {
  struct Key {
    QString name;
    int direction;
  };
  std::vector<Key> keys;
  for (const QString &part : SortBy.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (part.startsWith(QLatin1Char('-')))
      keys.push_back({part.mid(1), -1});
    else
      keys.push_back({part, 1});
  }
  if (keys.empty())
    return;
  const auto compare = [&keys](TMedia *l, TMedia *r) {
    for (const Key &key : keys) {
      QVariant a, b;
      l->ReportValue(key.name, a, QString());
      r->ReportValue(key.name, b, QString());
      if (const int c = sign(CompareVariants(a, b)))
        return c * key.direction;
    }
    return 0;
  };
  Sort(compare);
  if (!GroupSpots)
    return;
  for (int i = Count() - 1; i > 0; --i) {
    TMedia *earlier = Items(i - 1);
    TMedia *later = Items(i);
    if (compare(earlier, later) != 0)
      continue;
    const TDateTime total = earlier->GetDurationTotal() + later->GetDurationTotal();
    earlier->SpotsCount += later->SpotsCount;
    if (earlier->SpotsCount != 0)
      earlier->SetDuration(total / earlier->SpotsCount);
    Delete(i);
  }
}
