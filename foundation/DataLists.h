#pragma once

// Generic data lists. The logic lives in three non-template classes that hold their items as
// base pointers:
//   TDataList     the owning list with default item, item factory and read/write hooks;
//   TPropList     items are TBasicProp: text form, files and folders, selection, copying,
//                 sorting and per-item processing;
//   TIDPropList   items are TBasicIDProp: identifier index and refusal of duplicates.
// The templates TAbstractDataList<T>, TBasicPropList<T> and TBasicIDPropList<T> put typed access
// on top (items as T*). TPropList and TIDPropList are therefore the untyped views of every typed
// list: AsList() / AsIDList() give the same object, never a copy.
//
// Ownership: no item is ever owned by two lists. An owning list (the typed lists
// TBasicPropList<T>, TBasicIDPropList<T>) takes items only as std::unique_ptr (Add, and through
// copies and loads) and destroys them when it removes, clears or dies. A reference list
// (TBasicPropRefList<T>, TBasicIDPropRefList<T>) holds items another owner keeps: it takes them
// as raw pointers (Add(T*), AddList, Assign without copying, GetSelection without copying, ReRead)
// and only forgets them. Mixing the two raises EListOwnershipError before the list changes.
//
// The lists lock nothing: one thread at a time (the per-item processing hands items to a worker
// while the caller must leave the list alone).

#include "foundation/DataObjects.h"
#include "foundation/IniParser.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class IProcessDisplay;
class QItemSelectionModel;
class TIDPropList;

/// An owning list was asked to take an item it does not own, or a reference list to own one.
TALVENOR_DECLARE_EXCEPTION(EListOwnershipError, Exception);

/// Which end Crop removes from.
enum TDataSelectType { dstFromStart, dstFromEnd, dstRandom };

/// Declares the class name of a list class (shown in errors).
#define TALVENOR_DATA_LIST(Class)                                       \
public:                                                                 \
  QString ClassName() const override { return QStringLiteral(#Class); } \
                                                                        \
private:

// ---------------------------------------------------------------------------------------------

class TDataList {
public:
  using TItemFactory = std::function<std::unique_ptr<TAbstractData>()>;

  /// The file of the list, or the folder and mask of a folder-backed list.
  TDataFile DataFile;

  /// AOwnsObjects: the list owns its items (false: it refers to items another owner keeps).
  explicit TDataList(bool AOwnsObjects = true);
  virtual ~TDataList();
  TDataList(const TDataList &) = delete;
  TDataList &operator=(const TDataList &) = delete;

  virtual QString ClassName() const { return QStringLiteral("TDataList"); }
  /// Class name of the items the factory makes.
  const QString &ItemClassName() const { return FItemClassName; }
  bool OwnsObjects() const { return FOwnsObjects; }
  int Count() const { return int(FItems.size()); }
  /// The item at Index; ERangeError outside 0..Count-1.
  TAbstractData *Items(int Index) const;
  const QList<TAbstractData *> &ItemList() const { return FItems; }
  /// Position of the object in the list (identity), -1 when absent.
  int IndexOf(const TAbstractData *Value) const { return int(FItems.indexOf(const_cast<TAbstractData *>(Value))); }

  /// Owning lists: inserts at Index when 0 <= Index <= Count-1, else appends; then Sort when
  /// DoSort. The list owns Value afterwards; a refused Value is destroyed. Gives Value back.
  TAbstractData *Add(std::unique_ptr<TAbstractData> Value, bool DoSort = false, int Index = -1);
  /// Reference lists: the same, Value staying with its owner.
  TAbstractData *Add(TAbstractData *Value, bool DoSort = false, int Index = -1);
  /// Empties the list (destroying owned items).
  virtual void Clear();
  virtual void Exchange(int Index1, int Index2);
  /// The default item (EmptyProp unless overridden).
  virtual TAbstractData *GetDefault() { return EmptyProp(); }
  /// Whether the item may not join the list; abstract here (EAbstractError).
  virtual bool IsDuplicate(TAbstractData *Value);
  /// The item factory: a new item of the item class with the list's DataFile; the caller owns it.
  virtual std::unique_ptr<TAbstractData> NewItem();
  virtual void OnAfterRead(const TTextLines &SL);
  virtual void OnAfterWrite(QStringList &SL);
  virtual void OnBeforeRead(const TTextLines &SL, bool &Loaded);
  virtual void OnBeforeWrite(QStringList &SL);
  virtual void OnCheckAfterRead() {}
  virtual void OnCheckBeforeWrite() {}
  /// Reads the list's section of the lines.
  virtual void ReadStrings(const TTextLines &SL);
  /// Removes (and, when owning, destroys) the first occurrence of the object.
  virtual void Remove(TAbstractData *Value);
  /// Asked by the parser when the format is not set up.
  virtual void SetDefaultIni() {}
  virtual void Sort() {}
  virtual void Write(QStringList &SL, bool AddSection);
  virtual void WriteIDs(QStringList &SL, bool AddSection);

  /// The item or nullptr outside the list.
  TAbstractData *ByIndex(int Index) const { return IsValidIndex(Index) ? FItems[Index] : nullptr; }
  /// Removes the item at Index through Remove; ERangeError outside the list.
  void Delete(int Index) { Remove(Items(Index)); }
  void RemoveAt(int Index) { Delete(Index); }
  /// The default item, made on first request by the item factory and owned by the list.
  TAbstractData *EmptyProp();
  /// Index limited to 0..Count-1 (the lower bound tested first).
  int GetValidIndex(int Index) const;
  bool IsValidIndex(int Index) const { return Index >= 0 && Index < Count(); }
  /// The items in reverse order; valid until the next call.
  const QList<TAbstractData *> &ReverseList();
  /// Sorts by a three-way comparison (negative, 0, positive).
  void SortBy(const std::function<int(TAbstractData *, TAbstractData *)> &Compare);

  /// Sets the class the factory makes (descendant item classes).
  void SetItemFactory(TItemFactory Factory, const QString &ClassName);

protected:
  /// Puts Value at its place (see Add); an override may refuse it by raising.
  virtual void InsertItem(TAbstractData *Value, bool DoSort, int Index);
  /// EListOwnershipError unless the list owns its items (Owning) or refers to others' (!Owning).
  void RequireOwnership(bool Owning, const char *Operation) const;
  const TItemFactory &ItemFactory() const { return FItemClass; }
  /// Takes the item out without destroying it; the caller decides.
  TAbstractData *TakeAt(int Index);
  /// Takes every item out without destroying any.
  void TakeAll();
  /// Destroys an item when the list owns its items.
  void Dispose(TAbstractData *Item) const;

private:
  QList<TAbstractData *> FItems;
  bool FOwnsObjects;
  TItemFactory FItemClass;
  QString FItemClassName;
  std::unique_ptr<TAbstractData> FEmptyProp;
  QList<TAbstractData *> FReverseList;
};

// ---------------------------------------------------------------------------------------------

/// The untyped view of every list of TBasicProp items.
class TPropList : public TDataList {
public:
  using TCompare = std::function<int(TBasicProp *, TBasicProp *)>;
  using TItemProc = std::function<void(TBasicProp *)>;
  using TItemName = std::function<QString(TBasicProp *)>;
  using TListProc = std::function<void(TPropList *)>;

  /// The comparison of the default sort; none after construction.
  TCompare OnCompare;
  /// The list's own parser.
  std::unique_ptr<TIniParser> Ini;
  /// Set by the owner of the list while a load runs; the list itself does not read it.
  bool IsLoading = false;

  explicit TPropList(bool AOwnsObjects = true);
  ~TPropList() override;
  QString ClassName() const override { return QStringLiteral("TPropList"); }

  TBasicProp *Items(int Index) const { return static_cast<TBasicProp *>(TDataList::Items(Index)); }
  TBasicProp *ByIndex(int Index) const { return static_cast<TBasicProp *>(TDataList::ByIndex(Index)); }

  bool IsDuplicate(TAbstractData *Value) override;
  /// The factory's item, given the list's item keys when its parser has none.
  std::unique_ptr<TAbstractData> NewItem() override;
  /// Sorts.
  void OnCheckAfterRead() override;
  /// Sorts, then removes the invalid items (last to first).
  void OnCheckBeforeWrite() override;
  void ReadStrings(const TTextLines &SL) override;
  /// Keeps the last item when AllowEmpty is false.
  void Remove(TAbstractData *Value) override;
  /// Borrows section and item keys from the default item's parser.
  void SetDefaultIni() override;
  /// By OnCompare when set.
  void Sort() override;
  void Write(QStringList &SL, bool AddSection) override;

  /// A copy of Value (its New, else the factory's item) added; nullptr for no Value. Owning lists.
  virtual TBasicProp *AddCopy(const TBasicProp *Value, bool DoSort = false, int Index = -1);
  virtual bool AllowEmpty() const { return true; }
  /// Adds the items of the file at the end; true when the file gave something. Owning lists.
  virtual bool AppendFromFile(const QString &AFileName);
  /// Clear, then all items of List (as copies when Copy: owning lists; else the objects
  /// themselves: reference lists), then List's DataFile.
  virtual void Assign(const TPropList &List, bool Copy);
  virtual void ClearSelection();
  /// Empties the list without destroying any item: an owning list hands its items to the caller,
  /// a reference list just forgets them (and gives nothing back).
  [[nodiscard]] virtual std::vector<std::unique_ptr<TAbstractData>> ExtractAll();
  virtual bool LoadFromFile(const QString &AFileName = QString());
  /// Keeps the list in step with a folder of item files; true when anything changed. Owning lists.
  virtual bool LoadFromFolder(const QString &AFolder, bool Recurse, bool Append = false);
  /// LoadFromFolder for an existing folder, else LoadFromFile.
  virtual bool LoadFromPath(const QString &APath, bool Recurse);
  virtual bool LoadFromStrings(const QStringList &AStrings);
  /// LoadFromStrings of lines seen in place (a list file's decoded text).
  virtual bool LoadFromLines(const TTextLines &ALines);
  /// Loads an item from its file (the item's LoadFromFile).
  virtual bool ReloadItem(TBasicProp *Data, const QString &FileName);
  /// "Count" after the prefix test.
  virtual bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix);
  virtual void SaveToFile(const QString &AFileName = QString());
  /// One file per item (each item's GetDefaultFileName); then the item files of the folder that no
  /// item wrote are deleted, and the emptied sub-folders.
  virtual void SaveToFolder(const QString &AFolder = QString());
  /// Item selection from the rows of a view at the same positions.
  virtual void SelectionFromListView(const QItemSelectionModel *ListView);
  virtual void SelectionToListView(QItemSelectionModel *ListView) const;
  /// The list and every item take the name (items ignore an empty one).
  virtual void SetDataFileName(const QString &AFileName);
  virtual void SetDefault(TBasicProp *) {}
  /// The list's text with its section line.
  virtual QString ToString();

  /// The objects of List themselves: reference lists.
  void AddList(const TPropList &List, bool DoSort = false, int Index = -1);
  /// Copies of the items of List: owning lists.
  void AddListCopy(const TPropList &List, bool DoSort = false, int Index = -1);
  void AssignCopy(const TPropList &List) { Assign(List, true); }
  /// Removes every item but the default one.
  void ClearExceptDefault();
  /// Removes items from one end (or at random) down to NewCount.
  void Crop(int NewCount, TDataSelectType DeleteMode);
  bool IsEmpty() const { return Count() == 0; }
  TBasicProp *RandomItem() const;
  int IndexOfFileName(const QString &FileName, int StartIndex = 0) const;
  TBasicProp *FindByFileName(const QString &FileName, int StartIndex = 0) const;
  TPropList &FromString(const QString &Value);
  void SaveToPath(const QString &APath);
  TDataFile GetDataFile() const { return DataFile; }
  /// SelectedList is emptied and receives the selected items: copies when DoCopy (SelectedList
  /// owns them), else the items themselves (SelectedList must be a reference list).
  void GetSelection(TPropList &SelectedList, bool DoCopy) const;
  void SetSelection(const TPropList &SelectedList);
  void Sort(const TCompare &Comparison);
  /// Sort names separated by ","; a name containing "!" sorts descending.
  void SortByReportValue(const QString &VarName, const QString &Prefix = QString());
  /// Applies ItemMethod to each item on a worker thread, with progress on ProcDisplay (may be
  /// null; it must outlive the run), then OnFinished on the main thread. Returns at once.
  /// Main thread.
  void ProcessListAsync(IProcessDisplay *ProcDisplay, TItemName ItemName, TItemProc ItemMethod,
                        TListProc OnFinished = {});
  /// The same loop run synchronised on the main thread by a worker. Returns at once.
  void ProcessListSync(IProcessDisplay *ProcDisplay, TItemName ItemName, TItemProc ItemMethod);
  virtual void Update() {}
  TPropList &AsList() { return *this; }
  /// The list as an identified list; EInvalidCast when it is none.
  TIDPropList &AsIDList();

private:
  void processList(IProcessDisplay *ProcDisplay, TItemName ItemName, TItemProc ItemMethod, TListProc OnFinished,
                   bool Synchronized);
};

// ---------------------------------------------------------------------------------------------

/// The untyped view of every list of identified items.
class TIDPropList : public TPropList {
public:
  /// The index is maintained and duplicates refused; cleared while a list is read or assigned.
  bool UseIDHash = true;

  explicit TIDPropList(bool AOwnsObjects = true);
  ~TIDPropList() override;
  QString ClassName() const override { return QStringLiteral("TIDPropList"); }

  TBasicIDProp *Items(int Index) const { return static_cast<TBasicIDProp *>(TDataList::Items(Index)); }
  TBasicIDProp *ByIndex(int Index) const { return static_cast<TBasicIDProp *>(TDataList::ByIndex(Index)); }

  /// Index keys: the identifiers as they are (true, the default) or in lower case. Set before
  /// any item is added; a later change does not re-key the index.
  bool CaseSensitiveHash() const { return FCaseSensitiveHash; }
  void SetCaseSensitiveHash(bool Value) { FCaseSensitiveHash = Value; }

  void Clear() override;
  bool IsDuplicate(TAbstractData *Value) override;
  /// Rebuilds the index after reading.
  void OnAfterRead(const TTextLines &SL) override;
  /// Suspends the index while reading.
  void OnBeforeRead(const TTextLines &SL, bool &Loaded) override;
  void Remove(TAbstractData *Value) override;
  void WriteIDs(QStringList &SL, bool AddSection) override;
  void Assign(const TPropList &List, bool Copy) override;
  std::vector<std::unique_ptr<TAbstractData>> ExtractAll() override;

  /// The indexed item; the default item instead of nullptr when NotNull.
  virtual TBasicIDProp *FindByID(const TDataID &ID, bool NotNull = false);
  /// Re-indexes the items in order, dropping later duplicates.
  virtual void UpdateHash();

  bool HasID(const TDataID &ID) const;
  int IndexOfID(const TDataID &ID) const;
  /// Removes the item with the identifier; true when there was one.
  bool RemoveID(const TDataID &ID);
  /// The item takes ToID through SetID; the index is not re-keyed.
  bool ReplaceID(const TDataID &FromID, const TDataID &ToID);
  /// Takes the object out of an owning list and hands it to the caller; nullptr when it was not in
  /// the list. (A reference list forgets an item with Remove.)
  std::unique_ptr<TBasicIDProp> Extract(TBasicIDProp *Value);
  QString GetIDList(const QString &Delimeter) const;
  void SortByID();
  void DisableHash() { UseIDHash = false; }
  void EnableHash() { UseIDHash = true; }
  /// The list becomes the objects of Values named by the identifier lines of AStrings, in the
  /// text's order (objects of Values, not copies: reference lists).
  void ReRead(const QStringList &AStrings, TIDPropList &Values);
  /// A colour unlike the colours of the items (up to six tries).
  TColor RandomColor() const;
  void RandomizeColors();

  /// Identifiers compared as texts, ordinal and case-sensitive.
  static int CompareIDs(TBasicProp *A, TBasicProp *B);

protected:
  /// EPropDuplicateError when the identifier is already indexed (the list is then unchanged).
  void InsertItem(TAbstractData *Value, bool DoSort, int Index) override;

private:
  QString hashKey(const TDataID &ID) const;
  void dropKey(TBasicIDProp *Item);

  bool FCaseSensitiveHash = true;
  QHash<QString, TBasicIDProp *> FIDHash;
};

// ---------------------------------------------------------------------------------------------
// Typed lists

/// Typed access over one of the list cores. T is the item class.
template <typename T, typename Base>
class TTypedDataList : public Base {
public:
  using Base::Add;
  using Base::Base;
  using Base::Sort;

  T *Items(int Index) const { return static_cast<T *>(TDataList::Items(Index)); }
  T *operator[](int Index) const { return Items(Index); }
  T *ByIndex(int Index) const { return static_cast<T *>(TDataList::ByIndex(Index)); }
  T *First() const { return Items(0); }
  T *Last() const { return Items(this->Count() - 1); }
  T *EmptyProp() { return static_cast<T *>(TDataList::EmptyProp()); }
  T *GetDefaultT() { return static_cast<T *>(this->GetDefault()); }
  /// A new item of the list's item class; the caller owns it until it is added.
  std::unique_ptr<T> NewTypedItem() { return std::unique_ptr<T>(static_cast<T *>(this->NewItem().release())); }
  /// Owning lists: the list owns Value afterwards (a refused Value is destroyed).
  T *Add(std::unique_ptr<T> Value, bool DoSort = false, int Index = -1) {
    return static_cast<T *>(base()->Add(std::unique_ptr<TAbstractData>(std::move(Value)), DoSort, Index));
  }

  /// Iteration over T*.
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T *;
    using difference_type = std::ptrdiff_t;
    using pointer = T **;
    using reference = T *;
    explicit const_iterator(typename QList<TAbstractData *>::const_iterator it) : it_(it) {}
    T *operator*() const { return static_cast<T *>(*it_); }
    const_iterator &operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator &o) const { return it_ == o.it_; }

  private:
    typename QList<TAbstractData *>::const_iterator it_;
  };
  const_iterator begin() const { return const_iterator(this->ItemList().cbegin()); }
  const_iterator end() const { return const_iterator(this->ItemList().cend()); }

protected:
  /// The core, for calls that must stay virtual.
  Base *base() { return this; }
  const Base *base() const { return this; }
  void setTypedFactory() {
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      this->SetItemFactory([] { return std::make_unique<T>(); }, T::StaticClassName());
  }
};

/// Typed access over the prop list cores: callbacks and results as T.
template <typename T, typename Base>
class TTypedPropList : public TTypedDataList<T, Base> {
public:
  using TTypedDataList<T, Base>::TTypedDataList;
  using Base::AddCopy;
  using Base::Sort;

  T *AddCopy(const T *Value, bool DoSort = false, int Index = -1) {
    return static_cast<T *>(this->base()->AddCopy(Value, DoSort, Index));
  }
  T *RandomItem() const { return static_cast<T *>(Base::RandomItem()); }
  T *FindByFileName(const QString &FileName, int StartIndex = 0) const {
    return static_cast<T *>(Base::FindByFileName(FileName, StartIndex));
  }
  void Sort(const std::function<int(T *, T *)> &Comparison) {
    Base::Sort([&](TBasicProp *a, TBasicProp *b) { return Comparison(static_cast<T *>(a), static_cast<T *>(b)); });
  }
  void ProcessListAsync(IProcessDisplay *ProcDisplay, std::function<QString(T *)> ItemName,
                        std::function<void(T *)> ItemMethod, typename Base::TListProc OnFinished = {}) {
    Base::ProcessListAsync(ProcDisplay, wrapName(std::move(ItemName)), wrapProc(std::move(ItemMethod)),
                           std::move(OnFinished));
  }
  void ProcessListSync(IProcessDisplay *ProcDisplay, std::function<QString(T *)> ItemName,
                       std::function<void(T *)> ItemMethod) {
    Base::ProcessListSync(ProcDisplay, wrapName(std::move(ItemName)), wrapProc(std::move(ItemMethod)));
  }

private:
  static typename Base::TItemName wrapName(std::function<QString(T *)> f) {
    if (!f)
      return {};
    return [f = std::move(f)](TBasicProp *p) { return f(static_cast<T *>(p)); };
  }
  static typename Base::TItemProc wrapProc(std::function<void(T *)> f) {
    if (!f)
      return {};
    return [f = std::move(f)](TBasicProp *p) { f(static_cast<T *>(p)); };
  }
};

/// The owning generic list of data objects.
template <typename T>
class TAbstractDataList : public TTypedDataList<T, TDataList> {
public:
  TAbstractDataList() : TTypedDataList<T, TDataList>(true) { this->setTypedFactory(); }
  QString ClassName() const override { return QStringLiteral("TAbstractDataList<%1>").arg(T::StaticClassName()); }
};

/// Adds of a reference list: items by raw pointer, never by std::unique_ptr.
#define TALVENOR_REFERENCE_LIST_ADDS(T)                                                          \
  T *Add(T *Value, bool DoSort = false, int Index = -1) {                                        \
    return static_cast<T *>(TDataList::Add(static_cast<TAbstractData *>(Value), DoSort, Index)); \
  }                                                                                              \
  T *Add(std::unique_ptr<T>, bool = false, int = -1) = delete;

template <typename T>
class TBasicPropList;

/// What the owning typed prop lists share: items only as std::unique_ptr, the item class's factory,
/// plain copies, and the non-owning form their reference lists are made with.
template <typename T, typename Core>
class TOwningPropList : public TTypedPropList<T, Core> {
public:
  TOwningPropList() : TTypedPropList<T, Core>(true) { this->setTypedFactory(); }
  using TTypedPropList<T, Core>::Add;
  /// An owning list takes items only as std::unique_ptr.
  T *Add(T *, bool = false, int = -1) = delete;
  /// A new plain list of this item class holding copies of the items.
  std::unique_ptr<TBasicPropList<T>> Clone() const {
    auto list = std::make_unique<TBasicPropList<T>>();
    list->AssignCopy(*this);
    return list;
  }

protected:
  /// For the reference lists.
  struct RefTag {};
  explicit TOwningPropList(RefTag) : TTypedPropList<T, Core>(false) { this->setTypedFactory(); }
};

/// The owning list of TBasicProp items.
template <typename T>
class TBasicPropList : public TOwningPropList<T, TPropList> {
public:
  TBasicPropList() = default;
  QString ClassName() const override { return QStringLiteral("TBasicPropList<%1>").arg(T::StaticClassName()); }

protected:
  using TOwningPropList<T, TPropList>::TOwningPropList;
};

/// A list of TBasicProp items that other lists own (a selection, a chosen subset).
template <typename T>
class TBasicPropRefList : public TBasicPropList<T> {
public:
  TBasicPropRefList() : TBasicPropList<T>(typename TBasicPropList<T>::RefTag{}) {}
  TALVENOR_REFERENCE_LIST_ADDS(T)
};

/// The owning list of identified items with its identifier index.
template <typename T>
class TBasicIDPropList : public TOwningPropList<T, TIDPropList> {
public:
  TBasicIDPropList() = default;
  QString ClassName() const override { return QStringLiteral("TBasicIDPropList<%1>").arg(T::StaticClassName()); }
  /// Overrides the core's look-up with a covariant result.
  T *FindByID(const TDataID &ID, bool NotNull = false) override {
    return static_cast<T *>(TIDPropList::FindByID(ID, NotNull));
  }
  std::unique_ptr<T> Extract(T *Value) {
    return std::unique_ptr<T>(static_cast<T *>(TIDPropList::Extract(Value).release()));
  }

protected:
  using TOwningPropList<T, TIDPropList>::TOwningPropList;
};

/// A list of identified items that other lists own, with its own identifier index.
template <typename T>
class TBasicIDPropRefList : public TBasicIDPropList<T> {
public:
  TBasicIDPropRefList() : TBasicIDPropList<T>(typename TBasicIDPropList<T>::RefTag{}) {}
  TALVENOR_REFERENCE_LIST_ADDS(T)
};
