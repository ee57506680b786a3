/*
 * Answers how many rows still point at one reference record. The table first selects the referring
 * table and column; a table without one, or a null id, returns early without touching the
 * database, otherwise a single COUNT runs on the session's query.
 */
#include "base/BaseDataUses.h"

#include "base/BaseSession.h"

#include <utility>

namespace {

/// The table and column that refer to a record of ATable; tblNone when no table does.
std::pair<TBaseTableType, QString> referringColumn(TBaseTableType ATable) {
  switch (ATable) {
  case tblCountry:
  case tblSex: return {tblArtist, TBaseTableType::GetTableName(ATable) + QStringLiteral("_Id")};
  case tblTextAuthor: return {tblFile, QStringLiteral("Text_Author_Id")};
  case tblArtist:
  case tblAlbum:
  case tblMood:
  case tblTempo:
  case tblRate:
  case tblStyle:
  case tblType:
  case tblFade:
  case tblComposer:
  case tblInfo:
  case tblPartition:
  case tblProducer: return {tblFile, TBaseTableType::GetTableName(ATable) + QStringLiteral("_Id")};
  default: return {tblNone, QString()};
  }
}

}  // namespace

TBaseDataUses BaseDataUses(TBaseSession &Session, TBaseTableType ATable, const TInteger &ADBID) {
  const auto [referring, column] = referringColumn(ATable);
  if (referring == tblNone || ADBID.IsNull())
    return {};
  // Held until the return, because the session's query is shared and the count is read from it
  // last.
  auto lock = Session.Lock();
  TDBQuery &query = Session.Query();
  // Identifiers cannot be bound as parameters, so they are quoted into the text; only the id is
  // bound.
  query.SetSQL(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :Id")
                   .arg(QuoteIdentifier(TBaseTableType::GetTableName(referring)), QuoteIdentifier(column)));
  query.ParamByName(QStringLiteral("Id")).SetValue(ADBID.AsVariant());
  query.Execute();
  return {referring, query.Eof() ? 0 : query.Value(0).toInt()};
}
