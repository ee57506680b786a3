/*
 * Applies one operation to a whole list of media items: filling it from a folder, putting items
 * right after a read, setting fades and play types, dropping items, and adding up or chaining
 * their times. Most of the work is a plain pass that leaves the details to the item.
 * MediaByFileName answers from a hash of item pointers, so UpdateFileNameHash has to run before
 * it.
 */
#include "media/Class_Media.h"

#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"

#include <QRandomGenerator>

TMediaList::TMediaList() = default;

TMediaList::~TMediaList() = default;

void TMediaList::OnCheckAfterRead() {
  TBasicPropList<TMedia>::OnCheckAfterRead();
  ValidatePlayType();
  ValidateFade();
  UpdateTitle(true);
}

// This three-argument form reads nothing and answers false; the overload that also takes a fade ID
// does the loading.
bool TMediaList::LoadFromFolder(const QString &, bool, bool) { return false; }

QString TMediaList::ToString() {
  for (TMedia *item : *this)
    item->SetWriteFullPath(true);
  // The flags go back whatever happens: saved lists keep their paths relative.
  struct Restore {
    TMediaList &list;
    ~Restore() {
      for (TMedia *item : list)
        item->SetWriteFullPath(false);
    }
  } restore{*this};
  // The base builds the text while the flags are still on; restore's destructor then sets them to
  // false, whatever they were before.
  return TBasicPropList<TMedia>::ToString();
}

void TMediaList::LoadFromFolder(const QString &Folder, bool Recurse, bool LoadDuration, const TDataID &FadeID) {
  TFileFind find;
  find.FindFiles(Folder, TExtension::GetMask(extMedia), Recurse, true);
  for (const QString &name : find.FoundFiles) {
    auto item = NewTypedItem();
    item->SetFileName(name);
    if (!FadeID.isEmpty())
      item->SetFadeID(FadeID);
    if (LoadDuration)
      item->UpdateDuration(true);
    Add(std::move(item));
  }
}

void TMediaList::LoadMediaInfo(const TMediaReadMode &ReadMode, bool UseBaseLookup) {
  for (TMedia *item : *this)
    item->LoadMediaInfo(ReadMode, UseBaseLookup, true, false);
}

void TMediaList::UpdateDuration(bool ForceReload) {
  for (TMedia *item : *this)
    item->UpdateDuration(ForceReload);
}

void TMediaList::UpdateTitle(bool EmptyOnly) {
  for (TMedia *item : *this)
    item->UpdateTitle(EmptyOnly);
}

void TMediaList::DetectTrimStartEnd(bool EmptyOnly) {
  for (TMedia *item : *this)
    item->DetectTrimStartEnd(EmptyOnly);
}

void TMediaList::ValidateFade() {
  for (TMedia *item : *this) {
    // Absent tags hold no fade to decode.
    if (item->HasPart(mpTagData))
      item->EditTagData().DecodeFade();
    // Comes after the decoding so that it sees a fade read from the tags, and runs for items
    // without tags as well.
    item->ValidateFade();
  }
}

void TMediaList::ValidatePlayType() {
  for (TMedia *item : *this)
    if (item->PlayType == TPlayType::ptNone)
      item->PlayType = TPlayType::ptFile;
}

// Touches only items whose fade is both the default and not personal, so a fade chosen for an item
// stays.
void TMediaList::SetDefaultFade(const TDataID &FadeID) {
  for (TMedia *item : *this)
    if (!item->Fade().IsPersonal && item->Fade().IsDefault())
      item->SetFadeID(FadeID);
}

void TMediaList::SetPlayType(TPlayType APlayType) {
  for (TMedia *item : *this)
    item->PlayType = APlayType;
}

void TMediaList::SetReserve(bool IsReserve) {
  for (TMedia *item : *this)
    item->Flag.IsReserve = IsReserve;
}

void TMediaList::SetSpotCount(int ASpotsCount) {
  for (TMedia *item : *this)
    item->SpotsCount = ASpotsCount;
}

bool TMediaList::ReplaceFadeID(const TDataID &FromID, const TDataID &ToID) {
  bool changed = false;
  // The call stands left of the "||" on purpose: the other way round, the first change would
  // short-circuit the calls for the remaining items.
  for (TMedia *item : *this)
    changed = item->ReplaceFadeID(FromID, ToID) || changed;
  return changed;
}

void TMediaList::RemoveNotExistingFiles() {
  // Walks backwards because Delete moves the later items down; going forwards would skip the one
  // after each deletion.
  for (int i = Count() - 1; i >= 0; --i)
    if (!Items(i)->MediaExists())
      Delete(i);
}

void TMediaList::CropByLogTime(TDateTime FromTime, TDateTime ToTime) {
  for (int i = Count() - 1; i >= 0; --i) {
    const TDateTime t = Items(i)->LogStartTime;
    // Both bounds belong to the range, so an item that starts exactly at ToTime stays. A ToTime
    // before FromTime removes everything.
    if (t < FromTime || t > ToTime)
      Delete(i);
  }
}

void TMediaList::CalcStartStopTime(TDateTime FirstStartTime) {
  TDateTime start = FirstStartTime;
  for (TMedia *item : *this) {
    // Each item starts where the one before it stops. From 12:00, mix durations of 3 and 4 minutes
    // give 12:00 to 12:03 and 12:03 to 12:07, and both items get 12:00 as ListStartTime.
    item->FileStartTime = start;
    item->FileStopTime = start + item->GetMixDuration();
    item->ListStartTime = FirstStartTime;
    start = item->FileStopTime;
  }
}

TDateTime TMediaList::GetDuration() const {
  TDateTime sum = 0;
  for (TMedia *item : *this)
    sum += item->Duration();
  return sum;
}

TDateTime TMediaList::GetMixDuration() const {
  TDateTime sum = 0;
  for (TMedia *item : *this)
    sum += item->GetMixDuration();
  return sum;
}

TDateTime TMediaList::GetAverageDuration() const { return IsEmpty() ? 0 : GetDuration() / Count(); }

TDateTime TMediaList::GetAverageMixDuration() const { return IsEmpty() ? 0 : GetMixDuration() / Count(); }

void TMediaList::UpdateFileNameHash() {
  FFileNameHash.clear();
  FFileNameHash.reserve(Count());
  // Exact names: "Song.mp3" and "song.mp3" are two files on this file system. Walked backwards
  // so that, as insert replaces, the first item of a name wins.
  for (int i = Count() - 1; i >= 0; --i)
    FFileNameHash.insert(Items(i)->FileName(), Items(i));
}

TMedia *TMediaList::MediaByFileName(const QString &AFileName) const { return FFileNameHash.value(AFileName, nullptr); }

void TMediaList::SortRandom() {
  // The upper bound is exclusive, so the index is in range, and an empty list never gets to ask
  // for a number below 0.
  for (int i = 0; i < Count(); ++i)
    Exchange(i, int(QRandomGenerator::global()->bounded(Count())));
}
