// Data objects and the section/ID text format.
#include "tests/foundation/dataitems.h"

#include "foundation/Text_Functions.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readBytes(const QString &name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void setFileTime(const QString &name, const QDateTime &when) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

TEST(DataObjects, ColorsExampleRoundTripsByteForByte) {
  QTemporaryDir dir;
  const QString name = dir.filePath("colors.ini");
  const QByteArray expected = "\xEF\xBB\xBF[Colors]\r\nID=A\r\nFontColor=clRed\r\n\r\nID=B\r\n";
  {
    TBasicIDPropList<TColorProp> list;
    auto a = list.NewTypedItem();
    a->Clear();
    a->SetID("A");
    a->ColorFont = clRed;
    list.Add(std::move(a));
    auto b = list.NewTypedItem();
    b->SetID("B");
    list.Add(std::move(b));
    list.SaveToFile(name);
  }
  EXPECT_EQ(readBytes(name), expected);
  TBasicIDPropList<TColorProp> again;
  ASSERT_TRUE(again.LoadFromFile(name));
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again[0]->ColorFont, clRed);
  again.SaveToFile(dir.filePath("again.ini"));
  EXPECT_EQ(readBytes(dir.filePath("again.ini")), expected);
}

TEST(DataObjects, Identifiers) {
  EXPECT_EQ(IDAll.Caption(), "[ All ]");
  EXPECT_EQ(IDNone.Caption(), "[ None ]");
  EXPECT_EQ(TDataID("[all]").Caption(), "[all]");
  EXPECT_FALSE(TDataID("[all]").IsAll());
  TDataID id("x");
  EXPECT_FALSE(id.Replace("X", "y"));
  EXPECT_TRUE(id.Replace("x", "y"));
  EXPECT_EQ(id, "y");
  EXPECT_TRUE(id.SetAll().IsAll());
  EXPECT_TRUE(id.SetNone().IsNone());
  QStringList sl;
  WriteParam(TDataID(), sl, "ID");
  WriteParam(TDataID("a"), sl, "Link", TDataID("a"));
  WriteParam(TDataID("a"), sl, "Link", TDataID("A"));
  EXPECT_EQ(sl, (QStringList{"ID=", "Link=a"}));
  EXPECT_TRUE(ReadParam(id, QStringList{"Old", "New"}, "new", "z"));
  EXPECT_EQ(id, "z");
}

TEST(DataObjects, CaptionAndIdentifiersReadBackNullEmptyOrTextAsTaken) {
  // A null text and an empty one stay apart through setting, copying and assigning.
  const struct {
    QString value;
    bool null;
  } cases[] = {{QString(), true}, {QStringLiteral(""), false}, {QStringLiteral("Кино"), false}};
  for (const auto &c : cases) {
    TTestItem item;
    item.FCaption = c.value;
    item.SetID(c.value);
    item.SetID(QStringLiteral("next"));
    EXPECT_EQ(item.FCaption.get().isNull(), c.null) << c.value.toStdString();
    EXPECT_EQ(item.OldID.get().isNull(), c.null);
    EXPECT_EQ(item.OldID.get(), c.value);
    TTestItem copy;
    copy.SetID(QStringLiteral("other"));
    copy.Assign(item);
    EXPECT_EQ(copy.ID(), "next");
    EXPECT_EQ(copy.OldID.get().isNull(), c.null);
    item.SetID(c.value);
    EXPECT_EQ(item.ID().isNull(), c.null);
    EXPECT_EQ(item.ID(), c.value);
    EXPECT_EQ(copy.ID(), "next");  // the copy holds its own text
    item.FCaption = QString();
    EXPECT_TRUE(item.FCaption.get().isNull());
  }
}

TEST(DataObjects, IdentifiedItemReadsAndWritesItsKeys) {
  TTestItem item;
  QStringList sl;
  item.Write(sl, false);
  EXPECT_EQ(sl, QStringList{"ID="});  // the identifier line first, also when empty

  for (const char *key : {"id", "Id", "ID", "oldkey"}) {
    TTestItem read;
    EXPECT_TRUE(read.Read(key, "7")) << key;
    EXPECT_EQ(read.ID(), "7");
    EXPECT_EQ(read.OldID, "");  // reading does not touch OldID
  }
  item.Ini().IgnoreID = true;
  EXPECT_FALSE(item.Read("ID", "7"));
  sl.clear();
  item.Write(sl, false);
  EXPECT_TRUE(sl.isEmpty());
  item.WriteID(sl, false);  // identifier-only lists write it whatever IgnoreID says
  EXPECT_EQ(sl, QStringList{"ID="});

  item.SetID("a");
  item.SetID("b");
  EXPECT_EQ(item.OldID, "a");
  item.Clear();
  EXPECT_EQ(item.ID(), "");
  EXPECT_EQ(item.OldID, "a");

  TBasicIDProp bare;
  bare.Ini().ItemIDs.clear();
  try {
    bare.Write(sl, false);
    FAIL();
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), "TBasicIDPropIni ItemIDs paramters is not set");
  }
  try {
    bare.GetDefaultFileName("/tmp/");
    FAIL();
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), "GetDefaultFileName in not defined for TBasicIDProp");
  }
  TBasicProp plain;
  EXPECT_THROW(plain.AsIDProp(), EInvalidCast);
  EXPECT_THROW(bare.Assign(plain), EInvalidCast);
}

TEST(DataObjects, ListItemKeepsTheListKeysItWasMadeWith) {
  // An item's parser is made on first use, which may be long after its list made the item; the
  // keys are still those the list had when it made the item.
  TBasicIDPropList<TBasicIDProp> list;
  list.Ini->Setup("Things", QStringList{"Key", "Alias"});
  auto item = list.NewTypedItem();
  list.Ini->SetIDs({"Later"});
  EXPECT_TRUE(item->Read("alias", "7"));
  EXPECT_EQ(item->ID(), "7");
  QStringList sl;
  item->Write(sl, false);
  EXPECT_EQ(sl, QStringList{"Key=7"});

  // A copy the list makes of an item takes the list's keys of that moment, never the item's.
  TBasicIDProp *copy = list.AddCopy(item.get());
  sl.clear();
  copy->Write(sl, false);
  EXPECT_EQ(sl, QStringList{"Later=7"});

  // An item class that sets up its own keys keeps them, whether it sets them up when made or names
  // them for a parser made later (which reading its keys does not make).
  TBasicIDPropList<TTestItem> items;
  items.Ini->Setup("Other", QStringList{"Other"});
  EXPECT_EQ(items.NewTypedItem()->Ini().ItemIDs, (QStringList{"ID", "OldKey"}));
  TBasicIDPropList<TColorProp> colours;
  colours.Ini->Setup("Other", QStringList{"Other"});
  auto colour = colours.NewTypedItem();
  EXPECT_FALSE(colour->Read("Other", "6"));
  EXPECT_TRUE(colour->Read("id", "5"));
  EXPECT_EQ(colour->ID(), "5");
  EXPECT_EQ(colour->Ini().Section, "[Colors]");
  EXPECT_EQ(colour->Ini().ItemIDs, QStringList{"ID"});
}

TEST(DataObjects, ColoursAndCaptions) {
  TColorProp item;
  item.Color = clRed;
  EXPECT_EQ(item.GetColor(), clNone);  // the empty identifier
  item.SetID(IDAll);
  EXPECT_EQ(item.GetColor(), clNone);
  EXPECT_EQ(item.GetCaption(), "[ All ]");
  item.SetID("c");
  EXPECT_EQ(item.GetColor(), clRed);
  EXPECT_EQ(item.GetCaption(), "c");

  const auto copy = item.Clone();
  EXPECT_EQ(copy->ClassName(), "TColorProp");
  EXPECT_EQ(copy->AsIDProp().ID(), "c");
  EXPECT_EQ(copy->AsIDProp().Color, clRed);

  TColorProp read;
  read.Clear();
  EXPECT_TRUE(read.LoadFromString("[colors]\r\nID=q\r\nColor=$00102030\r\nFontColor=clBlue\r\n"));
  EXPECT_EQ(read.ID(), "q");
  EXPECT_EQ(read.Color, TColor(0x102030));
  EXPECT_EQ(read.ColorFont, clBlue);
  EXPECT_EQ(read.ToString(), "[Colors]\r\nID=q\r\nColor=$00102030\r\nFontColor=clBlue\r\n");
}

TEST(DataObjects, ReportValuesWithPrefix) {
  TColorProp item;
  item.SetID("7");
  item.Color = clRed;
  struct Case {
    const char *name, *prefix;
    QVariant value;  // invalid: not answered
  };
  const Case cases[] = {
      {"P.ID", "P", QString("7")}, {"Q.ID", "P", QVariant()},    {"ID", "", QString("7")},
      {"P", "P", QVariant()},      {"p.color", "P", int(clRed)}, {"FontColor", "", int(item.ColorFont)},
      {"Other", "", QVariant()},
  };
  for (const auto &c : cases)
    EXPECT_EQ(item.ReportValueOf(c.name, c.prefix), c.value) << c.name << " / " << c.prefix;
}

TEST(DataObjects, FilesAndTheirTimes) {
  QTemporaryDir dir;
  const QString name = dir.filePath("one.ini");
  TColorProp item;
  item.SetID("x");
  item.SaveToFile(name);
  EXPECT_EQ(item.DataFile.FileName(), name);
  EXPECT_EQ(item.DataFile->Folder, dir.path() + "/");
  EXPECT_EQ(item.DataFile->FileNameOnly, "one.ini");
  item.SetID("y");
  item.SaveToFile();  // to the file last used
  TColorProp read;
  ASSERT_TRUE(read.LoadFromFile(name));
  EXPECT_EQ(read.ID(), "y");
  EXPECT_TRUE(read.SameData(item));
  EXPECT_FALSE(read.DataFile.IsChanged());

  setFileTime(name, QDateTime::currentDateTime().addSecs(-3600));
  EXPECT_TRUE(read.DataFile.IsChanged());
  TColorProp reread;
  reread.LoadFromFile(name);
  EXPECT_FALSE(reread.SameData(item));  // touched after the item wrote it

  TColorProp upper;
  upper.DataFile = reread.DataFile;
  upper.DataFile.SetFileName(dir.filePath("ONE.ini"));
  EXPECT_FALSE(upper.SameData(reread));

  TDataFile missing;
  missing.SetFileName(dir.filePath("missing.ini"));
  missing.FileCreateTime = 5;
  EXPECT_THROW(missing.WriteFileCreateTime(), EFileNotFoundException);
  EXPECT_EQ(missing.FileCreateTime, 5);

  TColorProp none;
  EXPECT_FALSE(none.LoadFromFile(dir.filePath("missing.ini")));
}

TEST(DataObjects, AppendingObjectsToAFile) {
  QTemporaryDir dir;
  const QString name = dir.filePath("log.ini");
  TColorProp item;
  item.SetID("a");
  item.AppendToFile(name);
  item.SetID("b");
  item.AppendToFile();
  EXPECT_EQ(LoadTextFromFile(name), "[Colors]\r\nID=a\r\n\r\nID=b\r\n");
}

// ---------------------------------------------------------------------------------------------
// The text format

TEST(IniParser, SectionsAndKeyLines) {
  struct Case {
    const char *text;
    const char *ids;  // identifiers read, joined by ","
  };
  const Case cases[] = {
      {"ID=1\r\nID=2", "1,2"},                               // no header: read from the first line
      {"[Other]\r\nID=1\r\n[Items]\r\nID=2", "2"},           // seeks its own section
      {"[Other]\r\nID=1", ""},                               // another section first: nothing
      {"[items]\nID=3\n", "3"},                              // header in other letter case
      {"[Items] \nID=1\n", "1"},                             // blanks around the header line: the same section
      {" [ items ]\r\nID=1\r\n[Other] \r\nID=2", "1"},       // ... and around the next section's line
      {" ID=5\nID=6", "6"},                                  // " ID" is another key
      {"Name=early\nID=1\nName=x\n\nID=2\n\n=v\n", "1,2"},   // keys before the first item ignored
      {"ID=1\nName=first\nID=1\nName=second\nID=2", "1,2"},  // a repeated identifier is dropped
      {"OldKey=9", "9"},                                     // a second item key is read too
  };
  for (const auto &c : cases) {
    TBasicIDPropList<TTestItem> list;
    list.FromString(c.text);
    EXPECT_EQ(list.GetIDList(","), c.ids) << c.text;
    if (QString(c.ids) == "1,2" && QString(c.text).contains("first")) {
      EXPECT_EQ(list[0]->Name, "first");
    }
  }
  TTestItem item;
  item.LoadFromString("Name=C:\\a=b\r\nID=x\r\nYear");
  EXPECT_EQ(item.Name, "C:\\a=b");
  EXPECT_EQ(item.ID(), "x");
}

TEST(IniParser, LineBreaksInValuesForgeNothing) {
  // Texts and identifiers with line breaks that look like items, keys and headers.
  const QString forgedName = "one\r\nID=forged\r\n[Records]\nYear=1999\r\r\n";
  const QString forgedID = "b\n[Items]";
  TBasicIDPropList<TTestItem> list;
  makeItem(list, "a", forgedName);
  makeItem(list, forgedID, "[Records]");
  QStringList lines;
  list.Write(lines, true);
  lines << ""
        << "[Records]"
        << "ID=other";  // a section of someone else after ours
  for (const QString &line : lines)
    EXPECT_FALSE(IsSectionLine(line) && line != "[Items]" && line != "[Records]") << line.toStdString();

  TBasicIDPropList<TTestItem> read;
  ASSERT_TRUE(read.LoadFromStrings(StringsFromText(StringsToText(lines))));
  ASSERT_EQ(read.Count(), 2);
  // Every line break comes back as it was written.
  EXPECT_EQ(read.FindByID("a")->Name, forgedName);
  EXPECT_EQ(read.FindByID("a")->Year, 0);
  ASSERT_NE(read.FindByID(forgedID), nullptr);
  EXPECT_EQ(read.FindByID(forgedID)->Name, "[Records]");

  TTestItem object;
  object.SetID("x\ry");
  object.Name = "n\nName=forged";
  TTestItem again;
  again.LoadFromString(object.ToString());
  EXPECT_EQ(again.ID(), "x\ry");
  EXPECT_EQ(again.Name, "n\nName=forged");
}

TEST(IniParser, EveryLineBreakOfAValueReadsBackAsWritten) {
  // Names on Linux may hold LF or CR alone: each break is kept as it was, also beside the mark
  // the continuation lines use (U+0001) and at the ends.
  const char *values[] = {
      "a\nb",     "a\rb",       "a\r\nb",     "\n",      "\r",         "\r\n",      "a\n\rb",
      "a\r\r\nb", "a\n\r\n\rb", "end\n",      "\nstart", "x\r\n\x01n", "x\n\x01=y", "x\r\n\x01",
      "\x01n",    "x\r\n\x01r", "x\r\n\x01=", "x\r\n=y", "x\n\n\n",    "plain",
  };
  for (const char *v : values) {
    const QString value = QString::fromLatin1(v);
    TTestItem object;
    object.SetID(value);
    object.Name = value;
    const QString text = object.ToString();
    TTestItem again;
    again.LoadFromString(text);
    EXPECT_EQ(again.ID(), value) << text.toStdString();
    EXPECT_EQ(again.Name, value) << text.toStdString();
    // Read as a list too, from the lines of a file.
    TBasicIDPropList<TTestItem> list;
    makeItem(list, value, value);
    TBasicIDPropList<TTestItem> read;
    read.FromString(list.ToString());
    ASSERT_EQ(read.Count(), 1) << v;
    EXPECT_EQ(read[0]->Name, value) << text.toStdString();
  }
}

TEST(IniParser, ContinuationLinesOfEarlierTextsReadAsBefore) {
  // Texts written before every break was kept: an "=" line stands for CR LF, whatever line ends
  // the file has, and a line that only looks like a marked one keeps its text.
  struct Case {
    const char *text;
    const char *name;
  };
  const Case cases[] = {
      {"ID=1\r\nName=a\r\n=b\r\n", "a\r\nb"},   {"ID=1\nName=a\n=b\n=\n", "a\r\nb\r\n"},
      {"ID=1\rName=a\r=\x01qb", "a\r\n\x01qb"}, {"ID=1\r\nName=a\r\n=\x01", "a\r\n\x01"},
      {"ID=1\r\nName=a\r\n=\x01nb", "a\nb"},
  };
  for (const Case &c : cases) {
    TTestItem item;
    item.LoadFromString(QString::fromLatin1(c.text));
    EXPECT_EQ(item.Name, QString::fromLatin1(c.name)) << c.text;
  }
}

TEST(IniParser, ManyItemsWithRepeatedAndDistinctValuesReadIndependently) {
  // More distinct short values than the reader keeps shared, repeated ones, an empty value, a
  // value continued on the next line, and a long one.
  constexpr int kItems = 5000;
  const QString longName(40, u'x');
  QStringList lines{"[Items]"};
  for (int i = 0; i < kItems; ++i) {
    lines << QStringLiteral("ID=%1").arg(i);
    if (i % 4 == 0)
      lines << "Name=Rock";
    else if (i % 4 == 1)
      lines << "Name=";
    else if (i % 4 == 2)
      lines << "Name=Rock"
            << "=Pop";
    else
      lines << "Name=" + longName;
    lines << QStringLiteral("Year=%1").arg(1900 + i % 100);
  }
  TBasicIDPropList<TTestItem> list;
  ASSERT_TRUE(list.LoadFromStrings(lines));
  ASSERT_EQ(list.Count(), kItems);
  const QString names[] = {"Rock", "", "Rock\r\nPop", longName};
  for (int i = 0; i < kItems; ++i) {
    const TTestItem *item = list.FindByID(QString::number(i));
    ASSERT_NE(item, nullptr) << i;
    ASSERT_EQ(item->Name, names[i % 4]) << i;
    ASSERT_EQ(item->Year, 1900 + i % 100);
  }
  // A text changed in one item is that item's alone.
  TTestItem *first = list.FindByID("0");
  first->Name.append(u'!');
  first->Name[0] = u'S';
  EXPECT_EQ(first->Name, "Sock!");
  EXPECT_EQ(list.FindByID("4")->Name, "Rock");
  EXPECT_EQ(list.FindByID("2")->Name, "Rock\r\nPop");
}

/// Records every key and value it is given, null values marked.
class TKeyRecorder : public TBasicProp {
  TALVENOR_DATA_OBJECT(TKeyRecorder)
public:
  QStringList log;
  TKeyRecorder() { Ini().Setup(QStringLiteral("S"), QStringLiteral("ID")); }
  bool Read(const QString &AParam, const QString &AValue) override {
    log << AParam + u'|' + (AValue.isNull() ? QStringLiteral("(null)") : AValue);
    return true;
  }
};

TEST(IniParser, KeysAndValuesAsTheLinesHoldThem) {
  // Lines seen in place hand out what separate line strings did: empty (not null) after a final
  // "=", null without "=", continuations joined with CR LF, short and long texts alike.
  const QString longKey(30, u'k'), longValue(30, u'v');
  struct Case {
    QString text;
    QStringList log;
  };
  const Case cases[] = {
      {"[S]\r\nA=1\r\nB=\r\nC\r\nD=2", {"A|1", "B|", "C|(null)", "D|2"}},
      {"[S]\nB=\n=\n=two", {"B|\r\n\r\ntwo"}},
      {"[S]\nC\n=x=y\nD=a=b", {"C|\r\nx=y", "D|a=b"}},
      {"[S]\r\n" + longKey + "=" + longValue + "\r\n" + longKey + "\r\nE=" + longValue + "\r\n=" + longValue,
       {longKey + "|" + longValue, longKey + "|(null)", "E|" + longValue + "\r\n" + longValue}},
      {"[S]\rA=\u00E9\U0001F600\rB=1\n\n\rC=2\r\n[T]\r\nD=3", {"A|\u00E9\U0001F600", "B|1", "C|2"}},
  };
  for (const auto &c : cases) {
    TKeyRecorder fromText, fromLines;
    fromText.LoadFromString(c.text);
    fromLines.LoadFromStrings(StringsFromText(c.text));
    EXPECT_EQ(fromText.log, c.log) << c.text.toStdString();
    EXPECT_EQ(fromLines.log, c.log) << c.text.toStdString();
  }
}

TEST(IniParser, EmptyLinesBetweenItemsOnly) {
  TBasicIDPropList<TTestItem> list;
  makeItem(list, "1", "a");
  makeItem(list, "2");
  EXPECT_EQ(list.ToString(), "[Items]\r\nID=1\r\nName=a\r\n\r\nID=2\r\n");
  QStringList sl{"before"};
  list.Write(sl, false);
  EXPECT_EQ(sl, (QStringList{"before", "ID=1", "Name=a", "ID=2"}));
  sl = {"before"};
  list.Write(sl, true);
  EXPECT_EQ(sl, (QStringList{"before", "", "[Items]", "ID=1", "Name=a", "", "ID=2"}));
  sl.clear();
  list.WriteIDs(sl, true);
  EXPECT_EQ(sl, (QStringList{"[Items]", "ID=1", "", "ID=2"}));
}

TEST(IniParser, EmptyOrMissingTextLeavesTheList) {
  QTemporaryDir dir;
  TBasicIDPropList<TTestItem> list;
  makeItem(list, "1");
  EXPECT_FALSE(list.LoadFromStrings({}));
  EXPECT_FALSE(list.LoadFromFile(dir.filePath("missing.ini")));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.LoadFromStrings({""}));  // one empty line is a text: the list is emptied
  EXPECT_EQ(list.Count(), 0);
}

TEST(IniParser, SetUpAndFormatErrors) {
  TIniParser parser(static_cast<TAbstractData *>(nullptr));
  struct Case {
    const char *in, *out;
  };
  for (const Case &c : {Case{"Fades", "[Fades]"}, Case{"", "[]"}, Case{"[X]", "[X]"}, Case{"[Y", "[Y]"}}) {
    parser.Setup(c.in, QStringList{});
    EXPECT_EQ(parser.Section, c.out);
    EXPECT_EQ(parser.ItemIDs, QStringList{"ID"});
  }

  // A list with no set-up borrows its default item's.
  TBasicIDPropList<TTestItem> borrowing;
  borrowing.Ini->ItemIDs.clear();
  EXPECT_TRUE(borrowing.LoadFromStrings({"ID=1"}));
  EXPECT_EQ(borrowing.Ini->Section, "[Items]");
  EXPECT_EQ(borrowing.GetIDList(","), "1");

  TPropList plain;
  try {
    plain.LoadFromStrings({"ID=1"});
    FAIL();
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), "TBasicProp Ini paramters are not set");
  }
  TBasicProp object;
  try {
    object.LoadFromStrings({"x=1"});
    FAIL();
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), "TAbstractData Ini paramters are not set");
  }
}

/// Records its hooks; can fail in OnBeforeRead / OnBeforeWrite.
class THookedList : public TBasicIDPropList<TTestItem> {
  TALVENOR_DATA_LIST(THookedList)
public:
  QStringList log;
  bool failBeforeRead = false, failBeforeWrite = false;
  void OnBeforeRead(const TTextLines &SL, bool &Loaded) override {
    log << "BeforeRead";
    if (failBeforeRead)
      throw Exception("before read");
    TBasicIDPropList::OnBeforeRead(SL, Loaded);
  }
  void OnAfterRead(const TTextLines &SL) override {
    log << "AfterRead";
    TBasicIDPropList::OnAfterRead(SL);
  }
  void OnCheckAfterRead() override {
    log << "CheckAfterRead";
    TBasicIDPropList::OnCheckAfterRead();
  }
  void OnCheckBeforeWrite() override {
    log << "CheckBeforeWrite";
    TBasicIDPropList::OnCheckBeforeWrite();
  }
  void OnBeforeWrite(QStringList &) override {
    log << "BeforeWrite";
    if (failBeforeWrite)
      throw Exception("before write");
  }
  void OnAfterWrite(QStringList &SL) override { log << QStringLiteral("AfterWrite:%1").arg(SL.size()); }
};

TEST(IniParser, HookOrderOnErrorPaths) {
  struct Case {
    const char *failKey;
    bool failBeforeRead;
    bool throws;
    QStringList log;
  };
  const Case reads[] = {
      {"", false, false, {"BeforeRead", "AfterRead", "CheckAfterRead"}},
      {"Name", false, true, {"BeforeRead", "AfterRead", "CheckAfterRead"}},
      {"", true, true, {"BeforeRead"}},
  };
  for (const auto &c : reads) {
    THookedList list;
    TTestItem::FailKey = c.failKey;
    list.failBeforeRead = c.failBeforeRead;
    bool threw = false;
    try {
      list.FromString("ID=1\nName=x");
    } catch (const Exception &) {
      threw = true;
    }
    TTestItem::FailKey.clear();
    EXPECT_EQ(threw, c.throws);
    EXPECT_EQ(list.log, c.log);
    EXPECT_TRUE(list.UseIDHash);  // the index is back on after a failed read
  }

  THookedList list;
  makeItem(list, "1");
  list.ToString();
  EXPECT_EQ(list.log, (QStringList{"CheckBeforeWrite", "BeforeWrite", "AfterWrite:2"}));
  list.log.clear();
  list.failBeforeWrite = true;
  EXPECT_THROW(list.ToString(), Exception);
  EXPECT_EQ(list.log, (QStringList{"CheckBeforeWrite", "BeforeWrite"}));
  list.log.clear();
  list.failBeforeWrite = false;
  list.Ini->ItemIDs.clear();
  makeItem(list, "2")->Ini().ItemIDs.clear();  // the item cannot write its identifier line
  EXPECT_THROW(list.ToString(), Exception);
  EXPECT_EQ(list.log, (QStringList{"CheckBeforeWrite", "BeforeWrite", "AfterWrite:3"}));
}

}  // namespace

TEST(IniParser, AListReadStopsPastItsBoundOnItems) {
  // A text may claim any number of items; each costs memory, so a read has a bound, as list
  // files have one on their bytes.
  QStringList lines{"[Items]"};
  for (int i = 0; i < 5; ++i)
    lines << QStringLiteral("ID=%1").arg(i) << QStringLiteral("Name=%1").arg(i);
  struct Case {
    qsizetype bound;
    int read;  // -1: refused
  };
  const Case cases[] = {{5, 5}, {6, 5}, {4, -1}, {1, -1}};
  for (const Case &c : cases) {
    TBasicIDPropList<TTestItem> list;
    list.DataFile.SetFileName(QStringLiteral("/lists/big.lst"));
    makeItem(list, "kept before");
    list.Ini->MaxItems = c.bound;
    if (c.read >= 0) {
      EXPECT_TRUE(list.LoadFromStrings(lines)) << c.bound;
      EXPECT_EQ(list.Count(), c.read) << c.bound;
      continue;
    }
    try {
      list.LoadFromStrings(lines);
      ADD_FAILURE() << "read past the bound " << c.bound;
    } catch (const ETooManyItems &e) {
      EXPECT_TRUE(e.message().contains("/lists/big.lst")) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QString::number(c.bound))) << e.message().toStdString();
    }
    EXPECT_EQ(list.Count(), 0) << "no part of a refused text stays";
  }
  EXPECT_EQ(TBasicIDPropList<TTestItem>().Ini->MaxItems, TIniParser::DefaultMaxItems);
}
