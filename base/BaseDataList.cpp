// The record list core: the table's order, loading from a result set, look-ups by DBID and name.
#include "base/BaseDataList.h"

#include "base/BaseData.h"
#include "base/BaseFileSortKeys.h"
#include "base/BaseValue.h"
#include "base/BaseTableType.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace {

int valueOf(const TBaseData *Item) { return static_cast<const TBaseValue *>(Item)->Value.AsInteger(); }

/// The case-sensitive collator of the user's locale.
QCollator nameCollator() {
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseSensitive);
  return collator;
}

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

}  // namespace

std::vector<QCollatorSortKey> talvenor::base::lowerCollationKeys(const QLocale &Locale, int Count,
                                                                 const std::function<QString(int)> &TextAt) {
  // A key costs microseconds (lower-casing, then the collator's key): a whole base's worth is
  // made on a few threads, each with a collator of its own (a collator is not to be shared).
  constexpr int kPerThread = 20000;
  const int threads = std::clamp(std::min(Count / kPerThread, int(std::thread::hardware_concurrency())), 1, 4);
  std::vector<std::vector<QCollatorSortKey>> parts(static_cast<size_t>(threads));
  std::vector<std::exception_ptr> errors(static_cast<size_t>(threads));
  const auto makeKeys = [&](int part, int from, int to) {
    try {
      QCollator collator{Locale};
      collator.setCaseSensitivity(Qt::CaseSensitive);
      std::vector<QCollatorSortKey> &keys = parts[size_t(part)];
      keys.reserve(size_t(to - from));
      for (int i = from; i < to; ++i)
        keys.push_back(collator.sortKey(Locale.toLower(TextAt(i))));
    } catch (...) {
      errors[size_t(part)] = std::current_exception();  // raised again on the calling thread
    }
  };
  {
    std::vector<std::jthread> workers;
    const auto bound = [Count, threads](int part) { return int(qint64(Count) * part / threads); };
    for (int t = 1; t < threads; ++t)
      workers.emplace_back(makeKeys, t, bound(t), bound(t + 1));
    makeKeys(0, 0, bound(1));
  }
  for (const std::exception_ptr &error : errors)
    if (error)
      std::rethrow_exception(error);
  std::vector<QCollatorSortKey> keys = std::move(parts[0]);
  keys.reserve(size_t(Count));
  for (size_t t = 1; t < parts.size(); ++t)
    for (QCollatorSortKey &key : parts[t])
      keys.push_back(std::move(key));
  return keys;
}

std::vector<int> talvenor::base::lowerCollationRanks(const QLocale &Locale, int Count,
                                                     const std::function<QString(int)> &TextAt) {
  std::vector<int> distinctOf(static_cast<size_t>(std::max(Count, 0)));
  QList<QString> distinct;
  {
    QHash<QString, int> seen;
    seen.reserve(Count);
    for (int i = 0; i < Count; ++i) {
      const QString text = TextAt(i);
      auto at = seen.constFind(text);
      if (at == seen.cend()) {
        at = seen.insert(text, int(distinct.size()));
        distinct.append(text);
      }
      distinctOf[size_t(i)] = *at;
    }
  }
  const std::vector<QCollatorSortKey> keys =
      lowerCollationKeys(Locale, int(distinct.size()), [&distinct](int i) { return distinct.at(i); });
  std::vector<int> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = int(i);
  std::sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
  std::vector<int> rankOf(keys.size());
  int rank = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && keys[size_t(order[i - 1])].compare(keys[size_t(order[i])]) != 0)
      ++rank;
    rankOf[size_t(order[i])] = rank;
  }
  for (int &value : distinctOf)
    value = rankOf[size_t(value)];
  return distinctOf;
}

TBaseDataListCommon::TBaseDataListCommon(bool AOwnsObjects) : TIDPropList(AOwnsObjects) {
  SetItemFactory([] { return std::make_unique<TBaseData>(); }, TBaseData::StaticClassName());
  OnCompare = [this](TBasicProp *A, TBasicProp *B) {
    return CompareItems(static_cast<TBaseData *>(A), static_cast<TBaseData *>(B));
  };
}

TBaseDataListCommon::~TBaseDataListCommon() = default;

std::unique_ptr<TAbstractData> TBaseDataListCommon::NewItem() {
  std::unique_ptr<TAbstractData> item = TIDPropList::NewItem();
  static_cast<TBaseData *>(item.get())->List = this;
  return item;
}

TBaseData *TBaseDataListCommon::prototype() const {
  // The prototype is made on first use; making it does not change what the list holds.
  return static_cast<TBaseData *>(const_cast<TBaseDataListCommon *>(this)->EmptyProp());
}

TBaseTableType TBaseDataListCommon::GetTable() const {
  if (FTable != tblNone)
    return FTable;
  return prototype()->Table;
}

bool TBaseDataListCommon::IsValueTable() const { return dynamic_cast<const TBaseValue *>(prototype()) != nullptr; }

QString TBaseDataListCommon::GetCaption() const { return TBaseTableType::GetCaption(GetTable()); }

int TBaseDataListCommon::CompareItems(const TBaseData *Left, const TBaseData *Right) const {
  if (IsValueTable()) {
    const int a = valueOf(Left), b = valueOf(Right);
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  const QLocale locale;
  return sign(nameCollator().compare(locale.toLower(Left->Name.AsString()), locale.toLower(Right->Name.AsString())));
}

void TBaseDataListCommon::Sort() {
  // The same order as CompareItems, with each item's key (its value, or its name lower-cased and
  // turned into a collation key) made once instead of at every comparison.
  const int n = Count();
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    order[size_t(i)] = i;
  if (IsValueTable()) {
    std::vector<int> values;
    values.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
      values.push_back(valueOf(Items(i)));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[size_t(a)] < values[size_t(b)]; });
  } else {
    const std::vector<QCollatorSortKey> keys =
        talvenor::base::lowerCollationKeys(QLocale(), n, [this](int i) { return Items(i)->Name.AsString(); });
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
  }
  // Put the items in that order; the identifier index keeps pointing at the same items.
  const QList<TAbstractData *> items = ItemList();
  TakeAll();
  for (int index : order)
    TDataList::InsertItem(items[index], false, -1);
}

QString TBaseDataListCommon::GetSelectSQL() const { return QStringLiteral("SELECT * FROM `:Table`"); }

void TBaseDataListCommon::ParseDataSet(TDBQuery &AData) {
  for (; !AData.Eof(); AData.Next()) {
    std::unique_ptr<TAbstractData> item = NewItem();
    static_cast<TBaseData *>(item.get())->ParseDataSet(AData);
    Add(std::move(item), false, -1);  // raises for a duplicate identifier (the item is then freed)
  }
  Sort();
  // No UpdateHash: every Add above indexed its record and refused a repeated identifier, so a
  // rebuild would give the same index (it only ever drops later duplicates).
}

TBaseData *TBaseDataListCommon::FindByDBID(const TInteger &DBID) {
  const TDataID id = TBaseData::DBIDToID(DBID);
  return id.IsNone() ? nullptr : static_cast<TBaseData *>(FindByID(id));
}

bool TBaseDataListCommon::HasDBID(const TInteger &DBID) const {
  const TDataID id = TBaseData::DBIDToID(DBID);
  return !id.IsNone() && HasID(id);
}

TBaseData *TBaseDataListCommon::FindByName(const QString &Name) { return ByIndex(IndexOfName(Name, 0, false)); }

int TBaseDataListCommon::IndexOfName(const QString &Name, int StartIndex, bool Substring) const {
  const QLocale locale;
  const QString lowerName = Substring ? locale.toLower(Name) : QString();
  const auto matches = [&](const TBaseData *item) {
    const QString name = item->Name.AsString();
    if (StrSameText(name, Name))
      return true;
    return Substring && !Name.isEmpty() && locale.toLower(name).contains(lowerName);
  };
  const int start = std::max(StartIndex, 0);
  for (int i = start; i < Count(); ++i)
    if (matches(Items(i)))
      return i;
  return start > 0 ? IndexOfName(Name, 0, Substring) : -1;
}
