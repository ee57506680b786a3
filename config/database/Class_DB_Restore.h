#pragma once

// What several workstations need to know about a restore of a base they share: the bases a
// restore works in beside it, and the generation that each restore changes.

#include <QString>

class TDBConnection;

/// The prefix of the work bases of a restore of the base BaseName ("talvenor_restore_<digest of
/// the name>_"; names are short): the scratch base it loads its dump into and the base the
/// replaced tables pass through; a random suffix follows. The next restore of the base drops
/// what a killed one left under it.
QString RestoreScratchPrefix(const QString &BaseName);
/// A base a restore works in (a scratch base, or the one the replaced tables pass through):
/// never one to log in to.
bool IsRestoreWorkBase(const QString &Name);

/// The generation of the connected base: a value the base gets when it is made and that every
/// operation replacing its rows changes (a restore, a reset, an import, the base deleted and made
/// again). A workstation that logged in before writes with identifiers of rows that were replaced;
/// it compares this with the value it read at its login. Kept as the comment of table `Setting`,
/// so that no column is added and older programs open the base as before; empty for a base made
/// by an earlier version and not replaced since. Every replacement changes the generation through
/// table `Setting` (ALTER TABLE or RENAME TABLE): with HoldSetting the read opens that table too,
/// and its metadata lock, held to the end of the running transaction, keeps any replacement from
/// coming before the commit (for a write to tables no replacement touches; a write to the base's
/// own tables holds those). HoldSetting needs the table.
QString ReadBaseGeneration(TDBConnection &Connection, bool HoldSetting = false);
/// Gives the base Database (on Server's server) a new generation, never an empty one. Its table
/// `Setting` must exist.
void NewBaseGeneration(TDBConnection &Server, const QString &Database);
