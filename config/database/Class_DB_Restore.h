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

/// The generation of the connected base: a value each restore of it changes. A workstation that
/// logged in before a restore writes with identifiers of rows the restore replaced; it compares
/// this with the value it read at its login. Kept as the comment of table `Setting`, so that no
/// column is added and older programs open the base as before; empty before the first restore.
QString ReadBaseGeneration(TDBConnection &Connection);
/// Gives the base Database (on Server's server) a new generation. Its table `Setting` must exist.
void NewBaseGeneration(TDBConnection &Server, const QString &Database);
