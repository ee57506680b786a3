// The file list's columns on a real list view offscreen: the registered column set, a language
// switch that keeps the user's choice, the fade, waveform and tag cells, rows past the end, and
// a screenshot of a filled list.
#include "base/gui/BaseFileColumnsGui.h"

#include "components/gui/KZColumnWidth.h"
#include "components/gui/KZListView.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/Class_TagData.h"
#include "media/gui/Class_Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Feeds hand-made files and fade presets to the column code and checks both the cell parameters it
// fills in and the columns it sets up on a list view. Most checks call OnCellData directly through
// cell(), without a widget; the column tests call Update on a real view and read its columns back.
// The last test joins the two: the view asks OnCellData for each cell and the painted picture is
// searched for a preset's colour. Files and presets live in the fixture, so rows are numbered in
// the order of the add() calls.
class FileColumnsView : public ::testing::Test {
protected:
  void SetUp() override {
    // Captions come from the language files, so the manager and the English locale must be in
    // place before a test calls Update or LangText.
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                        dataDir.path() + QLatin1Char('/'));
    LanguageManager().ChangeLocale(QStringLiteral("ENG"));
    TCommonResources::Create();
    preset("Soft", 3, TColor(0x66CCFF));
    preset("Hard", 4, TColor(0x9999FF));
  }
  void TearDown() override { TCommonResources::Destroy(); }

  void preset(const char *name, int id, TColor color) {
    auto fade = std::make_unique<TBaseFade>();
    fade->Name = QString::fromLatin1(name);
    fade->DBID = id;
    fade->Fade.Color = color;
    presets.Add(std::move(fade));
  }
  // Ids follow the list position, so the first file gets 1. A fadeID of 0 leaves the file without
  // a fade. The list takes ownership, and the returned reference lets the test go on filling in
  // the file.
  TBaseFile &add(const QString &title, int fadeID, const char *fadeName) {
    auto file = std::make_unique<TBaseFile>();
    file->DBID = files.Count() + 1;
    file->Name = title + QStringLiteral(".mp3");
    file->Title = title;
    if (fadeID) {
      file->BaseFade.DBID = fadeID;
      file->BaseFade.Name = QString::fromLatin1(fadeName);
    }
    return *files.Add(std::move(file));
  }
  TKZCellParams cell(int row, int tag) {
    TKZCellParams params;
    // The marker text shows whether OnCellData wrote to the cell: if it is still there afterwards,
    // the call left the text alone.
    params.Text = QStringLiteral("untouched");
    // The column position is 0 for each cell asked for here, so the tag alone has to select the
    // content.
    TBaseFileColumnsView::OnCellData(files, row, 0, tag, params, {nullptr, &presets});
    return params;
  }
  static std::vector<int> shownTags(const TKZListView &view) {
    std::vector<int> tags;
    for (int i = 0; i < view.ListColumns().Count(); ++i)
      tags.push_back(view.ListColumns()[i].Tag);
    return tags;
  }

  QTemporaryDir dataDir;
  TBaseFadeList presets;
  TBaseFileList files;
};

}  // namespace

TEST_F(FileColumnsView, RegistersEveryColumnWithItsDefaults) {
  TKZListView view;
  TBaseFileColumnsView::Update(view);
  std::vector<int> shown;
  for (const TBaseFileColumnDef &def : TBaseFileColumns::Columns()) {
    const TKZColumn *column = view.KZColumns().GetTagColumn(def.Tag);
    // The expected width is worked out with the view's own header, so the check follows whatever
    // font the machine uses.
    ASSERT_NE(column, nullptr) << def.Tag;
    // The default width, widened where the caption needs more room.
    EXPECT_EQ(column->Width, FitColumnTextWidth(view.horizontalHeader(), {column->Caption}, def.Width)) << def.Tag;
    EXPECT_GE(column->Width, def.Width) << def.Tag;
    EXPECT_EQ(column->Alignment, def.Align) << def.Tag;
    EXPECT_EQ(column->Visible, def.Shown) << def.Tag;
    if (def.Shown)
      shown.push_back(def.Tag);
  }
  EXPECT_EQ(shownTags(view), shown);
  EXPECT_EQ(view.KZColumns().GetTagColumn(3)->Caption, QStringLiteral("Title"));
  EXPECT_EQ(view.KZColumns().GetTagColumn(100)->Caption, QStringLiteral("Size, bytes"));
}

TEST_F(FileColumnsView, ALanguageSwitchKeepsTheUsersOrderAndWidths) {
  TKZListView view;
  TBaseFileColumnsView::Update(view);
  // Column 2 starts hidden; showing it puts it last, which makes the order differ from the default
  // one. Without this and the odd width of 123, an Update that simply reset everything would pass
  // too.
  view.SetColumnVisible(2, true);  // the file name, appended at the end
  view.horizontalHeader()->resizeSection(0, 123);
  const std::vector<int> before = shownTags(view);
  ASSERT_EQ(before.back(), 2);

  LanguageManager().ChangeLocale(QStringLiteral("RUS"));
  TBaseFileColumnsView::Update(view);
  EXPECT_EQ(shownTags(view), before);
  EXPECT_EQ(view.horizontalHeader()->sectionSize(0), 123);
  // The first check proves that the caption has left English, the second that it is the text of
  // the language now loaded.
  EXPECT_NE(view.KZColumns().GetTagColumn(100)->Caption, QStringLiteral("Size, bytes"));
  EXPECT_EQ(view.KZColumns().GetTagColumn(100)->Caption, LangText(QStringLiteral("Data_File_Size_byte")));
}

TEST_F(FileColumnsView, FadeCellsAreBoxedInTheirPresetsColourOrGrey) {
  // Row 0 has no fade, row 1 names fade 7, which is in no preset, and row 2 uses preset 3. Only
  // the last can take a box colour; the other two are expected in grey text with an invalid colour
  // for the box.
  add(QStringLiteral("none"), 0, "");
  add(QStringLiteral("gone"), 7, "Vanished");
  add(QStringLiteral("soft"), 3, "Soft");
  const QColor grey = ToQColor(TColor(clGray));
  struct {
    int row;
    bool greyText;
    QColor box;
  } const cases[] = {{0, true, QColor()}, {1, true, QColor()}, {2, false, ToQColor(TColor(0x66CCFF))}};
  for (const auto &c : cases) {
    const TKZCellParams params = cell(c.row, TBaseFileColumns::ColFade);
    EXPECT_EQ(params.BoxWidth, -1) << c.row;
    // Compares two truth values: for row 2 it asks only that the text is not grey, whatever its
    // colour is.
    EXPECT_EQ(params.FontColor == grey, c.greyText) << c.row;
    EXPECT_EQ(params.BoxColor, c.box) << c.row;
  }
  // A fade whose preset is missing still shows the name stored with the file.
  EXPECT_EQ(cell(1, TBaseFileColumns::ColFade).Text, QStringLiteral("Vanished"));
}

TEST_F(FileColumnsView, WaveformAndTagIconsAndRowsPastTheEnd) {
  // Waveform and trim together give image 0, a waveform alone 1, a trim alone 2, and neither gives
  // -1, no icon.
  struct {
    bool wave, trim;
    int image;
  } const waves[] = {{true, true, 0}, {true, false, 1}, {false, true, 2}, {false, false, -1}};
  for (const auto &w : waves) {
    TBaseFile &f = add(QStringLiteral("w"), 0, "");
    if (w.wave)
      f.WaveForm = QStringLiteral("DB=%1").arg(f.DBID.AsInteger());
    if (w.trim)
      f.TrimEndMs = 500;
    // Called after the trim end is set, since an earlier call could not take the 500 ms into
    // account.
    f.ToFade();
    const TKZCellParams params = cell(files.Count() - 1, TBaseFileColumns::ColWaveForm);
    EXPECT_EQ(params.ImageIndex[0], w.image) << w.wave << w.trim;
    EXPECT_EQ(params.ImageList[0], &TCommonResources::Instance()->Images_Media_Wave);
    EXPECT_TRUE(params.Text.isEmpty());
  }

  TBaseFile &tagged = add(QStringLiteral("t"), 0, "");
  EXPECT_EQ(cell(files.Count() - 1, TBaseFileColumns::ColTagMark).ImageIndex[0], -1);  // no tag
  tagged.TagData().CreateTags(QStringLiteral("t.mp3"));
  // The tag's existence is set by hand, as no file named t.mp3 is read here. The icon then goes
  // from -1 to 0, and to 1 once HasFade is set.
  tagged.TagData().Tag_ID32()->TagExists = true;
  EXPECT_EQ(cell(files.Count() - 1, TBaseFileColumns::ColTagMark).ImageIndex[0], 0);
  tagged.TagData().HasFade = true;
  const TKZCellParams withFade = cell(files.Count() - 1, TBaseFileColumns::ColTagMark);
  EXPECT_EQ(withFade.ImageIndex[0], 1);
  EXPECT_EQ(withFade.ImageList[0], &TCommonResources::Instance()->Images_Media_Tag);

  // Four waveform files and the tagged one make five rows, so this asks for rows 5, 10 and -1. The
  // first is the boundary, one past the last valid row 4.
  for (int row : {files.Count(), files.Count() + 5, -1}) {
    const TKZCellParams params = cell(row, 3);
    EXPECT_EQ(params.Text, QStringLiteral("untouched")) << row;
    EXPECT_EQ(params.ImageList[0], nullptr) << row;
  }
}

TEST_F(FileColumnsView, ScreenshotOfAFilledList) {
  const char *titles[] = {"Кино - Группа крови", "Aria - Beyond the Night", "Zemfira - Rain", "Nautilus - Wings",
                          "Unknown track"};
  // Covers the cases of the fade column in one picture: known presets (3 and 4), no fade (0) and a
  // fade without a preset (7).
  const int fades[] = {3, 4, 0, 7, 3};
  const char *names[] = {"Soft", "Hard", "", "Vanished", "Soft"};
  for (int i = 0; i < 5; ++i) {
    TBaseFile &f = add(QString::fromUtf8(titles[i]), fades[i], names[i]);
    // The part after the separator is the song and the part before it the artist. "Unknown track"
    // has no separator, so its song is empty and the whole text becomes the artist.
    f.Song = QString::fromUtf8(titles[i]).section(QStringLiteral(" - "), 1);
    f.Artist.Name = QString::fromUtf8(titles[i]).section(QStringLiteral(" - "), 0, 0);
    f.Album.Name = QStringLiteral("Album %1").arg(i + 1);
    f.Year = i == 2 ? 0 : 1985 + 7 * i;
    f.DurationMs = qint64(180000 + 23456 * i);
    f.Info.Name = i % 2 ? QStringLiteral("Hit") : QString();
    if (i != 2)
      f.WaveForm = QStringLiteral("DB=%1").arg(f.DBID.AsInteger());
    if (i % 2 == 0) {
      f.TrimStartMs = 1200 * (i + 1);
      f.TrimEndMs = 170000 + 1000 * i;
    }
    f.ToFade();
    // The last file stays without a tag; of the others, rows 1 and 3 carry a fade in the tag, so
    // each tag icon state appears.
    if (i != 4) {
      f.TagData().CreateTags(QStringLiteral("x.mp3"));
      f.TagData().Tag_ID32()->TagExists = true;
      f.TagData().HasFade = i % 2 == 1;
    }
  }
  TKZListView view;
  TBaseFileColumnsView::Update(view);
  // Set before the rows are counted in and the view is shown, so the first painting already finds
  // its data source. The handler refers to the fixture's lists, which outlive the local view.
  view.OnCellData = [this](TKZListView &, int row, int col, int tag, TKZCellParams &params) {
    TBaseFileColumnsView::OnCellData(files, row, col, tag, params, {nullptr, &presets});
  };
  view.SetRowCount(files.Count());
  // The grab covers only the view's own area, so the fade column has to lie within these 1700
  // pixels for the search below to find its colour.
  view.resize(1700, 180);
  view.show();
  const QImage shot = view.grab().toImage();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/file-list-view.png")));
  // The Soft preset's box colour is painted somewhere in the fade column.
  const QColor soft = ToQColor(TColor(0x66CCFF));
  bool boxed = false;
  // One pixel of exactly the preset's colour is enough, and both loops stop at it. Rows 0 and 4
  // use the Soft preset.
  for (int y = 0; y < shot.height() && !boxed; ++y)
    for (int x = 0; x < shot.width() && !boxed; ++x)
      boxed = shot.pixelColor(x, y) == soft;
  EXPECT_TRUE(boxed);
}
