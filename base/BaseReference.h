#pragma once

// The records of the reference tables: one record class per table for the tables whose rows hold
// no more than a name or a value (those of a value on the value record, BaseValue.h), and their
// lists. The artist, which holds more, is in BaseArtist.h.

#include "base/BaseData.h"
#include "base/BaseDataList.h"
#include "base/BaseTableType.h"
#include "base/BaseValue.h"

/// A record class of one reference table: sets its table and clears itself.
template <TBaseTableType::Value ATable, typename Base>
class TBaseRecordOf : public Base {
public:
  TBaseRecordOf() {
    this->Table = ATable;
    this->Clear();
  }
};

#define TALVENOR_BASE_RECORD(Class, Table, Base)                    \
  class Class : public TBaseRecordOf<TBaseTableType::Table, Base> { \
    TALVENOR_DATA_OBJECT(Class)                                     \
  }

TALVENOR_BASE_RECORD(TBaseSex, tblSex, TBaseData);
TALVENOR_BASE_RECORD(TBaseCountry, tblCountry, TBaseData);
TALVENOR_BASE_RECORD(TBaseAlbum, tblAlbum, TBaseData);
TALVENOR_BASE_RECORD(TBaseType, tblType, TBaseData);
TALVENOR_BASE_RECORD(TBaseComposer, tblComposer, TBaseData);
TALVENOR_BASE_RECORD(TBaseTextAuthor, tblTextAuthor, TBaseData);
TALVENOR_BASE_RECORD(TBaseProducer, tblProducer, TBaseData);
TALVENOR_BASE_RECORD(TBaseStyle, tblStyle, TBaseData);
TALVENOR_BASE_RECORD(TBaseInfo, tblInfo, TBaseData);
TALVENOR_BASE_RECORD(TBaseTempo, tblTempo, TBaseValue);
TALVENOR_BASE_RECORD(TBaseRate, tblRate, TBaseValue);
TALVENOR_BASE_RECORD(TBaseMood, tblMood, TBaseValue);

#undef TALVENOR_BASE_RECORD

using TBaseSexList = TBaseDataList<TBaseSex>;
using TBaseCountryList = TBaseDataList<TBaseCountry>;
using TBaseAlbumList = TBaseDataList<TBaseAlbum>;
using TBaseTypeList = TBaseDataList<TBaseType>;
using TBaseComposerList = TBaseDataList<TBaseComposer>;
using TBaseTextAuthorList = TBaseDataList<TBaseTextAuthor>;
using TBaseProducerList = TBaseDataList<TBaseProducer>;
using TBaseStyleList = TBaseDataList<TBaseStyle>;
using TBaseInfoList = TBaseDataList<TBaseInfo>;
using TBaseTempoList = TBaseValueList<TBaseTempo>;
using TBaseRateList = TBaseValueList<TBaseRate>;
using TBaseMoodList = TBaseValueList<TBaseMood>;
