// Search templates and their file: the written form, reading it back, and the forms older
// versions and other editors left behind.
#include "base/BaseSearchTemplate.h"

#include "foundation/Text_Functions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened reads as empty, which the check of the first bytes then reports.
QByteArray readBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The function must return void because ASSERT_TRUE leaves it with a plain return. A failure ends
// this helper only; the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QStringList linesOf(const TBaseSearchTemplateList &list) {
  QStringList lines;
  list.SaveToStrings(lines);
  return lines;
}

// Without a value the param is left as Add made it, which is null. The field is set before the
// value because it decides how the text is read.
TBaseSearchParam *add(TBaseSearchTemplate &t, TBaseSearchFieldType field, TBaseSearchOperator op,
                      const std::optional<QString> &value, bool cs = false) {
  TBaseSearchParam *p = t.Params.Add();
  p->SearchField = field;
  p->SearchOperator = op;
  if (value)
    p->SetValueStr(*value);
  p->CaseSensitive = cs;
  return p;
}

}  // namespace

TEST(BaseSearchTemplate, TheFileIsWrittenAndReadBackWhole) {
  TBaseSearchTemplateList list;
  TBaseSearchTemplate &t = *list.Add();
  t.Name = QStringLiteral("Ёлки и пальмы");
  // Every field, each with an operator it offers, in turn; a null here and there.
  for (int i = 1; i < BaseSearchFieldCount; ++i) {
    const TBaseSearchField field = TBaseSearchFieldType(i);
    // Integer fields take operators 2 to 7 and the others 0 to 7, since integers do not offer
    // opLike. Field 6, the year, gets 2 + 0, which is Equal; field 8, the duration, gets 2 + 2,
    // which is Less. The byte checks below rely on both.
    const TBaseSearchOperator op =
        field.GetValueType() == svtInteger ? TBaseSearchOperator(2 + i % 6) : TBaseSearchOperator(i % 8);
    // Every fifth field stays null. The integers are multiples of 1000000007, so from field 3 on
    // they no longer fit into 32 bits: the year's value is 6000000042.
    std::optional<QString> value;
    if (i % 5 != 0)
      value = field.GetValueType() == svtInteger ? QString::number(qint64(i) * 1000000007LL) : "v" + QString::number(i);
    add(t, field.Value, op, value, i % 2 == 0);
  }
  add(t, prmDivider, opLike, "Or");
  // The value imitates the file's own structure, with a template header, a name and an empty line.
  // If its lines were written bare, reading would start a second template here.
  add(t, prmFileTitle, opLike, "abc\r\n[Template]\r\nName=forged\r\n\r\nend", true);
  add(t, prmDivider, opLike, "And");
  add(t, prmFileName, opEqual, "");
  list.Add();  // an empty template with an empty name
  TBaseSearchTemplate &named = *list.Add();
  // A name has a single line in the file, so the line break is written as one space and the name
  // comes back as "two lines".
  named.Name = "two\r\nlines";

  QTemporaryDir dir;
  const QString path = dir.filePath("sub/SearchTemplate.ini");
  // The folder "sub" does not exist yet; saving has to create it.
  list.SaveToFile(path);
  const QByteArray bytes = readBytes(path);
  // The file opens with the UTF-8 byte order mark, and D0 81 is the name's first letter in UTF-8.
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF[Template]\r\nName=\xD0\x81"));
  // The value's lines, each on a line of its own: nothing in a value starts a line of the file.
  EXPECT_TRUE(bytes.contains("\r\nParam=FileTitle\r\nOperator=Like\r\nValue=abc\r\nValue=[Template]\r\n"
                             "Value=Name=forged\r\nValue=\r\nValue=end\r\nCaseSensitive=True\r\n"));
  EXPECT_TRUE(bytes.contains("\r\nParam=Divider\r\nOperator=Like\r\nValue=Or\r\n"));
  EXPECT_TRUE(bytes.contains("\r\nParam=FileYear\r\nOperator=Equal\r\nValue=6000000042\r\nParam="));
  EXPECT_TRUE(bytes.contains("\r\nParam=FileDuration\r\nOperator=Less\r\nValue=8000000056\r\nParam="));
  // An empty value still gets its "Value=" line. A null writes none, and that is how the two are
  // told apart on reading.
  EXPECT_TRUE(bytes.contains("\r\nParam=FileName\r\nOperator=Equal\r\nValue=\r\nCaseSensitive=False\r\n\r\n"
                             "[Template]\r\nName=\r\n\r\n[Template]\r\nName=two lines\r\n\r\n"));
  EXPECT_TRUE(bytes.endsWith("Name=two lines\r\n\r\n"));

  TBaseSearchTemplateList back;
  ASSERT_TRUE(back.LoadFromFile(path));
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Items(0)->Name, t.Name);
  ASSERT_EQ(back.Items(0)->Params.Count(), t.Params.Count());
  for (int i = 0; i < t.Params.Count(); ++i) {
    const TBaseSearchParam &a = *t.Params.Items(i), &b = *back.Items(0)->Params.Items(i);
    EXPECT_EQ(b.SearchField, a.SearchField) << i;
    EXPECT_EQ(b.SearchOperator, a.SearchOperator) << i;
    EXPECT_EQ(b.IsNull(), a.IsNull()) << i;
    EXPECT_EQ(b.GetValueStr(), a.GetValueStr()) << i;
    // The flag was set on every even field, integers included, but survives only where the field
    // can be case sensitive.
    EXPECT_EQ(b.CaseSensitive, a.CaseSensitive && a.SearchField.IsCaseSensitive()) << i;
  }
  EXPECT_TRUE(back.Items(1)->Name.isEmpty());
  EXPECT_EQ(back.Items(1)->Params.Count(), 0);
  EXPECT_EQ(back.Items(2)->Name, "two lines");
  // The names differ in memory by the line break, yet both lists write the same lines: the
  // replacement happens on writing.
  EXPECT_EQ(linesOf(back), linesOf(list));
  // Loading again into the same list appends.
  back.LoadFromFile(path);
  EXPECT_EQ(back.Count(), 6);
}

TEST(BaseSearchTemplate, OlderFormsReadAsTheyWereMeant) {
  // The rows fix how loosely the file is read. Bare lines after a Value continue it, but an empty
  // line or one like "x=y" is dropped. Lines before the first header and a case flag before any
  // Param are ignored, and a header counts even with blanks around it. A missing operator is
  // written as Like. Under an unknown field even the unknown key "Extra" is kept.
  const struct {
    const char *what;
    QStringList in;
    QStringList out;  // as this program writes what it read
  } cases[] = {
      {"a value's bare continuation lines",
       {"[Template]", "Name=T", "Param=FileName", "Operator=Like", "Value=abc", "def", "", "x=y", "CaseSensitive=True"},
       {"[Template]", "Name=T", "Param=FileName", "Operator=Like", "Value=abc", "Value=def", "CaseSensitive=True", ""}},
      {"a template line after blanks ends the template before it",
       {"junk", "[Template]", "Name=A", "Param=FileYear", " [Template] ", "Name=B", "\t[Template]", "Param=FileCD"},
       {"[Template]", "Name=A", "Param=FileYear", "Operator=Like", "", "[Template]", "Name=B", "", "[Template]",
        "Name=", "Param=FileCD", "Operator=Like", "CaseSensitive=False", ""}},
      {"a case flag before any Param, keys in any case",
       {"[Template]", "CaseSensitive=True", "NAME=N", "param=ArtistName", "VALUE=Queen", "casesensitive=true"},
       {"[Template]", "Name=N", "Param=ArtistName", "Operator=Like", "Value=Queen", "CaseSensitive=True", ""}},
      {"an unknown field is written back as read",
       {"[Template]", "Name=U", "Param=FileMood", "Operator=Equal", "Value=a", "b", "Extra=1", "Param=FileTrack",
        "Value=7"},
       {"[Template]", "Name=U", "Param=FileMood", "Operator=Equal", "Value=a", "Value=b", "Extra=1", "Param=FileTrack",
        "Operator=Like", "Value=7", ""}},
      {"a line of a value that looks like a template stays in the value",
       {"[Template]", "Name=V", "Param=FileName", "Value=a", "Value=[Template]", "Value=Name=x"},
       {"[Template]", "Name=V", "Param=FileName", "Operator=Like", "Value=a", "Value=[Template]", "Value=Name=x",
        "CaseSensitive=False", ""}},
  };
  for (const auto &c : cases) {
    TBaseSearchTemplateList list;
    list.LoadFromStrings(c.in);
    EXPECT_EQ(linesOf(list), c.out) << c.what;
  }
}

TEST(BaseSearchTemplate, EncodingsAndUnreadableFiles) {
  QTemporaryDir dir;
  const QString path = dir.filePath("SearchTemplate.ini");
  const QString name = QStringLiteral("Поиск");
  // The empty QByteArray is there because two plain string literals cannot be added in C++. The
  // mark %1 stands twice, for the name and for the value, and one arg() call fills both.
  const QByteArray body = "[Template]\r\nName=" + QByteArray() + "%1\r\nParam=FileName\r\nValue=" + "%1\r\n";
  // The third file's bytes are not valid UTF-8, as CF must be followed by a continuation byte and
  // EE is none. That is what lets the reader tell the older encoding apart without a mark.
  const struct {
    const char *what;
    QByteArray bytes;
  } files[] = {
      {"UTF-8 with a BOM", "\xEF\xBB\xBF" + QString::fromLatin1(body).arg(name).toUtf8()},
      {"UTF-8", QString::fromLatin1(body).arg(name).toUtf8()},
      {"Windows-1251", QByteArray(body).replace("%1", "\xCF\xEE\xE8\xF1\xEA")},
  };
  for (const auto &f : files) {
    writeBytes(path, f.bytes);
    // A new list for each file, since loading appends to what is there.
    TBaseSearchTemplateList list;
    EXPECT_TRUE(list.LoadFromFile(path)) << f.what;
    ASSERT_EQ(list.Count(), 1) << f.what;
    EXPECT_EQ(list.Items(0)->Name, name) << f.what;
    EXPECT_EQ(list.Items(0)->Params.Items(0)->GetValueStr(), name) << f.what;
    EXPECT_FALSE(list.LoadFailed());
  }
  TBaseSearchTemplateList none;
  // A missing file is no failure: loading succeeds with no templates. Only a file that is there
  // but cannot be read makes it return false, and LoadFailed then keeps that on record.
  EXPECT_TRUE(none.LoadFromFile(dir.filePath("missing.ini")));
  EXPECT_EQ(none.Count(), 0);
  EXPECT_FALSE(none.LoadFailed());
  // A folder in the file's place stands for a file that cannot be read (root reads any file).
  ASSERT_TRUE(QDir(dir.path()).mkdir("Folder.ini"));
  EXPECT_FALSE(none.LoadFromFile(dir.filePath("Folder.ini")));
  EXPECT_TRUE(none.LoadFailed());
}

TEST(BaseSearchTemplate, NamesMatchIgnoringCaseInEveryAlphabet) {
  TBaseSearchTemplateList list;
  list.Add()->Name = QStringLiteral("Ёлка Rock");
  // The whole name has to match apart from case, Cyrillic letters included; a name that is merely
  // the beginning of another does not count.
  EXPECT_TRUE(list.HasTemplate(QStringLiteral("ёЛКА rOCK")));
  EXPECT_FALSE(list.HasTemplate(QStringLiteral("Ёлка")));
  TBaseSearchTemplate copy;
  copy.Assign(*list.Items(0));
  EXPECT_EQ(copy.Name, list.Items(0)->Name);
}
