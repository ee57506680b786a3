#pragma once

// The value record: a reference record ordered by its value (the tempo, the rate, the mood).

#include "base/BaseData.h"

/// A record of a value table: the order value "<Table>_Value" (null counting as 0).
class TBaseValue : public TBaseData {
  TALVENOR_DATA_OBJECT(TBaseValue)
public:
  TInteger Value;

  void Clear() override;
  /// The source must be a TBaseValue (EInvalidCast).
  void Assign(const TAbstractData &AValue) override;
  void FillFields() override;
  /// A null Value is written as 0.
  bool FillQuery(TDBQuery &Query) override;
  void ParseDataSet(const TDBQuery &AData) override;
};
