// Media items make their fade, texts, card, technical data, tags and rare texts on first use: an item of a
// typical list line costs little more than its strings, each key makes only its own part, reading
// makes nothing, and the text written is the same whether a part is absent or made empty.
#include "media/Class_Media.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TPartRow {
  TMediaPart Part;
  const char *Name;
  size_t Size;
};
constexpr TPartRow kParts[] = {{mpFade, "Fade", sizeof(TFade)},
                               {mpInfo, "Info", sizeof(TMediaInfo)},
                               {mpCardInfo, "CardInfo", sizeof(TCardInfo)},
                               {mpInfoData, "InfoData", sizeof(TInfoData)},
                               {mpTagData, "TagData", sizeof(TTagData)},
                               {mpRareTexts, "RareTexts", sizeof(TMediaRareTexts)}};

/// What an item holds besides its strings' characters: the object and the parts it made.
size_t ownedBytes(const TMedia &AItem) {
  size_t bytes = sizeof(TMedia);
  for (const TPartRow &row : kParts)
    if (AItem.HasPart(row.Part))
      bytes += row.Size;
  return bytes;
}

QString madeParts(const TMedia &AItem) {
  QStringList made;
  for (const TPartRow &row : kParts)
    if (AItem.HasPart(row.Part))
      made << QLatin1String(row.Name);
  return made.join(u',');
}

/// The list of these item texts read as a list file's items are.
std::unique_ptr<TMediaList> readItems(const QStringList &AItemLines) {
  auto list = std::make_unique<TMediaList>();
  list->DataFile.SetFileName(QStringLiteral("/srv/lists/day.lst"));
  EXPECT_TRUE(list->LoadFromStrings(QStringList{QStringLiteral("[Files]")} + AItemLines));
  return list;
}

QStringList written(TMedia &AItem) {
  QStringList lines;
  AItem.Write(lines, false);
  return lines;
}

// As this program writes it.
const QStringList kTypicalLine{QStringLiteral("Path=music/Artist - Song.mp3"), QStringLiteral("Title=Artist - Song"),
                               QStringLiteral("Time=00:03:35.250"), QStringLiteral("FadeID=Default"),
                               QStringLiteral("Info_Type=mp3")};

}  // namespace

TEST(MediaParts, AnItemOfATypicalListLineCostsUnderFourHundredBytesBesidesItsStrings) {
  EXPECT_LT(sizeof(TMedia), 400u);
  auto list = readItems(kTypicalLine);
  ASSERT_EQ(list->Count(), 1);
  TMedia &item = *(*list)[0];
  EXPECT_EQ(item.Title(), "Artist - Song");
  EXPECT_EQ(item.DurationMs(), 215250);
  EXPECT_EQ(madeParts(item), "");
  EXPECT_LT(ownedBytes(item), 400u);
  EXPECT_EQ(written(item), kTypicalLine);
}

TEST(MediaParts, EachKeyMakesOnlyThePartItBelongsTo) {
  struct Row {
    const char *path;
    const char *line;
    const char *made;
  };
  const Row rows[] = {
      // Keys of the item itself, and lines that set what a cleared part holds already.
      {"a.mp3", "Title=T", ""},
      {"a.mp3", "Focused=True", ""},
      {"a.mp3", "NoSuchKey=1", ""},
      {"a.mp3", "FadeID=Default", ""},
      {"a.mp3", "Personal=False", ""},
      {"a.mp3", "Volume=100", ""},
      {"a.mp3", "Intro=0", ""},
      // The fade.
      {"a.mp3", "FadeID=Jingle", "Fade"},
      {"a.mp3", "Personal=True", "Fade"},
      {"a.mp3", "InLength=1.5", "Fade"},
      {"a.mp3", "Intro=3", "Fade"},
      {"a.mp3", "FadeColor=255", "Fade"},
      // Descriptive texts and the card.
      {"a.mp3", "Artist=Band", "Info"},
      {"a.mp3", "Style=Rock", "Info"},
      {"a.mp3", "AdvertiserID=ADV", "CardInfo"},
      {"a.mp3", "TariffID=T1", "CardInfo"},
      // Technical data: values only where the type is known (by the name or a type line).
      {"a.mp3", "Info_FileSize=123", "InfoData"},
      {"a.mp3", "Info_Duration=215.25", "InfoData"},
      {"a.xyz", "Info_Duration=215.25", ""},
      {"a.mp3", "Info_Type=mp3", ""},
      {"a.xyz", "Info_Type=ogg", ""},
      // Tags: blocks the file can have.
      {"a.mp3", "Tag_ID32=True", "TagData"},
      {"a.mp3", "Tag_ID32_Title=Song", "TagData"},
      {"a.mp3", "Tag_OGG_Title=not this kind's", ""},
      {"a.ogg", "Tag_OGG_Title=Song", "TagData"},
      // Texts few items have.
      {"a.mp3", "CDLabel=CD 1", "RareTexts"},
      {"a.mp3", "TxtFile=a.txt", "RareTexts"},
      {"a.mp3", "Error=Not played", "RareTexts"},
      {"a.mp3", "Error=", ""},
  };
  for (const Row &row : rows) {
    auto list = readItems({QStringLiteral("Path=") + QLatin1String(row.path), QString::fromUtf8(row.line)});
    ASSERT_EQ(list->Count(), 1) << row.line;
    EXPECT_EQ(madeParts(*(*list)[0]), QLatin1String(row.made)) << row.path << " " << row.line;
  }
}

TEST(MediaParts, ReadingAnItemMakesNoPart) {
  auto list = readItems(kTypicalLine);
  TMedia &item = *(*list)[0];
  for (const TMediaColumnDef &column : TMediaColumns::Columns()) {
    TMediaColumns::GetCaption(column.Tag, 0, item, nullptr, psStop, false);
    TMediaColumns::SortKey(column.Tag, item);
  }
  QStringList fields;
  TMedia::ReportFields(fields, QString());
  for (const QString &field : fields) {
    QVariant value;
    item.ReportValue(field, value, QString());
  }
  item.GetMixDuration();
  item.GetArtist();
  item.GetSong();
  EXPECT_EQ(madeParts(item), "");
  EXPECT_EQ(item.Fade().ID(), "Default");
  EXPECT_EQ(item.InfoData().FileSize, 0);
  EXPECT_FALSE(item.TagData().HasTag());
}

TEST(MediaParts, AnAbsentPartWritesWhatAnEmptyMadeOneWrites) {
  // Each path with no type line, and with a type line other than its name's or the same.
  std::vector<QStringList> items;
  for (const char *path : {"music/a.mp3", "music/b.ogg", "music/c.xyz"})
    for (const char *typeLine : {"", "Info_Type=ogg", "Info_Type=mp3"})
      items.push_back(QStringList{QStringLiteral("Path=") + QLatin1String(path), QStringLiteral("Title=T"),
                                  QLatin1String(typeLine)});
  for (const QStringList &lines : items) {
    for (int version : {0, 1}) {
      auto absent = readItems(lines);
      auto made = readItems(lines);
      TMedia &m = *(*made)[0];
      m.EditFade();
      m.EditInfo();
      m.EditCardInfo();
      m.EditInfoData();
      m.EditTagData();
      m.SetCDLabel(QStringLiteral("CD"));
      m.SetCDLabel(QString());
      EXPECT_EQ(madeParts(m), "Fade,Info,CardInfo,InfoData,TagData,RareTexts");
      QStringList absentLines, madeLines;
      (*absent)[0]->WriteVersion(absentLines, false, version);
      m.WriteVersion(madeLines, false, version);
      EXPECT_EQ(absentLines, madeLines) << lines.join(u' ').toStdString() << " version " << version;
      // The made part holds what the type line set.
      EXPECT_EQ(m.InfoData().MP3.Exists, lines[2].endsWith(QLatin1String("mp3"))) << lines.join(u' ').toStdString();
    }
  }
}

TEST(MediaParts, CopiesAreDeepAndClearDropsTheParts) {
  auto list = readItems(
      {QStringLiteral("Path=music/a.mp3"), QStringLiteral("Artist=Band"), QStringLiteral("AdvertiserID=ADV"),
       QStringLiteral("Personal=True"), QStringLiteral("InLength=1.5"), QStringLiteral("Info_FileSize=123"),
       QStringLiteral("Tag_ID32=True"), QStringLiteral("Tag_ID32_Title=Song"), QStringLiteral("CDLabel=CD 1")});
  TMedia &source = *(*list)[0];
  ASSERT_EQ(madeParts(source), "Fade,Info,CardInfo,InfoData,TagData,RareTexts");
  const QStringList sourceText = written(source);

  TMedia copy;
  copy.Assign(source);
  EXPECT_EQ(madeParts(copy), madeParts(source));
  EXPECT_EQ(written(copy), sourceText);
  // Changing the copy leaves the source as it was.
  copy.EditInfo().Artist = QStringLiteral("Other");
  copy.EditCardInfo().AdvertiserID = QStringLiteral("OTHER");
  copy.EditFade().Simple.SetValue(wmInLength, 9000);
  copy.EditInfoData().FileSize = 9;
  copy.EditTagData().SetStrValue(tvTitle, QStringLiteral("Other"));
  copy.SetCDLabel(QStringLiteral("CD 2"));
  EXPECT_EQ(written(source), sourceText);
  EXPECT_EQ(source.Info().Artist, "Band");
  EXPECT_EQ(source.TagData().GetStrValue(tvTitle), "Song");

  // Copying an item without parts drops the target's.
  TMedia plain;
  plain.SetFileName(QStringLiteral("/srv/b.mp3"));
  copy.Assign(plain);
  EXPECT_EQ(madeParts(copy), "");
  // (A copy takes the title its source shows.)
  EXPECT_EQ(written(copy), (QStringList{"Path=/srv/b.mp3", "Title=b", "FadeID=Default", "Info_Type=mp3"}));

  source.Clear();
  EXPECT_EQ(madeParts(source), "");
  TMedia fresh;
  fresh.DataFile = source.DataFile;
  EXPECT_EQ(written(source), written(fresh));
}
