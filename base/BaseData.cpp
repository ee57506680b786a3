// The base record: identifier mapping and the key and name columns.
#include "base/BaseData.h"

#include "base/BasePrivate.h"

#include <limits>
#include <optional>

namespace {

// Translates a record between its DBID and Name fields, the key and name columns of its table, and
// the text identifier that lists index by. Rows come in through ParseDataSet and the field
// readers; FillFields and FillQuery go the other way and have to agree on the column names.
// Editing is passed to one hook shared by the whole program, held in a local static so that it
// exists at its first use, whichever caller comes first.
TEditBaseDataHook &editHook() {
  static TEditBaseDataHook hook;
  return hook;
}

}  // namespace

TBaseData::TBaseData() = default;

void TBaseData::Clear() {
  TBasicIDProp::Clear();
  DBID = TInteger();
  Name = TString();
}

void TBaseData::Assign(const TAbstractData &Value) {
  TBasicIDProp::Assign(Value);
  const auto &source = talvenor::base::assignSource<TBaseData>(Value);
  DBID = source.DBID;
  Name = source.Name;
}

TBaseDataFields &TBaseDataFields::operator=(const TBaseDataFields &Other) {
  if (this != &Other)
    *this = Other.get();
  return *this;
}

TBaseDataFields &TBaseDataFields::operator=(const TDBFields &Value) {
  edit() = Value;
  return *this;
}

const TDBFields &TBaseDataFields::get() const {
  // One empty list serves every record that has none, so reading allocates nothing; only edit()
  // creates a list.
  static const TDBFields none;
  return FFields ? *FFields : none;
}

TDBFields &TBaseDataFields::edit() {
  if (!FFields)
    FFields = std::make_unique<TDBFields>();
  return *FFields;
}

QString TBaseData::GetCaption() const {
  if (Name.IsNotNullCommon())
    return Name.AsString();
  return GetID().Caption();
}

// The inherited colour rule reads the identifier, which here lives in DBID.
TColor TBaseData::GetColor() const {
  const TDataID id = GetID();
  return id.IsAll() || id.IsNone() ? clNone : Color;
}

TDataID TBaseData::GetID() const { return DBIDToID(DBID); }

void TBaseData::SetID(const TDataID &Value) {
  // Taken before DBID changes, since GetID derives the identifier from it and would otherwise
  // return the new one.
  OldID = GetID();
  bool ok = false;
  const int number = Value.toInt(&ok);
  DBID = ok ? TInteger(number) : TInteger();
}

using talvenor::base::columnName;
using talvenor::base::TColumn;

const QString &TBaseData::IdColumn() const { return columnName(Table, TColumn::Id); }
const QString &TBaseData::NameColumn() const { return columnName(Table, TColumn::Name); }
const QString &TBaseData::ValueColumn() const { return columnName(Table, TColumn::Value); }

TDataID TBaseData::DBIDToID(const TInteger &ADBID) {
  // Zero counts as no identifier, like null: DBID 12 gives "12", DBID 0 gives IDNone.
  if (ADBID.IsNull() || !ADBID.IsCommon || ADBID.AsInteger() == 0)
    return IDNone;
  return TDataID(QString::number(ADBID.AsInteger()));
}

void TBaseData::FillFields() { Fields = TDBFields{IdColumn(), NameColumn()}; }

bool TBaseData::FillQuery(TDBQuery &Query) {
  Query.ParamByName(IdColumn()).SetValue(DBID.AsVariant());
  Query.ParamByName(NameColumn()).SetValue(Name.AsVariant());
  return true;
}

bool TBaseData::Modify(QObject *AOwner) { return EditBaseData(AOwner, *this); }

void TBaseData::ParseDataSet(const TDBQuery &AData) {
  DBID = FieldInteger(AData, IdColumn());
  Name = FieldString(AData, NameColumn());
}

TInteger TBaseData::FieldInteger(const TDBQuery &AData, const QString &Column) {
  const int index = AData.FieldIndex(Column);
  if (AData.IsNull(index))
    return TInteger(QVariant());
  // Read for every row of every list at login: an integer column's text straight to the number,
  // anything else (or out of range) through the value's own conversion and its error.
  const std::optional<qint64> number = AData.IntegerAt(index);
  // Checked before narrowing: 3000000000 fits qint64 but int() would change it, so it takes the
  // conversion below.
  if (number && *number >= std::numeric_limits<int>::min() && *number <= std::numeric_limits<int>::max())
    return TInteger(int(*number));
  return TInteger(NullableToInteger(AData.Value(index)));
}

TString TBaseData::FieldString(const TDBQuery &AData, const QString &Column) {
  const int index = AData.FieldIndex(Column);
  if (AData.IsNull(index))
    return TString(QVariant());
  return TString(AData.AsString(index));
}

qint64 TBaseData::FieldInt64(const TDBQuery &AData, const QString &Column, qint64 Default) {
  const QVariant value = FieldValue(AData, Column);
  // Default replaces only a null; text that is not a number converts to 0.
  return VarIsNull(value) ? Default : value.toLongLong();
}

void SetEditBaseDataHook(TEditBaseDataHook Hook) { editHook() = std::move(Hook); }

bool EditBaseData(QObject *AOwner, TBaseData &BaseData) {
  const TEditBaseDataHook &hook = editHook();
  // Calling an empty std::function would throw, hence the test. The hook runs through a reference
  // to the stored one, so it must not be replaced while an editor is open.
  return hook ? hook(AOwner, BaseData) : false;
}
