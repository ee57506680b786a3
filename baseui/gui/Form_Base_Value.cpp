/*
 * Adds an order value to the name editor and copies it between a spin edit and the record. The
 * inherited run calls both overrides, which check the record's class before the base touches the
 * name.
 */
#include "baseui/gui/Form_Base_Value.h"

#include "base/BaseData.h"
#include "base/BaseValue.h"
#include "components/gui/KZSpin.h"
#include "foundation/DataObjects.h"

#include <QGridLayout>
#include <QLabel>

namespace {

TBaseValue &asValue(TBaseData &AData) {
  auto *value = dynamic_cast<TBaseValue *>(&AData);
  // Raising here, ahead of the base call, keeps a wrong record and the controls unchanged.
  if (!value)
    throw EInvalidCast(QStringLiteral("Invalid class typecast: %1 is no TBaseValue").arg(AData.ClassName()));
  return *value;
}

}  // namespace

TFormBaseValue::TFormBaseValue(QWidget *AOwner) : TFormBaseData(AOwner) {
  Label_Value = new QLabel(QStringLiteral("Значение"), Panel_Object);
  Label_Value->setObjectName(QStringLiteral("Label_Value"));
  Edit_Value = new TKZSpinEdit(Panel_Object);
  Edit_Value->setObjectName(QStringLiteral("Edit_Value"));
  Edit_Value->setFixedWidth(121);
  Edit_Value->SetIncrement(1);
  Label_Value->setBuddy(Edit_Value);
  ObjectGrid->addWidget(Label_Value, 1, 0);
  ObjectGrid->addWidget(Edit_Value, 1, 1, Qt::AlignLeft);
  resize(width(), 92 + 10);
  // Set after the label exists, so the translation under this section covers it.
  SetSection(QStringLiteral("Base.Form.Value"));
}

void TFormBaseValue::DataToControls(TBaseData &AData) {
  TBaseValue &value = asValue(AData);
  TFormBaseData::DataToControls(AData);
  Edit_Value->SetValueInt(value.Value.AsInteger());
}

void TFormBaseValue::ControlsToData(TBaseData &AData) {
  TBaseValue &value = asValue(AData);
  TFormBaseData::ControlsToData(AData);
  value.Value = Edit_Value->ValueInt();
}
