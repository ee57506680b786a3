// The file record and its audio file: technical data, tags, the tag fade, the waveform and trim
// marks read from the file; tags and the tag fade written into it.
#include "base/Class_Base_File.h"

#include "base/Class_Base_FilePrivate.h"
#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/TimeUtil.h"
#include "media/Class_InfoData.h"
#include "media/Class_Media.h"
#include "media/Class_TagData.h"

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

}  // namespace

using talvenor::base::fileTime;

// ---------------------------------------------------------------------------------------------
// Reading

bool TBaseFile::InfoFromFile(TBaseFileInfoTypes Infos) {
  const QString fileName = FullFileName();
  // One look at the file's entry and one open serve the technical data, the decoder's length
  // and the tags; a file that cannot be opened is read by name, to fail where it always did.
  const QFileInfo entry(fileName);
  if (!entry.isFile())
    return false;
  THeldFile file(fileName);
  const bool held = Infos.ContainsAny({bfiInfo, bfiTagRead, bfiTag, bfiTagFade}) &&
                    !TExtension::FileIn(fileName, TExtensionTypes{extPlayList}) && file.open(QIODevice::ReadOnly);
  const bool reload = Infos.contains(bfiReload);
  TFade &fade = BaseFade.Fade;
  bool result = false;

  if (Infos.contains(bfiInfo)) {
    TInfoData &info = InfoData();
    if (held) {
      double seconds = 0;
      info.LoadFromFile(file, &seconds);
      RealDurationMs = TTimeUtil::ToMSecInt(seconds / 86400);
    } else {
      RealDurationMs = TTimeUtil::ToMSecInt(TMedia::DurationFromFile(fileName));
      info.LoadFromFile(fileName, true);
    }
    FileTimeCreate = fileTime(entry.birthTime().toLocalTime());
    FileTimeChange = fileTime(entry.lastModified().toLocalTime());
    if (!FixedDuration.AsBoolean())
      DurationMs = RealDurationMs;
    // A format the technical reader does not know loads empty: the decoder's duration stays and
    // the rest stays unknown, instead of zeros.
    if (info.IsLoaded && info.InfoType != infoUnknown) {
      Bitrate = info.Common.BitRate;
      Channels = int(info.Common.ChannelType) + 1;
      RealDurationMs = qint64(std::nearbyint(info.Common.DurationSec * 1000));
      FileSize = info.FileSize;
      SampleRate = info.Common.SampleRate;
    } else {
      FileSize = entry.size();
    }
    result = true;
  }

  TTagData &tags = TagData();
  if (Infos.ContainsAny({bfiTagRead, bfiTag, bfiTagFade})) {
    if (held)
      tags.LoadFromFile(file);
    else
      tags.LoadFromFile(fileName, true);
  }

  if (Infos.contains(bfiTag)) {
    const QString baseName = TFileUtil::GetFileNameNoExt(fileName);
    QString nameArtist, nameSong;
    TMedia::SplitArtistSong(baseName, nameArtist, nameSong);
    const auto tagValue = [&tags](TTagValueType type) { return tags.GetStrValue(type).trimmed(); };
    if (reload || isEmptyText(Song)) {
      const QString title = tagValue(tvTitle);
      Song = title.isEmpty() ? nameSong : title;
    }
    if (reload || isEmptyText(Artist.Name)) {
      const QString artist = tagValue(tvArtist);
      setReferenceName(Artist, artist.isEmpty() ? nameArtist : artist);
    }
    if (reload || isEmptyText(Title)) {
      const QString artistTitle = tags.GetArtistTitle();
      Title = artistTitle.isEmpty() ? baseName.trimmed() : artistTitle;
    }
    const auto takeName = [&](TBaseData &reference, TTagValueType type) {
      const QString value = tagValue(type);
      if (!value.isEmpty() && (reload || isEmptyText(reference.Name)))
        setReferenceName(reference, value);
    };
    const auto takeNumber = [&](TInteger &field, TTagValueType type) {
      const QString value = tagValue(type);
      if (!value.isEmpty() && (reload || field.IsNull()))
        field = LeadingNumber(value);
    };
    takeName(Album, tvAlbum);
    takeNumber(Year, tvYear);
    takeName(Style, tvGenre);
    takeNumber(Track, tvTrack);
    takeName(Composer, tvComposer);
    takeName(TextAuthor, tvLyricist);
    takeName(Producer, tvProducer);
    result = true;
  }

  if (Infos.contains(bfiTagFade) && tags.HasFade) {
    const TFade &tagFade = tags.Fade();
    for (const auto &[type, field] : {std::pair{wmIntro, &IntroMs}, std::pair{wmOutro, &OutroMs},
                                      std::pair{wmTrimStart, &TrimStartMs}, std::pair{wmTrimEnd, &TrimEndMs}}) {
      if (!reload && field->IsNotNull())
        continue;
      const qint64 value = tagFade.ExtraMarks.GetValue(type);
      *field = int(value);
      fade.ExtraMarks.SetValue(type, value);
    }
    if (reload || isEmptyText(BaseFade.Name)) {
      BaseFade.Name = QString(tagFade.ID());
      fade.SetID(tagFade.ID());
      fade.Simple = tagFade.Simple;
      fade.Simple.UseTagFade = true;
      fade.IsPersonal = true;
      result = true;
    }
  }

  if (Infos.ContainsAny({bfiWaveForm, bfiTrimFade})) {
    // The presets belong to the main thread: what is needed is copied out once.
    const auto presets = talvenor::base::TFilePresets::Copy(BaseFade.DBID);
    if (isEmptyText(BaseFade.Name)) {
      BaseFade.DBID = presets.DefaultID;
      BaseFade.Name = presets.DefaultName;
      fade.SetID(presets.DefaultName);
    }
    TMedia media;
    ToMedia(media);
    if (Infos.contains(bfiWaveForm) && !reload)
      LearnWaveForm();
    if (Infos.contains(bfiWaveForm) && (reload || isEmptyText(WaveForm))) {
      media.LoadWaveForm(true);
      fade.AssignWaveFormData(media.Fade());
      result = true;
    }
    if (Infos.contains(bfiTrimFade) && (reload || !fade.ExtraMarks.HasTrimFade())) {
      // A common fade detects with its preset; the preset gone (or none at all): the default
      // preset, else the file's own fade.
      const TFade *source = &fade;
      if (!fade.IsPersonal) {
        const TFade *preset = BaseFade.DBID.IsNotNull() && BaseFade.DBID == presets.DefaultID
                                  ? presets.Default.get()
                                  : presets.Preset.get();
        if (preset)
          source = preset;
        else if (presets.Default)
          source = presets.Default.get();
      }
      media.AssignFade(*source);
      media.DetectTrimStartEnd(!Infos.contains(bfiWaveForm));
      fade.ExtraMarks.SetValue(wmTrimStart, media.Fade().ExtraMarks.GetValue(wmTrimStart));
      fade.ExtraMarks.SetValue(wmTrimEnd, media.Fade().ExtraMarks.GetValue(wmTrimEnd));
      result = true;
    }
  }

  FromFade();
  return result;
}
