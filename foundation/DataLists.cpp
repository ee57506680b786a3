// The list core and the prop list's adding, removing, selection and sorting.
#include "foundation/DataLists.h"

#include "foundation/Text_Functions.h"

#include <QItemSelectionModel>
#include <QRandomGenerator>

#include <algorithm>

namespace {

[[noreturn]] void indexError(int index) {
  throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDataList

TDataList::TDataList(bool AOwnsObjects)
    : FOwnsObjects(AOwnsObjects),
      FItemClass([] { return std::make_unique<TAbstractData>(); }),
      FItemClassName(TAbstractData::StaticClassName()) {}

// Disposes of the items directly, since overrides of Clear in derived classes can no longer be
// reached from here.
TDataList::~TDataList() {
  for (TAbstractData *item : FItems)
    Dispose(item);
}

void TDataList::Dispose(TAbstractData *Item) const {
  if (FOwnsObjects)
    std::unique_ptr<TAbstractData>{Item};  // the list owned it
}

TAbstractData *TDataList::Items(int Index) const {
  if (!IsValidIndex(Index))
    indexError(Index);
  return FItems[Index];
}

// Value keeps the object until InsertItem returns. When an override refuses the item by raising,
// or the ownership check fails, the object is therefore destroyed with the argument.
TAbstractData *TDataList::Add(std::unique_ptr<TAbstractData> Value, bool DoSort, int Index) {
  RequireOwnership(true, "Add");
  InsertItem(Value.get(), DoSort, Index);
  return Value.release();  // owned by the list now
}

TAbstractData *TDataList::Add(TAbstractData *Value, bool DoSort, int Index) {
  RequireOwnership(false, "Add");
  InsertItem(Value, DoSort, Index);
  return Value;
}

void TDataList::InsertItem(TAbstractData *Value, bool DoSort, int Index) {
  // An Index equal to Count appends too: with three items, 2 inserts before the last one and 3
  // goes to the end.
  if (Index >= 0 && Index <= Count() - 1)
    FItems.insert(Index, Value);
  else
    FItems.append(Value);
  if (DoSort)
    Sort();
}

void TDataList::RequireOwnership(bool Owning, const char *Operation) const {
  if (FOwnsObjects != Owning)
    throw EListOwnershipError(QStringLiteral("%1: %2 of %3")
                                  .arg(QString::fromLatin1(Operation), ClassName(),
                                       Owning ? QStringLiteral("an owning list only, not of a reference list")
                                              : QStringLiteral("a reference list only, not of an owning list")));
}

void TDataList::Clear() {
  FReverseList.clear();
  // The member list is emptied before the first item is destroyed, so code run by an item's
  // destructor cannot find freed items in this list.
  const QList<TAbstractData *> items = std::exchange(FItems, {});
  for (TAbstractData *item : items)
    Dispose(item);
}

void TDataList::Exchange(int Index1, int Index2) {
  if (!IsValidIndex(Index1))
    indexError(Index1);
  if (!IsValidIndex(Index2))
    indexError(Index2);
  FItems.swapItemsAt(Index1, Index2);
}

bool TDataList::IsDuplicate(TAbstractData *) { throw EAbstractError(QStringLiteral("Abstract Error")); }

std::unique_ptr<TAbstractData> TDataList::NewItem() {
  std::unique_ptr<TAbstractData> item = FItemClass();
  item->DataFile.Assign(DataFile);
  return item;
}

void TDataList::OnAfterRead(const TTextLines &) {}
void TDataList::OnAfterWrite(QStringList &) {}
void TDataList::OnBeforeRead(const TTextLines &, bool &) {}
void TDataList::OnBeforeWrite(QStringList &) {}
void TDataList::ReadStrings(const TTextLines &) {}
void TDataList::Write(QStringList &, bool) {}
void TDataList::WriteIDs(QStringList &, bool) {}

// Matches by identity, and a Value that is not in the list is left alone, not destroyed. The item
// leaves the list before it is disposed of.
void TDataList::Remove(TAbstractData *Value) {
  const qsizetype i = FItems.indexOf(Value);
  if (i >= 0)
    Dispose(TakeAt(int(i)));
}

// Made through the virtual NewItem, so a derived list prepares it in its own way. It is kept apart
// from the items and not counted, and a later SetItemFactory does not replace one already made.
TAbstractData *TDataList::EmptyProp() {
  if (!FEmptyProp)
    FEmptyProp = NewItem();
  return FEmptyProp.get();
}

// On an empty list the order of the tests shows: -1 gives 0, but 0 gives -1. Check the result with
// IsValidIndex when the list may be empty.
int TDataList::GetValidIndex(int Index) const {
  if (Index < 0)
    return 0;
  if (Index > Count() - 1)
    return Count() - 1;
  return Index;
}

const QList<TAbstractData *> &TDataList::ReverseList() {
  // A snapshot taken at each call: items added or sorted later do not show in it, while removing
  // and clearing empty it so that it keeps no pointer to an item that left.
  FReverseList = FItems;
  std::reverse(FReverseList.begin(), FReverseList.end());
  return FReverseList;
}

void TDataList::SortBy(const std::function<int(TAbstractData *, TAbstractData *)> &Compare) {
  // The stable sort leaves items that compare equal in their present order, so successive sorts
  // can build on each other.
  std::stable_sort(FItems.begin(), FItems.end(), [&](TAbstractData *a, TAbstractData *b) { return Compare(a, b) < 0; });
}

void TDataList::SetItemFactory(TItemFactory Factory, const QString &ClassName) {
  FItemClass = std::move(Factory);
  FItemClassName = ClassName;
}

// Index must be valid, as takeAt does no range check that raises. After this call the list no
// longer answers for the item.
TAbstractData *TDataList::TakeAt(int Index) {
  FReverseList.clear();
  return FItems.takeAt(Index);
}

void TDataList::TakeAll() {
  FReverseList.clear();
  FItems.clear();
}

// ---------------------------------------------------------------------------------------------
// TPropList

TPropList::TPropList(bool AOwnsObjects) : TDataList(AOwnsObjects), Ini(std::make_unique<TIniParser>(this)) {
  // The items must be TBasicProp or descend from it, because the typed accessors cast to it
  // without a check.
  SetItemFactory([] { return std::make_unique<TBasicProp>(); }, TBasicProp::StaticClassName());
}

TPropList::~TPropList() = default;

bool TPropList::IsDuplicate(TAbstractData *) { return false; }

std::unique_ptr<TAbstractData> TPropList::NewItem() {
  std::unique_ptr<TAbstractData> item = TDataList::NewItem();
  if (auto *prop = dynamic_cast<TBasicProp *>(item.get()))
    prop->TakeListItemIDs(Ini->ItemIDs);
  return item;
}

void TPropList::OnCheckAfterRead() { Sort(); }

void TPropList::OnCheckBeforeWrite() {
  Sort();
  // Runs backwards so that a removal shifts only positions already visited. A sole remaining item
  // stays even when invalid if AllowEmpty is false.
  for (int i = Count() - 1; i >= 0; --i)
    if (!Items(i)->IsValid())
      Remove(Items(i));
}

void TPropList::ReadStrings(const TTextLines &SL) { Ini->ListReadStrings(SL); }

void TPropList::Remove(TAbstractData *Value) {
  // Looks only at the count, not at whether Value is the remaining item. Clear and TakeAll do not
  // pass through here and can still empty such a list.
  if (!AllowEmpty() && Count() == 1)
    return;
  TDataList::Remove(Value);
}

void TPropList::SetDefaultIni() {
  if (auto *prop = dynamic_cast<TBasicProp *>(EmptyProp()))
    Ini->Assign(prop->Ini());
}

void TPropList::Sort() {
  if (OnCompare)
    Sort(OnCompare);
}

void TPropList::Write(QStringList &SL, bool AddSection) { Ini->ListSaveToStrings(SL, AddSection, false); }

TBasicProp *TPropList::AddCopy(const TBasicProp *Value, bool DoSort, int Index) {
  if (!Value)
    return nullptr;
  // Value's own New comes first, and this list's factory is used only when it gives nothing. On a
  // reference list the Add below raises and the copy is destroyed.
  std::unique_ptr<TAbstractData> copy = Value->New();
  if (!copy)
    copy = NewItem();
  copy->Assign(*Value);
  return static_cast<TBasicProp *>(Add(std::move(copy), DoSort, Index));
}

void TPropList::AddList(const TPropList &List, bool DoSort, int Index) {
  RequireOwnership(false, "AddList");
  for (int i = 0; i < List.Count(); ++i) {
    Add(List.Items(i), false, Index);
    // Moving Index along keeps the source order: A and B added at 1 to X, Y give X, A, B, Y. With
    // -1 each item is appended. Sorting waits until all items are in.
    if (Index != -1)
      ++Index;
  }
  if (DoSort)
    Sort();
}

void TPropList::AddListCopy(const TPropList &List, bool DoSort, int Index) {
  RequireOwnership(true, "AddListCopy");
  for (int i = 0; i < List.Count(); ++i) {
    AddCopy(List.Items(i), false, Index);
    if (Index != -1)
      ++Index;
  }
  if (DoSort)
    Sort();
}

void TPropList::Assign(const TPropList &List, bool Copy) {
  // Checked before Clear, so a wrong kind of list raises with its items still in place. The self
  // test must also come first, or Clear would empty the source.
  RequireOwnership(Copy, "Assign");
  if (&List == this)
    return;
  Clear();
  if (Copy)
    AddListCopy(List, false);
  else
    AddList(List, false);
  DataFile.Assign(List.DataFile);
}

void TPropList::ClearSelection() {
  for (int i = 0; i < Count(); ++i)
    Items(i)->Selected = false;
}

// The unique_ptrs take over the raw pointers, and TakeAll must then forget them without disposing,
// or each item would be destroyed twice. A reference list returns an empty vector because others
// own its items.
std::vector<std::unique_ptr<TAbstractData>> TPropList::ExtractAll() {
  std::vector<std::unique_ptr<TAbstractData>> items;
  if (OwnsObjects())
    for (TAbstractData *item : ItemList())
      items.emplace_back(item);
  TakeAll();
  return items;
}

void TPropList::ClearExceptDefault() {
  // Compared by identity. Unless GetDefault is overridden, this is the EmptyProp object, which
  // does not stand among the items, so none of them is spared by this test.
  TAbstractData *keep = GetDefault();
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i) != keep)
      Remove(Items(i));
}

void TPropList::Crop(int NewCount, TDataSelectType DeleteMode) {
  NewCount = qMax(NewCount, 0);
  while (Count() > NewCount) {
    // Remove is virtual and may decline, and an unchanged count is the only sign of that; without
    // this test the loop would not end.
    const int before = Count();
    int index = 0;
    if (DeleteMode == dstFromEnd)
      index = Count() - 1;
    else if (DeleteMode == dstRandom)
      index = int(QRandomGenerator::global()->bounded(Count()));
    Remove(Items(index));
    if (Count() == before)
      break;  // the list keeps its last item
  }
}

TBasicProp *TPropList::RandomItem() const {
  return IsEmpty() ? nullptr : Items(int(QRandomGenerator::global()->bounded(Count())));
}

int TPropList::IndexOfFileName(const QString &FileName, int StartIndex) const {
  // Only the part after the last slash counts, so "a/x.txt" finds an item named "x.txt" from
  // another folder. Pass the last hit plus one as StartIndex to find the next.
  const QString name = FileName.mid(FileName.lastIndexOf(u'/') + 1);
  for (int i = qMax(StartIndex, 0); i < Count(); ++i)
    if (Items(i)->DataFile->FileNameOnly == name)
      return i;
  return -1;
}

TBasicProp *TPropList::FindByFileName(const QString &FileName, int StartIndex) const {
  return ByIndex(IndexOfFileName(FileName, StartIndex));
}

TPropList &TPropList::FromString(const QString &Value) {
  Ini->ListLoadFromString(Value);
  return *this;
}

bool TPropList::LoadFromStrings(const QStringList &AStrings) { return LoadFromLines(TTextLines(AStrings)); }

bool TPropList::LoadFromLines(const TTextLines &ALines) { return Ini->ListLoadFromStrings(ALines); }

QString TPropList::ToString() { return Ini->ListToString(); }

bool TPropList::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) {
  QString name = VarName;
  if (!StripDottedPrefix(name, Prefix))
    return false;
  if (!SameKey(name, QStringLiteral("Count")))
    return false;
  Value = Count();
  return true;
}

void TPropList::GetSelection(TPropList &SelectedList, bool DoCopy) const {
  SelectedList.RequireOwnership(DoCopy, "GetSelection");
  // Tested before Clear, which would otherwise wipe the very items whose selection is being read.
  if (&SelectedList == this)
    throw EListOwnershipError(QStringLiteral("GetSelection: a list cannot receive its own selection"));
  SelectedList.Clear();
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Selected) {
      if (DoCopy)
        SelectedList.AddCopy(Items(i), false);
      else
        SelectedList.Add(Items(i), false);
    }
}

void TPropList::SetSelection(const TPropList &SelectedList) {
  // Matches objects, not contents: a list filled by GetSelection with DoCopy holds other objects
  // and would deselect everything here.
  for (int i = 0; i < Count(); ++i)
    Items(i)->Selected = SelectedList.IndexOf(Items(i)) >= 0;
}

void TPropList::SelectionFromListView(const QItemSelectionModel *ListView) {
  if (!ListView || !ListView->model())
    return;
  // Row i stands for item i, so list and view must be in the same order. With five items and three
  // rows, the last two items keep their flags.
  const int rows = qMin(Count(), ListView->model()->rowCount());
  for (int i = 0; i < rows; ++i)
    Items(i)->Selected = ListView->isRowSelected(i);
}

void TPropList::SelectionToListView(QItemSelectionModel *ListView) const {
  if (!ListView || !ListView->model())
    return;
  const int rows = qMin(Count(), ListView->model()->rowCount());
  for (int i = 0; i < rows; ++i) {
    const QModelIndex index = ListView->model()->index(i, 0);
    // Deselect is sent explicitly so that rows selected earlier are cleared, and Rows extends the
    // change from column 0 to the whole row.
    ListView->select(index, (Items(i)->Selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                QItemSelectionModel::Rows);
  }
}

void TPropList::Sort(const TCompare &Comparison) {
  SortBy([&](TAbstractData *a, TAbstractData *b) {
    return Comparison(static_cast<TBasicProp *>(a), static_cast<TBasicProp *>(b));
  });
}

// Later names decide only when the earlier ones tie: "Kind,!Size" sorts by Kind, then by Size from
// high to low. Names are not trimmed, so a blank after the comma stays part of the name.
void TPropList::SortByReportValue(const QString &VarName, const QString &Prefix) {
  const QStringList names = VarName.split(u',');
  Sort([&](TBasicProp *a, TBasicProp *b) {
    for (const QString &sortName : names) {
      const int direction = sortName.contains(u'!') ? -1 : 1;
      QString name = sortName;
      name.remove(u'!');
      QVariant x, y;
      // The results are ignored: a name the item does not report may leave its variant invalid,
      // and that is what gets compared.
      a->ReportValue(name, x, Prefix);
      b->ReportValue(name, y, Prefix);
      const int c = CompareVariants(x, y);
      if (c != 0)
        return (c < 0 ? -1 : 1) * direction;
    }
    return 0;
  });
}

TIDPropList &TPropList::AsIDList() {
  // Gives the same object under its other type, so changes through the result change this list.
  auto *list = dynamic_cast<TIDPropList *>(this);
  if (!list)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  return *list;
}
