#pragma once

// The add's rule for one file, apart from the add that runs it. Private to base/.

#include <chrono>
#include <functional>

class QString;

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

/// For tests: called with a file's full name on the thread that reads it, just before an add or a
/// sync reads its tags and audio; none by default. Set only while no add runs.
void SetFileReadHook(std::function<void(const QString &)> Hook);

/// For tests: how long a batch may go on before it commits, half a second by default; returns the
/// time before. A test that forces another workstation's step inside a batch lifts it, so that the
/// batch ends by its count of files, not by how fast the machine is. Set only while no add runs.
std::chrono::milliseconds SetBatchTime(std::chrono::milliseconds Time);

}  // namespace talvenor::base::add
