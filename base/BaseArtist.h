#pragma once

// The artist record, with its comment, sex and country, and the list of the artists joined with
// their country and sex rows.

#include "base/BaseData.h"
#include "base/BaseDataList.h"
#include "base/BaseReference.h"

/// An artist with its comment and its sex and country (owned records holding only the referenced
/// row's DBID and name).
class TBaseArtist : public TBaseData {
  TALVENOR_DATA_OBJECT(TBaseArtist)
public:
  TString Comment;
  TBaseCountry Country;
  TBaseSex Sex;

  TBaseArtist();

  /// Also the comment, the sex and the country.
  void Clear() override;
  /// The source must be a TBaseArtist (EInvalidCast).
  void Assign(const TAbstractData &AValue) override;
  /// Then "Country_Id", "Sex_Id", "Artist_Comment".
  void FillFields() override;
  bool FillQuery(TDBQuery &Query) override;
  /// Also "Sex_Name" and "Country_Name" of the joined rows.
  void ParseDataSet(const TDBQuery &AData) override;
};

/// The artists joined with their country and sex rows.
class TBaseArtistList : public TBaseDataList<TBaseArtist> {
  TALVENOR_DATA_LIST(TBaseArtistList)
public:
  TBaseArtistList() = default;
  QString GetSelectSQL() const override;
};
