// The tables of the music base by name and caption, and the editor hook of the records.
#include "base/BaseTableType.h"

#include "base/BasePrivate.h"

#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"

#include <array>

namespace {

// The two spellings are kept apart because they don't always match: tblTempo's table is "Temp", so
// a table name can't be derived from the member's name.
struct TableInfo {
  const char *member;
  const char *table;
};

// In the order of TBaseTableType.
constexpr std::array<TableInfo, TBaseTableType::Count> kTables = {{
    {"tblNone", ""},
    {"tblFile", "File"},
    {"tblArtist", "Artist"},
    {"tblAlbum", "Album"},
    {"tblMood", "Mood"},
    {"tblTempo", "Temp"},
    {"tblRate", "Rate"},
    {"tblStyle", "Style"},
    {"tblType", "Type"},
    {"tblCountry", "Country"},
    {"tblSex", "Sex"},
    {"tblFade", "Fade"},
    {"tblComposer", "Composer"},
    {"tblTextAuthor", "TextAuthor"},
    {"tblInfo", "Info"},
    {"tblPartition", "Partition"},
    {"tblUser", "User"},
    {"tblProducer", "Producer"},
}};

// Testing the upper bound is enough, since the value is stored in an unsigned byte and can't be
// negative.
bool isMember(TBaseTableType AType) { return int(AType) < TBaseTableType::Count; }

// MemberName gives the number for a value outside the members instead of raising, so building this
// message can't lead back here.
[[noreturn]] void unknownTable(TBaseTableType AType) {
  throw Exception(QStringLiteral("Unknown Table type ") + TBaseTableType::MemberName(AType));
}

struct Names {
  QString table, id, name, value;
};

// Built once, on the first call, and kept until the program ends, which is what lets columnName
// hand out references into it. Entry 0 has an empty table name, so its columns are just "_Id",
// "_Name" and "_Value".
const std::array<Names, TBaseTableType::Count> &names() {
  static const std::array<Names, TBaseTableType::Count> all = [] {
    std::array<Names, TBaseTableType::Count> result;
    for (size_t i = 0; i < result.size(); ++i) {
      const QString table = QString::fromLatin1(kTables[i].table);
      result[i] = {table, table + QStringLiteral("_Id"), table + QStringLiteral("_Name"),
                   table + QStringLiteral("_Value")};
    }
    return result;
  }();
  return all;
}

}  // namespace

QString TBaseTableType::MemberName(TBaseTableType AType) {
  return isMember(AType) ? QString::fromLatin1(kTables[AType].member) : QString::number(int(AType));
}

QString TBaseTableType::GetTableName(TBaseTableType AType) {
  if (!isMember(AType))
    unknownTable(AType);
  return names()[AType].table;
}

// tblNone passes the check and yields the bare suffix, such as "_Id"; only values outside the
// members raise.
const QString &talvenor::base::columnName(TBaseTableType Table, TColumn Column) {
  if (!isMember(Table))
    unknownTable(Table);
  const Names &n = names()[Table];
  return Column == TColumn::Id ? n.id : Column == TColumn::Name ? n.name : n.value;
}

QString TBaseTableType::GetCaption(TBaseTableType AType) {
  // GetTableName would accept tblNone and leave the key as "Data_", so it is refused here first.
  if (!isMember(AType) || AType == tblNone)
    unknownTable(AType);
  const QString key = QStringLiteral("Data_") + GetTableName(AType);  // "Data_File" .. "Data_Producer"
  return LangText(key);
}

// Scans in member order. Empty text already matches tblNone at index 0, so the caller can't tell
// it from an unknown name.
TBaseTableType TBaseTableType::Parse(const QString &ATableName) {
  for (int i = 0; i < Count; ++i)
    if (StrSameText(ATableName, names()[size_t(i)].table))
      return TBaseTableType(Value(i));
  return tblNone;
}
