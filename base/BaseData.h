#pragma once

// The base record `TBaseData`: a row of one table of the music base, with its identifier, name and
// the columns of its table, and the hook that opens a record's editor. Each record class has a
// header of its name (BaseFade.h, BasePartition.h, BaseReference.h, ...); their lists build on
// BaseDataList.h.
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

#include "base/BaseTableType.h"
#include "config/database/Class_DB_Types.h"
#include "foundation/DataLists.h"
#include "foundation/Nullable.h"

#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>

class QObject;
class TBaseData;
class TBaseDataListCommon;

/// Opens the modal editor that fits the record, owned by AOwner (a window, may be null); true when
/// the user confirmed it.
using TEditBaseDataHook = std::function<bool(QObject *AOwner, TBaseData &BaseData)>;
/// Installed by the user interface at start-up. Main thread.
void SetEditBaseDataHook(TEditBaseDataHook Hook);
/// The installed editor; false while none is installed. Main thread.
bool EditBaseData(QObject *AOwner, TBaseData &BaseData);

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
