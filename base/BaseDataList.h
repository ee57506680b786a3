#pragma once

// The record lists over one table: `TBaseDataListCommon`, the core every typed list shares and
// the view the base layer, the data object and the windows handle any of them through, and the
// owning, reference and value lists over it.

#include "base/BaseData.h"
#include "base/BaseTableType.h"

/// The list of the records of one table, over TBaseData: the non-template core of every typed
/// record list and the view through which the base layer, the data object and the user interface
/// handle any of them (`AsDataList` is the list itself). Made on its own as a reference list
/// (AOwnsObjects false), it gathers records owned elsewhere; its `Table` is then set from outside.
class TBaseDataListCommon : public TIDPropList {
public:
  explicit TBaseDataListCommon(bool AOwnsObjects = true);
  ~TBaseDataListCommon() override;
  QString ClassName() const override { return QStringLiteral("TBaseDataListCommon"); }

  TBaseData *Items(int Index) const { return static_cast<TBaseData *>(TDataList::Items(Index)); }
  TBaseData *ByIndex(int Index) const { return static_cast<TBaseData *>(TDataList::ByIndex(Index)); }

  /// A new record of the item class whose List is this list; the caller owns it.
  std::unique_ptr<TAbstractData> NewItem() override;
  /// The order of the table: value tables by Value (null as 0), the others by name lower-cased
  /// under the user's locale and collated by it. Equal records keep their relative order.
  void Sort() override;

  /// The statement that loads the table; ":Table" stands for the table name.
  virtual QString GetSelectSQL() const;
  /// One record per row from the current row on (EPropDuplicateError for an identifier already in
  /// the list; the records read before stay, unsorted), then Sort. The identifier index is kept
  /// up to date by each add, as a rebuild would leave it.
  virtual void ParseDataSet(TDBQuery &AData);

  TBaseDataListCommon &AsDataList() { return *this; }
  /// Through the identifier index; none for a null or 0 DBID.
  TBaseData *FindByDBID(const TInteger &DBID);
  bool HasDBID(const TInteger &DBID) const;
  TBaseData *FindByName(const QString &Name);
  /// The first record from StartIndex whose name equals Name ignoring the case of A..Z, or, with
  /// Substring, whose name lower-cased contains Name lower-cased (an empty Name only matches an
  /// empty name). With no match from a StartIndex > 0 the search runs once more from 0. -1 for none.
  int IndexOfName(const QString &Name, int StartIndex, bool Substring) const;
  /// The table set from outside, else that of the item class.
  TBaseTableType GetTable() const;
  void SetTable(TBaseTableType ATable) { FTable = ATable; }
  /// The item class is TBaseValue or derives from it.
  bool IsValueTable() const;
  /// TBaseTableType::GetCaption of GetTable.
  QString GetCaption() const;
  /// The comparison of the table's order (also installed as OnCompare).
  int CompareItems(const TBaseData *Left, const TBaseData *Right) const;

private:
  TBaseData *prototype() const;

  TBaseTableType FTable = tblNone;
};

/// The owning typed list of the records of class T (a TBaseData): takes records only as
/// std::unique_ptr. TBaseDataRefList<T> holds records other lists own.
template <typename T>
class TBaseDataList : public TTypedPropList<T, TBaseDataListCommon> {
public:
  TBaseDataList() : TTypedPropList<T, TBaseDataListCommon>(true) { this->setTypedFactory(); }
  using TTypedPropList<T, TBaseDataListCommon>::Add;
  /// An owning list takes records only as std::unique_ptr.
  T *Add(T *, bool = false, int = -1) = delete;
  QString ClassName() const override { return QStringLiteral("TBaseDataList<%1>").arg(T::StaticClassName()); }

  T *FindByDBID(const TInteger &DBID) { return static_cast<T *>(TBaseDataListCommon::FindByDBID(DBID)); }
  T *FindByName(const QString &Name) { return static_cast<T *>(TBaseDataListCommon::FindByName(Name)); }
  T *FindByID(const TDataID &ID, bool NotNull = false) override {
    return static_cast<T *>(TIDPropList::FindByID(ID, NotNull));
  }

protected:
  /// For the reference lists.
  struct RefTag {};
  explicit TBaseDataList(RefTag) : TTypedPropList<T, TBaseDataListCommon>(false) { this->setTypedFactory(); }
};

/// A list of records of class T that other lists own (a selection, the records a view shows).
template <typename T, typename Base = TBaseDataList<T>>
class TBaseDataRefList : public Base {
public:
  TBaseDataRefList() : Base(typename Base::RefTag{}) {}
  TALVENOR_REFERENCE_LIST_ADDS(T)
};

/// The list of value records (ordered by Value); adds nothing.
template <typename T>
class TBaseValueList : public TBaseDataList<T> {
public:
  using TBaseDataList<T>::TBaseDataList;
};
