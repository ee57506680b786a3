// The value records: their order value column.
#include "base/BaseValue.h"

#include "base/BaseData.h"
#include "base/BasePrivate.h"

using talvenor::base::assignSource;

void TBaseValue::Clear() {
  TBaseData::Clear();
  Value = TInteger();
}

void TBaseValue::Assign(const TAbstractData &AValue) {
  TBaseData::Assign(AValue);
  Value = assignSource<TBaseValue>(AValue).Value;
}

void TBaseValue::FillFields() {
  TBaseData::FillFields();
  // The column added here is the one FillQuery binds and ParseDataSet reads back, so all three
  // must keep taking its name from ValueColumn().
  Fields.Add(ValueColumn());
}

bool TBaseValue::FillQuery(TDBQuery &Query) {
  // The inherited result is returned unchanged, so binding the order value never alters what the
  // caller is told.
  const bool result = TBaseData::FillQuery(Query);
  Query.ParamByName(ValueColumn()).SetAsInteger(Value.AsInteger());
  return result;
}

void TBaseValue::ParseDataSet(const TDBQuery &AData) {
  TBaseData::ParseDataSet(AData);
  Value = FieldInteger(AData, ValueColumn());
}
