// The artist record: its columns with the joined sex and country, and the artists' list.
#include "base/BaseArtist.h"

#include "base/BasePrivate.h"

using talvenor::base::assignSource;

namespace {

const QString kCountryID = QStringLiteral("Country_Id");
const QString kSexID = QStringLiteral("Sex_Id");
const QString kComment = QStringLiteral("Artist_Comment");

}  // namespace

TBaseArtist::TBaseArtist() {
  Table = tblArtist;
  Clear();
}

// The comment goes too: a cleared artist that is renamed and inserted for a file must not carry
// the comment of the artist it held before.
void TBaseArtist::Clear() {
  TBaseData::Clear();
  Comment = TString();
  Sex.Clear();
  Country.Clear();
}

void TBaseArtist::Assign(const TAbstractData &AValue) {
  TBaseData::Assign(AValue);
  const TBaseArtist &source = assignSource<TBaseArtist>(AValue);
  Comment = source.Comment;
  Country.Assign(source.Country);
  Sex.Assign(source.Sex);
}

void TBaseArtist::FillFields() {
  TBaseData::FillFields();
  Fields.Append({kCountryID, kSexID, kComment});
}

bool TBaseArtist::FillQuery(TDBQuery &Query) {
  const bool result = TBaseData::FillQuery(Query);
  Query.ParamByName(kCountryID).SetValue(Country.DBID.AsVariant());
  Query.ParamByName(kSexID).SetValue(Sex.DBID.AsVariant());
  Query.ParamByName(kComment).SetValue(Comment.AsVariant());
  return result;
}

// In the joined row "Country_Id" and "Sex_Id" occur twice; the first, the artist's own column,
// is the one read.
void TBaseArtist::ParseDataSet(const TDBQuery &AData) {
  TBaseData::ParseDataSet(AData);
  Comment = FieldString(AData, kComment);
  Sex.DBID = FieldInteger(AData, kSexID);
  Sex.Name = FieldString(AData, QStringLiteral("Sex_Name"));
  Country.DBID = FieldInteger(AData, kCountryID);
  Country.Name = FieldString(AData, QStringLiteral("Country_Name"));
}

QString TBaseArtistList::GetSelectSQL() const {
  return QStringLiteral(
      "SELECT * FROM `:Table`  LEFT JOIN `Country` on (`Country`.`Country_Id` = `Artist`.`Country_Id`) "
      "LEFT JOIN `Sex` on (`Sex`.`Sex_Id` = `Artist`.`Sex_Id`)");
}
