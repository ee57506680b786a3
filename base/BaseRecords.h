#pragma once

// Records and reference names: loading a table's list, saving a record (whole, or what this user
// changed), renumbering a value list, resolving a reference by its name, deleting rows, a
// column's distinct values.

#include "base/BaseReference.h"
#include "base/BaseValue.h"
#include "base/BaseSession.h"

#include <QStringList>

/// The record operations on a session. Light: made on the spot over the session
/// (`TBaseRecords(Session).SaveBaseData(Record)`); keeps nothing between calls.
class TBaseRecords {
public:
  explicit TBaseRecords(TBaseSession &Session) : FSession(Session) {}

  /// Replaces the list's items by the rows of its select.
  void LoadBaseDataList(TBaseDataListCommon &BaseDataList);
  /// Inserts a record without DBID (which then holds the server's identifier and is indexed by
  /// its list), else updates its row (raises when no row has that identifier any more); then
  /// renumbers the record's list when it is a value list.
  void SaveBaseData(TBaseData &BaseData);
  /// Saves what this user changed in a stored record: the columns whose values differ from the
  /// record as read (Original), compared exactly, each written only when the row, locked, still
  /// holds its value as read; a column only another workstation changed keeps that change. A
  /// column both changed refuses the whole save ("Error.Record.ChangedMeanwhile", naming the
  /// record and the fields), as does a row deleted meanwhile ("Error.Record.Deleted"); a name
  /// another row of the table holds, as the column's collation compares, refuses it too
  /// ("BaseDataExists", "BaseUserExists"). A value list's order is written when changed. A record
  /// without DBID is inserted as by SaveBaseData.
  void SaveBaseData(TBaseData &BaseData, const TBaseData &Original);
  /// Saves two rows of a value list whose places the user exchanged (in the list and in their
  /// values), each as SaveBaseData with its record as read, in one write: run once more when the
  /// server gives it up, unless the caller's transaction runs. The two rows are locked first, in
  /// the order of their identifiers.
  void SaveSwappedValues(TBaseValue &Moving, const TBaseValue &MovingRead, TBaseValue &Neighbour,
                         const TBaseValue &NeighbourRead);
  /// Gives every item of a value list its position as value, writing the order column of only the
  /// changed items (in one transaction when none is running). Nothing for none or another list.
  void NormalizeValueTable(TBaseDataListCommon *DataList);
  /// A record with a name but no DBID takes the identifier of the lowest row of that name (for
  /// fades: of the common fades); without one it is inserted, the session's notifier is told, and
  /// the answer is true.
  bool UpdateID(TBaseData &ABaseData);
  /// Inserts a reference without DBID whose name a look-up made under its name's lock
  /// (TReferenceNameLock) found in no row, as SaveBaseData does, without looking it up again.
  void InsertLookedUpName(TBaseData &Reference);
  /// Deletes the record's row; nothing for a record without DBID.
  void DeleteBaseData(const TBaseData &BaseData);
  void DeleteBaseData(TBaseTableType Table, const TInteger &DBID);
  /// What DeleteBaseDataAsShown did.
  enum class TShownDelete { Deleted, Renamed, Gone };
  /// Deletes the record's row when the base still holds it under the name the list showed
  /// (Shown's name), read with a lock on the row; else nothing: Renamed, StoredName then the name
  /// held now, or Gone. A server refusal (a row still used) raises.
  TShownDelete DeleteBaseDataAsShown(const TBaseData &Shown, QString &StoredName);
  /// Deletes the rows whose identifiers are in the comma-separated list of integers (blanks
  /// around them allowed). Anything else raises and deletes nothing; an empty list deletes nothing.
  /// No window calls it now (a page deletes one record at a time, DeleteBaseDataAsShown); it is
  /// kept for a delete of several rows, its guard against a list that is not integers tested.
  void DeleteBaseDataList(TBaseTableType Table, const QString &IDList);
  /// Appends the distinct non-NULL values of the column (empty Field: the name column), sorted.
  void GetTableDataNames(QStringList &List, TBaseTableType ATable, const QString &Field);

  /// INSERT or UPDATE of one record, without renumbering; with the record as read (Original), only
  /// the changed columns. Under the session's lock, inside the caller's write.
  void SaveRecord(TBaseData &BaseData, const TBaseData *Original = nullptr);
  /// The save stores a name that must be free in its table: a new record's, a changed one.
  static bool SavesName(const TBaseData &BaseData, const TBaseData *Original);
  /// Refuses a record whose text is longer than its column (RequireTextFits, naming the field as
  /// the window does): checked before the record's write, every save passes it.
  void RequireTextsFit(TBaseData &BaseData);

private:
  TBaseSession &FSession;
  /// The record to insert is a name looked up under its lock already (InsertLookedUpName).
  bool FNameLookedUp = false;

  void saveBaseData(TBaseData &BaseData, const TBaseData *Original);
  void saveChangedColumns(TBaseData &BaseData, const TBaseData &Original);
  /// Raises "already exists" in the user's language when another row of the table holds the name
  /// (Found: that row's identifier as looked up already, NULL for none).
  void requireNameFree(const TBaseData &BaseData, const QVariant *Found = nullptr);
  /// saveBaseData's write, run again when the server gave it up.
  void saveBaseDataRun(TBaseData &BaseData, const TBaseData *Original);
};
