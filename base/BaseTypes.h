#pragma once

// The records of the music base and their lists: the tables (`TBaseTableType`), the base record
// `TBaseData` with its mapping onto the columns of its table, the record lists over one table,
// the fade, partition and reference records, and the schema script of a new base.
//
// SQL mapping of a record (what the base layer's classes rely on):
//   - `FillFields` lists the columns, the key column "<Table>_Id" first;
//   - an INSERT (`TDBQuery::InsertSQL`) for a null `DBID`, else an UPDATE keyed on the first column
//     (`TDBQuery::UpdateSQL`), built from `Fields`;
//   - `FillQuery` sets one parameter per column, named like it; the statement runs only when it
//     answers true;
//   - `ParseDataSet` reads the query's current row; a missing column or NULL reads as null, so a
//     record reads both its own table's rows and the joined rows of other queries.
//
// Records and lists lock nothing: one thread at a time (the lists of the data object on the main
// thread; an add's or a sync's worker on lists of its own while the main thread waits).

#include "config/database/Class_DB_Types.h"
#include "foundation/DataLists.h"
#include "foundation/Nullable.h"
#include "media/Fade.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class QObject;
class TBaseData;
class TBaseDataListCommon;

// ---------------------------------------------------------------------------------------------
// Tables

/// The tables of the music base, stored in one byte; the numeric value is the member's position.
class TBaseTableType {
public:
  enum Value : std::uint8_t {
    tblNone,
    tblFile,
    tblArtist,
    tblAlbum,
    tblMood,
    tblTempo,
    tblRate,
    tblStyle,
    tblType,
    tblCountry,
    tblSex,
    tblFade,
    tblComposer,
    tblTextAuthor,
    tblInfo,
    tblPartition,
    tblUser,
    tblProducer,
  };
  static constexpr int Count = 18;

  constexpr TBaseTableType(Value AValue = tblNone) : value_(AValue) {}
  constexpr operator Value() const { return value_; }

  /// The table's name in the database; empty for tblNone. Raises outside the members.
  static QString GetTableName(TBaseTableType AType);
  /// The language text of "Data_" + table name. Raises "Unknown Table type <member>" for tblNone
  /// and outside the members.
  static QString GetCaption(TBaseTableType AType);
  /// The member whose table name equals the text ignoring the case of A..Z; tblNone otherwise
  /// (the empty text included).
  static TBaseTableType Parse(const QString &ATableName);
  /// The member's name in the enumeration ("tblFade"); the number outside the members.
  static QString MemberName(TBaseTableType AType);

private:
  Value value_;
};
static_assert(sizeof(TBaseTableType) == 1);

using enum TBaseTableType::Value;

// ---------------------------------------------------------------------------------------------
// Editor hook

/// Opens the modal editor that fits the record, owned by AOwner (a window, may be null); true when
/// the user confirmed it.
using TEditBaseDataHook = std::function<bool(QObject *AOwner, TBaseData &BaseData)>;
/// Installed by the user interface at start-up. Main thread.
void SetEditBaseDataHook(TEditBaseDataHook Hook);
/// The installed editor; false while none is installed. Main thread.
bool EditBaseData(QObject *AOwner, TBaseData &BaseData);

// ---------------------------------------------------------------------------------------------
// Base record

/// The columns a record's last FillFields listed, with TDBFields' members. Held out of line:
/// most records (the rows of a list, a hundred thousand at a time) never list their columns.
class TBaseDataFields {
public:
  TBaseDataFields() noexcept = default;
  TBaseDataFields(const TBaseDataFields &Other) { *this = Other; }
  TBaseDataFields &operator=(const TBaseDataFields &Other);
  TBaseDataFields &operator=(const TDBFields &Value);

  void Add(const QString &Field) { edit().Add(Field); }
  void Append(std::initializer_list<QString> Fields) { edit().Append(Fields); }
  void Append(const QStringList &Fields) { edit().Append(Fields); }
  const QStringList &Names() const { return get().Names(); }
  qsizetype Count() const { return get().Count(); }
  /// The columns; an empty list before any was listed.
  const TDBFields &get() const;
  operator const TDBFields &() const { return get(); }

private:
  TDBFields &edit();
  std::unique_ptr<TDBFields> FFields;
};

/// A record of one table of the music base: identifier, name and the columns of its table. The
/// record's `ID` is derived from `DBID`: the decimal text of a non-zero value, else empty, so a
/// record not stored yet is never found through a list's identifier index.
class TBaseData : public TBasicIDProp {
  TALVENOR_DATA_OBJECT(TBaseData)
public:
  /// Value of the key column; null for a record that has no row yet.
  TInteger DBID;
  /// The columns listed by the last FillFields.
  TBaseDataFields Fields;
  /// The list that made the record; none for a record made on its own. Not owned.
  TBaseDataListCommon *List = nullptr;
  /// Value of the name column.
  TString Name;
  /// The record that holds this one as a part (a file and its fade); none otherwise. Not owned.
  TBaseData *Owner = nullptr;
  /// Set by each record class's constructor.
  TBaseTableType Table = tblNone;

  TBaseData();

  /// The identifier empty, colours reset, DBID and Name null.
  void Clear() override;
  /// Identifier and name of another TBaseData (EInvalidCast for any other class); Table, List,
  /// Owner and Fields stay.
  void Assign(const TAbstractData &Value) override;
  /// Name when it holds a common value, else the caption of the identifier.
  QString GetCaption() const override;
  TColor GetColor() const override;
  TDataID GetID() const override;
  /// DBID := the text as a 32-bit integer, null for any other text.
  void SetID(const TDataID &Value) override;

  /// "<Table>_Id", "<Table>_Name".
  virtual void FillFields();
  /// Sets the parameters of the key and name columns (null as SQL NULL); true.
  virtual bool FillQuery(TDBQuery &Query);
  /// The record's editor through EditBaseData.
  virtual bool Modify(QObject *AOwner);
  /// DBID and Name from the current row.
  virtual void ParseDataSet(const TDBQuery &AData);

  /// The decimal text of a non-null, non-zero, common value; else the empty identifier.
  static TDataID DBIDToID(const TInteger &ADBID);
  QString TableName() const { return TBaseTableType::GetTableName(Table); }
  /// The key, name and value columns of the record's table ("<Table>_Id", "_Name", "_Value").
  const QString &IdColumn() const;
  const QString &NameColumn() const;
  const QString &ValueColumn() const;

  /// Row readers: null when the row lacks the column or holds NULL; a read value is common.
  static TInteger FieldInteger(const TDBQuery &AData, const QString &Column);
  static TString FieldString(const TDBQuery &AData, const QString &Column);
  /// The column as a 64-bit integer; Default when missing or NULL.
  static qint64 FieldInt64(const TDBQuery &AData, const QString &Column, qint64 Default);
};

// ---------------------------------------------------------------------------------------------
// Record lists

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

// ---------------------------------------------------------------------------------------------
// Fade records

/// One row of table Fade: a fade preset or a file's personal fade, wrapping a TFade.
class TBaseFade : public TBaseData {
  TALVENOR_DATA_OBJECT(TBaseFade)
public:
  /// The wrapped fade: its simple values (stored form), colour, personal flag and identifier.
  TFade Fade;
  /// Fade.IsPersonal and DBID when the record was last read or prepared for saving.
  bool OldPersonal = false;
  TInteger OldDBID;

  TBaseFade();

  void Clear() override;
  /// Identifier and name of any record; of a fade also its values and the values as last read.
  void Assign(const TAbstractData &Value) override;
  /// The language text of "Default" for the preset "Default", else the name; "*" after it for a
  /// personal fade.
  QString GetCaption() const override;
  void FillFields() override;
  /// Values beyond 32 bits are clamped to the int(11) columns; "Fade_Personal" is 1 or NULL.
  bool FillQuery(TDBQuery &Query) override;
  void ParseDataSet(const TDBQuery &AData) override;

  void StoreOldValues();
  /// The fade's identifier := Name (presets are named by their identifier).
  void ToFade();
  /// Name := the fade's identifier.
  void FromFade();
  /// Name is "Default", letter case included.
  bool IsDefault() const;
  /// The default preset: Name "Default", default values.
  void SetDefault();

  /// The one rule of "Fade_Personal": NULL and 0 mark a common fade (a preset), any other value a
  /// file's own fade. StoredPersonal reads a stored value (NULL read as 0); PersonalCondition
  /// spells the same rule for SQL, true for the personal rows (Personal) or for the common ones,
  /// on Column as the statement names it.
  static bool StoredPersonal(qint64 Stored) { return Stored != 0; }
  static QString PersonalCondition(bool Personal, const QString &Column = QStringLiteral("`Fade_Personal`"));
};

/// The common fades (presets) of the base.
class TBaseFadeList : public TBaseDataList<TBaseFade> {
  TALVENOR_DATA_LIST(TBaseFadeList)
public:
  TBaseFadeList() = default;

  /// The common fades (TBaseFade::PersonalCondition).
  QString GetSelectSQL() const override;
  /// Null for an empty list; else the DBID of the first "Default" in list order, else of the first.
  TInteger GetDefaultFadeID() const;
  /// Rebuilds the program-wide presets (FadeEnvironment().Presets; nothing while there are none)
  /// from copies of the list's fades; a second fade of one name is dropped, and the default preset
  /// is found again or made. Main thread.
  void UpdateCommonFades();
};

// ---------------------------------------------------------------------------------------------
// Partitions

/// A folder as the base stores it, so that one folder has one spelling: TFileUtil::FolderPath
/// (an absolute folder cleaned lexically, ending with one "/"; any other text kept as given).
QString BaseFolderPath(const QString &Folder);

/// One row of table Partition: a node of the partition tree, optionally bound to a folder (whose
/// name ends with "/"). A record without DBID stands for the archive (IsArchive).
class TBasePartition : public TBaseData {
  TALVENOR_DATA_OBJECT(TBasePartition)
public:
  /// Filled by TBasePartitions::UpdateTree, in list order. Not owned.
  QList<TBasePartition *> Children;
  TString Folder;
  /// The parent in the tree; none at top level or when the parent is not in the list. Not owned.
  TBasePartition *Parent = nullptr;
  /// "Partition_FId"; null at top level.
  TInteger ParentID;
  bool Sync = false;

  TBasePartition();

  /// Children stay.
  void Clear() override;
  /// Also ParentID, Folder, Sync and Parent; Children stay.
  void Assign(const TAbstractData &Value) override;
  void FillFields() override;
  bool FillQuery(TDBQuery &Query) override;
  void ParseDataSet(const TDBQuery &AData) override;

  /// Empties Children (freeing none) and forgets Parent.
  void ClearTree();
  /// Folder holds more than white space.
  bool IsFolder() const;
  bool IsSyncFolder() const { return IsFolder() && Sync; }
  /// The archive: the files of no partition, stored with a NULL partition (archiveCondition); it
  /// has no row, so no identifier: DBID null, or 0 where an identifier went through an int (the
  /// tree's and the add's ids), since rows are numbered from 1. The one test of it, in the
  /// windows as in the base. A partition not stored yet has no identifier either: only stored
  /// partitions and the archive are handed to the commands that ask.
  bool IsArchive() const { return DBID.AsInteger() == 0; }
};

/// The partitions of the base with their tree (owning; TBasePartitionRefList gathers partitions
/// that another list owns).
class TBasePartitions : public TBaseDataList<TBasePartition> {
  TALVENOR_DATA_LIST(TBasePartitions)
public:
  TBasePartitions() = default;

  /// An owning list first unlinks the tree of its items.
  void Clear() override;
  /// The rows, then UpdateTree.
  void ParseDataSet(TDBQuery &AData) override;
  /// Links Parent and Children by ParentID. A partition whose parent is missing, or which is its
  /// own ancestor (a self-parent or a cycle), stays at top level.
  void UpdateTree();
  /// Appends the children of the partition (with all their descendants, depth first, when
  /// Recurse), each once. Reference lists only (EListOwnershipError).
  void AddChildren(const TBasePartition *ParentPartition, bool Recurse);

protected:
  explicit TBasePartitions(RefTag Tag) : TBaseDataList<TBasePartition>(Tag) {}
};

/// Partitions that another list owns: a selection of partitions, a subtree gathered by AddChildren.
using TBasePartitionRefList = TBaseDataRefList<TBasePartition, TBasePartitions>;

/// What a delete does with the rows of the files it takes (a file's, a missing file's, a
/// partition's): moves them to the archive, or deletes them from the base.
enum class TFileRemoval : std::uint8_t { Archive, Delete };

// ---------------------------------------------------------------------------------------------
// Reference records

/// A record of a value table: the order value "<Table>_Value" (null counting as 0).
class TBaseValue : public TBaseData {
  TALVENOR_DATA_OBJECT(TBaseValue)
public:
  TInteger Value;

  void Clear() override;
  /// The source must be a TBaseValue (EInvalidCast).
  void Assign(const TAbstractData &AValue) override;
  void FillFields() override;
  /// A null Value is written as 0.
  bool FillQuery(TDBQuery &Query) override;
  void ParseDataSet(const TDBQuery &AData) override;
};

/// A record class of one reference table: sets its table and clears itself.
template <TBaseTableType::Value ATable, typename Base>
class TBaseRecordOf : public Base {
public:
  TBaseRecordOf() {
    this->Table = ATable;
    this->Clear();
  }
};

#define TALVENOR_BASE_RECORD(Class, Table, Base)                    \
  class Class : public TBaseRecordOf<TBaseTableType::Table, Base> { \
    TALVENOR_DATA_OBJECT(Class)                                     \
  }

TALVENOR_BASE_RECORD(TBaseSex, tblSex, TBaseData);
TALVENOR_BASE_RECORD(TBaseCountry, tblCountry, TBaseData);
TALVENOR_BASE_RECORD(TBaseAlbum, tblAlbum, TBaseData);
TALVENOR_BASE_RECORD(TBaseType, tblType, TBaseData);
TALVENOR_BASE_RECORD(TBaseComposer, tblComposer, TBaseData);
TALVENOR_BASE_RECORD(TBaseTextAuthor, tblTextAuthor, TBaseData);
TALVENOR_BASE_RECORD(TBaseProducer, tblProducer, TBaseData);
TALVENOR_BASE_RECORD(TBaseStyle, tblStyle, TBaseData);
TALVENOR_BASE_RECORD(TBaseInfo, tblInfo, TBaseData);
TALVENOR_BASE_RECORD(TBaseTempo, tblTempo, TBaseValue);
TALVENOR_BASE_RECORD(TBaseRate, tblRate, TBaseValue);
TALVENOR_BASE_RECORD(TBaseMood, tblMood, TBaseValue);

#undef TALVENOR_BASE_RECORD

/// An artist with its comment and its sex and country (owned records holding only the referenced
/// row's DBID and name).
class TBaseArtist : public TBaseData {
  TALVENOR_DATA_OBJECT(TBaseArtist)
public:
  TString Comment;
  TBaseCountry Country;
  TBaseSex Sex;

  TBaseArtist();

  /// Also the comment, the sex and the country.
  void Clear() override;
  /// The source must be a TBaseArtist (EInvalidCast).
  void Assign(const TAbstractData &AValue) override;
  /// Then "Country_Id", "Sex_Id", "Artist_Comment".
  void FillFields() override;
  bool FillQuery(TDBQuery &Query) override;
  /// Also "Sex_Name" and "Country_Name" of the joined rows.
  void ParseDataSet(const TDBQuery &AData) override;
};

using TBaseSexList = TBaseDataList<TBaseSex>;
using TBaseCountryList = TBaseDataList<TBaseCountry>;
using TBaseAlbumList = TBaseDataList<TBaseAlbum>;
using TBaseTypeList = TBaseDataList<TBaseType>;
using TBaseComposerList = TBaseDataList<TBaseComposer>;
using TBaseTextAuthorList = TBaseDataList<TBaseTextAuthor>;
using TBaseProducerList = TBaseDataList<TBaseProducer>;
using TBaseStyleList = TBaseDataList<TBaseStyle>;
using TBaseInfoList = TBaseDataList<TBaseInfo>;
using TBaseTempoList = TBaseValueList<TBaseTempo>;
using TBaseRateList = TBaseValueList<TBaseRate>;
using TBaseMoodList = TBaseValueList<TBaseMood>;

/// The artists joined with their country and sex rows.
class TBaseArtistList : public TBaseDataList<TBaseArtist> {
  TALVENOR_DATA_LIST(TBaseArtistList)
public:
  TBaseArtistList() = default;
  QString GetSelectSQL() const override;
};

// ---------------------------------------------------------------------------------------------
// Schema

/// The resource name of the schema script of a new base (":/sql/SQL_CREATE_DB").
inline const QString SQL_CREATE_DB = QStringLiteral("SQL_CREATE_DB");

/// Runs a stored script of the base (TDBConnection::ExecuteScriptResource) and leaves the
/// session's foreign-key checks as they were before it, also when the script fails half-way.
void ExecuteBaseScript(TDBConnection &Connection, const QString &ResourceName);
