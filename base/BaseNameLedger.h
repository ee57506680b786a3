#pragma once

// What a session knows of the reference names it works with: the names' server locks it holds
// (TReferenceNameLock, BaseReferenceLookup.h), the names a write refers to that it found stored
// without their locks, and of each reference table's name column its collation and whether its
// name key is missing. One per session (TBaseSession::NameLedger), used by the thread that works
// on that session, under its lock.

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

class TBaseNameLedger {
public:
  /// A reference name: its table (TBaseTableType as a number) and the name as typed.
  using TName = std::pair<int, QString>;

  // The names' locks

  /// A names lock leaves the name alone: this session holds its lock, or found its row stored
  /// before the running write and shares that row.
  bool Covers(const TName &Name) const { return FHeld.contains(Name) || FFoundBeforeWrite.contains(Name); }
  /// One more TReferenceNameLock holds the name's lock. BeforeWrite: taken while no write ran,
  /// so a write begun since sees in its plain reads every row of the name that another
  /// workstation stored (all under the same lock).
  void Hold(const TName &Name, bool BeforeWrite);
  /// One holder fewer; the last one gives the name up.
  void Release(const TName &Name);
  /// The name's lock was taken before the running write began (Hold).
  bool LockedBeforeWrite(const TName &Name) const { return FLockedBeforeWrite.contains(Name); }

  // Names found stored without their locks (TReferenceNameLock's TNameUse::Referred)

  /// A plain read found the name's Row stored before the write began: its lock is not taken.
  void NoteFoundBeforeWrite(const TName &Name, int Row) { FFoundBeforeWrite.insert(Name, Row); }
  /// The row noted for the name, none when the name was not found so.
  std::optional<int> FoundBeforeWrite(const TName &Name) const;
  /// The name is no longer taken as found (its row gone or renamed since the plain read).
  void ForgetFound(const TName &Name) { FFoundBeforeWrite.remove(Name); }
  /// A name found before the write whose row was gone or renamed by then: its server lock
  /// LockName was taken in the write after all, and is held until the names lock that found the
  /// name ends (EndFound).
  void HoldLockedInWrite(const TName &Name, const QString &LockName);
  /// The names lock that found the name ends: the name is forgotten, and the server lock taken
  /// for it in the write (HoldLockedInWrite) returned for that lock to give back; empty without.
  QString EndFound(const TName &Name);

  /// No name's lock held, no name kept as found.
  bool HoldsNone() const { return FHeld.isEmpty() && FFoundBeforeWrite.isEmpty(); }

  // The name columns, read once per session

  /// The collation and character set of the table's name column as
  /// "utf8mb4_unicode_520_ci utf8mb4" (empty: not usable to group names); none before NoteCollation.
  std::optional<QString> Collation(int Table) const;
  void NoteCollation(int Table, const QString &Collation) { FCollations.insert(Table, Collation); }
  /// This session found the table's name key missing (a base made before the keys came): its
  /// names are looked up without it.
  bool NameKeyMissing(int Table) const { return FTablesWithoutNameKey.contains(Table); }
  void NoteNameKeyMissing(int Table) { FTablesWithoutNameKey.insert(Table); }

  /// What a name's lock is spelled from: its column's collation and character set (both empty
  /// when the server named none usable) and its length in characters.
  struct TNameColumn {
    QString Collation;
    QString CharSet;
    int Length = 0;
  };
  /// The name column "Table.Column" as noted; none before NoteNameColumn.
  std::optional<TNameColumn> NameColumn(const QString &Column) const;
  void NoteNameColumn(const QString &Column, const TNameColumn &Described) { FNameColumns.insert(Column, Described); }

private:
  /// The names whose locks this session holds, each with the number of TReferenceNameLock
  /// holding it.
  QHash<TName, int> FHeld;
  /// Those of FHeld taken while no write ran.
  QSet<TName> FLockedBeforeWrite;
  /// The names found stored before the write, with the row found.
  QHash<TName, int> FFoundBeforeWrite;
  /// The server lock of a name found before the write, taken in the write after all.
  QHash<TName, QString> FLockedInWrite;
  QHash<int, QString> FCollations;
  QSet<int> FTablesWithoutNameKey;
  QHash<QString, TNameColumn> FNameColumns;
};
