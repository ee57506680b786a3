#pragma once

// The add's rule for one file, apart from the add that runs it. Private to base/.

namespace talvenor::base::add {

/// What the add does with one file, from the rows registered under its name and folder.
struct TAddDecision {
  enum TKind { Skip, Insert, TakeOver };
  enum TCount { None, Added, Ignored };
  TKind Kind = Insert;
  TCount Count = Added;
  int Row = -1;  ///< the row taken over
};

/// A row in the archive is taken back (added); no row at all makes one (added); a row in the
/// target stays as it is, unless the sync refreshes it; a row elsewhere is taken over only with
/// Duplicates (ignored either way). ArchiveRow, AnyRow: -1 for none; AnyRow is looked up only
/// without an archived one.
TAddDecision decideAdd(int ArchiveRow, int AnyRow, int AnyPartition, int Target, bool Duplicates, bool Refresh);

}  // namespace talvenor::base::add
