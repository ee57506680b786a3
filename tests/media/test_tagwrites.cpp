// Tag writes as other programs read them back: the names their readers look at, every writable
// format read back by TagLib, and what a write or a load costs (no private copy of the file, one
// open file for every kind of tag).
#include "foundation/Language_Functions.h"
#include "media/TagKinds.h"

#include "tests/media/id3fixtures.h"

#include <QDir>
#include <QMap>

#include <functional>

#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/xiphcomment.h>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

using namespace talvenor::test;

namespace {

QString qs(const TagLib::String &AText) { return QString::fromStdString(AText.to8Bit(true)); }

QString flacCopy(const QString &AName) {
  const QString flac =
      fixture(QStringLiteral("plain.flac"), {soxSignal(44100, 2, 1), {"flac", "-s", "-o", "%o", "%t"}});
  return flac.isEmpty() ? QString() : scratchCopy(flac, AName);
}

/// An ".ape" file: no encoder of that format is at hand, so the bytes of a WAV stand in for its
/// audio, which no tag write may change (and no tag reader looks at).
QString apeCopy(const QString &AName) {
  const QString wav = fixture(QStringLiteral("plain.wav"), {soxSignal(44100, 2, 1), {"sox", "%t", "%o"}});
  return wav.isEmpty() ? QString() : scratchCopy(wav, AName);
}

/// The fields of a FLAC file's Vorbis comment as TagLib reads them, several values joined by ";".
QMap<QString, QString> flacFields(const QString &AFile) {
  TagLib::FLAC::File file(QFile::encodeName(AFile).constData(), false);
  QMap<QString, QString> fields;
  if (file.xiphComment())
    for (const auto &[name, values] : file.xiphComment()->fieldListMap())
      fields.insert(qs(name), qs(values.toString(";")));
  return fields;
}

/// How often the file was opened while ARun ran. Opens and closes are both watched: they
/// alternate, so the kernel never merges two opens into one event.
int opensDuring(const QString &AFile, const std::function<void()> &ARun) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || ::inotify_add_watch(fd, QFile::encodeName(AFile).constData(), IN_OPEN | IN_CLOSE) < 0)
    return -1;
  ARun();
  int opens = 0;
  alignas(inotify_event) char buffer[16384];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    for (char *at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(at)->len)
      opens += (reinterpret_cast<inotify_event *>(at)->mask & IN_OPEN) != 0;
  ::close(fd);
  return opens;
}

/// Sets an environment variable for a scope.
struct TEnvironmentValue {
  TEnvironmentValue(const char *AName, const QByteArray &AValue)
      : name(AName), old(qgetenv(AName)), had(qEnvironmentVariableIsSet(AName)) {
    qputenv(AName, AValue);
  }
  ~TEnvironmentValue() {
    if (had)
      qputenv(name, old);
    else
      qunsetenv(name);
  }
  const char *name;
  QByteArray old;
  bool had;
};

}  // namespace

TEST(TagNames, FlacYearAndTrackReachEveryNameOtherProgramsRead) {
  const struct {
    const char *name;
    QStringList held;
  } cases[] = {
      {"the names tools write", {"DATE=1987", "TRACKNUMBER=5"}},
      {"the older names alone", {"YEAR=1987", "TRACK=5"}},
      {"both names", {"YEAR=1987", "DATE=1987", "TRACK=5", "TRACKNUMBER=5"}},
      {"none", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = flacCopy(QStringLiteral("names.flac"));
    ASSERT_FALSE(file.isEmpty());
    QStringList args;
    for (const QString &field : c.held)
      args << QStringLiteral("--set-tag=") + field;
    if (!args.isEmpty())
      ASSERT_TRUE(runTool("metaflac", args << file));
    const QByteArray audio = audioMd5(file);
    TTagData data;
    data.LoadFromFile(file);
    EXPECT_EQ(data.GetStrValue(tvYear), c.held.isEmpty() ? QString() : QStringLiteral("1987"));
    data.SetStrValue(tvYear, QStringLiteral("2024"));
    data.SetStrValue(tvTrack, QStringLiteral("7"));
    data.SaveToFile(file);

    // The names other players read hold the new values, once; an older name stays only where
    // the file held it, and then holds the new value too.
    const QMap<QString, QString> fields = flacFields(file);
    EXPECT_EQ(fields.value("DATE"), "2024");
    EXPECT_EQ(fields.value("TRACKNUMBER"), "7");
    EXPECT_EQ(fields.value("YEAR"), c.held.contains("YEAR=1987") ? "2024" : QString());
    EXPECT_EQ(fields.value("TRACK"), c.held.contains("TRACK=5") ? "7" : QString());
    const TagLib::FileRef ref(QFile::encodeName(file).constData(), false);
    ASSERT_FALSE(ref.isNull());
    EXPECT_EQ(ref.tag()->year(), 2024u);
    EXPECT_EQ(ref.tag()->track(), 7u);
    TTagData back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.GetStrValue(tvYear), "2024");
    EXPECT_EQ(back.GetStrValue(tvTrack), "7");
    EXPECT_EQ(audioMd5(file), audio);
  }
}

TEST(TagNames, AnID3v1BlockWithoutTrackNeverHidesAnotherBlocksTrack) {
  const QString file = scratchCopy(plainMp3(), QStringLiteral("apetrack.mp3"));
  {
    TagLib::MPEG::File mp3(QFile::encodeName(file).constData(), false);
    mp3.APETag(true)->setTitle("Old");
    mp3.APETag(true)->setTrack(3);
    ASSERT_TRUE(
        mp3.save(TagLib::MPEG::File::APE, TagLib::File::StripOthers, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate));
  }
  TTagData data;
  data.LoadFromFile(file);
  EXPECT_EQ(data.GetStrValue(tvTrack), "3");
  // Any edit makes new ID3 blocks in front of the APEv2 tag in precedence.
  data.SetStrValue(tvTitle, QStringLiteral("New"));
  data.SaveToFile(file);
  TTagData back;
  back.LoadFromFile(file);
  EXPECT_EQ(back.GetStrValue(tvTitle), "New");
  EXPECT_EQ(back.Tag_ID31()->GetStrValue(tvTrack), "");
  EXPECT_EQ(back.GetStrValue(tvTrack), "3");
  TagLib::MPEG::File mp3(QFile::encodeName(file).constData(), false);
  ASSERT_NE(mp3.ID3v1Tag(), nullptr);
  EXPECT_EQ(qs(mp3.ID3v1Tag()->title()), "New");
  EXPECT_EQ(mp3.ID3v1Tag()->track(), 0u);
}

TEST(TagNames, EveryWritableFormatShowsTheNewValuesToOtherPrograms) {
  const QString ogg =
      fixture(QStringLiteral("plain.ogg"), {soxSignal(44100, 2, 1), {"oggenc", "-Q", "-o", "%o", "%t"}});
  ASSERT_FALSE(ogg.isEmpty());
  const struct {
    const char *name;
    QString file;
  } cases[] = {
      {"mp3", scratchCopy(plainMp3(), QStringLiteral("every.mp3"))},
      {"ogg", scratchCopy(ogg, QStringLiteral("every.ogg"))},
      {"flac", flacCopy(QStringLiteral("every.flac"))},
      {"ape", apeCopy(QStringLiteral("every.ape"))},
  };
  const QMap<TTagValueType, QString> values{
      {tvTitle, QStringLiteral("Заголовок")}, {tvArtist, QStringLiteral("Artist")}, {tvAlbum, QStringLiteral("Album")},
      {tvYear, QStringLiteral("2024")},       {tvTrack, QStringLiteral("7")},       {tvGenre, QStringLiteral("Jazz")},
      {tvComment, QStringLiteral("Note")}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.isEmpty());
    const bool mp3 = QLatin1String(c.name) == "mp3", ape = QLatin1String(c.name) == "ape";
    // The audio as a decoder sees it; the stand-in audio of the APE file as its bytes.
    const auto audioOf = [&] { return mp3 ? mp3Audio(c.file) : ape ? readFile(c.file) : audioMd5(c.file); };
    const QByteArray audio = audioOf();
    TTagData data;
    data.LoadFromFile(c.file);
    for (auto it = values.begin(); it != values.end(); ++it)
      data.SetStrValue(it.key(), it.value());
    data.SaveToFile(c.file);

    TTagData back;
    back.LoadFromFile(c.file);
    for (auto it = values.begin(); it != values.end(); ++it)
      EXPECT_EQ(back.GetStrValue(it.key()), it.value()) << TagValueKey(it.key()).toStdString();
    // TagLib's names are the ones other players read: DATE and TRACKNUMBER in every format.
    const TagLib::FileRef ref(QFile::encodeName(c.file).constData(), false);
    ASSERT_FALSE(ref.isNull());
    const TagLib::PropertyMap properties = ref.file()->properties();
    const auto property = [&](const char *AName) {
      return properties.contains(AName) ? qs(properties[AName].toString(";")) : QString();
    };
    EXPECT_EQ(property("TITLE"), values[tvTitle]);
    EXPECT_EQ(property("ARTIST"), values[tvArtist]);
    EXPECT_EQ(property("ALBUM"), values[tvAlbum]);
    EXPECT_EQ(property("DATE"), values[tvYear]);
    EXPECT_EQ(property("TRACKNUMBER"), values[tvTrack]);
    EXPECT_EQ(property("GENRE"), values[tvGenre]);
    EXPECT_EQ(property("COMMENT"), values[tvComment]);
    if (mp3) {
      // The ID3v1 block, which some players read alone.
      TagLib::MPEG::File file(QFile::encodeName(c.file).constData(), false);
      ASSERT_NE(file.ID3v1Tag(), nullptr);
      EXPECT_EQ(file.ID3v1Tag()->year(), 2024u);
      EXPECT_EQ(file.ID3v1Tag()->track(), 7u);
      EXPECT_EQ(qs(file.ID3v1Tag()->genre()), "Jazz");
    }
    if (ape)
      EXPECT_TRUE(readFile(c.file).startsWith(audio)) << "the audio stays and the tag follows it";
    else
      EXPECT_EQ(audioOf(), audio);
  }
}

TEST(TagWrites, FlacAndApeSavesMakeNoCopyOfTheFile) {
  const QString flac = flacCopy(QStringLiteral("nocopy.flac"));
  const QString ape = apeCopy(QStringLiteral("nocopy.ape"));
  ASSERT_FALSE(flac.isEmpty());
  ASSERT_FALSE(ape.isEmpty());
  // A temporary folder that cannot take a copy, as a full or a small memory-backed one: a name
  // that is no folder refuses every file, also to root.
  const QString notAFolder = fixtureDir().filePath(QStringLiteral("not-a-folder"));
  ASSERT_TRUE(writeFile(notAFolder, "x"));
  const TEnvironmentValue tmp("TMPDIR", QFile::encodeName(notAFolder));
  const QDir folder(fixtureDir().path());
  for (const QString &file : {flac, ape}) {
    SCOPED_TRACE(file.toStdString());
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    TTagData data;
    data.LoadFromFile(file);
    data.SetStrValue(tvTitle, QStringLiteral("Saved in place"));
    EXPECT_NO_THROW(data.SaveToFile(file));
    TTagData back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.GetStrValue(tvTitle), "Saved in place");
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries)
        << "nothing left beside the file";
  }
}

TEST(TagWrites, AFlacEditThatFailsSaysWhatFailed) {
  // Metadata that begins with a comment block instead of the stream information.
  QByteArray damaged("fLaC");
  damaged += char(0x84);
  damaged += QByteArray("\x00\x00\x08", 3);
  damaged += QByteArray(8, '\0');
  damaged += QByteArray(4000, '\x55');
  const QString file = fixtureDir().filePath(QStringLiteral("damaged.flac"));
  ASSERT_TRUE(writeFile(file, damaged));
  TTagData data;
  data.CreateTags(file);
  data.SetStrValue(tvTitle, QStringLiteral("x"));
  try {
    data.SaveToFile(file);
    ADD_FAILURE() << "saved into damaged metadata";
  } catch (const ETagError &e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("FLAC metadata"))) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(file));
  }
  EXPECT_EQ(readFile(file), damaged);
}

TEST(TagWrites, SavingTheTagsOfAFileThatIsGoneRaises) {
  const QString file = scratchCopy(plainMp3(), QStringLiteral("gone.mp3"));
  TTagData data;
  data.LoadFromFile(file);
  data.SetStrValue(tvTitle, QStringLiteral("Never written"));
  ASSERT_TRUE(QFile::remove(file));
  EXPECT_THROW(data.SaveToFile(file), ETagError);
  EXPECT_THROW(data.RemoveFromFile(file), ETagError);
  EXPECT_FALSE(QFile::exists(file));
}

TEST(TagLoading, EveryKindOfAnMp3ReadsFromOneOpenFile) {
  const QString file = scratchCopy(plainMp3(), QStringLiteral("three-kinds.mp3"));
  {
    TagLib::MPEG::File mp3(QFile::encodeName(file).constData(), false);
    mp3.ID3v2Tag(true)->setTitle("Title two");
    mp3.ID3v1Tag(true)->setArtist("Artist one");
    mp3.APETag(true)->setAlbum("Album ape");
    ASSERT_TRUE(mp3.save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                         TagLib::File::DoNotDuplicate));
  }
  TTagData data;
  EXPECT_EQ(opensDuring(file, [&] { data.LoadFromFile(file); }), 1);
  EXPECT_EQ(data.GetStrValue(tvTitle), "Title two");
  EXPECT_EQ(data.GetStrValue(tvArtist), "Artist one");
  EXPECT_EQ(data.GetStrValue(tvAlbum), "Album ape");
}

// The name promises nothing: a tag goes only into a file whose content is recognised as audio, and
// a file refused keeps every byte. Audio under another kind's name takes its own kind's tag.
TEST(TagWrites, NoTagIsWrittenIntoAFileWhoseContentIsNotAudio) {
  const QByteArray noise = noiseBytes(50000);
  const QString ogg =
      fixture(QStringLiteral("plain.ogg"), {soxSignal(44100, 2, 1), {"oggenc", "-Q", "-o", "%o", "%t"}});
  ASSERT_FALSE(ogg.isEmpty());
  struct Case {
    const char *name;
    QByteArray bytes;
    bool written;
  };
  const Case cases[] = {
      {"song.mp3", readFile(plainMp3()), true},
      {"ogg named as mp3.mp3", readFile(ogg), true},
      {"broken.mp3", noise, false},
      {"text.mp3", "Artist - Title\nnot a sound in here\n", false},
      {"tag then noise.mp3", id3Tag(3, textFrame("TIT2", "old")) + noise, false},
      {"broken.ogg", noise, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = fixtureDir().filePath(QString::fromUtf8(c.name));
    ASSERT_TRUE(writeFile(file, c.bytes));
    TTagData data;
    data.LoadFromFile(file);
    data.SetStrValue(tvTitle, QStringLiteral("New title"));
    try {
      EXPECT_TRUE(data.SaveToFile(file));
      EXPECT_TRUE(c.written);
      TTagData back;
      back.LoadFromFile(file);
      EXPECT_EQ(back.GetStrValue(tvTitle), QStringLiteral("New title"));
    } catch (const ETagError &e) {
      EXPECT_FALSE(c.written) << e.message().toStdString();
      EXPECT_EQ(e.message(), LangText(QStringLiteral("Error.TagWrite.NotAudio")));
      EXPECT_TRUE(readFile(file) == c.bytes);
    }
  }
}
