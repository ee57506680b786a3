// The identified list: identifier index and refusal of duplicates.
#include "foundation/DataLists.h"

#include "foundation/ColorUtil.h"
#include "foundation/Language_Functions.h"

namespace {

/// Suspends the index for the scope and rebuilds it afterwards when it was on before.
class SuspendedHash {
public:
  explicit SuspendedHash(TIDPropList &list) : list_(list), wasOn_(list.UseIDHash) { list_.UseIDHash = false; }
  // Runs after an exception too, so a failed Assign still gets its index back. An index that was
  // off before stays off.
  ~SuspendedHash() {
    if (wasOn_) {
      list_.UseIDHash = true;
      list_.UpdateHash();
    }
  }

private:
  TIDPropList &list_;
  bool wasOn_;
};

}  // namespace

TIDPropList::TIDPropList(bool AOwnsObjects) : TPropList(AOwnsObjects) {
  SetItemFactory([] { return std::make_unique<TBasicIDProp>(); }, TBasicIDProp::StaticClassName());
  OnCompare = &TIDPropList::CompareIDs;
}

TIDPropList::~TIDPropList() = default;

// The order is case-sensitive whatever FCaseSensitiveHash says, so "a" and "A" can share one index
// key and still sort apart.
int TIDPropList::CompareIDs(TBasicProp *A, TBasicProp *B) {
  const int c =
      QString::compare(static_cast<TBasicIDProp *>(A)->ID(), static_cast<TBasicIDProp *>(B)->ID(), Qt::CaseSensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Lookups and insertions must both build their key here. With FCaseSensitiveHash off, "Ab" and
// "AB" give the same key and count as duplicates. After a change of that flag the stored keys are
// stale until UpdateHash runs.
QString TIDPropList::hashKey(const TDataID &ID) const { return FCaseSensitiveHash ? QString(ID) : ID.toLower(); }

// The duplicate check comes before the base insertion, so a refused item never enters the list,
// and the key is stored only once the item is in. Items without an identifier are not indexed, so
// a list can hold several of them.
void TIDPropList::InsertItem(TAbstractData *Value, bool DoSort, int Index) {
  auto *item = static_cast<TBasicIDProp *>(Value);
  const TDataID id = item->ID();
  if (UseIDHash && !id.IsNone() && FIDHash.contains(hashKey(id)))
    throw EPropDuplicateError(LangFormat(QStringLiteral("DuplicateValue"), QString(id)));
  TPropList::InsertItem(Value, DoSort, Index);
  if (UseIDHash && !id.IsNone())
    FIDHash.insert(hashKey(id), item);
}

void TIDPropList::Clear() {
  FIDHash.clear();
  TPropList::Clear();
}

bool TIDPropList::IsDuplicate(TAbstractData *Value) { return HasID(static_cast<TBasicIDProp *>(Value)->ID()); }

// With the index off, InsertItem accepts duplicates while reading. OnAfterRead then rebuilds the
// index and drops the later ones, so a repeated identifier in the text does not stop the load.
void TIDPropList::OnBeforeRead(const TTextLines &SL, bool &Loaded) {
  TPropList::OnBeforeRead(SL, Loaded);
  UseIDHash = false;
}

void TIDPropList::OnAfterRead(const TTextLines &SL) {
  TPropList::OnAfterRead(SL);
  UpdateHash();
}

// The key is erased only if it leads to this very item, since another item with the same
// identifier may be the indexed one.
void TIDPropList::dropKey(TBasicIDProp *Item) {
  const TDataID id = Item->ID();
  if (UseIDHash && !id.IsNone()) {
    const auto it = FIDHash.constFind(hashKey(id));
    if (it != FIDHash.cend() && it.value() == Item)
      FIDHash.erase(it);
  }
}

void TIDPropList::Remove(TAbstractData *Value) {
  // Checked before dropKey, so a last item that has to stay also keeps its key.
  if (!AllowEmpty() && Count() == 1)
    return;
  // The key goes first because the identifier is read from the item, which may be gone after the
  // base call.
  if (IndexOf(Value) >= 0)
    dropKey(static_cast<TBasicIDProp *>(Value));
  TPropList::Remove(Value);
}

void TIDPropList::WriteIDs(QStringList &SL, bool AddSection) { Ini->ListSaveToStrings(SL, AddSection, true); }

void TIDPropList::Assign(const TPropList &List, bool Copy) {
  SuspendedHash suspended(*this);
  TPropList::Assign(List, Copy);
}

std::vector<std::unique_ptr<TAbstractData>> TIDPropList::ExtractAll() {
  if (UseIDHash)
    FIDHash.clear();
  return TPropList::ExtractAll();
}

// Searches the index, not the list. With NotNull a miss gives the list's default item instead of
// null.
TBasicIDProp *TIDPropList::FindByID(const TDataID &ID, bool NotNull) {
  TBasicIDProp *found = ID.IsNone() ? nullptr : FIDHash.value(hashKey(ID), nullptr);
  if (!found && NotNull)
    return static_cast<TBasicIDProp *>(GetDefault());
  return found;
}

// Rebuilds the index from the list and leaves it switched on, whatever it was before. For the
// identifiers A, B, A the third item finds its key taken and leaves the list, so the first holder
// wins.
void TIDPropList::UpdateHash() {
  FIDHash.clear();
  UseIDHash = false;
  // The destructor switches the index on even if the loop throws. During the loop it stays off, so
  // dropKey leaves the half-built index alone.
  struct Reenable {
    TIDPropList &list;
    ~Reenable() { list.UseIDHash = true; }
  } reenable{*this};
  for (int i = 0; i < Count();) {
    auto *item = Items(i);
    const TDataID id = item->ID();
    const QString key = hashKey(id);
    if (id.IsNone() || !FIDHash.contains(key)) {
      if (!id.IsNone())
        FIDHash.insert(key, item);
      ++i;
      continue;
    }
    // A later duplicate leaves the list. A reference list may hold one object twice: only this
    // later place goes (Remove would take the first).
    const int before = Count();
    if (IndexOf(item) < i)
      TakeAt(i);
    else
      Remove(item);
    // After a removal the next item has moved into place i, so i advances only when nothing was
    // removed.
    if (Count() == before)
      ++i;  // the list keeps it (AllowEmpty)
  }
}

bool TIDPropList::HasID(const TDataID &ID) const { return !ID.IsNone() && FIDHash.contains(hashKey(ID)); }

// The index holds objects and not positions, which shift with insertions and sorting, so the
// position is looked up in the list.
int TIDPropList::IndexOfID(const TDataID &ID) const {
  if (ID.IsNone())
    return -1;
  TBasicIDProp *item = FIDHash.value(hashKey(ID), nullptr);
  return item ? IndexOf(item) : -1;
}

bool TIDPropList::RemoveID(const TDataID &ID) {
  const bool has = HasID(ID);
  if (has)
    Remove(FindByID(ID, false));
  return has;
}

bool TIDPropList::ReplaceID(const TDataID &FromID, const TDataID &ToID) {
  TBasicIDProp *item = FindByID(FromID, false);
  if (!item)
    return false;
  item->SetID(ToID);
  return true;
}

// Hands the item over to the caller, or returns null if it is not in the list. The key is dropped
// while the item is still in place.
std::unique_ptr<TBasicIDProp> TIDPropList::Extract(TBasicIDProp *Value) {
  RequireOwnership(true, "Extract");
  const int i = IndexOf(Value);
  if (i < 0)
    return nullptr;
  dropKey(Value);
  return std::unique_ptr<TBasicIDProp>(static_cast<TBasicIDProp *>(TakeAt(i)));
}

QString TIDPropList::GetIDList(const QString &Delimeter) const {
  QString text;
  for (int i = 0; i < Count(); ++i) {
    if (!text.isEmpty())
      text += Delimeter;
    text += Items(i)->ID();
  }
  return text;
}

void TIDPropList::SortByID() { TPropList::Sort(&TIDPropList::CompareIDs); }

// Refills this reference list with objects that Values holds, in the order of the text. The items
// parsed here serve only for their identifiers and die with the temporary list; identifiers
// unknown to Values are left out.
void TIDPropList::ReRead(const QStringList &AStrings, TIDPropList &Values) {
  RequireOwnership(false, "ReRead");
  if (&Values == this)
    throw EListOwnershipError(QStringLiteral("ReRead: a list cannot re-read from itself"));
  Clear();
  TIDPropList read(true);
  read.SetItemFactory(ItemFactory(), ItemClassName());
  read.Ini->Assign(*Ini);
  read.ReadStrings(TTextLines(AStrings));
  for (int i = 0; i < read.Count(); ++i)
    if (TBasicIDProp *value = Values.FindByID(read.Items(i)->ID(), false))
      Add(value, false);
}

// Makes at most six attempts to find a colour unlike those in the list. If all six are similar,
// the last one is used, so a crowded list still gets an answer.
TColor TIDPropList::RandomColor() const {
  TColor color = clBlack;
  for (int attempt = 0; attempt < 6; ++attempt) {
    color = ColorUtil.NextHSVColor();
    bool similar = false;
    for (int i = 0; i < Count() && !similar; ++i)
      similar = TColorUtil::SameColor(color, Items(i)->Color, 15);
    if (!similar)
      break;
  }
  return color;
}

void TIDPropList::RandomizeColors() {
  for (int i = 0; i < Count(); ++i)
    Items(i)->Color = RandomColor();
}
