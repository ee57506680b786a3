// The file record and the media item: a record to and from a media item, and the records of a
// media list.
#include "base/BaseFile.h"

#include "base/BaseFilePrivate.h"
#include "foundation/TimeUtil.h"
#include "media/Class_Media.h"

#include <QSet>

using talvenor::base::kFileMarks;
using talvenor::base::peaksText;

void TBaseFile::ToMedia(TMedia &AMedia) {
  AMedia.BaseID = DBID.AsInteger();
  AMedia.SetFileName(FullFileName());
  AMedia.SetDuration(TTimeUtil::MSecToTime(DurationMs.AsInt64()));
  AMedia.FixedDuration = FixedDuration.AsBoolean();
  AMedia.SetCDLabel(CD.AsString());
  for (const auto &mark : kFileMarks)
    AMedia.EditFade().ExtraMarks.SetValue(mark.type, (this->*mark.field).AsInteger());
  AMedia.SetTitle(Title.AsString());
  TMediaInfo &info = AMedia.EditInfo();
  info.Album = Album.Name.AsString();
  info.Artist = Artist.Name.AsString();
  info.Composer = Composer.Name.AsString();
  info.Genre = Style.Name.AsString();
  info.Info = Info.Name.AsString();
  info.Partition = Partition.Name.AsString();
  info.Producer = Producer.Name.AsString();
  info.Song = Song.AsString();
  info.TextAuthor = TextAuthor.Name.AsString();
  info.Year = Year.AsString();
  AMedia.SetTextFileName(TextFile.AsString());
  ToFade();
  AMedia.AssignFade(BaseFade.Fade);
}

void TBaseFile::FromMedia(TMedia &Media, bool ABaseIDOfThisBase) {
  // A media item names a row by number only: pasted from another base, that number belongs to
  // an unrelated file here.
  if (ABaseIDOfThisBase && Media.BaseID != 0)
    DBID = Media.BaseID;
  SetFullFileName(Media.FileName());
  DurationMs = TTimeUtil::ToMSecInt(Media.Duration());
  FixedDuration = Media.FixedDuration;
  TextFile = Media.TextFileName();
  CD = Media.CDLabel();
  for (const auto &mark : kFileMarks)
    this->*mark.field = int(Media.Fade().ExtraMarks.GetValue(mark.type));
  Title = Media.Title();
  TFade &fade = BaseFade.Fade;
  fade.Assign(Media.Fade());
  BaseFade.Name = QString(Media.Fade().ID());
  const TMediaInfo &info = Media.Info();
  Album.Name = info.Album;
  Artist.Name = info.Artist;
  Composer.Name = info.Composer;
  Info.Name = info.Info;
  Producer.Name = info.Producer;
  Style.Name = info.Genre;
  TextAuthor.Name = info.TextAuthor;
  Song = info.Song;
  bool ok = false;
  const int year = info.Year.toInt(&ok);
  Year = ok ? year : -1;
  fade.AssignWaveFormData(Media.Fade());
  QString text;
  WaveForm = peaksText(Media.Fade(), text) ? text : QString();
}

void TBaseFileList::FromMediaList(TMediaList &Medias, bool ABaseIDOfThisBase) {
  QSet<QString> names;
  for (const TBaseFile *file : *this)
    names.insert(file->FullFileName());
  for (TMedia *media : Medias) {
    if (names.contains(media->FileName()))
      continue;  // a file named twice is one record
    auto file = std::make_unique<TBaseFile>();
    file->List = this;
    file->FromMedia(*media, ABaseIDOfThisBase);
    // Two items that claim one row: the later one becomes a new record.
    if (HasDBID(file->DBID))
      file->DBID = TInteger();
    names.insert(file->FullFileName());
    Add(std::move(file), false, -1);
  }
}
