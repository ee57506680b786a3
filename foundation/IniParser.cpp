#include "foundation/IniParser.h"

#include "foundation/DataLists.h"
#include "foundation/DataObjects.h"
#include "foundation/KeyLineBreaks.h"
#include "foundation/LineSink.h"
#include "foundation/Text_Functions.h"
#include "foundation/WithFinally.h"

#include <QFileInfo>

#include <array>
#include <cstring>

namespace {

/// Reads lines into an object or a list with its hooks around the reading: OnBeforeRead may take
/// the lines itself; OnAfterRead and OnCheckAfterRead run also when reading raises.
template <typename Target, typename CheckFormat>
bool loadWithHooks(Target *target, const TTextLines &strings, CheckFormat &&checkFormat) {
  bool loaded = false;
  target->OnBeforeRead(strings, loaded);
  withFinally(
      [&] {
        if (!loaded && !strings.isEmpty()) {
          checkFormat();
          target->ReadStrings(strings);
          loaded = true;
        }
      },
      [&] {
        target->OnAfterRead(strings);
        target->OnCheckAfterRead();
      });
  return loaded;
}

/// Hands out the keys and short values read from lines as shared strings: a list repeats the same
/// few keys (and values like "True" or "Default") on every item, so such a text is allocated once
/// per read instead of once per line. The texts met lately are kept in a small table placed by
/// length and a few characters (no hashing of the whole text, nothing to search when a text is
/// new); a text that takes another's place just makes the next one like it a copy again. Longer
/// texts are copied as they are. A text is lent, valid until the table's next take(): whoever
/// keeps it copies it.
class TSharedTexts {
public:
  const QString &take(QStringView text) {
    const qsizetype n = text.size();
    if (n > kMaxLength) {
      FLong = text.toString();
      return FLong;
    }
    const size_t place = n == 0 ? 0
                                : (size_t(n) * 31 + size_t(text[0].unicode()) * 7 + size_t(text[n / 2].unicode()) * 3 +
                                   size_t(text[n - 1].unicode())) %
                                      kPlaces;
    QString &recent = FRecent[place];
    if (recent.size() == n && !recent.isNull() &&
        std::memcmp(recent.constData(), text.data(), size_t(n) * sizeof(QChar)) == 0)
      return recent;
    recent = text.toString();
    return recent;
  }

private:
  static constexpr qsizetype kMaxLength = 24;
  static constexpr size_t kPlaces = 251;
  std::array<QString, kPlaces> FRecent;
  QString FLong;
};

/// Lines [first, end) of a text in order, read as TEncodedLines::Reader reads encoded lines.
class TTextLinesReader {
public:
  TTextLinesReader(const TTextLines &lines, qsizetype first, qsizetype end) : FLines(lines), FNext(first), FEnd(end) {}
  bool Next(QStringView &line) {
    if (FNext >= FEnd)
      return false;
    line = FLines[FNext++];
    return true;
  }
  bool NextStartsWith(char ch) const { return FNext < FEnd && FLines[FNext].startsWith(QLatin1Char(ch)); }

private:
  const TTextLines &FLines;
  qsizetype FNext, FEnd;
};

/// Calls take(key, value) for each key line the reader gives (Next, NextStartsWith): the key is
/// the text before the first "=", the value the rest (empty, not null, after a final "="; null
/// for a line without "="), joined with CR LF to the continuation lines ("=" and a further line
/// of the value, AppendKeyLine) that follow it. Lines with an empty key are passed over. The
/// strings passed live until take returns.
template <typename Lines, typename Take>
void forEachKeyLine(Lines &&lines, Take &&take) {
  // Keys and values apart: a value must not take the place of its own key.
  TSharedTexts keys, values;
  const QString none;
  QStringView line;
  while (lines.Next(line)) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq == 0 || line.isEmpty())
      continue;
    const QString &key = keys.take(eq < 0 ? line : line.first(eq));
    const QString &value = eq < 0 ? none : values.take(line.sliced(eq + 1));
    if (lines.NextStartsWith('=')) {
      // Appended in place: the string grows geometrically however many lines continue it.
      QString joined = value;
      while (lines.NextStartsWith('=') && lines.Next(line))
        AppendContinuation(joined, line);
      take(key, joined);
    } else {
      take(key, value);
    }
  }
}

}  // namespace

bool FindSectionLines(const TTextLines &Lines, QStringView Name, qsizetype &First, qsizetype &End) {
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    if (!IsSectionLineOf(Lines[i], Name))
      continue;
    First = End = i + 1;
    while (End < Lines.size() && !IsSectionLine(Lines[End]))
      ++End;
    return true;
  }
  First = End = Lines.size();
  return false;
}

void ForEachKeyLine(const TTextLines &Lines, qsizetype First, qsizetype End,
                    const std::function<void(const QString &Key, const QString &Value)> &Take) {
  forEachKeyLine(TTextLinesReader(Lines, First, End), Take);
}

namespace {

QStringList readFile(const QString &fileName, TDataFile &dataFile) {
  QStringList lines;
  if (QFileInfo(fileName).isFile()) {
    StringsLoadFromFile(lines, fileName);
    dataFile.ReadFileCreateTime();
  }
  return lines;
}

void writeFile(const QStringList &lines, TDataFile &dataFile, bool append) {
  if (append)
    StringsAppendToFile(lines, dataFile.FileName());
  else
    StringsSaveToFile(lines, dataFile.FileName());
  dataFile.WriteFileCreateTime();
}

}  // namespace

TIniParser::TIniParser(TAbstractData *AData) : FData(AData) {}

TIniParser::TIniParser(TDataList *AList) : FList(AList) {}

void TIniParser::Setup(const QString &ASection, const QString &AItemID, bool AIgnoreID) {
  Setup(ASection, QStringList{AItemID}, AIgnoreID);
}

void TIniParser::Setup(const QString &ASection, const QStringList &AItemIDs, bool AIgnoreID) {
  Section = ASection;
  if (!Section.startsWith(u'['))
    Section.prepend(u'[');
  if (!Section.endsWith(u']') || Section == u"[")
    Section.append(u']');
  SetIDs(AItemIDs);
  IgnoreID = AIgnoreID;
}

void TIniParser::SetIDs(const QStringList &AItemIDs) {
  ItemIDs = AItemIDs.isEmpty() ? QStringList{QStringLiteral("ID")} : AItemIDs;
}

void TIniParser::Assign(const TIniParser &Value) {
  IgnoreID = Value.IgnoreID;
  ItemIDs = Value.ItemIDs;
  Section = Value.Section;
}

bool TIniParser::isSetUp() const { return !Section.isEmpty() && !ItemIDs.isEmpty() && !ItemIDs.first().isEmpty(); }

void TIniParser::CheckIniFormat() {
  if (!isSetUp() && FList)
    FList->SetDefaultIni();
  if (!isSetUp()) {
    const QString className = FList ? FList->ItemClassName() : TAbstractData::StaticClassName();
    throw Exception(className + QStringLiteral(" Ini paramters are not set"));
  }
}

void TIniParser::WriteSection(QStringList &AStrings, bool AddSection) {
  if (!AddSection)
    return;
  if (!AStrings.isEmpty())
    AStrings.append(QString());
  if (Section.isEmpty())
    CheckIniFormat();
  AStrings.append(Section);
}

bool TIniParser::isItemKey(const QString &key) const { return StrSameTextAny(key, ItemIDs); }

void TIniParser::sectionRange(const TTextLines &lines, qsizetype &first, qsizetype &end) const {
  // The name between the brackets Setup gives every section.
  const bool bracketed = Section.size() >= 2 && Section.startsWith(u'[') && Section.endsWith(u']');
  const QStringView name = bracketed ? QStringView(Section).sliced(1, Section.size() - 2) : QStringView(Section);
  // A text without the section line is read from its first line.
  if (!FindSectionLines(lines, name, first, end)) {
    first = end = 0;
    while (end < lines.size() && !IsSectionLine(lines[end]))
      ++end;
  }
}

// ---------------------------------------------------------------------------------------------
// One object

void TIniParser::DataReadStrings(const TTextLines &AStrings) {
  qsizetype first, end;
  sectionRange(AStrings, first, end);
  forEachKeyLine(TTextLinesReader(AStrings, first, end),
                 [&](const QString &key, const QString &value) { FData->Read(key, value); });
}

bool TIniParser::DataLoadFromStrings(const TTextLines &AStrings) {
  return loadWithHooks(FData, AStrings, [this] { CheckIniFormat(); });
}

bool TIniParser::DataLoadFromString(const QString &Value) { return DataLoadFromStrings(TTextLines::FromText(Value)); }

bool TIniParser::DataLoadFromFile() {
  const QStringList lines = readFile(FData->DataFile.FileName(), FData->DataFile);
  return DataLoadFromStrings(TTextLines(lines));
}

void TIniParser::writeData(QStringList &lines, bool AddSection) {
  FData->OnCheckBeforeWrite();
  CheckIniFormat();
  FData->OnBeforeWrite(lines);
  withFinally([&] { FData->Write(lines, AddSection); }, [&] { FData->OnAfterWrite(lines); });
}

QString TIniParser::DataToString() {
  QStringList lines;
  writeData(lines, true);
  return StringsToText(lines);
}

void TIniParser::DataSaveToFile(bool Append) {
  QStringList lines;
  bool addSection = true;
  if (Append && FData->DataFile.Exists()) {
    addSection = false;
    lines.append(QString());
  }
  writeData(lines, addSection);
  writeFile(lines, FData->DataFile, Append);
}

// ---------------------------------------------------------------------------------------------
// A list

template <typename Lines>
void TIniParser::listRead(Lines &&lines) {
  CheckIniFormat();
  // The items read need an owner: a reference list cannot read a text.
  if (!FList->OwnsObjects())
    throw EListOwnershipError(QStringLiteral("Read: ") + FList->ClassName() +
                              QStringLiteral(" refers to items other lists own and cannot read a text"));
  FList->Clear();
  TAbstractData *current = nullptr;  // the item that takes the keys; none before the first item
  forEachKeyLine(lines, [&](const QString &key, const QString &value) {
    if (isItemKey(key)) {
      std::unique_ptr<TAbstractData> item = FList->NewItem();
      item->Read(key, value);
      current = nullptr;
      if (FList->IsDuplicate(item.get()))
        return;
      if (FList->Count() >= MaxItems)
        throwTooManyItems();
      current = FList->Add(std::move(item), false);
      return;
    }
    if (current)
      current->Read(key, value);
  });
}

void TIniParser::ListReadStrings(const TTextLines &AStrings) {
  CheckIniFormat();  // the section may be borrowed from the list first
  qsizetype first, end;
  sectionRange(AStrings, first, end);
  listRead(TTextLinesReader(AStrings, first, end));
}

bool TIniParser::ListLoadFromSection(const TEncodedLines &Lines) {
  // The hooks of a list only suspend and rebuild its index around the reading.
  const TTextLines none;
  bool loaded = false;
  FList->OnBeforeRead(none, loaded);
  withFinally(
      [&] {
        if (!loaded) {
          listRead(TEncodedLines::Reader(Lines));
          loaded = true;
        }
      },
      [&] {
        FList->OnAfterRead(none);
        FList->OnCheckAfterRead();
      });
  return loaded;
}

void TIniParser::throwTooManyItems() {
  const QString file = FList->DataFile.FileName();
  FList->Clear();
  throw ETooManyItems(QStringLiteral("The list%1 holds more than %2 items: it is not read")
                          .arg(file.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(file))
                          .arg(MaxItems));
}

bool TIniParser::ListLoadFromStrings(const TTextLines &AStrings) {
  return loadWithHooks(FList, AStrings, [this] { CheckIniFormat(); });
}

bool TIniParser::ListLoadFromString(const QString &Value) { return ListLoadFromStrings(TTextLines::FromText(Value)); }

bool TIniParser::ListLoadFromFile() {
  const QStringList lines = readFile(FList->DataFile.FileName(), FList->DataFile);
  return ListLoadFromStrings(TTextLines(lines));
}

namespace {

/// Moves the lines into the sink; the list keeps its room.
void drainInto(QStringList &lines, TLineSink *sink) {
  if (!sink)
    return;
  sink->Lines(lines);
  lines.clear();
}

}  // namespace

void TIniParser::ListSaveToStrings(QStringList &AStrings, bool AddSection, bool IDOnly) {
  listWrite(AStrings, nullptr, AddSection, IDOnly);
}

void TIniParser::ListSaveToSink(QStringList &AStrings, TLineSink &Sink, bool AddSection, bool IDOnly) {
  listWrite(AStrings, &Sink, AddSection, IDOnly);
}

void TIniParser::listWrite(QStringList &AStrings, TLineSink *Sink, bool AddSection, bool IDOnly) {
  FList->OnCheckBeforeWrite();
  CheckIniFormat();
  FList->OnBeforeWrite(AStrings);
  withFinally(
      [&] {
        WriteSection(AStrings, AddSection);
        const int count = FList->Count();
        for (int i = 0; i < count; ++i) {
          if (AddSection && i > 0)
            AStrings.append(QString());
          TAbstractData *item = FList->Items(i);
          if (IDOnly) {
            item->WriteID(AStrings, false);
          } else if (Sink) {
            drainInto(AStrings, Sink);
            item->WriteTo(*Sink, false);
          } else {
            item->Write(AStrings, false);
          }
        }
        drainInto(AStrings, Sink);
      },
      [&] { FList->OnAfterWrite(AStrings); });
}

QString TIniParser::ListToString() {
  QStringList lines;
  ListSaveToStrings(lines, true, false);
  return StringsToText(lines);
}

void TIniParser::ListSaveToFile(bool Append) {
  QStringList lines;
  ListSaveToStrings(lines, true, false);
  writeFile(lines, FList->DataFile, Append);
}
