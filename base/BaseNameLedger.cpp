/*
 * Counts the holders of each name's lock and keeps apart the names a write found stored without
 * one. Hold is paired with Release, and the last holder's release drops the name.
 * HoldLockedInWrite is ended by EndFound instead, which hands back the server lock's name, since
 * the ledger itself only keeps records.
 */
#include "base/BaseNameLedger.h"

void TBaseNameLedger::Hold(const TName &Name, bool BeforeWrite) {
  ++FHeld[Name];
  if (BeforeWrite)
    FLockedBeforeWrite.insert(Name);
}

void TBaseNameLedger::Release(const TName &Name) {
  const auto held = FHeld.find(Name);
  // Two holders: the count falls to 1 and the name stays. At 1, or for a name not held, both
  // entries go.
  if (held != FHeld.end() && --*held > 0)
    return;
  FHeld.remove(Name);
  FLockedBeforeWrite.remove(Name);
}

std::optional<int> TBaseNameLedger::FoundBeforeWrite(const TName &Name) const {
  const auto found = FFoundBeforeWrite.constFind(Name);
  if (found == FFoundBeforeWrite.cend())
    return std::nullopt;
  return *found;
}

void TBaseNameLedger::HoldLockedInWrite(const TName &Name, const QString &LockName) {
  FLockedInWrite.insert(Name, LockName);
  ++FHeld[Name];
}

QString TBaseNameLedger::EndFound(const TName &Name) {
  FFoundBeforeWrite.remove(Name);
  const QString late = FLockedInWrite.take(Name);
  // The lock taken in the write had no other holder: nothing else asked for the name meanwhile.
  if (!late.isEmpty())
    FHeld.remove(Name);
  return late;
}

std::optional<QString> TBaseNameLedger::Collation(int Table) const {
  const auto collation = FCollations.constFind(Table);
  if (collation == FCollations.cend())
    return std::nullopt;
  return *collation;
}

std::optional<TBaseNameLedger::TNameColumn> TBaseNameLedger::NameColumn(const QString &Column) const {
  const auto found = FNameColumns.constFind(Column);
  if (found == FNameColumns.cend())
    return std::nullopt;
  return *found;
}
