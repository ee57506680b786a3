#pragma once

// The section/ID text format of data objects and lists.
//
// A text holds sections; a section begins with its header line ("[Colors]"); key lines follow
// ("Key=Value": the key is everything before the first "=", nothing is trimmed). A list section
// holds items, each beginning with its identifying line (the first item key). Written texts end
// every line with CR LF; a list written with its header has one empty line between items.
// A line break inside a value (or identifier) continues the value on a line that begins with "="
// (AppendKeyLine), so no value can start a key, an item or a section; the line says which break
// it stands for and the reader joins the lines back with that break (KeyLineBreaks.h).
//
// The parser is built on exactly one object or one list and does not own it. It locks nothing
// and runs on the thread that loads or saves its object or list.

#include <QString>
#include <QStringList>

#include "foundation/Exceptions.h"
#include "foundation/TextLines.h"

#include <functional>

class TAbstractData;
class TDataList;
class TLineSink;

/// A list text holds more items than its list may read (TIniParser::MaxItems).
TALVENOR_DECLARE_EXCEPTION(ETooManyItems, EFileError);

/// The lines of the section Name (its header line by IsSectionLineOf, Text_Functions.h):
/// [First, End) up to the next section line. False when the text has no such section.
bool FindSectionLines(const TTextLines &Lines, QStringView Name, qsizetype &First, qsizetype &End);
/// Take(Key, Value) for each key line of Lines[First, End): the key is the text before the first
/// "=", the value the rest (null for a line without "="), joined to the continuation lines that
/// follow it with the breaks they stand for (KeyLineBreaks.h). Lines with an empty key are passed
/// over. The strings live until Take returns: whoever keeps one copies it.
void ForEachKeyLine(const TTextLines &Lines, qsizetype First, qsizetype End,
                    const std::function<void(const QString &Key, const QString &Value)> &Take);

class TIniParser {
public:
  /// A parser for one object.
  explicit TIniParser(TAbstractData *AData);
  /// A parser for one list.
  explicit TIniParser(TDataList *AList);

  /// The object has no identifying line.
  bool IgnoreID = false;
  /// The item keys: any of them starts an item on reading; the first is written.
  QStringList ItemIDs;
  /// The whole header line, brackets included.
  QString Section;
  /// The most items a list reads from one text: a read past it stops with ETooManyItems (the
  /// list is left empty), so that no text can take the machine's memory, as list files are
  /// bounded in bytes. Not copied by Assign.
  qsizetype MaxItems = DefaultMaxItems;
  /// Five times the largest music library a list is expected to hold.
  static constexpr qsizetype DefaultMaxItems = 1'000'000;

  /// Brackets are added where missing ("Fades" gives "[Fades]", "" gives "[]").
  void Setup(const QString &ASection, const QString &AItemID, bool AIgnoreID = false);
  void Setup(const QString &ASection, const QStringList &AItemIDs, bool AIgnoreID = false);
  /// An empty list gives the single key "ID".
  void SetIDs(const QStringList &AItemIDs);
  /// Copies IgnoreID, ItemIDs and Section.
  void Assign(const TIniParser &Value);
  /// Raises "<item class> Ini paramters are not set" unless a section and a first item key are
  /// set; a list is first asked to borrow them (SetDefaultIni).
  void CheckIniFormat();
  /// The header line when AddSection, after an empty line when AStrings holds lines already.
  void WriteSection(QStringList &AStrings, bool AddSection);

  void DataReadStrings(const TTextLines &AStrings);
  bool DataLoadFromStrings(const TTextLines &AStrings);
  bool DataLoadFromString(const QString &Value);
  bool DataLoadFromFile();
  QString DataToString();
  void DataSaveToFile(bool Append);

  /// Raises ETooManyItems past MaxItems.
  void ListReadStrings(const TTextLines &AStrings);
  bool ListLoadFromStrings(const TTextLines &AStrings);
  bool ListLoadFromString(const QString &Value);
  bool ListLoadFromFile();
  /// Reads the items from the lines of the list's own section, given apart from the rest of the
  /// text, as ListLoadFromStrings reads them from the whole; the list's read hooks run around it
  /// (given no lines). Raises ETooManyItems past MaxItems.
  bool ListLoadFromSection(const TEncodedLines &Lines);
  void ListSaveToStrings(QStringList &AStrings, bool AddSection, bool IDOnly);
  /// The same lines into Sink: the items write into it themselves (WriteTo), the lines of the
  /// section's head and those between items go through AStrings (where the list's write hooks
  /// see them) and are moved into Sink before each item. What is left in AStrings at the end
  /// (lines OnAfterWrite adds) is the caller's to move.
  void ListSaveToSink(QStringList &AStrings, TLineSink &Sink, bool AddSection, bool IDOnly);
  QString ListToString();
  void ListSaveToFile(bool Append);

private:
  bool isSetUp() const;
  bool isItemKey(const QString &key) const;
  /// Empties the list and raises ETooManyItems.
  [[noreturn]] void throwTooManyItems();
  /// Empties the list and reads the items from the key lines Lines gives (Next, NextStartsWith).
  template <typename Lines>
  void listRead(Lines &&lines);
  /// Range of the lines of this parser's section: [first, end).
  void sectionRange(const TTextLines &lines, qsizetype &first, qsizetype &end) const;
  void writeData(QStringList &lines, bool AddSection);
  /// The list's lines; with a sink the items write into it (ListSaveToSink).
  void listWrite(QStringList &AStrings, TLineSink *Sink, bool AddSection, bool IDOnly);

  TAbstractData *FData = nullptr;  ///< not owned
  TDataList *FList = nullptr;      ///< not owned
};
