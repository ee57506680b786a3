#pragma once

// The section/ID text format of data objects and lists.
//
// A text holds sections; a section begins with its header line ("[Colors]"); key lines follow
// ("Key=Value": the key is everything before the first "=", nothing is trimmed). A list section
// holds items, each beginning with its identifying line (the first item key). Written texts end
// every line with CR LF; a list written with its header has one empty line between items.
// A line break inside a value (or identifier) continues the value on a line that begins with "="
// (AppendKeyLine), so no value can start a key, an item or a section; the reader joins such lines
// back with CR LF. Files of earlier versions hold no such lines and read as before.
//
// The parser is built on exactly one object or one list and does not own it. It locks nothing
// and runs on the thread that loads or saves its object or list.

#include <QString>
#include <QStringList>

#include "foundation/TextLines.h"

class TAbstractData;
class TDataList;
class TLineSink;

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

  void ListReadStrings(const TTextLines &AStrings);
  bool ListLoadFromStrings(const TTextLines &AStrings);
  bool ListLoadFromString(const QString &Value);
  bool ListLoadFromFile();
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
  /// Range of the lines of this parser's section: [first, end).
  void sectionRange(const TTextLines &lines, qsizetype &first, qsizetype &end) const;
  void writeData(QStringList &lines, bool AddSection);
  /// The list's lines; with a sink the items write into it (ListSaveToSink).
  void listWrite(QStringList &AStrings, TLineSink *Sink, bool AddSection, bool IDOnly);

  TAbstractData *FData = nullptr;  ///< not owned
  TDataList *FList = nullptr;      ///< not owned
};
