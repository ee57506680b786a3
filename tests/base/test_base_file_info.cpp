// The file record and its audio file, on files made by sox, lame, flac and oggenc and tagged by
// ffmpeg, metaflac and vorbiscomment: what reading takes, what writing tags leaves (read back by
// TagLib), trims, presets; and the conversions to and from media items.
#include "base/BaseFile.h"

#include "audio/BassDecoders.h"
#include "audio/BassDll.h"
#include "foundation/Exceptions.h"
#include "foundation/TimeUtil.h"
#include "media/Class_InfoData.h"
#include "media/Class_Media.h"
#include "media/Class_TagData.h"
#include "media/OggPage.h"
#include "tests/media/audiofixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <string_view>

#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

#include <gtest/gtest.h>

using talvenor::test::audioMd5;
using talvenor::test::fixture;
using talvenor::test::fixtureDir;
using talvenor::test::soxSignal;

namespace {

const QString kTitle = QStringLiteral("Песня о тревоге");
const QString kArtist = QStringLiteral("Группа Крови");

/// Two seconds of tone in each format, tagged by that format's own tool: title, artist, album,
/// a year "2001-05-03", a track "3/12", a genre.
QString tagged(const QString &ext) {
  const QStringList sox{QStringLiteral("sox"), QStringLiteral("-n"),    QStringLiteral("-r"), QStringLiteral("44100"),
                        QStringLiteral("-c"),  QStringLiteral("2"),     QStringLiteral("-b"), QStringLiteral("16"),
                        QStringLiteral("%t"),  QStringLiteral("synth"), QStringLiteral("2"),  QStringLiteral("sine"),
                        QStringLiteral("440")};
  const QString name = QStringLiteral("tagged.") + ext;
  const QStringList fields{QStringLiteral("TITLE=") + kTitle,  QStringLiteral("ARTIST=") + kArtist,
                           QStringLiteral("ALBUM=Альбом"),     QStringLiteral("DATE=2001-05-03"),
                           QStringLiteral("TRACKNUMBER=3/12"), QStringLiteral("GENRE=Rock")};
  if (ext == u"mp3") {
    QStringList ff{QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"),
                   QStringLiteral("-v"),     QStringLiteral("error"),
                   QStringLiteral("-i"),     fixtureDir().filePath(QStringLiteral("plain.mp3")),
                   QStringLiteral("-c"),     QStringLiteral("copy")};
    for (const auto &[key, value] :
         {std::pair{"title", kTitle}, std::pair{"artist", kArtist}, std::pair{"album", QStringLiteral("Альбом")},
          std::pair{"date", QStringLiteral("2001-05-03")}, std::pair{"track", QStringLiteral("3/12")},
          std::pair{"genre", QStringLiteral("Rock")}})
      ff << QStringLiteral("-metadata") << QString::fromLatin1(key) + u'=' + value;
    ff << QStringLiteral("-y") << QStringLiteral("%o");
    fixture(QStringLiteral("plain.mp3"),
            {sox, {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("%t"), QStringLiteral("%o")}});
    return fixture(name, {ff});
  }
  if (ext == u"flac") {
    QStringList meta{QStringLiteral("metaflac")};
    for (const QString &field : fields)
      meta << QStringLiteral("--set-tag=") + field;
    meta << QStringLiteral("%o");
    return fixture(name, {sox,
                          {QStringLiteral("flac"), QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("%o"),
                           QStringLiteral("%t")},
                          meta});
  }
  QStringList comment{QStringLiteral("vorbiscomment"), QStringLiteral("-w")};
  for (const QString &field : fields)
    comment << QStringLiteral("-t") << field;
  comment << QStringLiteral("%o");
  return fixture(name, {sox,
                        {QStringLiteral("oggenc"), QStringLiteral("-Q"), QStringLiteral("-o"), QStringLiteral("%o"),
                         QStringLiteral("%t")},
                        comment});
}

/// A working copy of a fixture, so that writes never touch the shared one.
QString copyOf(const QString &source, const QString &name) {
  const QString target = fixtureDir().filePath(name);
  QFile::remove(target);
  return QFile::copy(source, target) ? target : QString();
}

/// One second of silence, two of tone, one of silence.
QString silenceToneSilence() {
  return fixture(QStringLiteral("sts.wav"),
                 {{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                   QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
                   QStringLiteral("%o"), QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("sine"),
                   QStringLiteral("440"), QStringLiteral("pad"), QStringLiteral("1"), QStringLiteral("1")}});
}

/// TagLib's reading of a property (the first value).
QString tagLibProperty(const QString &file, const char *key) {
  TagLib::FileRef ref(QFile::encodeName(file).constData());
  if (ref.isNull())
    return QStringLiteral("<unreadable>");
  const TagLib::PropertyMap map = ref.file()->properties();
  const auto it = map.find(key);
  return it == map.end() || it->second.isEmpty() ? QString() : QString::fromStdString(it->second.front().to8Bit(true));
}

/// What a file record is read with: the presets of a base, "Default" (1) and "Jingle" (2), and
/// no session.
TBaseFileSources presetSources() {
  TBaseFadeList list;
  for (const auto &[id, name] : {std::pair{1, "Default"}, std::pair{2, "Jingle"}}) {
    auto fade = std::make_unique<TBaseFade>();
    fade->DBID = id;
    fade->Name = QString::fromLatin1(name);
    list.Add(std::move(fade));
  }
  TBaseFileSources sources;
  sources.Presets = TBaseFilePresets::Copy(&list);
  return sources;
}

/// The pages of an Ogg file, each with its bytes; empty when the file is no run of whole pages.
QList<QByteArray> oggPages(const QString &file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly))
    return {};
  const QByteArray data = in.readAll();
  QList<QByteArray> pages;
  for (qint64 pos = 0; pos < data.size();) {
    ogg::PageHeader page;
    if (!ogg::ParsePageHeader(data.constData() + pos, data.size() - pos, page) || pos + page.PageSize() > data.size())
      return {};
    pages << data.mid(pos, page.PageSize());
    pos += page.PageSize();
  }
  return pages;
}

qint64 pageGranule(const QByteArray &page) { return qFromLittleEndian<qint64>(page.constData() + 6); }

/// Writes `head`, the pages (their checksums made right again), then `tail`, as `name`.
QString writeOgg(const QString &name, QList<QByteArray> pages, const QByteArray &tail = {},
                 const QByteArray &head = {}) {
  const QString out = fixtureDir().filePath(name);
  QFile file(out);
  if (pages.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return {};
  file.write(head);
  for (QByteArray &page : pages) {
    qToLittleEndian<quint32>(ogg::PageCrc(page.constData(), page.size()), page.data() + 22);
    file.write(page);
  }
  file.write(tail);
  return out;
}

}  // namespace

TEST(FileInfo, ReadingTakesTechnicalDataAndTagsAsAskedFromEachFormat) {
  for (const char *ext : {"mp3", "flac", "ogg"}) {
    SCOPED_TRACE(ext);
    const QString file = tagged(QString::fromLatin1(ext));
    ASSERT_FALSE(file.isEmpty());
    for (const bool filled : {false, true})
      for (const bool reload : {false, true}) {
        SCOPED_TRACE(testing::Message() << "filled " << filled << " reload " << reload);
        TBaseFile record;
        record.SetFullFileName(file);
        if (filled) {
          record.Song = QStringLiteral("Mine");
          record.Year = 1990;
          record.Artist.Name = QStringLiteral("Own");
          record.Artist.DBID = 5;
          record.DurationMs = 1234;
          record.FixedDuration = true;
        }
        TBaseFileInfoTypes infos{bfiInfo, bfiTag};
        if (reload)
          infos.include(bfiReload);
        ASSERT_TRUE(record.InfoFromFile(infos));
        EXPECT_NEAR(double(record.RealDurationMs.AsInt64()), 2000, 60);
        EXPECT_EQ(record.DurationMs.AsInt64(), filled ? 1234 : record.RealDurationMs.AsInt64());
        // FLAC's technical data comes from the stream its decoder opens, as its duration does.
        EXPECT_EQ(record.SampleRate.AsInteger(), 44100);
        EXPECT_EQ(record.FileSize.AsInt64(), QFileInfo(file).size());
        EXPECT_FALSE(record.FileTimeChange.IsNull());
        const bool taken = !filled || reload;
        EXPECT_EQ(record.Song.AsString(), taken ? kTitle : QStringLiteral("Mine"));
        EXPECT_EQ(record.Artist.Name.AsString(), taken ? kArtist : QStringLiteral("Own"));
        // A re-read name is a fresh reference, resolved by name when saved.
        EXPECT_EQ(record.Artist.DBID.IsNull(), taken);
        EXPECT_EQ(record.Year.AsInteger(), taken ? 2001 : 1990);
        EXPECT_EQ(record.Track.AsInteger(), 3);
        EXPECT_EQ(record.Album.Name.AsString(), QStringLiteral("Альбом"));
        EXPECT_EQ(record.Title.AsString(), kArtist + QStringLiteral(" - ") + kTitle);
      }
  }
}

TEST(FileInfo, ReadingOnceStoresWhatEachReaderGivesOnItsOwn) {
  // The record reads a file once for its technical data, the decoder's length and its tags;
  // each reader on its own, by name, is what was stored before.
  const QStringList tone = soxSignal(44100, 2, 3);
  const auto lame = [](const QStringList &options) {
    return QStringList{QStringLiteral("lame"), QStringLiteral("--quiet")} + options +
           QStringList{QStringLiteral("%t"), QStringLiteral("%o")};
  };
  // VBR without a Xing header: both lengths come from counting frames.
  const QString noHeader = fixture(QStringLiteral("vbr-no-header.mp3"),
                                   {tone, lame({QStringLiteral("-V"), QStringLiteral("4"), QStringLiteral("-t")})});
  // A Xing header that claims the frames cut away: the header's length and the decoder's differ.
  const QString cut =
      fixture(QStringLiteral("vbr-cut.mp3"),
              {tone,
               lame({QStringLiteral("-V"), QStringLiteral("4")}),
               {QStringLiteral("truncate"), QStringLiteral("-s"), QStringLiteral("20000"), QStringLiteral("%o")}});
  // ID3v2, APE and ID3v1 blocks, each with a value of its own.
  const QString blocks =
      copyOf(fixture(QStringLiteral("cbr-3s.mp3"), {tone, lame({QStringLiteral("-b"), QStringLiteral("128")})}),
             QStringLiteral("three-blocks.mp3"));
  {
    TagLib::MPEG::File mpeg(QFile::encodeName(blocks).constData());
    mpeg.ID3v2Tag(true)->setTitle("Title two");
    mpeg.ID3v1Tag(true)->setTitle("Title one");
    mpeg.ID3v1Tag(true)->setArtist("Artist one");
    mpeg.APETag(true)->setAlbum("Album ape");
    mpeg.APETag(true)->setComment("Comment ape");
    ASSERT_TRUE(mpeg.save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                          TagLib::File::DoNotDuplicate));
  }
  struct Case {
    QString file;
    qint64 decoderMs;  // about
    bool lengthsDiffer;
  };
  for (const Case &c :
       {Case{noHeader, 3000, false}, Case{cut, 0, true}, Case{blocks, 3000, false},
        Case{tagged(QStringLiteral("ogg")), 2000, false}, Case{tagged(QStringLiteral("flac")), 2000, false}}) {
    SCOPED_TRACE(c.file.toStdString());
    ASSERT_FALSE(c.file.isEmpty());
    TBaseFile record;
    record.SetFullFileName(c.file);
    ASSERT_TRUE(record.InfoFromFile({bfiInfo, bfiTag}));

    const qint64 decoder = TTimeUtil::ToMSecInt(TMedia::DurationFromFile(c.file));
    TInfoData info;
    info.LoadFromFile(c.file, true);
    const bool technical = info.InfoType != infoUnknown;
    EXPECT_EQ(record.DurationMs.AsInt64(), decoder);
    EXPECT_EQ(record.RealDurationMs.AsInt64(),
              technical ? qint64(std::nearbyint(info.Common.DurationSec * 1000)) : decoder);
    EXPECT_EQ(record.DurationMs != record.RealDurationMs, c.lengthsDiffer);
    if (c.decoderMs > 0)
      EXPECT_NEAR(double(decoder), double(c.decoderMs), 60);
    EXPECT_EQ(record.Bitrate.AsInteger(), technical ? info.Common.BitRate : 0);
    EXPECT_EQ(record.SampleRate.AsInteger(), technical ? info.Common.SampleRate : 0);
    EXPECT_EQ(record.FileSize.AsInt64(), QFileInfo(c.file).size());
    if (c.file.endsWith(QLatin1String(".flac"))) {
      // From the stream the decoder opens: a search by rate or channels finds the file.
      EXPECT_EQ(record.SampleRate.AsInteger(), 44100);
      EXPECT_EQ(record.Channels.AsInteger(), int(TChannelType::ctStereo) + 1);
      EXPECT_GT(record.Bitrate.AsInteger(), 0);
    }

    TTagData tags;
    tags.LoadFromFile(c.file, true);
    TTagData &read = record.TagData();
    ASSERT_EQ(read.Tags().Count(), tags.Tags().Count());
    for (int i = 0; i < tags.Tags().Count(); ++i) {
      EXPECT_EQ(read.Tags().Items(i)->TagExists, tags.Tags().Items(i)->TagExists) << i;
      EXPECT_EQ(read.Tags().Items(i)->LoadError, tags.Tags().Items(i)->LoadError) << i;
    }
    for (int type = 0; type < kTagValueTypeCount; ++type)
      EXPECT_EQ(read.GetStrValue(TTagValueType(type)), tags.GetStrValue(TTagValueType(type))) << type;
  }
  // The blocks' precedence: ID3v2, then ID3v1, then APE.
  TBaseFile record;
  record.SetFullFileName(blocks);
  ASSERT_TRUE(record.InfoFromFile({bfiInfo, bfiTag}));
  EXPECT_EQ(record.Song.AsString(), QStringLiteral("Title two"));
  EXPECT_EQ(record.Artist.Name.AsString(), QStringLiteral("Artist one"));
  EXPECT_EQ(record.Album.Name.AsString(), QStringLiteral("Album ape"));
}

TEST(FileInfo, AnOggLengthReadFromItsPagesIsTheDecodersOwn) {
  // An Ogg Vorbis file's decoder length is worked out from its pages when the stream is plain;
  // it must be, to the bit, what the decoder reports, and anything else is left to the decoder.
  const QString mono =
      fixture(QStringLiteral("len-mono.ogg"),
              {soxSignal(22050, 1, 2),
               {QStringLiteral("oggenc"), QStringLiteral("-Q"), QStringLiteral("-q"), QStringLiteral("0"),
                QStringLiteral("-o"), QStringLiteral("%o"), QStringLiteral("%t")}});
  // Larger than the tail the last page is looked for in.
  const QString stereo =
      fixture(QStringLiteral("len-stereo.ogg"),
              {soxSignal(44100, 2, 30),
               {QStringLiteral("oggenc"), QStringLiteral("-Q"), QStringLiteral("-q"), QStringLiteral("6"),
                QStringLiteral("-o"), QStringLiteral("%o"), QStringLiteral("%t")}});
  const QString ffmpeg =
      fixture(QStringLiteral("len-ffmpeg.ogg"),
              {soxSignal(48000, 2, 5),
               {QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                QStringLiteral("-i"), QStringLiteral("%t"), QStringLiteral("-c:a"), QStringLiteral("libvorbis"),
                QStringLiteral("-y"), QStringLiteral("%o")}});
  ASSERT_FALSE(mono.isEmpty() || stereo.isEmpty() || ffmpeg.isEmpty());
  const QList<QByteArray> pages = oggPages(stereo);
  ASSERT_GT(pages.size(), 8);
  qsizetype firstAudio = 0;
  while (firstAudio < pages.size() && pageGranule(pages[firstAudio]) <= 0)
    ++firstAudio;
  ASSERT_LT(firstAudio + 3, pages.size());

  QList<QByteArray> moved = pages;  // a stream that does not start at granule 0
  for (qsizetype i = firstAudio; i < moved.size(); ++i)
    qToLittleEndian<qint64>(pageGranule(moved[i]) + 100000, moved[i].data() + 6);
  QList<QByteArray> cutStart = pages;  // its first audio pages lost: the first page ends past 0
  cutStart.remove(firstAudio, 2);
  for (qsizetype i = 0; i < cutStart.size(); ++i)
    qToLittleEndian<quint32>(quint32(i), cutStart[i].data() + 18);
  QList<QByteArray> noEnd = pages;  // no end-of-stream flag
  noEnd.last()[5] = char(noEnd.last()[5] & ~4);
  QList<QByteArray> lastUnknown = pages;  // the last page ends no packet
  qToLittleEndian<qint64>(-1, lastUnknown.last().data() + 6);
  const QString wavNamedOgg = fixtureDir().filePath(QStringLiteral("len-wav.ogg"));
  QFile::remove(wavNamedOgg);
  QFile::copy(fixture(QStringLiteral("len-wav.wav"),
                      {soxSignal(44100, 2, 1), {QStringLiteral("cp"), QStringLiteral("%t"), QStringLiteral("%o")}}),
              wavNamedOgg);

  struct Case {
    QString file;
    bool fromPages;
  };
  const Case cases[] = {
      {mono, true},
      {stereo, true},
      {ffmpeg, true},
      {writeOgg(QStringLiteral("len-moved.ogg"), moved), true},
      {writeOgg(QStringLiteral("len-cut-start.ogg"), cutStart), true},
      {writeOgg(QStringLiteral("len-no-eos.ogg"), noEnd), true},
      {writeOgg(QStringLiteral("len-last-unknown.ogg"), lastUnknown), true},
      // The decoder gives no length for these: left to it.
      {writeOgg(QStringLiteral("len-cut-end.ogg"), pages.mid(0, pages.size() - 1), pages.last().left(100)), false},
      {writeOgg(QStringLiteral("len-junk.ogg"), pages, QByteArray(3000, 'j')), false},
      // Two streams one after the other; an ID3v2 block in front; a WAV by its content.
      {writeOgg(QStringLiteral("len-chained.ogg"), pages + oggPages(mono)), false},
      {writeOgg(QStringLiteral("len-id3.ogg"), pages, {},
                QByteArray("ID3\x03\0\0\0\0\0\x0a", 10) + QByteArray(10, ' ')),
       false},
      {wavNamedOgg, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    ASSERT_FALSE(c.file.isEmpty());
    QFile file(c.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(OggVorbisFileSeconds(file.handle(), file.size()) >= 0, c.fromPages);
    const double byName = GetBassFileSeconds(c.file);
    EXPECT_EQ(GetBassFileSeconds(c.file, file.handle(), file.size()), byName);
    if (c.fromPages)
      EXPECT_GT(byName, 1.0);
    TBaseFile record;
    record.SetFullFileName(c.file);
    ASSERT_TRUE(record.InfoFromFile({bfiInfo}));
    EXPECT_EQ(record.DurationMs.AsInt64(), TTimeUtil::ToMSecInt(TMedia::DurationFromFile(c.file)));
  }
}

TEST(FileInfo, NarrowChoicesMissingFilesAndTheSameArtistName) {
  const QString file = tagged(QStringLiteral("flac"));
  TBaseFile record;
  record.SetFullFileName(file);
  EXPECT_FALSE(record.InfoFromFile({bfiTagRead}));  // tags loaded, nothing taken
  EXPECT_TRUE(record.TagData().IsLoaded);
  EXPECT_TRUE(record.Song.IsNull());

  record.Artist.DBID = 7;
  record.Artist.Name = QStringLiteral("ГРУППА КРОВИ");  // the same name to the server
  ASSERT_TRUE(record.InfoFromFile({bfiTag, bfiReload}));
  EXPECT_EQ(record.Artist.DBID.AsInteger(), 7);
  EXPECT_EQ(record.Artist.Name.AsString(), kArtist);

  TBaseFile missing;
  missing.SetFullFileName(fixtureDir().filePath(QStringLiteral("nowhere.mp3")));
  missing.Song = QStringLiteral("kept");
  EXPECT_FALSE(missing.InfoFromFile(TBaseFileInfoTypes::All(), TBaseFileSources()));
  EXPECT_EQ(missing.Song.AsString(), "kept");
  EXPECT_FALSE(missing.SaveTag());
  EXPECT_FALSE(missing.SaveTagFade());

  // A file that is there but not audio: nothing readable, and no crash.
  const QString junk = fixtureDir().filePath(QStringLiteral("junk.mp3"));
  QFile out(junk);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray(4096, 'x'));
  out.close();
  TBaseFile broken;
  broken.SetFullFileName(junk);
  EXPECT_TRUE(broken.InfoFromFile({bfiInfo, bfiTag}));
  EXPECT_EQ(broken.RealDurationMs.AsInt64(), 0);
  EXPECT_EQ(broken.Title.AsString(), "junk");
}

TEST(FileInfo, TagWritesKeepTheFilesOwnNumbersAndAudio) {
  for (const char *ext : {"mp3", "flac", "ogg"}) {
    SCOPED_TRACE(ext);
    const QString file = copyOf(tagged(QString::fromLatin1(ext)), QStringLiteral("write.") + QLatin1String(ext));
    ASSERT_FALSE(file.isEmpty());
    const QByteArray audio = audioMd5(file);
    TBaseFile record;
    record.SetFullFileName(file);
    ASSERT_TRUE(record.InfoFromFile({bfiInfo, bfiTag}));
    record.Song = QStringLiteral("New Song");
    ASSERT_TRUE(record.SaveTag());
    EXPECT_EQ(tagLibProperty(file, "TITLE"), "New Song");
    EXPECT_EQ(tagLibProperty(file, "ARTIST"), kArtist);
    EXPECT_EQ(tagLibProperty(file, "DATE"), "2001-05-03");
    EXPECT_EQ(tagLibProperty(file, "TRACKNUMBER"), "3/12");
    EXPECT_EQ(audioMd5(file), audio);
    EXPECT_EQ(record.FileSize.AsInt64(), QFileInfo(file).size());

    // A year that is not a number (-1 from a media item) or none never reaches the tag; a real
    // change does.
    record.Year = -1;
    record.Track = 0;
    record.InfoToFile({bfiTag});
    EXPECT_EQ(tagLibProperty(file, "DATE"), "2001-05-03");
    EXPECT_EQ(tagLibProperty(file, "TRACKNUMBER"), "3/12");
    record.Year = 1999;
    record.InfoToFile({bfiTag});
    // Under the name other programs read; a FLAC file that held no "YEAR" gets none.
    EXPECT_EQ(tagLibProperty(file, "DATE"), "1999");
    EXPECT_EQ(tagLibProperty(file, "YEAR"), "");
    EXPECT_EQ(audioMd5(file), audio);
    EXPECT_EQ(record.FileSize.AsInt64(), QFileInfo(file).size());
  }
}

TEST(FileInfo, AFileNamedForAnotherFormatIsReadAndTaggedByItsContent) {
  // The decoder opens a file by its bytes; the tags and the technical data follow them too.
  for (const char *ext : {"ogg", "flac"}) {
    SCOPED_TRACE(ext);
    const QString proper = tagged(QString::fromLatin1(ext));
    const QString misnamed = copyOf(proper, QStringLiteral("misnamed-") + QLatin1String(ext) + QStringLiteral(".mp3"));
    ASSERT_FALSE(misnamed.isEmpty());
    TBaseFile right, wrong;
    right.SetFullFileName(proper);
    wrong.SetFullFileName(misnamed);
    ASSERT_TRUE(right.InfoFromFile({bfiInfo, bfiTag}));
    ASSERT_TRUE(wrong.InfoFromFile({bfiInfo, bfiTag}));
    EXPECT_EQ(wrong.Song.AsString(), kTitle);
    EXPECT_EQ(wrong.Artist.Name.AsString(), kArtist);
    EXPECT_EQ(wrong.Year.AsInteger(), 2001);
    EXPECT_GT(wrong.Bitrate.AsInteger(), 0);
    EXPECT_EQ(wrong.Bitrate.AsInteger(), right.Bitrate.AsInteger());
    EXPECT_EQ(wrong.SampleRate.AsInteger(), 44100);
    EXPECT_EQ(wrong.Channels.AsInteger(), right.Channels.AsInteger());
    EXPECT_EQ(wrong.RealDurationMs.AsInt64(), right.RealDurationMs.AsInt64());

    // A save writes the content's own block: no ID3 tag is put into the stream.
    const QByteArray audio = audioMd5(misnamed);
    wrong.Song = QStringLiteral("New Song");
    ASSERT_TRUE(wrong.SaveTag());
    EXPECT_EQ(audioMd5(misnamed), audio);
    QFile head(misnamed);
    ASSERT_TRUE(head.open(QIODevice::ReadOnly));
    EXPECT_EQ(head.read(4), QByteArray(ext == std::string_view("ogg") ? "OggS" : "fLaC"));
    TBaseFile again;
    again.SetFullFileName(misnamed);
    ASSERT_TRUE(again.InfoFromFile({bfiTag}));
    EXPECT_EQ(again.Song.AsString(), QStringLiteral("New Song"));
    EXPECT_EQ(again.Artist.Name.AsString(), kArtist);
  }
}

TEST(FileInfo, TagFadeWrittenAndReadBackAlone) {
  const QString file = copyOf(tagged(QStringLiteral("mp3")), QStringLiteral("fade.mp3"));
  TBaseFile writer;
  writer.SetFullFileName(file);
  writer.IntroMs = 1500;
  writer.OutroMs = 1800;
  writer.TrimStartMs = 100;
  writer.TrimEndMs = 200;
  writer.BaseFade.Name = QStringLiteral("Jingle");
  writer.ToFade();
  ASSERT_TRUE(writer.SaveTagFade());

  TBaseFile reader;
  reader.SetFullFileName(file);
  ASSERT_TRUE(reader.InfoFromFile({bfiTagFade}));
  EXPECT_EQ(reader.IntroMs.AsInteger(), 1500);
  EXPECT_EQ(reader.OutroMs.AsInteger(), 1800);
  EXPECT_EQ(reader.TrimStartMs.AsInteger(), 100);
  EXPECT_EQ(reader.TrimEndMs.AsInteger(), 200);
  EXPECT_TRUE(reader.BaseFade.Fade.IsPersonal);
  EXPECT_TRUE(reader.Song.IsNull());  // no descriptive value was asked for
}

TEST(FileInfo, TrimsAndWaveformOfSilenceToneSilenceWithPresetsGoneOrThere) {
  const TBaseFileSources sources = presetSources();
  const QString file = silenceToneSilence();
  ASSERT_FALSE(file.isEmpty());
  const struct {
    const char *what;
    int fadeID;
    const char *fadeName;
  } cases[] = {{"no fade: the default preset", 0, ""}, {"a preset", 2, "Jingle"}, {"a vanished preset", 99, "Gone"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TBaseFile record;
    record.SetFullFileName(file);
    if (c.fadeID) {
      record.BaseFade.DBID = c.fadeID;
      record.BaseFade.Name = QString::fromLatin1(c.fadeName);
    }
    ASSERT_TRUE(record.InfoFromFile({bfiWaveForm, bfiTrimFade}, sources));
    EXPECT_NEAR(record.TrimStartMs.AsInteger(), 1000, 150);
    EXPECT_NEAR(record.TrimEndMs.AsInteger(), 1000, 150);
    EXPECT_FALSE(record.WaveForm.AsString().isEmpty());
    EXPECT_FALSE(record.IsWaveFormLink());
    EXPECT_EQ(record.BaseFade.DBID.AsInteger(), c.fadeID ? c.fadeID : 1);
  }
  // Trims already there are kept unless reloaded.
  TBaseFile record;
  record.SetFullFileName(file);
  record.TrimStartMs = 5;
  record.ToFade();
  EXPECT_FALSE(record.InfoFromFile({bfiTrimFade}, sources));
  EXPECT_EQ(record.TrimStartMs.AsInteger(), 5);
  EXPECT_TRUE(record.InfoFromFile({bfiTrimFade, bfiReload}, sources));
  EXPECT_NEAR(record.TrimStartMs.AsInteger(), 1000, 150);
}

// A waveform or trim read needs the presets: asked without them, it is refused before the file is
// touched, so that no record gets a fade by default where the presets would have given it one.
TEST(FileInfo, WaveformAndTrimReadsWithoutPresetsAreRefusedUntouched) {
  const QString file = silenceToneSilence();
  ASSERT_FALSE(file.isEmpty());
  const TBaseFileInfoTypes asks[] = {{bfiWaveForm}, {bfiTrimFade}, {bfiInfo, bfiTag, bfiWaveForm, bfiReload}};
  for (const TBaseFileInfoTypes &infos : asks) {
    TBaseFile record;
    record.SetFullFileName(file);
    EXPECT_THROW(record.InfoFromFile(infos), Exception);
    EXPECT_TRUE(record.RealDurationMs.IsNull());
    EXPECT_TRUE(record.BaseFade.Name.IsNull());
    EXPECT_TRUE(record.WaveForm.IsNull());
  }
  TBaseFile record;
  record.SetFullFileName(file);
  EXPECT_TRUE(record.InfoFromFile({bfiInfo, bfiTag}));
}

// ---------------------------------------------------------------------------------------------
// Media items

TEST(FileMedia, MediaItemsConvertBothWays) {
  TMedia media;
  media.SetFileName(QStringLiteral("/music/a.mp3"));
  media.BaseID = 77;
  media.EditInfo().Year = QStringLiteral("1999a");
  media.EditInfo().Artist = kArtist;
  media.EditInfo().Song = kTitle;
  media.EditInfo().Genre = QStringLiteral("Rock");
  media.SetCDLabel(QStringLiteral("CD1"));
  media.EditFade().ExtraMarks.SetValue(wmIntro, 1200);

  TBaseFile pasted;
  pasted.FromMedia(media);
  EXPECT_TRUE(pasted.DBID.IsNull());  // another base's row number is not ours
  EXPECT_EQ(pasted.Year.AsInteger(), -1);
  EXPECT_EQ(pasted.Folder.AsString(), "/music/");
  EXPECT_EQ(pasted.Name.AsString(), "a.mp3");
  EXPECT_EQ(pasted.Artist.Name.AsString(), kArtist);
  EXPECT_EQ(pasted.Style.Name.AsString(), "Rock");
  EXPECT_EQ(pasted.IntroMs.AsInteger(), 1200);
  EXPECT_EQ(pasted.WaveForm.AsString(), "");

  TBaseFile own;
  own.FromMedia(media, true);
  EXPECT_EQ(own.DBID.AsInteger(), 77);

  own.Year = 2003;
  own.Partition.Name = QStringLiteral("Rock");
  TMedia back;
  own.ToMedia(back);
  EXPECT_EQ(back.BaseID, 77);
  EXPECT_EQ(back.FileName(), "/music/a.mp3");
  EXPECT_EQ(back.Info().Year, "2003");
  EXPECT_EQ(back.Info().Partition, "Rock");
  EXPECT_EQ(back.Info().Song, kTitle);
  EXPECT_EQ(back.CDLabel(), "CD1");
  EXPECT_EQ(back.Fade().ExtraMarks.GetValue(wmIntro), 1200);
}

TEST(FileMedia, AListNamingAFileTwiceGivesOneRecordAndNoError) {
  TMediaList medias;
  for (const auto &[name, id] : {std::pair{"/m/a.mp3", 5}, std::pair{"/m/b.mp3", 5}, std::pair{"/m/a.mp3", 6}}) {
    auto media = std::make_unique<TMedia>();
    media->SetFileName(QString::fromLatin1(name));
    media->BaseID = id;
    medias.Add(std::move(media));
  }
  TBaseFileList files;
  ASSERT_NO_THROW(files.FromMediaList(medias, true));
  ASSERT_EQ(files.Count(), 2);
  EXPECT_EQ(files.Items(0)->FullFileName(), "/m/a.mp3");
  EXPECT_EQ(files.Items(0)->DBID.AsInteger(), 5);
  EXPECT_EQ(files.Items(1)->FullFileName(), "/m/b.mp3");
  EXPECT_TRUE(files.Items(1)->DBID.IsNull());
}
