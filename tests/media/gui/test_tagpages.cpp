// The tag pages of an MP3 file, driven offscreen: captions, presence boxes, editors, and the
// save of a cleared ID3v1 box.
#include "media/gui/TagPages.h"

#include "foundation/Language_Functions.h"
#include "media/ID3Tags.h"
#include "tests/media/id3fixtures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace talvenor::test;

TEST(TagPages, Mp3PagesWithTheID3v1BoxCleared) {
  QByteArray v1(128, '\0');
  v1.replace(0, 3, "TAG");
  v1.replace(3, 7, "V1 Song");
  const QString file = scratchCopy(
      plainMp3(), "pages.mp3",
      id3Tag(3, textFrame("TIT2", "Song") + textFrame("TPE1", "Band") + textFrame("TCON", "(8)Jazz"), 200), v1);
  // The shipped English texts give the captions.
  QTemporaryDir dataDir;
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      dataDir.path() + QLatin1Char('/'));
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  ASSERT_EQ(TagValueCaption(tvTitle), "Title");
  TTagData data;
  data.LoadFromFile(file);
  QTabWidget tabs;
  tabs.resize(560, 300);
  TTagPages pages(data, &tabs);
  pages.CreatePageControl();
  pages.ToEditors(file);
  ASSERT_EQ(pages.PageCount(), 4);
  EXPECT_EQ(tabs.tabText(0), "ID3 v.2 *");
  EXPECT_EQ(tabs.tabText(1), "ID3 v.1 *");
  // An APE block that is absent and never writable to an MP3, and the sidecar: hidden.
  EXPECT_FALSE(tabs.isTabVisible(2));
  EXPECT_FALSE(tabs.isTabVisible(3));
  EXPECT_EQ(pages.Edit(0, tvTitle)->text(), "Song");
  EXPECT_EQ(pages.Edit(0, tvGenre)->text(), "Jazz");
  EXPECT_EQ(pages.Edit(1, tvTitle)->text(), "V1 Song");
  EXPECT_EQ(pages.Edit(1, tvComposer), nullptr);

  pages.CheckBox(1)->setChecked(false);
  EXPECT_EQ(tabs.tabText(1), "ID3 v.1");
  EXPECT_TRUE(pages.Edit(1, tvTitle)->isHidden());
  pages.Edit(0, tvArtist)->setText(QStringLiteral("  New Band "));
  tabs.show();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(tabs.grab().save(folder + QStringLiteral("/tag-pages-id3v2.png")));
  tabs.setCurrentIndex(1);
  EXPECT_TRUE(tabs.grab().save(folder + QStringLiteral("/tag-pages-id3v1-cleared.png")));

  pages.FromEditors();
  EXPECT_EQ(data.Tag_ID32()->GetStrValue(tvArtist), "New Band");
  data.SaveToFile(file);
  EXPECT_NE(readFile(file).right(128).left(3), "TAG");
  TID3v2Tag tag;
  ASSERT_EQ(tag.ReadFromFile(file), ID3_OK);
  EXPECT_EQ(tag.Artist(), "New Band");
  EXPECT_EQ(tag.Title(), "Song");

  // Building the pages again frees the old ones.
  pages.CreatePageControl();
  EXPECT_EQ(tabs.count(), 4);

  // Read-only holds over a rebuild and is undone; a kind of tag only read stays disabled.
  pages.SetReadOnly(true);
  pages.CreatePageControl();
  pages.ToEditors(file);
  for (const bool readOnly : {true, false}) {
    pages.SetReadOnly(readOnly);
    for (int page = 0; page < pages.PageCount(); ++page) {
      SCOPED_TRACE(page);
      QLineEdit *title = pages.Edit(page, tvTitle);
      if (!title)
        continue;
      const bool writable = title->isEnabled();
      EXPECT_EQ(title->isReadOnly(), writable && readOnly);
      EXPECT_EQ(pages.CheckBox(page)->isEnabled(), writable && !readOnly);
    }
    EXPECT_TRUE(pages.Edit(0, tvTitle)->isEnabled());
    EXPECT_EQ(pages.Edit(0, tvTitle)->text(), "Song");
  }
}
