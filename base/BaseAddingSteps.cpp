// The add's rule for one file (BaseAddingSteps.h).
#include "base/BaseAddingSteps.h"

namespace talvenor::base::add {

TAddDecision decideAdd(int ArchiveRow, int AnyRow, int AnyPartition, int Target, bool Duplicates, bool Refresh) {
  if (ArchiveRow != -1)
    return {TAddDecision::TakeOver, TAddDecision::Added, ArchiveRow};
  if (AnyRow == -1)
    return {TAddDecision::Insert, TAddDecision::Added, -1};
  // With Refresh, a row already in the target falls through to the tests below, so Duplicates
  // decides whether it is taken over.
  if (AnyPartition == Target && !Refresh)
    return {TAddDecision::Skip, TAddDecision::None, -1};
  if (!Duplicates)
    return {TAddDecision::Skip, TAddDecision::Ignored, -1};
  // Row 7 in partition 3, with Target 5 and Duplicates set, ends here as {TakeOver, Ignored, 7}.
  return {TAddDecision::TakeOver, TAddDecision::Ignored, AnyRow};
}

}  // namespace talvenor::base::add
