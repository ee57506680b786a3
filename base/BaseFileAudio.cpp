// The file record and its audio file: technical data, tags, the tag fade, the waveform and trim
// marks read from the file; tags and the tag fade written into it.
#include "base/BaseFile.h"

#include "base/BaseFilePrivate.h"
#include "base/BaseTextColumns.h"
#include "foundation/Exceptions.h"
#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/TimeUtil.h"
#include "media/Class_InfoData.h"
#include "media/Class_Media.h"
#include "media/Class_TagData.h"
#include "media/MediaContent.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {

/// The form in which the base's collation (utf8mb4_unicode_520_ci) compares names: letter case,
/// accents and trailing blanks do not count.
QString serverNameKey(const QString &AName) {
  QString text = AName.normalized(QString::NormalizationForm_D);
  text.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
  while (text.endsWith(u' '))
    text.chop(1);
  return text.toCaseFolded();
}

/// A reference renamed from the file: a name the server tells apart from the held one makes it a
/// fresh reference of that name alone (its identifier and parts dropped), to be resolved by
/// name when the file is saved.
void setReferenceName(TBaseData &AReference, const QString &AName) {
  if (!AReference.Name.IsNull() && serverNameKey(AReference.Name.AsString()) == serverNameKey(AName)) {
    AReference.Name = AName;
    return;
  }
  AReference.Clear();
  AReference.Name = AName;
}

/// A file held open for reading: its size is asked of the system once. The technical reader and
/// each tag block ask for it again; every QFile::size() is a system call of its own.
class THeldFile : public QFile {
public:
  using QFile::QFile;
  qint64 size() const override {
    if (FSize < 0 && isOpen())
      FSize = QFile::size();
    return FSize < 0 ? QFile::size() : FSize;
  }

private:
  mutable qint64 FSize = -1;
};

bool isEmptyText(const TString &AValue) { return AValue.IsNull() || AValue.AsString().isEmpty(); }

/// The technical data and the file's entry: from the held file, else (one that cannot be opened,
/// a list) read by name. The length the decoders give the held file (GetMediaFileSeconds), else 0.
double takeTechnical(TBaseFile &AFile, const QString &AFileName, const QFileInfo &AEntry, THeldFile *AHeld) {
  TInfoData &info = AFile.InfoData();
  double seconds = 0;
  if (AHeld) {
    info.LoadFromFile(*AHeld, &seconds);
    AFile.RealDurationMs = TTimeUtil::ToMSecInt(seconds / 86400);
  } else {
    AFile.RealDurationMs = TTimeUtil::ToMSecInt(TMedia::DurationFromFile(AFileName));
    info.LoadFromFile(AFileName, true);
  }
  AFile.FileTimeCreate = talvenor::base::fileTime(AEntry.birthTime().toLocalTime());
  AFile.FileTimeChange = talvenor::base::fileTime(AEntry.lastModified().toLocalTime());
  if (!AFile.FixedDuration.AsBoolean())
    AFile.DurationMs = AFile.RealDurationMs;
  // A format the technical reader does not know loads empty: the decoder's duration stays and
  // the rest stays unknown, instead of zeros.
  if (info.IsLoaded && info.InfoType != infoUnknown) {
    AFile.Bitrate = info.Common.BitRate;
    AFile.Channels = int(info.Common.ChannelType) + 1;
    AFile.RealDurationMs = qint64(std::nearbyint(info.Common.DurationSec * 1000));
    AFile.FileSize = info.FileSize;
    AFile.SampleRate = info.Common.SampleRate;
  } else {
    AFile.FileSize = AEntry.size();
  }
  return seconds;
}

/// The descriptive values from the tags, the file's name standing in for a missing title and
/// artist; with AReload every value the tags hold, else only where the record has none.
void takeTagValues(TBaseFile &AFile, TTagData &ATags, const QString &AFileName, bool AReload) {
  const QString baseName = TFileUtil::GetFileNameNoExt(AFileName);
  QString nameArtist, nameSong;
  TMedia::SplitArtistSong(baseName, nameArtist, nameSong);
  // Tags are outside data: a value longer than its column is cut to fit, and the column noted.
  const auto fit = [&AFile](const QString &Value, const QString &Column) {
    bool cut = false;
    QString fitted = talvenor::base::FitToColumn(Value, Column, &cut);
    if (cut && !AFile.TagTextsCut.contains(Column))
      AFile.TagTextsCut << Column;
    return fitted;
  };
  const auto tagValue = [&ATags](TTagValueType type) { return ATags.GetStrValue(type).trimmed(); };
  const auto setName = [&](TBaseData &Reference, const QString &Name) {
    setReferenceName(Reference, fit(Name, Reference.NameColumn()));
  };
  if (AReload || isEmptyText(AFile.Song)) {
    const QString title = tagValue(tvTitle);
    AFile.Song = fit(title.isEmpty() ? nameSong : title, QStringLiteral("File_Song"));
  }
  if (AReload || isEmptyText(AFile.Artist.Name)) {
    const QString artist = tagValue(tvArtist);
    setName(AFile.Artist, artist.isEmpty() ? nameArtist : artist);
  }
  if (AReload || isEmptyText(AFile.Title)) {
    const QString artistTitle = ATags.GetArtistTitle();
    AFile.Title = fit(artistTitle.isEmpty() ? baseName.trimmed() : artistTitle, QStringLiteral("File_Title"));
  }
  const auto takeName = [&](TBaseData &reference, TTagValueType type) {
    const QString value = tagValue(type);
    if (!value.isEmpty() && (AReload || isEmptyText(reference.Name)))
      setName(reference, value);
  };
  const auto takeNumber = [&](TInteger &field, TTagValueType type) {
    const QString value = tagValue(type);
    if (!value.isEmpty() && (AReload || field.IsNull()))
      field = TBaseFile::LeadingNumber(value);
  };
  takeName(AFile.Album, tvAlbum);
  takeNumber(AFile.Year, tvYear);
  takeName(AFile.Style, tvGenre);
  takeNumber(AFile.Track, tvTrack);
  takeName(AFile.Composer, tvComposer);
  takeName(AFile.TextAuthor, tvLyricist);
  takeName(AFile.Producer, tvProducer);
}

/// The marks of the tag's fade, and the fade itself where the record has none (or AReload);
/// true when the fade was taken.
bool takeTagFade(TBaseFile &AFile, const TFade &ATagFade, bool AReload) {
  TFade &fade = AFile.BaseFade.Fade;
  for (const auto &[type, field] :
       {std::pair{wmIntro, &AFile.IntroMs}, std::pair{wmOutro, &AFile.OutroMs},
        std::pair{wmTrimStart, &AFile.TrimStartMs}, std::pair{wmTrimEnd, &AFile.TrimEndMs}}) {
    if (!AReload && field->IsNotNull())
      continue;
    const qint64 value = ATagFade.ExtraMarks.GetValue(type);
    *field = int(value);
    fade.ExtraMarks.SetValue(type, value);
  }
  if (!AReload && !isEmptyText(AFile.BaseFade.Name))
    return false;
  AFile.BaseFade.Name = QString(ATagFade.ID());
  fade.SetID(ATagFade.ID());
  fade.Simple = ATagFade.Simple;
  fade.Simple.UseTagFade = true;
  fade.IsPersonal = true;
  return true;
}

/// The fade the trim marks are detected with: the record's own, else its preset; the preset gone
/// (or none at all), the default preset, else the record's own after all.
const TFade &trimFadeSource(const TBaseFile &AFile, const TBaseFilePresets &APresets) {
  const TFade &fade = AFile.BaseFade.Fade;
  if (fade.IsPersonal)
    return fade;
  if (const TFade *preset = APresets.Find(AFile.BaseFade.DBID))
    return *preset;
  return APresets.Default ? *APresets.Default : fade;
}

/// The waveform and the trim marks, from the decoded audio; true when either was taken.
bool takeWaveFormAndTrim(TBaseFile &AFile, TBaseFileInfoTypes AInfos, bool AReload, const TBaseFileSources &ASources) {
  TFade &fade = AFile.BaseFade.Fade;
  const TBaseFilePresets &presets = ASources.Presets;
  if (isEmptyText(AFile.BaseFade.Name)) {
    AFile.BaseFade.DBID = presets.DefaultID;
    AFile.BaseFade.Name = presets.DefaultName;
    fade.SetID(presets.DefaultName);
  }
  TMedia media;
  AFile.ToMedia(media);
  bool result = false;
  if (AInfos.contains(bfiWaveForm) && (AReload || isEmptyText(AFile.WaveForm))) {
    media.LoadWaveForm(true);
    fade.AssignWaveFormData(media.Fade());
    result = true;
  }
  if (AInfos.contains(bfiTrimFade) && (AReload || !fade.ExtraMarks.HasTrimFade())) {
    media.AssignFade(trimFadeSource(AFile, presets));
    media.DetectTrimStartEnd(!AInfos.contains(bfiWaveForm));
    fade.ExtraMarks.SetValue(wmTrimStart, media.Fade().ExtraMarks.GetValue(wmTrimStart));
    fade.ExtraMarks.SetValue(wmTrimEnd, media.Fade().ExtraMarks.GetValue(wmTrimEnd));
    result = true;
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

bool TBaseFile::InfoFromFile(TBaseFileInfoTypes Infos, bool *AHoldsAudio) {
  // Without the presets a waveform or trim read would give the record no fade, or the wrong one.
  if (Infos.ContainsAny({bfiWaveForm, bfiTrimFade}))
    throw Exception(QStringLiteral("Reading a file's waveform or trim marks needs the fade presets"));
  return InfoFromFile(Infos, TBaseFileSources(), AHoldsAudio);
}

bool TBaseFile::InfoFromFile(TBaseFileInfoTypes Infos, const TBaseFileSources &Sources, bool *AHoldsAudio) {
  const QString fileName = FullFileName();
  // One look at the file's entry and one open serve the check of its content, the technical
  // data, the decoder's length and the tags; a file that cannot be opened is read by name, to
  // fail where it always did.
  const QFileInfo entry(fileName);
  if (!entry.isFile())
    return false;
  THeldFile file(fileName);
  const bool held = (AHoldsAudio || Infos.ContainsAny({bfiInfo, bfiTagRead, bfiTag, bfiTagFade})) &&
                    !TExtension::FileIn(fileName, TExtensionTypes{extPlayList}) && file.open(QIODevice::ReadOnly);
  const bool reload = Infos.contains(bfiReload);
  bool result = false;
  if (Infos.contains(bfiInfo)) {
    const double seconds = takeTechnical(*this, fileName, entry, held ? &file : nullptr);
    // The length the technical read found settles it: the content is not probed again.
    if (AHoldsAudio)
      *AHoldsAudio = held && ContentHoldsAudioMeasured(file.handle(), file.size(), seconds);
    result = true;
  } else if (AHoldsAudio) {
    *AHoldsAudio = held && ContentHoldsAudio(fileName, file.handle(), file.size());
  }
  if (AHoldsAudio && !*AHoldsAudio)
    return false;
  TTagData &tags = TagData();
  if (Infos.ContainsAny({bfiTagRead, bfiTag, bfiTagFade})) {
    if (held)
      tags.LoadFromFile(file);
    else
      tags.LoadFromFile(fileName, true);
  }
  if (Infos.contains(bfiTag)) {
    TagTextsCut.clear();
    takeTagValues(*this, tags, fileName, reload);
    result = true;
  }
  if (Infos.contains(bfiTagFade) && tags.HasFade && takeTagFade(*this, tags.Fade(), reload))
    result = true;
  if (Infos.ContainsAny({bfiWaveForm, bfiTrimFade}) && takeWaveFormAndTrim(*this, Infos, reload, Sources))
    result = true;
  FromFade();
  return result;
}
