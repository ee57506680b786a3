/*
 * Fills an item from its media file, its tags or a music base. LoadMediaInfo drives it: it clears
 * the old error, marks a missing file as dead, then either takes the base's record or reads
 * duration, technical data and tags, and finally settles fade and title. A list file lasts as long
 * as its entries together, summed recursively. Trim marks and waveforms come from the audio
 * analyzer and are stored in the fade.
 */
#include "media/Class_Media.h"

#include "audio/AudioAnalyzer.h"
#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"

#include <QSet>

#include <memory>

void TMedia::UpdateDuration(bool ForceReload) {
  // A fixed duration is kept even under ForceReload; a known positive one is kept unless a reload
  // is forced.
  if (FixedDuration || (FDuration > 0 && !ForceReload))
    return;
  if (!MediaExists()) {
    SetDuration(0);
    return;
  }
  TDateTime duration = 0;
  if (MediaEnvironment().Mode_MediaPlay.Info_FileNameTime)
    duration = DurationFromFileName(FFileName);
  // The file is asked when the name gave no duration. If that also gives zero, the old duration
  // stays.
  if (duration == 0)
    duration = DurationFromFile(FFileName);
  if (duration != 0)
    SetDuration(duration);
}

namespace {

// The list files being summed on this thread: a list that names itself, or two lists that name
// each other, would otherwise be followed without end.
thread_local QSet<QString> listsInProgress;

}  // namespace

TDateTime TMedia::DurationFromFile(const QString &AFileName) {
  if (AFileName.isEmpty())
    return 0;
  if (!TExtension::FileIn(AFileName, TExtensionTypes{extPlayList}))
    return GetMediaFileDuration(AFileName, true);
  // A list already being summed, or one nested too deep, counts as zero: if A names B and B names
  // A, the inner A adds nothing.
  if (listsInProgress.contains(AFileName) || listsInProgress.size() >= TMediaList::MaxListDepth)
    return 0;
  listsInProgress.insert(AFileName);
  TDateTime sum = 0;
  try {
    TMediaList list;
    list.ImportFile(nullptr, AFileName, mimExpand);
    for (TMedia *item : list)
      sum += DurationFromFile(item->FileName());
  } catch (...) {
    // Without this an exception would leave the name in the set, and later calls on this thread
    // would count the list as zero.
    listsInProgress.remove(AFileName);
    throw;
  }
  listsInProgress.remove(AFileName);
  return sum;
}

void TMedia::DetectTrimStartEnd(bool ForceReload) {
  TAudioSamples stored;
  const bool hasStored = Fade().LoadWaveFormData(stored) && !stored.IsEmpty();
  if (!hasStored && !TFileUtil::FileExists(FFileName))
    return;
  auto analyzer = std::make_unique<TAudioAnalyzer>();
  if (hasStored && !ForceReload) {
    stored.DurationMs = DurationMs();
    analyzer->SetSamples(stored);
  }
  TDurationMs trimStart = Fade().ExtraMarks.GetValue(wmTrimStart);
  TDurationMs trimEnd = Fade().ExtraMarks.GetValue(wmTrimEnd);
  // The volume is stored in thousandths: 500 is passed as 0.5.
  analyzer->FindTrimMarks(FFileName, trimStart, trimEnd, double(qint64(Fade().Simple.GetValue(wmAutoVolume))) / 1000,
                          Fade().Simple.GetValue(wmAutoLength));
  // Fetched after the analysis, so the early return above makes no fade.
  TFade &fade = EditFade();
  fade.ExtraMarks.SetValue(wmTrimStart, trimStart);
  fade.ExtraMarks.SetValue(wmTrimEnd, trimEnd);
  ClearMixDuration();
}

void TMedia::LoadWaveForm(bool ForceReload) {
  if (!ForceReload && Fade().HasWaveFormData())
    return;
  TAudioAnalyzer analyzer;
  analyzer.SetSamplesPerSecond(MediaEnvironment().SamplesPerSecondLow);
  // A failed load leaves the stored waveform as it was.
  if (analyzer.LoadFromFileAsyncWait(FFileName))
    EditFade().StoreWaveFormData(analyzer.Samples());
}

// Returns false when no base is asked or it does not know the file; LoadMediaInfo then reads the
// file itself.
bool TMedia::baseLookup(const TMediaReadMode &Mode) {
  if (!Mode.UseBaseInfo() || !MediaEnvironment().GetBaseMedia)
    return false;
  TMedia found;
  if (!MediaEnvironment().GetBaseMedia(FFileName, found))
    return false;
  BaseID = found.BaseID;
  if (Mode.Base_Title) {
    FTitle = found.FTitle;
    // Moving is fine as found is local; if it has no information, the item's own is dropped too.
    FInfo = std::move(found.FInfo);
    SetTextFileName(found.TextFileName());
  }
  if (Mode.Base_Fade && !(Mode.Base_PreservePersonal && Fade().IsPersonal)) {
    SetDuration(found.FDuration);
    FixedDuration = found.FixedDuration;
    AssignFade(found.Fade());
    EditFade().ExtraMarks.Assign(found.Fade().ExtraMarks);
  }
  return true;
}

void TMedia::takeTagFade() {
  if (!TagData().HasFade)
    return;
  const TFade &tagFade = TagData().Fade();
  TFade &fade = EditFade();
  // The identifier goes first, so the tag's own values set below are the ones that remain.
  if (!tagFade.ID().isEmpty())
    fade.AssignFadeID(tagFade.ID());
  fade.Simple = tagFade.Simple;
  fade.ExtraMarks.Assign(tagFade.ExtraMarks);
  // Marked personal, so the next load does not take the tag's fade over it again.
  fade.IsPersonal = true;
  ClearMixDuration();
}

void TMedia::LoadMediaInfo(const TMediaReadMode &Mode, bool UseBaseLookup, bool ZeroNonExisting,
                           bool ForceUpdateTitle) {
  ClearError();
  if (Mode.Info_ReadInfo)
    Flag.IsDead = !MediaExists();
  if (Flag.IsDead) {
    if (ZeroNonExisting)
      SetDuration(0);
  } else if (!(UseBaseLookup && baseLookup(Mode))) {
    if (Mode.Info_ReadInfo) {
      UpdateDuration(true);
      EditInfoData().LoadFromFile(FFileName, true);
    }
    if (Mode.Info_ReadTag)
      EditTagData().LoadFromFile(FFileName, true);
  }
  // This also runs for dead items and base records, using whatever tags the item already holds.
  if ((Mode.Tag_Fade || Fade().Simple.UseTagFade) && !Fade().IsPersonal)
    takeTagFade();
  if (Mode.Tag_Title || ForceUpdateTitle) {
    // Forcing the title also lets tag values overwrite filled texts; otherwise they fill just the
    // empty ones.
    if (TagData().HasTag())
      EditInfo().FillFromTag(TagData(), !ForceUpdateTitle);
    UpdateTitle(!ForceUpdateTitle);
  }
}
