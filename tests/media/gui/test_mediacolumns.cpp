// Media columns on a real list view offscreen: the columns of each view kind, cell texts,
// colours, font styles and icons, a row out of range, and a screenshot of a filled view.
#include "media/gui/Class_MediaColumns_Gui.h"

#include "components/gui/KZListView.h"
#include "foundation/ColorUtil.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/gui/Class_Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test the English texts, the common icons and an empty media list. The resources are
// created and destroyed around every test, so pointers into them must not outlive one.
class MediaColumns : public ::testing::Test {
protected:
  void SetUp() override {
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                        dataDir.path() + QLatin1Char('/'));
    // The captions are compared with English words, so the language is set explicitly.
    LanguageManager().ChangeLocale(QStringLiteral("ENG"));
    TCommonResources::Create();
  }
  void TearDown() override { TCommonResources::Destroy(); }

  // The item is filled in first and then moved into the list, which owns it from there on. The
  // returned pointer is for use while the list still holds the item.
  TMedia *add(const QString &file, const QString &title, qint64 ms) {
    auto item = list.NewTypedItem();
    item->SetFileName(file);
    item->SetTitle(title);
    item->SetDurationMs(ms);
    return list.Add(std::move(item));
  }

  QTemporaryDir dataDir;
  TMediaList list;
};

}  // namespace

TEST_F(MediaColumns, EachViewKindGetsItsColumns) {
  // The tags are samples, not the full set of a kind: 101, 115 and 403 are looked up for every
  // kind below, though few rows name them.
  const struct {
    TMediaColumnsType type;
    std::vector<int> present, absent;
  } kinds[] = {
      {mctView, {0, 127, 3, 2, 101, 102, 103, 409}, {1, 4, 117, 119, 124}},
      {mctPlay, {0, 1, 102, 103}, {4, 117, 125}},
      {mctEmbedded, {127, 101, 113}, {0, 1, 102}},
      {mctHistory, {0, 1, 117, 118, 119}, {4, 102, 124}},
      {mctHistoryError, {115, 117}, {4}},
      {mctHistoryStat, {4, 124, 125, 126, 119}, {102}},
  };
  for (const auto &k : kinds) {
    // A new view for each kind keeps columns of the previous one from being found.
    TKZListView view;
    TMediaColumnsView::Update(view, k.type);
    SCOPED_TRACE(int(k.type));
    for (int tag : k.present)
      EXPECT_NE(view.KZColumns().GetTagColumn(tag), nullptr) << tag;
    for (int tag : k.absent)
      EXPECT_EQ(view.KZColumns().GetTagColumn(tag), nullptr) << tag;
    // Column 115 is there in every kind but shows only in the error history. This line and the
    // next two use the column without a null check, so a kind that lacks one crashes the test
    // instead of failing it.
    EXPECT_EQ(view.KZColumns().GetTagColumn(115)->Visible, k.type == mctHistoryError);
    EXPECT_EQ(view.KZColumns().GetTagColumn(403)->Caption, "Card: Customer");
    EXPECT_EQ(view.KZColumns().GetTagColumn(101)->Caption, "Title");
  }
  // The row number (0), column 102 and a negative tag cannot be sorted by; the title column can.
  EXPECT_FALSE(TMediaColumns::IsSortable(0));
  EXPECT_FALSE(TMediaColumns::IsSortable(102));
  EXPECT_FALSE(TMediaColumns::IsSortable(-5));
  EXPECT_TRUE(TMediaColumns::IsSortable(101));
}

TEST_F(MediaColumns, CellTextsAndComparisons) {
  TMedia *m = add(QStringLiteral("/m/folder/Song.mp3"), QStringLiteral("Abc"), 90000);
  m->BaseID = 0;
  m->EditInfo().Year = QStringLiteral("1999");
  m->EditCardInfo().TariffID = QStringLiteral("T1");
  m->SetTextFileName(QStringLiteral("/t/words.txt"));
  // Every text is asked for as row 4, with playback stopped; only the tag changes.
  const auto text = [&](int tag) { return TMediaColumns::GetCaption(tag, 4, *m, nullptr, psStop, false); };
  // Rows count from 0 but are shown from 1, so row 4 reads "5".
  EXPECT_EQ(text(0), "5");
  EXPECT_EQ(text(101), "Abc");
  // Three columns share one path: 107 shows it whole, 108 the name, and 109 the folder with its
  // closing slash.
  EXPECT_EQ(text(107), "/m/folder/Song.mp3");
  EXPECT_EQ(text(108), "Song.mp3");
  EXPECT_EQ(text(109), "/m/folder/");
  EXPECT_EQ(text(123), "words.txt");
  EXPECT_EQ(text(128), "");
  EXPECT_EQ(text(204), "1999");
  EXPECT_EQ(text(409), "T1");
  EXPECT_EQ(text(607), "");  // no MP3 data
  EXPECT_EQ(text(1), "");

  // Equal titles over the shorter length: the file names decide.
  TMedia *other = add(QStringLiteral("/m/folder/Another.mp3"), QStringLiteral("Abcdef"), 90000);
  // Only the first three letters of "Abcdef" are compared with "Abc". They match, so "Song.mp3"
  // against "Another.mp3" gives a positive result.
  EXPECT_GT(TMediaColumns::Compare(110, *m, *other), 0);
  // Swapping the items must flip the sign, or sorting would depend on the order they came in.
  EXPECT_LT(TMediaColumns::Compare(110, *other, *m), 0);
}

TEST_F(MediaColumns, PlayingItemBoldOnHalfGreenAndIcons) {
  TMedia *m = add(QStringLiteral("/m/a.mp3"), QStringLiteral("A"), 60000);
  m->Mark = fmStopPause;
  TKZListView view;
  TKZCellParams params;
  // The same params serve every call, so they are cleared before each one; otherwise a style or
  // icon left from the last call could satisfy a check.
  params.Clear(view);
  TMediaColumnsView::OnCellData(list, 0, 0, 0, params, m, psPlay, true, false);
  EXPECT_TRUE(params.FontStyle.contains(fsBold));
  // The background is an even mix of the item's fade colour and a light green. TColor keeps red in
  // the lowest byte, so 0xDDFFCC is red CC, green FF, blue DD.
  EXPECT_EQ(params.BGColor, ToQColor(TColorUtil::Mix(m->Fade().GetColor(), TColor(0xDDFFCC), 50)));
  // The first icon shows the state of the current item, 0 for playing and 1 for paused; the second
  // shows its mark, with the mark's own number as the index.
  EXPECT_EQ(params.ImageIndex[0], 0);
  EXPECT_EQ(params.ImageIndex[1], int(fmStopPause));
  EXPECT_EQ(params.ImageList[1], &TCommonResources::Instance()->Images_Media_Mark);

  params.Clear(view);
  TMediaColumnsView::OnCellData(list, 0, 0, 0, params, m, psPause, true, false);
  EXPECT_EQ(params.ImageIndex[0], 1);

  // Not the current item: plain, underlined once played; an error paints the text dark red.
  m->Flag.IsPlayed = true;
  m->SetFileNotExists();
  params.Clear(view);
  // With nullptr as the current item this row is not the playing one, so it is not bold although
  // the state is psPlay.
  TMediaColumnsView::OnCellData(list, 0, 0, 101, params, nullptr, psPlay, true, false);
  EXPECT_FALSE(params.FontStyle.contains(fsBold));
  EXPECT_TRUE(params.FontStyle.contains(fsUnderline));
  // Red is the low byte, so 0x000080 is red at half strength.
  EXPECT_EQ(params.FontColor, ToQColor(TColor(0x000080)));
  EXPECT_EQ(params.BGColor, ToQColor(m->Fade().GetColor()));
  params.Clear(view);
  // Column 115 has a brighter red of its own, 0x0000FF, and an icon even while playback is
  // stopped.
  TMediaColumnsView::OnCellData(list, 0, 0, 115, params, nullptr, psStop, false, false);
  EXPECT_EQ(params.FontColor, ToQColor(TColor(0x0000FF)));
  EXPECT_EQ(params.ImageIndex[0], 0);

  // A row outside the list leaves the cell as it was.
  params.Clear(view);
  params.Text = QStringLiteral("untouched");
  // The list holds one item, so row 1 is the first one past the end.
  for (int row : {-1, 1, 1000})
    TMediaColumnsView::OnCellData(list, row, 0, 101, params, m, psPlay, true, true);
  EXPECT_EQ(params.Text, "untouched");
}

TEST_F(MediaColumns, ScreenshotOfAMediaListView) {
  const char *titles[] = {"Band - Morning Song", "Jingle", "News intro", "Artist - Long Track Name", "Spot"};
  for (int i = 0; i < 5; ++i) {
    TMedia *m =
        add(QStringLiteral("/srv/music/%1.mp3").arg(titles[i]), QString::fromLatin1(titles[i]), 60000 + i * 37000);
    // Times are fractions of a day: row 1 starts 97 seconds after ten, 36097 / 86400, which is
    // 10:01:37.
    m->FileStartTime = (10 * 3600 + i * 97) / 86400.0;
    m->FileStopTime = m->FileStartTime + m->Duration();
    // Rows 1 and 4 get the cycle mark; the play types run 1, 2, 3, 4 and then 1 again.
    m->Mark = TMediaMark(i % 3 == 1 ? fmCycle : fmNone);
    m->PlayType = TPlayType(1 + i % 4);
  }
  // Together with list[1] passed as the playing item, this gives rows 1, 2 and 3 a different look
  // each: playing, file missing, already played.
  list[2]->SetFileNotExists();
  list[3]->Flag.IsPlayed = true;
  TKZListView view;
  TMediaColumnsView::Update(view, mctPlay);
  // The lambda reads the list through this, which works because the view is local to the test and
  // goes before the fixture does.
  view.OnCellData = [this](TKZListView &, int row, int col, int tag, TKZCellParams &params) {
    TMediaColumnsView::OnCellData(list, row, col, tag, params, list[1], psPlay, true, true);
  };
  // The count has to match the list, since a row beyond it would get no cell data.
  view.SetRowCount(list.Count());
  view.resize(900, 200);
  view.show();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  // Saving an image does not create missing folders, so the folder is made first.
  QDir().mkpath(folder);
  // Only the saving is checked; the picture is not compared with anything.
  EXPECT_TRUE(view.grab().save(folder + QStringLiteral("/media-list-view.png")));
}
