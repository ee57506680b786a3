/*
 * Test item whose Name and Year pass through copying, key reading, writing and lookup by name,
 * each step sharing the work with the base class. Valid is copied by Assign but neither read nor
 * written, so it is not part of the saved text.
 */
#pragma once
// A small identified record used by the data object and list tests: two fields, a validity
// rule, a file of its own per item, and a switch that makes reading a key fail.

#include "foundation/DataLists.h"
#include "foundation/DataObjects.h"

class TTestItem : public TBasicIDProp {
  TALVENOR_DATA_OBJECT(TTestItem)
public:
  QString Name;
  int Year = 0;
  bool Valid = true;
  /// Reading this key raises.
  inline static QString FailKey;

  TTestItem() { Ini().Setup(QStringLiteral("Items"), QStringList{"ID", "OldKey"}); }

  void Assign(const TAbstractData &Value) override {
    TBasicIDProp::Assign(Value);
    // The cast is unchecked, so Value must really be a TTestItem.
    const auto &item = static_cast<const TTestItem &>(Value);
    Name = item.Name;
    Year = item.Year;
    Valid = item.Valid;
  }
  bool Read(const QString &AParam, const QString &AValue) override {
    // Static, so one FailKey affects every item until cleared; empty turns the failure off.
    // Throwing first leaves the fields untouched by that key.
    if (!FailKey.isEmpty() && SameKey(AParam, FailKey))
      throw Exception(QStringLiteral("bad key ") + AParam);
    return TBasicIDProp::Read(AParam, AValue) || ReadParam(Name, "Name", AParam, AValue) ||
           ReadParam(Year, "Year", AParam, AValue);
  }
  void Write(QStringList &SL, bool AddSection) override {
    TBasicIDProp::Write(SL, AddSection);
    WriteParam(Name, SL, "Name", QString());
    WriteParam(Year, SL, "Year", 0);
  }
  bool IsValid() const override { return Valid; }
  QString GetDefaultFileName(const QString &AFolder) const override {
    if (ID() == "unwritable")
      throw Exception(QStringLiteral("cannot name"));
    // No separator is added: folder "data/" and ID "a" give "data/a.item".
    return AFolder + ID() + QStringLiteral(".item");
  }
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) override {
    QString name = VarName;
    if (!StripDottedPrefix(name, Prefix))
      return false;
    if (SameKey(name, "Name")) {
      Value = Name;
      return true;
    }
    if (SameKey(name, "Year")) {
      Value = Year;
      return true;
    }
    // The prefix is already stripped from name, so the base gets an empty one.
    return TBasicIDProp::ReportValue(name, Value, QString());
  }
};

inline TTestItem *makeItem(TBasicIDPropList<TTestItem> &list, const QString &id, const QString &name = {},
                           int year = 0) {
  auto item = list.NewTypedItem();
  item->SetID(id);
  item->Name = name;
  item->Year = year;
  // Ownership moves here, so callers use the returned pointer.
  return list.Add(std::move(item));
}
