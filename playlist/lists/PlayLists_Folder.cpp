// The folder of list files.
#include "playlist/lists/Class_PlayLists.h"

#include "foundation/Extension_Functions.h"

#include <vector>

// Keeps a folder's play lists and runs sorting, filtering, saving and media work over them. Both
// sort orders go through one merge routine that takes the items out of the container and adds them
// back in their new order. The filters delete from the container itself, while saving makes each
// list rewrite its own header. ReloadItem asks a list for its header alone, whereas FindDeadMedias
// loads each list before it looks at the medias.
TPlayLists::TPlayLists() { DataFile.FileMask = TExtension::GetMask(extPlayerList); }

bool TPlayLists::ReloadItem(TBasicProp *Data, const QString &FileName) {
  // The cast is unchecked: Data must be a TPlayList.
  return static_cast<TPlayList *>(Data)->LoadHeader(FileName);
}

void TPlayLists::OnCheckAfterRead() {
  TBasicPropList<TPlayList>::OnCheckAfterRead();
  for (TPlayList *list : *this)
    list->TestPlayList();
}

// Moves ownership instead of copying lists, so pointers to them stay valid. Until the final Add
// the items belong to the local vectors: Compare must neither throw nor look into the container.
void TPlayLists::mergeSort(const std::function<int(const TPlayList *, const TPlayList *)> &Compare) {
  if (Count() < 2)
    return;
  std::vector<std::unique_ptr<TAbstractData>> owned = ExtractAll();
  std::vector<std::unique_ptr<TAbstractData>> buffer(owned.size());
  const auto at = [](const std::unique_ptr<TAbstractData> &p) { return static_cast<const TPlayList *>(p.get()); };
  // Bottom-up and stable: each step only asks "is the right one strictly first", so any answers
  // of the comparison give some order of the same items.
  for (size_t width = 1; width < owned.size(); width *= 2) {
    for (size_t lo = 0; lo < owned.size(); lo += 2 * width) {
      // Both bounds are clamped for a short last run. With 5 items and width 2, lo = 4 gives mid =
      // hi = 5: the lone item just moves to the buffer.
      const size_t mid = std::min(lo + width, owned.size()), hi = std::min(lo + 2 * width, owned.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi)
        buffer[k++] = Compare(at(owned[j]), at(owned[i])) < 0 ? std::move(owned[j++]) : std::move(owned[i++]);
      while (i < mid)
        buffer[k++] = std::move(owned[i++]);
      while (j < hi)
        buffer[k++] = std::move(owned[j++]);
    }
    // The merged runs become the input of the next pass; the emptied pointers left in buffer are
    // overwritten there.
    owned.swap(buffer);
  }
  for (auto &item : owned)
    Add(std::move(item));
}

void TPlayLists::Sort() {
  mergeSort([this](const TPlayList *a, const TPlayList *b) { return DefaultCompare(a, b); });
}

void TPlayLists::SaveToFolder(const QString &) {
  // A list that cannot be saved (its items no longer readable) keeps the others from nothing.
  QStringList failed;
  for (TPlayList *list : *this) {
    // Only EFileError is collected; an exception of another type ends the loop at once.
    try {
      list->RewriteHeader();
    } catch (const EFileError &e) {
      failed << e.message();
    }
  }
  if (!failed.isEmpty())
    throw EFileError(failed.join(u'\n'));
}

void TPlayLists::SaveToFile(const QString &) { SaveToFolder(); }

namespace {
int compareValues(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
}  // namespace

// The first criterion that differs decides. psoTimeDate puts the time ahead of the day,
// psoDateTime puts it after day and priority; FDate itself is not compared here. The priorities
// are negated so that the higher comes first: 5 against 2 compares -5 with -2 and gives -1.
int TPlayLists::DefaultCompare(const TPlayList *PlayList1, const TPlayList *PlayList2) const {
  const TTimeEvent &s1 = PlayList1->Header.Start, &s2 = PlayList2->Header.Start;
  int result = 0;
  if (SortOrder == psoTimeDate)
    result = compareValues(s1.FTime, s2.FTime);
  if (result == 0)
    result = s1.FDay.CompareTo(s2.FDay);
  if (result == 0)
    result = compareValues(-PlayList1->SortPriority(), -PlayList2->SortPriority());
  if (result == 0 && SortOrder == psoDateTime)
    result = compareValues(s1.FTime, s2.FTime);
  if (result == 0)
    result = compareValues(int(PlayList1->Header.PlayType), int(PlayList2->Header.PlayType));
  if (result == 0)
    result = compareValues(PlayList1->Header.IsReserve, PlayList2->Header.IsReserve);
  return result;
}

void TPlayLists::SortByRealStartTime() {
  mergeSort([](const TPlayList *a, const TPlayList *b) {
    // Days plus day fraction make one number, so 23:00 sorts before 01:00 of the next day.
    return compareValues(a->Header.RealStart.FDate + a->Header.RealStart.FTime,
                         b->Header.RealStart.FDate + b->Header.RealStart.FTime);
  });
}

void TPlayLists::FilterLists(TPlayTypeSet Types, TDayTypeSet ADays, const TPeriod &APeriod, bool UsePeriod) {
  // A set holding just ptNone switches the type filter off.
  const bool allTypes = Types == TPlayTypeSet{TPlayType::ptNone};
  // Runs backwards, so Delete(i) shifts only items already checked.
  for (int i = Count() - 1; i >= 0; --i) {
    const TPlayList *list = Items(i);
    const TTimeEvent &start = list->Header.Start;
    // With UsePeriod an undated list passes by its FDay, and a list whose FDate lies in APeriod
    // passes whatever ADays holds. Without it the day from GetDay() alone decides.
    bool keep;
    if (!allTypes && !Types.contains(list->Header.PlayType))
      keep = false;
    else if (UsePeriod)
      keep = (!start.IsDate() && ADays.test(size_t(start.FDay))) || APeriod.ContainsDate(start.FDate);
    else
      keep = ADays.test(size_t(start.GetDay()));
    if (!keep)
      Delete(i);
  }
}

void TPlayLists::FilterMedias(bool RemoveJingles, bool RemoveAddons) {
  if (!RemoveJingles && !RemoveAddons)
    return;
  for (TPlayList *list : *this)
    list->FilterMedias(RemoveJingles, RemoveAddons);
}

bool TPlayLists::FindDeadMedias(TMediaList &AMedias) {
  // The result replaces what AMedias held, and its copies do not depend on the lists.
  AMedias.Clear();
  for (TPlayList *list : *this) {
    list->LoadFromFile();
    for (TMedia *item : list->Medias)
      if (!item->MediaExists())
        AMedias.AddCopy(item);
  }
  return !AMedias.IsEmpty();
}

void TPlayLists::DeleteByFileName(const QString &AFileName) {
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i)->DataFile.FileName() == AFileName)
      Delete(i);
}

void TPlayLists::LoadMedias() {
  for (TPlayList *list : *this)
    list->LoadMedias();
}

bool TPlayLists::ReplaceFadeID(const TDataID &FromID, const TDataID &ToID) {
  bool changed = false;
  // The call stands left of the ||: the other way round, the first change would keep the remaining
  // lists from being processed.
  for (TPlayList *list : *this)
    changed = list->ReplaceFadeID(FromID, ToID) || changed;
  return changed;
}

void TPlayLists::UpdateMediaTimes() {
  // Each list counts from its own planned start, date and time added into one value.
  for (TPlayList *list : *this)
    list->UpdateMediaTimes(list->Header.Start.FDate + list->Header.Start.FTime);
}
