#include "media/Class_Media.h"

#include "audio/AudioAnalyzer.h"
#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"

#include <QSet>

#include <memory>

void TMedia::UpdateDuration(bool ForceReload) {
  if (FixedDuration || (FDuration > 0 && !ForceReload))
    return;
  if (!MediaExists()) {
    SetDuration(0);
    return;
  }
  TDateTime duration = 0;
  if (MediaEnvironment().Mode_MediaPlay.Info_FileNameTime)
    duration = DurationFromFileName(FFileName);
  if (duration == 0)
    duration = DurationFromFile(FFileName);
  if (duration != 0)
    SetDuration(duration);
}

namespace {

// The list files being summed on this thread: a list that names itself, or two lists that name
// each other, would otherwise be followed without end.
thread_local QSet<QString> listsInProgress;

} // namespace

TDateTime TMedia::DurationFromFile(const QString &AFileName) {
  if (AFileName.isEmpty())
    return 0;
  if (!TExtension::FileIn(AFileName, TExtensionTypes{extPlayList}))
    return GetMediaFileDuration(AFileName, true);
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
    listsInProgress.remove(AFileName);
    throw;
  }
  listsInProgress.remove(AFileName);
  return sum;
}

void TMedia::DetectTrimStartEnd(bool ForceReload) {
  TAudioSamples stored;
  const bool hasStored = Fade.LoadWaveFormData(stored) && !stored.IsEmpty();
  if (!hasStored && !TFileUtil::FileExists(FFileName))
    return;
  auto analyzer = std::make_unique<TAudioAnalyzer>();
  if (hasStored && !ForceReload) {
    stored.DurationMs = DurationMs();
    analyzer->SetSamples(stored);
  }
  TDurationMs trimStart = Fade.ExtraMarks.GetValue(wmTrimStart);
  TDurationMs trimEnd = Fade.ExtraMarks.GetValue(wmTrimEnd);
  analyzer->FindTrimMarks(FFileName, trimStart, trimEnd, double(qint64(Fade.Simple.GetValue(wmAutoVolume))) / 1000,
                          Fade.Simple.GetValue(wmAutoLength));
  Fade.ExtraMarks.SetValue(wmTrimStart, trimStart);
  Fade.ExtraMarks.SetValue(wmTrimEnd, trimEnd);
  ClearMixDuration();
}

void TMedia::LoadWaveForm(bool ForceReload) {
  if (!ForceReload && Fade.HasWaveFormData())
    return;
  TAudioAnalyzer analyzer;
  analyzer.SetSamplesPerSecond(MediaEnvironment().SamplesPerSecondLow);
  if (analyzer.LoadFromFileAsyncWait(FFileName))
    Fade.StoreWaveFormData(analyzer.Samples());
}

bool TMedia::baseLookup(const TMediaReadMode &Mode) {
  if (!Mode.UseBaseInfo() || !MediaEnvironment().GetBaseMedia)
    return false;
  TMedia found;
  if (!MediaEnvironment().GetBaseMedia(FFileName, found))
    return false;
  BaseID = found.BaseID;
  if (Mode.Base_Title) {
    FTitle = found.FTitle;
    Info = found.Info;
    TextFileName = found.TextFileName;
  }
  if (Mode.Base_Fade && !(Mode.Base_PreservePersonal && Fade.IsPersonal)) {
    SetDuration(found.FDuration);
    FixedDuration = found.FixedDuration;
    AssignFade(found.Fade);
    Fade.ExtraMarks.Assign(found.Fade.ExtraMarks);
  }
  return true;
}

void TMedia::takeTagFade() {
  if (!TagData.HasFade)
    return;
  if (!TagData.Fade().ID().isEmpty())
    Fade.AssignFadeID(TagData.Fade().ID());
  Fade.Simple = TagData.Fade().Simple;
  Fade.ExtraMarks.Assign(TagData.Fade().ExtraMarks);
  Fade.IsPersonal = true;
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
      InfoData.LoadFromFile(FFileName, true);
    }
    if (Mode.Info_ReadTag)
      TagData.LoadFromFile(FFileName, true);
  }
  if ((Mode.Tag_Fade || Fade.Simple.UseTagFade) && !Fade.IsPersonal)
    takeTagFade();
  if (Mode.Tag_Title || ForceUpdateTitle) {
    Info.FillFromTag(TagData, !ForceUpdateTitle);
    UpdateTitle(!ForceUpdateTitle);
  }
}
