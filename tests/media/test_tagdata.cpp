// Tag data over real files: which kinds a file gets, reading what TagLib and ffmpeg wrote,
// TagLib and metaflac reading what we wrote, audio unchanged by every write, the fade in tags.
#include "media/TagKinds.h"

#include "tests/media/id3fixtures.h"
#include "tests/support/testsupport.h"

#include <QVariant>

#include <functional>
#include <vector>

#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <gtest/gtest.h>

using namespace talvenor::test;

namespace {

// Keeps the order of the blocks, so one comparison covers both which kinds exist and the order in
// which they are asked for a value.
QStringList kinds(const TTagData &AData) {
  QStringList list;
  for (int i = 0; i < AData.Tags().Count(); ++i)
    list << TagTypeKey(AData.Tags().Items(i)->TagType);
  return list;
}

// Both helpers go through UTF-8. A TagLib string made from bytes without a stated encoding is
// taken as Latin-1, which would garble the Cyrillic texts.
TagLib::String tl(const QString &AText) { return TagLib::String(AText.toStdString(), TagLib::String::UTF8); }
QString qs(const TagLib::String &AText) { return QString::fromStdString(AText.to8Bit(true)); }

/// An MP3 tagged by TagLib in ID3v2 of the given version.
QString taggedByTagLib(int AVersion) {
  // The version is part of the file name, so the two versions get separate copies.
  const QString file = scratchCopy(plainMp3(), QStringLiteral("taglib%1.mp3").arg(AVersion));
  // The false skips reading the audio properties, which tagging does not need.
  TagLib::MPEG::File mp3(QFile::encodeName(file).constData(), false);
  // With true the tag is created when the file has none, so the pointer can be used at once. It
  // belongs to the file object and must not be deleted.
  TagLib::ID3v2::Tag *tag = mp3.ID3v2Tag(true);
  tag->setTitle(tl(QStringLiteral("Заголовок")));
  // Latin-1 texts go in encoding 0, which this program reads in the Windows-1251 code page.
  tag->setArtist(tl(QStringLiteral("Artist")));
  tag->setAlbum(tl(QStringLiteral("Album")));
  tag->setYear(1999);
  tag->setTrack(4);
  tag->setGenre(tl(QStringLiteral("Jazz")));
  tag->setComment(tl(QStringLiteral("Note")));
  // Writes ID3v2 alone and strips the other kinds, so whatever is read later comes from this tag.
  // A version other than 3 is saved as 2.4.
  mp3.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, AVersion == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4);
  return file;
}

}  // namespace

TEST(TagData, CreateTagsByExtension) {
  TTagData data;
  const std::pair<const char *, QStringList> cases[] = {
      {"a.MP3", {"ID32", "ID31", "APE", "VLM"}},
      {"a.wav", {"WAV", "ID32", "ID31", "APE", "VLM"}},
      {"a.ogg", {"OGG"}},
      {"a.Flac", {"FLAC"}},
      {"a.wma", {"WMA"}},
      {"a.ape", {"APE"}},
      {"a.aac", {}},
      // The extension is that of the last name part only.
      {"/music/Rock.ogg/b.b.Mp3", {"ID32", "ID31", "APE", "VLM"}},
      {"/music/Rock.mp3/song", {}},
      {"/music/song.", {}},
      {"*.*", {"ID32", "ID31", "APE", "WMA", "OGG", "FLAC", "VLM"}},
  };
  for (const auto &[name, expected] : cases) {
    // One object goes through all the rows, so a block left over from the previous name would show
    // up in the next comparison.
    data.CreateTags(QString::fromLatin1(name));
    EXPECT_EQ(kinds(data), expected) << name;
  }
  // The last row was the mask for all files, which has an ID3v2 block but no WAV one; asking for a
  // kind that is missing gives a null pointer.
  EXPECT_NE(data.Tag_ID32(), nullptr);
  EXPECT_EQ(data.Tag_WAV(), nullptr);

  // Each kind holds its own values only, in type order; a value it lacks is never taken.
  data.CreateTags(QStringLiteral("a.mp3"));
  QStringList fields;
  data.Tag_Velmora()->ReportFields(fields, QString());
  EXPECT_EQ(fields, QStringList({"VLM.Title", "VLM.Artist", "VLM.Genre", "VLM.Composer", "VLM.Fade"}));
  // Setting a type the block lacks is silently ignored: nothing is added, and reading it gives an
  // empty text.
  data.Tag_Velmora()->SetStrValue(tvAlbum, QStringLiteral("Album"));
  EXPECT_FALSE(data.Tag_Velmora()->HasValue(tvAlbum));
  EXPECT_EQ(data.Tag_Velmora()->GetStrValue(tvAlbum), QString());
  // Texts are trimmed when they are set, so the blanks around the word do not survive.
  data.Tag_Velmora()->SetStrValue(tvGenre, QStringLiteral(" Jazz "));
  EXPECT_EQ(data.Tag_Velmora()->GetStrValue(tvGenre), "Jazz");
  // The argument is a bit mask of value types. One bit leaves a single value, and making the
  // values anew also drops the text Jazz set just above.
  data.Tag_Velmora()->CreateValues(1u << tvGenre);
  EXPECT_EQ(data.Tag_Velmora()->TagValues.Items().size(), 1u);
  EXPECT_EQ(data.Tag_Velmora()->GetStrValue(tvGenre), QString());
}

// CreateTags makes the blocks at once, PrepareTags puts that off until something needs them. The
// same calls go to one object of each sort and must give the same answers for every name,
// including a.aac, which gets no blocks at all.
TEST(TagData, BlocksMadeOnFirstUseActAsBlocksMadeAtOnce) {
  const auto written = [](TTagData &AData) {
    QStringList lines;
    AData.Write(lines);
    return lines;
  };
  for (const char *name : {"a.mp3", "a.wav", "a.ogg", "a.aac", "*.*"}) {
    const QString file = QString::fromLatin1(name);
    TTagData eager, lazy;
    eager.CreateTags(file);
    lazy.PrepareTags(file);
    // Nothing a list reads or writes without tag keys tells them apart.
    EXPECT_EQ(written(lazy), written(eager)) << name;
    // A key without the tag prefix is refused.
    EXPECT_FALSE(lazy.Read(QStringLiteral("Artist"), QStringLiteral("x"))) << name;
    EXPECT_EQ(lazy.HasTag(), eager.HasTag()) << name;
    EXPECT_EQ(lazy.GetStateIndex(), eager.GetStateIndex()) << name;
    EXPECT_EQ(lazy.GetStrValue(tvTitle), eager.GetStrValue(tvTitle)) << name;
    TTagData copy;
    copy.Assign(lazy);
    // Here the source of the copy was only prepared, yet the copy must end up with the full set of
    // blocks.
    EXPECT_EQ(kinds(copy), kinds(eager)) << name;
    EXPECT_EQ(lazy.HasVisibleTags(file), eager.HasVisibleTags(file)) << name;
    // Listing the kinds needs the blocks themselves, so this stands last; placed earlier, it would
    // leave the checks above with an object that is no longer lazy.
    EXPECT_EQ(kinds(lazy), kinds(eager)) << name;

    // A tag key makes them and is read as by blocks made at once.
    TTagData eagerRead, lazyRead;
    eagerRead.CreateTags(file);
    lazyRead.PrepareTags(file);
    // The Ogg keys are refused for a.mp3 and the ID3v2 ones for a.ogg, so both answers occur, and
    // the lazy object must give the same one as the eager object.
    for (const char *key : {"Tag_ID32", "Tag_ID32_Title", "Tag_OGG", "Tag_OGG_Artist"}) {
      const bool taken = eagerRead.Read(QString::fromLatin1(key), QStringLiteral("True"));
      EXPECT_EQ(lazyRead.Read(QString::fromLatin1(key), QStringLiteral("True")), taken) << name << key;
    }
    EXPECT_EQ(written(lazyRead), written(eagerRead)) << name;
  }
  // Preparing another file drops the blocks made before, values and all.
  TTagData data;
  data.CreateTags(QStringLiteral("a.mp3"));
  data.SetStrValue(tvTitle, QStringLiteral("Old"));
  data.PrepareTags(QStringLiteral("b.ogg"));
  EXPECT_FALSE(data.HasTag());
  EXPECT_EQ(data.GetStrValue(tvTitle), QString());
  // The new name alone decides the kinds; nothing of the MP3 set is carried over.
  EXPECT_EQ(kinds(data), QStringList{"OGG"});
}

// PrepareTags followed by Read may keep the lines as they are until a use needs blocks. Six names,
// four sets of lines and twelve uses make 288 combinations, each run on an eager and a lazy object
// whose results must be the same text. A new way of using tag data is covered by adding one entry
// to the table of uses.
TEST(TagData, LinesKeptUntilUseActAsLinesReadIntoBlocks) {
  using Lines = std::vector<std::pair<QString, QString>>;
  // A fade that differs from the default is needed here, because the default one has an empty tag
  // string and the fade lines would then carry nothing.
  TFade fade;
  fade.Simple.SetValue(wmOutMix, 3000);
  // Holds a NUL in the middle and a blank at the end, both of which a block removes; a line kept
  // in raw form has to show the same cleaned text later.
  const QString nul = QStringLiteral("Com") + QChar(0) + QStringLiteral("poser ");
  // Longer than 65,535 characters, so a length kept in 16 bits would cut the text.
  const QString huge(70'000, QLatin1Char('x'));
  // clang-format off
  const std::pair<const char *, Lines> sets[] = {
      {"a list item", {{"Tag_ID32", "True"}, {"Tag_ID32_Title", "Song 0"}, {"Tag_ID32_Artist", "Artist 0"},
                       {"Tag_ID31", "True"}, {"Tag_ID31_Title", "Song 0"}, {"Tag_APE", "True"},
                       {"Tag_APE_Title", "Song 0"}, {"Tag_VLM", "True"}, {"Tag_VLM_Artist", "Artist 0"},
                       {"Tag_OGG", "True"}, {"Tag_OGG_Title", "Ogg"}, {"Tag_WAV_Title", "Wav"},
                       // A text the block trims and rids of NUL, and a repeat: the last wins.
                       {"Tag_ID31_Artist", nul}, {"Tag_APE_Title", " Last "}}},
      // Case, repeats (the last wins), keys no block takes, null, empty, NUL, blanks, a long text.
      {"odd lines", {{"tag_id32", "TRUE"}, {"TAG_ID32_title", " Padded "}, {"Tag_ID32_Title", "Second"},
                     {"Tag_ID32", "False"}, {"Tag_ID31", "yes"}, {"Tag_VLM_Album", "x"}, {"Tag_ID32x", "True"},
                     {"Tag_ID32_Nothing", "x"}, {"Tag_ID32_Comment", QString()}, {"Tag_ID32_Year", ""},
                     {"Tag_ID32_Composer", nul}, {"Tag_APE_Lyricist", huge}, {"Tag_APE", "True"},
                     {"Tag_FLAC", "True"}, {"Tag_FLAC_Album", "Flac"}, {"Tag_WMA_Genre", "Wma"}}},
      {"fades", {{"Tag_ID32", "True"}, {"Tag_ID32_Comment", "DATA TV80 IS5"}, {"Tag_APE", "True"},
                 {"Tag_APE_Fade", fade.ToTagString()}, {"Tag_OGG_Fade", fade.ToTagString()},
                 {"Tag_ID32_Copyright", "DATA OM20"}}},
      // Read-only kinds alone: a tag, none to write.
      {"read-only kinds", {{"Tag_VLM", "True"}, {"Tag_VLM_Title", "V"}, {"Tag_WAV", "True"}, {"Tag_WMA", "True"}}},
  };
  // clang-format on
  const auto written = [](TTagData &AData) {
    QStringList lines;
    AData.Write(lines);
    return lines.join(u'|');
  };
  const auto report = [](TTagData &AData, const char *AName) {
    QVariant value;
    const bool found = AData.ReportValue(QString::fromLatin1(AName), value, QString());
    // The found flag stands in front, so a name that is unknown and one whose value is empty give
    // different texts, 0: and 1: respectively.
    return QStringLiteral("%1:%2").arg(found).arg(value.toString());
  };
  // Each use turns everything it can observe into one string. The two objects are then compared by
  // that string alone, so a use has to include each result that matters.
  const std::pair<const char *, std::function<QString(TTagData &, const QString &)>> uses[] = {
      {"write", [&](TTagData &d, const QString &) { return written(d); }},
      {"values",
       [](TTagData &d, const QString &) {
         QStringList texts;
         // Goes over every value type, also those that no block of the file holds.
         for (int type = 0; type < kTagValueTypeCount; ++type)
           texts << d.GetStrValue(TTagValueType(type));
         return texts.join(u'|') + d.GetArtistTitle();
       }},
      {"states",
       [](TTagData &d, const QString &file) {
         return QStringLiteral("%1%2%3%4%5")
             .arg(d.HasTag())
             .arg(d.HasWriteTag())
             .arg(d.GetStateIndex())
             .arg(d.HasVisibleTags(file))
             .arg(d.HasWritableTags(file));
       }},
      {"fade",
       [](TTagData &d, const QString &) {
         // Decoding comes first, because the flag and the fade read on the next line are its
         // results; the state index is read along with them.
         d.DecodeFade();
         return QStringLiteral("%1 %2 %3").arg(d.HasFade).arg(d.Fade().ToTagString()).arg(d.GetStateIndex());
       }},
      {"report",
       [&](TTagData &d, const QString &) {
         QStringList texts;
         for (const char *name : {"Exists", "ExistsStr", "ArtistTitle", "Title", "Lyricist", "ID32.Title",
                                  "ID32.Exists", "VLM.Exists", "APE.Lyricist", "OGG.Fade", "FLAC.Album"})
           texts << report(d, name);
         return texts.join(u'|');
       }},
      {"blocks",
       [](TTagData &d, const QString &) {
         QStringList texts;
         for (int i = 0; i < d.Tags().Count(); ++i) {
           const TTag *tag = d.Tags().Items(i);
           texts << TagTypeKey(tag->TagType) + QString::number(tag->TagExists);
           // A null text gets a mark of its own. Otherwise null and empty would look alike in the
           // joined string, and a kept line that turned one into the other would go unnoticed.
           for (const TTagValue *value : tag->TagValues.Items())
             texts << value->Text() + (value->Text().isNull() ? QStringLiteral("(null)") : QString());
         }
         return texts.join(u'|');
       }},
      {"assign, then write both",
       [&](TTagData &d, const QString &) {
         TTagData copy;
         copy.Assign(d);
         // The source is written after its copy, which shows that copying did not use up or change
         // the lines it was keeping.
         return written(copy) + u'#' + written(d);
       }},
      {"assign over made blocks",
       [&](TTagData &d, const QString &) {
         TTagData copy;
         // The target starts with a block of each kind that the all-files mask gives and an old
         // title. After the assignment its lines must be those of the source alone.
         copy.CreateTags(QStringLiteral("*.*"));
         copy.SetStrValue(tvTitle, QStringLiteral("Old"));
         copy.Assign(d);
         return written(copy);
       }},
      {"clear",
       [&](TTagData &d, const QString &) {
         d.Clear();
         return written(d) + QString::number(d.HasTag());
       }},
      {"set a value",
       [&](TTagData &d, const QString &) {
         // The value is set while earlier lines may still be waiting. They have to be applied
         // before it, or a kept album line would overwrite the new text.
         d.SetStrValue(tvAlbum, QStringLiteral("Set"));
         return written(d);
       }},
      {"a line after a use",
       [&](TTagData &d, const QString &) {
         // Reading a title forces the kept lines into blocks; the line that follows then has to
         // reach those blocks instead of being kept aside and lost.
         const QString title = d.GetStrValue(tvTitle);
         d.Read(QStringLiteral("Tag_ID32_Album"), QStringLiteral("Late"));
         return title + written(d);
       }},
      {"prepared again",
       [&](TTagData &d, const QString &) {
         // For a.mp3 the second name has the same kinds, so only dropping the old lines, not a
         // change of kinds, can make the result empty.
         d.PrepareTags(QStringLiteral("b.mp3"));
         return written(d) + QString::number(d.HasTag()) + d.GetStrValue(tvTitle);
       }},
  };
  for (const char *name : {"a.mp3", "a.wav", "a.ogg", "a.flac", "a.aac", "*.*"}) {
    const QString file = QString::fromLatin1(name);
    for (const auto &[setName, lines] : sets) {
      for (const auto &[useName, use] : uses) {
        // A fresh pair for each combination, since many uses change the object, for example by
        // clearing it or setting a value.
        TTagData eager, lazy;
        eager.CreateTags(file);
        lazy.PrepareTags(file);
        // Already the answer to each line must agree, so a lazy object has to know whether a block
        // would take the key before any block exists. A mismatch stops the test, as the comparison
        // below would then mean little.
        for (const auto &[key, value] : lines)
          ASSERT_EQ(lazy.Read(key, value), eager.Read(key, value)) << name << ' ' << setName << ' ' << qPrintable(key);
        EXPECT_EQ(use(lazy, file), use(eager, file)) << name << ", " << setName << ", " << useName;
      }
    }
  }
}

TEST(TagData, TagKeysFollowTheWholeKeyCaseRule) {
  // The rule of comparing the whole key, with non-ASCII letters that fold to ASCII ones.
  // clang-format off
  const QString keys[] = {"TAG_id32_TITLE", "Tag_ID32_Lin" + QString(QChar(0x212A)), "Tag_ID32_Compo" + QString(QChar(0x17F)) + "er",
                          "Tag_ID32_Titl" + QString(QChar(0xE9)), "Tag_" + QString(QChar(0x130)) + "D32", "tag_vlm",
                          "Tag_VLM_Album", "Tag_ID32_", "Tag_ID32_Title "};
  // clang-format on
  for (const QString &key : keys)
    for (int kind = 0; kind < kTagTypeCount; ++kind) {
      const QString head = QStringLiteral("Tag_") + TagTypeKey(TTagType(kind));
      // The expected answer comes from comparing the whole key in the plain, slow way, not from a
      // list of literals. The Kelvin sign U+212A folds to k and the long s U+017F to s, so such
      // keys do match, while U+00E9 is not an e and does not.
      int expected = key.compare(head, Qt::CaseInsensitive) == 0 ? kTagKeyExists : kTagKeyNone;
      for (int type = 0; type < kTagValueTypeCount; ++type)
        if (key.compare(head + u'_' + TagValueKey(TTagValueType(type)), Qt::CaseInsensitive) == 0)
          expected = type;
      EXPECT_EQ(TagKeyTarget(key, TTagType(kind), 0x7FFF), expected) << qPrintable(key) << ' ' << kind;
    }
}

TEST(TagData, ReadsWhatTagLibAndFfmpegWrote) {
  // The two versions keep the year in different frames, TYER in 2.3 and TDRC in 2.4, and both have
  // to come out as the same plain year.
  for (int version : {3, 4}) {
    const QString file = taggedByTagLib(version);
    TTagData data;
    data.LoadFromFile(file);
    EXPECT_EQ(data.GetStrValue(tvTitle), QStringLiteral("Заголовок")) << version;
    EXPECT_EQ(data.GetStrValue(tvArtist), QStringLiteral("Artist"));
    EXPECT_EQ(data.GetStrValue(tvYear), "1999");
    EXPECT_EQ(data.GetStrValue(tvTrack), "4");
    EXPECT_EQ(data.GetStrValue(tvGenre), "Jazz");
    EXPECT_EQ(data.GetStrValue(tvComment), "Note");
  }
  const QString ffmpeg = fixtureDir().filePath("ffmpeg.mp3");
  // Without a flag to overwrite, ffmpeg refuses to write to a file that exists, so a copy left by
  // an earlier run must go first.
  QFile::remove(ffmpeg);
  // The audio stream is copied, not encoded again; only the metadata is new.
  ASSERT_TRUE(runTool("ffmpeg", {"-nostdin", "-v", "error", "-i", plainMp3(), "-c", "copy", "-metadata", "title=Песня",
                                 "-metadata", "artist=Band", "-metadata", "date=2004", ffmpeg}));
  TTagData data;
  data.LoadFromFile(ffmpeg);
  EXPECT_EQ(data.GetStrValue(tvTitle), QStringLiteral("Песня"));
  EXPECT_EQ(data.GetStrValue(tvArtist), "Band");
  EXPECT_EQ(data.GetStrValue(tvYear), "2004");
}

TEST(TagData, TagLibReadsWhatWeWroteAndTheAudioStays) {
  // "C" is what cron and a bare shell give: the ID3v1 text must not depend on it.
  const std::pair<int, const char *> cases[] = {{3, "C"}, {4, "C"}, {3, "C.UTF-8"}};
  for (const auto &[version, localeName] : cases) {
    SCOPED_TRACE(localeName);
    const talvenor::test::ScopedLocale locale(localeName);
    // A system may lack one of the locales, and the row would then prove nothing about it, so that
    // counts as a failure.
    ASSERT_TRUE(locale.ok());
    const QString file = taggedByTagLib(version);
    // Taken before the save, because the same file is rewritten in place below.
    const QByteArray audio = mp3Audio(file);
    TTagData data;
    data.LoadFromFile(file);
    // Three values are changed and the rest left alone; the year checked further down shows that
    // untouched values survive the save.
    data.SetStrValue(tvTitle, QStringLiteral("Новое"));
    data.SetStrValue(tvArtist, QStringLiteral("Café"));
    data.SetStrValue(tvComposer, QStringLiteral("Composer"));
    data.SaveToFile(file);
    EXPECT_EQ(mp3Audio(file), audio) << version;
    // A new TagLib object reads the file from disk, so the check does not depend on anything this
    // program still holds in memory.
    TagLib::MPEG::File mp3(QFile::encodeName(file).constData(), false);
    ASSERT_TRUE(mp3.isValid());
    ASSERT_NE(mp3.ID3v2Tag(), nullptr);
    EXPECT_EQ(qs(mp3.ID3v2Tag()->title()), QStringLiteral("Новое"));
    EXPECT_EQ(qs(mp3.ID3v2Tag()->artist()), QStringLiteral("Café"));
    EXPECT_EQ(mp3.ID3v2Tag()->year(), 1999u);
    // Saving keeps the ID3v2 version the file came with instead of converting it.
    EXPECT_EQ(mp3.ID3v2Tag()->header()->majorVersion(), uint(version));
    // The ID3v1 block written beside it, Cyrillic in Windows-1251.
    ASSERT_NE(mp3.ID3v1Tag(), nullptr);
    // Windows-1251 has no é, so the accent is dropped and the plain letter written; the ID3v2 tag
    // above keeps the full name.
    EXPECT_EQ(qs(mp3.ID3v1Tag()->artist()), QStringLiteral("Cafe"));
  }
}

TEST(TagData, PrecedenceAndArtistTitle) {
  const QString mp3 = plainMp3();
  // An ID3v1 block is 128 bytes, starts with TAG, and has its title from offset 3. The zeros that
  // follow end the one-letter title and leave the artist empty.
  QByteArray v1(128, '\0');
  v1.replace(0, 3, "TAG");
  v1.replace(3, 1, "A");
  const QString both = scratchCopy(mp3, "both.mp3", id3Tag(3, textFrame("TIT2", "B") + textFrame("TPE1", "P")), v1);
  TTagData data;
  data.LoadFromFile(both);
  // Both blocks have a title, and that of the ID3v2 block, which comes earlier in the order, wins
  // over the A of ID3v1.
  EXPECT_EQ(data.GetStrValue(tvTitle), "B");
  EXPECT_EQ(data.GetArtistTitle(), "P - B");
  const QString onlyV1 = scratchCopy(mp3, "onlyv1.mp3", id3Tag(3, textFrame("TPE1", "P")), v1);
  data.LoadFromFile(onlyV1, true);
  // The ID3v2 tag of this file has an artist but no title, so the search goes on to the next block
  // and finds A.
  EXPECT_EQ(data.GetStrValue(tvTitle), "A");
  data.Tag_ID31()->SetStrValue(tvTitle, QString());
  // With one part missing, the other stands alone, without the dash that joins them.
  EXPECT_EQ(data.GetArtistTitle(), "P");
  data.Tag_ID32()->SetStrValue(tvArtist, QString());
  EXPECT_EQ(data.GetArtistTitle(), "");
}

TEST(TagData, DecodeFade) {
  struct Case {
    const char *name;
    QString copyright, comment, fade;
    bool hasFade;
    qint64 volume, inStart, outMix;
  };
  TFade defaults;
  // Taken from a default fade, so a row names only what its text changes and stays right if a
  // default changes.
  const qint64 dv = defaults.Simple.GetValue(wmVolume), dIn = defaults.Simple.GetValue(wmInStart),
               dOut = defaults.Simple.GetValue(wmOutMix);
  const Case cases[] = {
      {"old form in copyright", "DATA TV80 IS5", "", "", true, 8000, 500, dOut},
      {"comment clears first", "DATA TV80 IS5", "DATA OM20", "", true, dv, dIn, 2000},
      {"data alone", "data", "", "", true, dv, dIn, dOut},
      {"a comment that starts with data", "", "Data recorded live", "", false, dv, dIn, dOut},
      {"a plain original artist", "", "", "The Originals", false, dv, dIn, dOut},
      {"a fade string", "", "", "Mix=3", true, dv, dIn, 3000},
  };
  for (const Case &c : cases) {
    TTagData data;
    data.CreateTags(QStringLiteral("x.mp3"));
    data.Tag_ID32()->SetStrValue(tvCopyright, c.copyright);
    data.Tag_ID32()->SetStrValue(tvComment, c.comment);
    // A later block's fade: found only when the ID3v2 fade is empty and no old form is there.
    data.Tag_Velmora()->SetStrValue(tvFade, c.fade);
    data.DecodeFade();
    EXPECT_EQ(data.HasFade, c.hasFade) << c.name;
    EXPECT_EQ(data.Fade().Simple.GetValue(wmVolume), c.volume) << c.name;
    EXPECT_EQ(data.Fade().Simple.GetValue(wmInStart), c.inStart) << c.name;
    EXPECT_EQ(data.Fade().Simple.GetValue(wmOutMix), c.outMix) << c.name;
  }
  // Stale values: a decode after the fade went keeps nothing of it.
  TTagData data;
  data.CreateTags(QStringLiteral("x.mp3"));
  data.Tag_ID32()->SetStrValue(tvFade, QStringLiteral("Mix=3"));
  data.DecodeFade();
  ASSERT_TRUE(data.HasFade);
  // Clears the only source of the fade; the next decode has to reset both the flag and the mix
  // that the first one set.
  data.Tag_ID32()->SetStrValue(tvFade, QString());
  data.DecodeFade();
  EXPECT_FALSE(data.HasFade);
  EXPECT_EQ(data.Fade().Simple.GetValue(wmOutMix), dOut);
}

TEST(TagData, FadeWrittenOverAnOriginalArtistKeepsIt) {
  const QString file = scratchCopy(plainMp3(), "fade.mp3", id3Tag(3, textFrame("TOPE", "The Originals"), 100));
  TTagData data;
  data.LoadFromFile(file);
  EXPECT_FALSE(data.HasFade);
  // The fade shares the original artist frame, so a plain name there must not be passed on as a
  // fade text.
  EXPECT_EQ(data.Tag_ID32()->GetStrValue(tvFade), QString());
  // Saving other values leaves the original artist alone.
  data.SetStrValue(tvTitle, QStringLiteral("t"));
  data.SaveToFile(file);
  // Reads the raw tag, since the fade value seen through the tag data would hide what the shared
  // frame really contains.
  TID3v2Tag tag;
  tag.ReadFromFile(file);
  EXPECT_EQ(tag.OriginalArtist(), "The Originals");
  data.Fade().Simple.SetValue(wmOutMix, 3000);
  // Puts the changed fade into the tag values, so it has to come after the change and before the
  // save.
  data.ApplyFade();
  data.SaveToFile(file);
  tag.ReadFromFile(file);
  EXPECT_TRUE(IsFadeTagString(tag.OriginalArtist()));
  // The fade string takes over the original artist frame; the name it displaced is kept in a user
  // text frame.
  EXPECT_EQ(tag.GetUserText(QStringLiteral("ORIGINALARTIST")), "The Originals");
  TTagData back;
  back.LoadFromFile(file);
  // Loading a file decodes its fade too, so no separate call is needed here.
  EXPECT_TRUE(back.HasFade);
  EXPECT_EQ(back.Fade().Simple.GetValue(wmOutMix), 3000);
}

TEST(TagData, TextFormRoundTrip) {
  TTagData data;
  data.CreateTags(QStringLiteral("x.mp3"));
  // The flag decides whether a block is written, and setting a value does not turn it on. The
  // ID3v1 title below therefore leaves no line.
  data.Tag_ID32()->TagExists = true;
  data.Tag_ID32()->SetStrValue(tvArtist, QStringLiteral("Artist"));
  data.Tag_ID31()->SetStrValue(tvTitle, QStringLiteral("not present"));
  QStringList lines;
  data.Write(lines);
  EXPECT_EQ(lines, QStringList({"Tag_ID32=True", "Tag_ID32_Artist=Artist"}));
  TTagData back;
  back.CreateTags(QStringLiteral("x.mp3"));
  // Splits at the first equals sign only: the second part runs to the end of the line, so a value
  // that contains the sign itself, such as a fade Mix=3, would stay whole.
  for (const QString &line : lines)
    EXPECT_TRUE(back.Read(line.section('=', 0, 0), line.section('=', 1)));
  EXPECT_TRUE(back.Tag_ID32()->TagExists);
  EXPECT_EQ(back.GetStrValue(tvArtist), "Artist");
  EXPECT_TRUE(back.Read(QStringLiteral("tag_id31"), QStringLiteral("TRUE")));
  EXPECT_TRUE(back.Tag_ID31()->TagExists);
  // Only the word true, in any case, counts as set. The 1 is read as false and so turns off the
  // flag set just before.
  back.Read(QStringLiteral("Tag_ID31"), QStringLiteral("1"));
  EXPECT_FALSE(back.Tag_ID31()->TagExists);
  // An MP3 has no Ogg block, so the key finds no taker.
  EXPECT_FALSE(back.Read(QStringLiteral("Tag_OGG"), QStringLiteral("True")));
  QVariant value;
  EXPECT_TRUE(back.ReportValue(QStringLiteral("T.ID32.Artist"), value, QStringLiteral("T")));
  EXPECT_EQ(value.toString(), "Artist");
  // The copy decodes its own blocks.
  TTagData copy;
  // The copy gets texts of its own: the comment set in it next must not show in the source, which
  // still decodes to no fade at the end.
  copy.Assign(back);
  copy.Tag_ID32()->SetStrValue(tvComment, QStringLiteral("DATA TV50"));
  copy.DecodeFade();
  EXPECT_TRUE(copy.HasFade);
  back.DecodeFade();
  EXPECT_FALSE(back.HasFade);
}

// A block writes only the values it keeps as filled: after any change the lines must be those
// of every value with a text, and of no other.
TEST(TagData, WrittenValuesFollowEveryChange) {
  TTagData data;
  data.CreateTags(QStringLiteral("x.mp3"));
  // Points into the tag data, which owns the block; it stays valid because the blocks are not
  // created again in this test.
  TTag *tag = data.Tag_ID31();
  tag->TagExists = true;
  const auto written = [](TTag &ATag) {
    QStringList lines;
    ATag.Write(lines, false);
    return lines;
  };
  // The steps build on one another, since all act on the same block: each list of lines assumes
  // the changes of the rows above it. A new step therefore belongs at the end, or the lines after
  // it have to be adapted.
  const struct {
    const char *step;
    std::function<void(TTag &)> change;
    QStringList lines;
  } cases[] = {
      {"set", [](TTag &t) { t.SetStrValue(tvTitle, QStringLiteral("A")); }, {"Tag_ID31=True", "Tag_ID31_Title=A"}},
      {"trimmed",
       [](TTag &t) { t.SetStrValue(tvArtist, QStringLiteral("  B") + QChar(0)); },
       {"Tag_ID31=True", "Tag_ID31_Title=A", "Tag_ID31_Artist=B"}},
      {"blanked",
       [](TTag &t) { t.SetStrValue(tvTitle, QStringLiteral("   ")); },
       {"Tag_ID31=True", "Tag_ID31_Artist=B"}},
      {"read",
       [](TTag &t) { t.Read(QStringLiteral("Tag_ID31_Album"), QStringLiteral("C")); },
       {"Tag_ID31=True", "Tag_ID31_Artist=B", "Tag_ID31_Album=C"}},
      {"absent type",
       [](TTag &t) { t.SetStrValue(tvLyricist, QStringLiteral("D")); },
       {"Tag_ID31=True", "Tag_ID31_Artist=B", "Tag_ID31_Album=C"}},
      {"copied",
       [](TTag &t) {
         // The album is emptied in the clone and then assigned back, so the block must forget a
         // value it had listed as filled before.
         const std::unique_ptr<TTag> copy = t.CloneTag();
         copy->SetStrValue(tvAlbum, QString());
         t.Assign(*copy);
       },
       {"Tag_ID31=True", "Tag_ID31_Artist=B"}},
      {"cleaned, then set",
       [](TTag &t) {
         // Cleaning empties the texts but leaves the block marked as present, hence the first line
         // stays. The title set afterwards must be listed again.
         t.TagValues.CleanValues();
         t.SetStrValue(tvTitle, QStringLiteral("E"));
       },
       {"Tag_ID31=True", "Tag_ID31_Title=E"}},
      {"values made again", [](TTag &t) { t.CreateValues(t.TagValues.PresentMask()); }, {"Tag_ID31=True"}},
  };
  // An ID3v1 block has no lyricist, so that step leaves the lines as they were. Making the same
  // values again in the last step drops the texts but not the flag.
  for (const auto &c : cases) {
    c.change(*tag);
    EXPECT_EQ(written(*tag), c.lines) << c.step;
  }
}

TEST(TagData, KeysNearATagKeyAreNotTaken) {
  TTagData data;
  data.CreateTags(QStringLiteral("x.mp3"));
  // Each kind keeps its own section and item key.
  EXPECT_EQ(data.Tag_ID32()->Ini().Section, "[ID32]");
  EXPECT_EQ(data.Tag_ID32()->Ini().ItemIDs, QStringList{"Tag_ID32"});
  EXPECT_EQ(data.Tag_Velmora()->Ini().Section, "[VLM]");
  EXPECT_EQ(data.Tag_Velmora()->Ini().ItemIDs, QStringList{"Tag_VLM"});
  // A block that takes another kind takes its section and key, also with its parser made before.
  const std::unique_ptr<TTag> other = data.Tag_ID32()->CloneTag();
  // Asking for the parser here creates it before the assignment; without this call the clone might
  // have none yet, and a stale one would go unnoticed.
  EXPECT_EQ(other->Ini().Section, "[ID32]");
  other->Assign(*data.Tag_Velmora());
  EXPECT_EQ(other->Ini().Section, "[VLM]");
  EXPECT_EQ(other->Ini().ItemIDs, QStringList{"Tag_VLM"});
  // Near misses of real keys: a missing or doubled underscore, an empty value name, a letter too
  // few or too many, a blank at the end, and a value that ID3v1 does not hold.
  for (const char *key : {"Tag_ID32Title", "Tag_ID32_", "Tag_ID32_Titl", "Tag_ID32_Titles", "Tag_ID3_Title",
                          "Tag_ID32__Title", "Tag_ID31_Composer", "TagID32_Title", "Tag_ID32 ", "Tag_", "Tag_ID3"})
    EXPECT_FALSE(data.Read(QString::fromLatin1(key), QStringLiteral("x"))) << key;
  // A refused key must also leave no trace, neither a text nor a flag in the blocks whose names it
  // resembles.
  EXPECT_TRUE(data.Tag_ID32()->GetStrValue(tvTitle).isEmpty());
  EXPECT_FALSE(data.Tag_ID32()->TagExists);
  EXPECT_FALSE(data.Tag_ID31()->TagExists);
  // Any case, and each value goes to its own block.
  EXPECT_TRUE(data.Read(QStringLiteral("TAG_id32_title"), QStringLiteral("Two")));
  EXPECT_TRUE(data.Read(QStringLiteral("tag_ID31_TITLE"), QStringLiteral("One")));
  EXPECT_TRUE(data.Read(QStringLiteral("Tag_VLM_Fade"), QStringLiteral("Mix=3")));
  EXPECT_EQ(data.Tag_ID32()->GetStrValue(tvTitle), "Two");
  EXPECT_EQ(data.Tag_ID31()->GetStrValue(tvTitle), "One");
  EXPECT_EQ(data.Tag_Velmora()->GetStrValue(tvFade), "Mix=3");
  EXPECT_TRUE(data.Tag_APE()->GetStrValue(tvTitle).isEmpty());
}

TEST(TagData, ClearedBoxRemovesItsBlockOthersNeverWritten) {
  const QString mp3 = plainMp3();
  // Carries only the TAG marker, so the block is present but all its texts are empty.
  QByteArray v1(128, '\0');
  v1.replace(0, 3, "TAG");
  const QString file = scratchCopy(mp3, "cleared.mp3", id3Tag(3, textFrame("TIT2", "t"), 64), v1);
  // An APEv2 tag in the MP3 (made by TagLib): read, never written.
  {
    // The TagLib object lives in its own scope, so the file is closed before the program opens it.
    TagLib::MPEG::File f(QFile::encodeName(file).constData(), false);
    // The first call creates the APE tag, the second returns the same one.
    f.APETag(true)->setTitle(tl(QStringLiteral("ape title")));
    f.APETag(true)->setArtist(tl(QStringLiteral("ape artist")));
    // StripNone keeps the ID3v2 and ID3v1 tags next to the new one; all three are needed below.
    f.save(TagLib::MPEG::File::APE, TagLib::File::StripNone);
  }
  TTagData data;
  data.LoadFromFile(file);
  ASSERT_TRUE(data.Tag_APE()->TagExists);
  EXPECT_EQ(data.Tag_APE()->GetStrValue(tvArtist), "ape artist");
  // ID3v2 has only a title and ID3v1 is empty, so the search passes both and ends at the APE
  // block.
  EXPECT_EQ(data.GetStrValue(tvArtist), "ape artist");
  qint64 apeStart = 0, apeSize = 0;
  ASSERT_TRUE(FindAPEv2Tag(file, apeStart, apeSize));
  // Keeps the exact bytes of the APE tag. Its title is then changed in memory, and finding these
  // same bytes after the save proves that the change was not written.
  const QByteArray apeBytes = readFile(file).mid(apeStart, apeSize);
  data.Tag_APE()->SetStrValue(tvTitle, QStringLiteral("changed"));
  data.SetStrValue(tvArtist, QStringLiteral("new"));
  // Turning the flag off asks the save to remove the block from the file, not just to leave it
  // alone.
  data.Tag_ID31()->TagExists = false;
  data.SaveToFile(file);
  const QByteArray bytes = readFile(file);
  // An ID3v1 block occupies the last 128 bytes of a file, so its marker would be found right here
  // if it were still there.
  EXPECT_NE(bytes.right(128).left(3), "TAG");
  EXPECT_TRUE(bytes.contains(apeBytes));
  TID3v2Tag tag;
  tag.ReadFromFile(file);
  EXPECT_EQ(tag.Artist(), "new");
}

TEST(TagData, WavBlocksAreReadNeverWritten) {
  const QString wav =
      fixture("tagged.wav", {soxSignal(8000, 1, 0.5),
                             {"ffmpeg", "-nostdin", "-v", "error", "-i", "%t", "-metadata", "title=Wav Title", "%o"}});
  ASSERT_FALSE(wav.isEmpty());
  // The sidecar lies beside the audio file under the same name with _vlm added, and it has a title
  // of its own to compete with the one in the WAV.
  writeFile(wav + "_vlm", "[Audio]\r\nTitle=Sidecar\r\nArtist=Side Artist\r\n");
  const QByteArray before = readFile(wav);
  TTagData data;
  data.LoadFromFile(wav);
  EXPECT_TRUE(data.Tag_WAV()->TagExists);
  EXPECT_TRUE(data.Tag_Velmora()->TagExists);
  // The WAV block comes before the sidecar, so its title wins; the artist exists only in the
  // sidecar and is taken from there.
  EXPECT_EQ(data.GetStrValue(tvTitle), "Wav Title");
  EXPECT_EQ(data.GetStrValue(tvArtist), "Side Artist");
  data.SetStrValue(tvTitle, QStringLiteral("changed"));
  // Saving a WAV raises no error, yet not a byte may change, although the title was changed in
  // memory.
  data.SaveToFile(wav);
  EXPECT_EQ(readFile(wav), before);
  // Left in place, the sidecar would be read again whenever this file is loaded.
  QFile::remove(wav + "_vlm");
}

TEST(TagData, VelmoraSidecarMarks) {
  const QString audio = scratchCopy(plainMp3(), "velmora.mp3");
  struct Case {
    const char *keys;
    double outro;
    qint64 outMix;
  };
  TFade defaults;
  // Marks are counted from the end: 200000 - 180000 gives an outro of 20 seconds, and 200000 -
  // 190000 a mix of 10000 ms. A mark of 0 counts as not set, and one past the duration, 250000 of
  // 200000, is ignored rather than made negative.
  const Case cases[] = {
      {"msDuration=200000\r\nmsVocalEnd=180000\r\nmsOutro=190000\r\n", 20.0, 10000},
      {"msDuration=200000\r\nmsVocalEnd=0\r\nmsOutro=0\r\n", 0.0, defaults.Simple.GetValue(wmOutMix)},
      {"msDuration=200000\r\nmsVocalEnd=250000\r\n", 0.0, defaults.Simple.GetValue(wmOutMix)},
  };
  for (const Case &c : cases) {
    // The sidecar is written anew for each row, with a composer that shows it was read even when
    // no mark counts.
    writeFile(audio + "_vlm", QByteArray("[Audio]\r\nComposer=C\r\n") + c.keys);
    TTagData data;
    data.LoadFromFile(audio);
    EXPECT_EQ(data.GetStrValue(tvComposer), "C");
    // Without a mark the fade is the default one, whose tag string is empty: no fade.
    ASSERT_EQ(data.HasFade, c.outro > 0) << c.keys;
    EXPECT_DOUBLE_EQ(data.Fade().ExtraMarks.GetDoubleValue(wmOutro), c.outro) << c.keys;
    EXPECT_EQ(data.Fade().Simple.GetValue(wmOutMix), c.outMix) << c.keys;
  }
  QFile::remove(audio + "_vlm");
}

TEST(TagData, UnreadableBlocksMakeTheSaveFailUnchanged) {
  // A good title frame followed by eight bytes that are no frame, so the tag can be read only in
  // part.
  const QByteArray damaged = id3Tag(3, textFrame("TIT2", "t") + QByteArray("junkjunk", 8));
  const QString file = scratchCopy(plainMp3(), "unreadable.mp3", damaged);
  const QByteArray before = readFile(file);
  TTagData data;
  data.LoadFromFile(file);
  // Loading does not throw on a damaged tag; the reason is kept in the block, and the save relies
  // on it later.
  EXPECT_FALSE(data.Tag_ID32()->LoadError.isEmpty());
  data.SetStrValue(tvTitle, QStringLiteral("new"));
  // Writing a tag that was not fully understood would lose what could not be read, so both saving
  // and removing refuse with an exception. The bytes are compared after both attempts.
  EXPECT_THROW(data.SaveToFile(file), ETagError);
  EXPECT_THROW(data.RemoveFromFile(file), ETagError);
  EXPECT_EQ(readFile(file), before);
}

TEST(TagData, FlacThroughTagLibKeepsTheAudio) {
  const QString flac = fixture("plain.flac", {soxSignal(44100, 2, 1), {"flac", "-s", "-o", "%o", "%t"}});
  ASSERT_FALSE(flac.isEmpty());
  const QString file = scratchCopy(flac, "tagged.flac");
  // Written by metaflac under the usual Vorbis names DATE and TRACKNUMBER, which must be found as
  // year and track.
  ASSERT_TRUE(runTool("metaflac", {"--set-tag=DATE=1987", "--set-tag=TRACKNUMBER=5", "--set-tag=TITLE=Т", file}));
  const QByteArray md5 = audioMd5(file);
  // The tags of a FLAC file stand before the audio, so the last 20000 bytes are audio frames and
  // must stay the same byte for byte.
  const QByteArray tail = readFile(file).right(20000);
  TTagData data;
  data.LoadFromFile(file);
  EXPECT_EQ(data.GetStrValue(tvYear), "1987");
  EXPECT_EQ(data.GetStrValue(tvTrack), "5");
  data.SetStrValue(tvTitle, QStringLiteral("Заголовок"));
  data.SaveToFile(file);
  QByteArray out;
  ASSERT_TRUE(runTool("metaflac", {"--export-tags-to=-", file}, &out));
  const QString tags = QString::fromUtf8(out);
  EXPECT_TRUE(tags.contains(QStringLiteral("TITLE=Заголовок"))) << tags.toStdString();
  // The date was loaded but not changed, and the save must leave it under the name it already had.
  EXPECT_TRUE(tags.contains("DATE=1987"));
  // No second year or track under the older names beside the ones the tool wrote.
  EXPECT_FALSE(tags.contains("YEAR="));
  EXPECT_FALSE(tags.contains("TRACK="));
  EXPECT_EQ(audioMd5(file), md5);
  EXPECT_EQ(readFile(file).right(20000), tail);
}

TEST(TagData, OggThroughTheOwnWriter) {
  const QString ogg = fixture("plain.ogg", {soxSignal(44100, 2, 1), {"oggenc", "-Q", "-o", "%o", "%t"}});
  ASSERT_FALSE(ogg.isEmpty());
  const QString file = scratchCopy(ogg, "tagged.ogg");
  const QByteArray md5 = audioMd5(file);
  TTagData data;
  data.LoadFromFile(file);
  // A Vorbis stream has a comment header even when no tags were given to the encoder, so the block
  // counts as present from the start.
  EXPECT_TRUE(data.Tag_OGG()->TagExists);
  data.SetStrValue(tvTitle, QStringLiteral("Ogg title"));
  data.SaveToFile(file);
  TTagData back;
  // Read back into a fresh object, so the title can only come from the file.
  back.LoadFromFile(file);
  EXPECT_EQ(back.GetStrValue(tvTitle), "Ogg title");
  // The digest is compared rather than the end of the file, because a comment header of another
  // size can change the numbers and checksums of the Ogg pages that follow.
  EXPECT_EQ(audioMd5(file), md5);
}
