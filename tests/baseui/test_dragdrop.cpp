// The drag text of file-list rows and the reading of dropped data: what travels, in which line
// ends and order, and what a reader takes from hostile data.

#include "baseui/DragDropText.h"
#include "baseui/DragDrop_Functions.h"
#include "media/Class_Media.h"

#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Follows dragged data out and back in. Build turns a media list into sectioned text and a
// TBaseDragText made from such text parses it again, while TDataObjectText offers text as MIME
// data and TUDragDrop takes file names or text out of a QMimeData. The two round-trip tests share
// the list made here: a Cyrillic path with ID 12, then a Latin one with ID 15, so a lost encoding
// or order shows up. The reading tests use handwritten strings and raw bytes instead, so their
// results don't depend on what Build writes.
std::unique_ptr<TMediaList> twoItems() {
  auto list = std::make_unique<TMediaList>();
  for (const auto &[path, id] :
       {std::pair{QStringLiteral("/music/Кино/Группа крови.mp3"), 12}, std::pair{QStringLiteral("/music/b.mp3"), 15}}) {
    auto media = std::make_unique<TMedia>();
    media->SetFileName(path);
    media->BaseID = id;
    list->Add(std::move(media));
  }
  return list;
}

}  // namespace

TEST(DragText, TheBaseSectionNamesTheSourceAndEveryLineEndsWithCrLf) {
  auto medias = twoItems();
  const QString text = TBaseDragText::Build(7, *medias);
  EXPECT_TRUE(text.startsWith(QStringLiteral("[Base]\r\nPartitionID=7\r\n\r\n[Files]\r\n"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
  // The pattern needs some character before the line feed, so it can't see one at the very start
  // of the text; the startsWith check covers that place.
  EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
  EXPECT_TRUE(text.contains(QStringLiteral("Path=/music/Кино/Группа крови.mp3\r\n")));

  // Without a partition the whole [Base] section is left out, rather than written with a number
  // that a reader would have to recognise.
  const QString plain = TBaseDragText::Build(TBaseDragText::NoPartition, *medias);
  EXPECT_TRUE(plain.startsWith(QStringLiteral("[Files]\r\n")));
  EXPECT_FALSE(plain.contains(QStringLiteral("[Base]")));
}

TEST(DragText, ReadsTheSourceAndItemsWhateverTheLineEnds) {
  auto medias = twoItems();
  const QString crlf = TBaseDragText::Build(7, *medias);
  QString lf = crlf;
  lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Made from crlf again, because lf no longer holds the pairs to replace. The three texts differ
  // in their line ends alone.
  QString cr = crlf;
  cr.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
  for (const QString &text : {crlf, lf, cr}) {
    TBaseDragText read(text);
    EXPECT_TRUE(read.FilesFound());
    EXPECT_EQ(read.PartitionID(), 7);
    // Stops here on a wrong count, since the lines below index both items.
    ASSERT_EQ(read.Medias().Count(), 2);
    EXPECT_EQ(read.Medias().Items(0)->FileName(), QStringLiteral("/music/Кино/Группа крови.mp3"));
    EXPECT_EQ(read.Medias().Items(1)->BaseID, 15);
  }
}

TEST(DragText, SourceAndFilesOfOddTexts) {
  struct Case {
    const char *what;
    QString text;
    bool files;
    int partition;
    int items;
  };
  // A source that is absent, unreadable or in a foreign section reads as -1 and doesn't spoil the
  // files: "PartitionID=x7" gives -1 but still one item. Without a [Files] line nothing is read,
  // even when a Path= line follows.
  const Case cases[] = {
      {"no PartitionID line", QStringLiteral("[Base]\n\n[Files]\nPath=/a.mp3\n"), true, -1, 1},
      {"PartitionID not a number", QStringLiteral("[Base]\nPartitionID=x7\n[Files]\nPath=/a.mp3\n"), true, -1, 1},
      {"PartitionID of another section", QStringLiteral("[Other]\nPartitionID=3\n[Files]\nPath=/a.mp3\n"), true, -1, 1},
      {"section names in any case", QStringLiteral("[base]\npartitionid=4\n[files]\nPath=/a.mp3\n"), true, 4, 1},
      {"no [Files]: another program's text", QStringLiteral("/home/u/a.mp3\n/home/u/b.mp3\n"), false, -1, 0},
      {"[Files] only inside a line", QStringLiteral("see [Files] here\nPath=/a.mp3\n"), false, -1, 0},
      {"empty", QString(), false, -1, 0},
  };
  for (const Case &c : cases) {
    TBaseDragText read(c.text);
    EXPECT_EQ(read.FilesFound(), c.files) << c.what;
    EXPECT_EQ(read.PartitionID(), c.partition) << c.what;
    EXPECT_EQ(read.Medias().Count(), c.items) << c.what;
  }
}

TEST(DragData, OurDragOffersUtf8TextAndNeverFileNames) {
  const QString text = QStringLiteral("[Files]\r\nPath=/music/Ёлка.mp3\r\n");
  TDataObjectText data(text);
  EXPECT_FALSE(data.hasUrls());
  EXPECT_FALSE(data.formats().contains(QStringLiteral("text/uri-list")));
  EXPECT_TRUE(data.hasText());
  EXPECT_EQ(data.data(QStringLiteral("text/plain")), text.toUtf8());
  EXPECT_EQ(data.text(), text);
  EXPECT_TRUE(data.data(QStringLiteral("application/octet-stream")).isEmpty());

  // The list form ends the last line too: two strings give two CRLF pairs, not one between them.
  TDataObjectText lines(QStringList{QStringLiteral("[Files]"), QStringLiteral("Path=/a.mp3")});
  EXPECT_EQ(lines.Text(), QStringLiteral("[Files]\r\nPath=/a.mp3\r\n"));
}

TEST(DragData, FileNamesAreLocalAndSortedRegardlessOfTheDragOrder) {
  // The expected order has apple before Banana, while plain code order would put "B" (0x42) before
  // "a" (0x61). The default locale is process-wide, so it is pinned here and put back at the end.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/яблоко.mp3")), QUrl(QStringLiteral("https://example.org/x.mp3")),
                QUrl::fromLocalFile(QStringLiteral("/m/Banana.mp3")),
                QUrl::fromLocalFile(QStringLiteral("/m/apple.mp3")),
                QUrl::fromLocalFile(QStringLiteral("/m/Арбуз.mp3"))});
  QStringList names;
  ASSERT_TRUE(TUDragDrop::IsFileData(&data));
  ASSERT_TRUE(TUDragDrop::FillFileData(&data, names));
  EXPECT_EQ(names, (QStringList{QStringLiteral("/m/apple.mp3"), QStringLiteral("/m/Banana.mp3"),
                                QStringLiteral("/m/Арбуз.mp3"), QStringLiteral("/m/яблоко.mp3")}));

  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.org/x.mp3"))});
  EXPECT_FALSE(TUDragDrop::IsFileData(&remote));
  // names still holds the four paths of the first call, so the check below shows that a refused
  // call empties the list.
  EXPECT_FALSE(TUDragDrop::FillFileData(&remote, names));
  EXPECT_TRUE(names.isEmpty());
  QLocale::setDefault(QLocale::c());
}

TEST(DragData, TextIsCutAtNulRepairedAndRefusedWhenHuge) {
  struct Case {
    const char *what;
    // The NUL case passes its length of 7, as a plain C string would end at "abc". The bad byte is
    // a literal of its own, because "\xffb" would be read as one longer hex escape.
    QByteArray bytes;
    bool read;
    QString text;
  };
  // One byte past the limit: such text is refused whole, not shortened.
  const QByteArray huge(TUDragDrop::MaxTextBytes + 1, 'a');
  // clang-format off
  const Case cases[] = {
      {"UTF-8", QByteArray("[Files]\nPath=/m/\xd0\x81.mp3\n"), true, QStringLiteral("[Files]\nPath=/m/Ё.mp3\n")},
      {"NUL ends the text", QByteArray("abc\0def", 7), true, QStringLiteral("abc")},
      {"bad UTF-8 replaced", QByteArray("a\xff" "b"), true, QStringLiteral("a\uFFFDb")},
      {"over the limit", huge, false, QString()},
  };
  // clang-format on
  for (const Case &c : cases) {
    QMimeData data;
    data.setData(QStringLiteral("text/plain"), c.bytes);
    // The old content must go even when the read is refused.
    QString text = QStringLiteral("stale");
    // Holds for the oversized text as well; its length matters only to FillTextData.
    EXPECT_TRUE(TUDragDrop::IsTextData(&data)) << c.what;
    EXPECT_EQ(TUDragDrop::FillTextData(&data, text), c.read) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
  QMimeData none;
  none.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/a.mp3"))});
  QStringList lines;
  EXPECT_FALSE(TUDragDrop::IsTextData(&none));
  EXPECT_FALSE(TUDragDrop::FillTextData(&none, lines));
}
