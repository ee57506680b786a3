// The fade record: a TFade mapped onto the columns of table Fade, and the list of common fades.
#include "base/BaseFade.h"

#include "base/BaseData.h"
#include "base/BaseTableType.h"
#include "foundation/Language_Functions.h"
#include "media/FadeIDList.h"

#include <array>
#include <limits>

namespace {

const QString kDefaultName = QStringLiteral("Default");

struct FadeValueColumn {
  QString column;
  TWaveMarkType type;
  qint64 nullValue;
};

// The value columns, in the order of the column list after "Fade_UseFile". "Fade_AFLength" holds
// the silence delay of the auto fade (wmAutoDelay); wmAutoDelayOn has no column.
const std::array<FadeValueColumn, 15> kValueColumns = {{
    {"Fade_Volume", wmVolume, 100000},
    {"Fade_InStart", wmInStart, 0},
    {"Fade_InLength", wmInLength, 0},
    {"Fade_InVolume", wmInVolume, 0},
    {"Fade_InMix", wmInMix, 0},
    {"Fade_OutStart", wmOutStart, 0},
    {"Fade_OutLength", wmOutLength, 0},
    {"Fade_OutVolume", wmOutVolume, 0},
    {"Fade_OutMix", wmOutMix, 0},
    {"Fade_StopLength", wmStopLength, 0},
    {"Fade_StopVolume", wmStopVolume, 0},
    {"Fade_StopMix", wmStopMix, 0},
    {"Fade_AFSTart", wmAutoLength, 0},
    {"Fade_AFVolume", wmAutoVolume, 0},
    {"Fade_AFLength", wmAutoDelay, 0},
}};

const QString kUseFile = QStringLiteral("Fade_UseFile");
const QString kAFUse = QStringLiteral("Fade_AFUse");
const QString kColor = QStringLiteral("Fade_Color");
const QString kDeviceNumber = QStringLiteral("Fade_DeviceNumber");
const QString kPersonal = QStringLiteral("Fade_Personal");
const QString kNoPlugin = QStringLiteral("Fade_NoPlugin");
const QString kTagFade = QStringLiteral("Fade_TagFade");

/// The columns are int(11): a value beyond them is stored as the nearest bound, as a non-strict
/// server would have stored it, instead of refusing the row.
qint32 toColumn(qint64 value) {
  return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

bool fieldFlag(const TDBQuery &AData, const QString &column) { return TBaseData::FieldInt64(AData, column, 0) != 0; }

}  // namespace

TBaseFade::TBaseFade() {
  Table = tblFade;
  Clear();
}

void TBaseFade::Clear() {
  TBaseData::Clear();
  Fade.Clear();
}

QString TBaseFade::GetCaption() const {
  const QString caption = IsDefault() ? LangText(kDefaultName) : Name.AsString();
  return Fade.IsPersonal ? caption + u'*' : caption;
}

void TBaseFade::FillFields() {
  TBaseData::FillFields();
  Fields.Add(kUseFile);
  for (const FadeValueColumn &column : kValueColumns)
    Fields.Add(column.column);
  Fields.Append({kAFUse, kColor, kDeviceNumber, kPersonal, kNoPlugin, kTagFade});
}

void TBaseFade::Assign(const TAbstractData &Value) {
  TBaseData::Assign(Value);
  const auto *source = dynamic_cast<const TBaseFade *>(&Value);
  if (!source)
    return;
  Fade.Assign(source->Fade);
  OldPersonal = source->OldPersonal;
  OldDBID = source->OldDBID;
}

bool TBaseFade::FillQuery(TDBQuery &Query) {
  const bool result = TBaseData::FillQuery(Query);
  const TSimpleFade &simple = Fade.Simple;
  Query.ParamByName(kUseFile).SetAsInteger(simple.UseTagFade ? 1 : 0);
  for (const FadeValueColumn &column : kValueColumns)
    Query.ParamByName(column.column).SetAsInteger(toColumn(simple.GetValue(column.type)));
  Query.ParamByName(kAFUse).SetAsBoolean(simple.UseAutoFade);
  Query.ParamByName(kColor).SetAsInteger(qint32(Fade.Color));
  Query.ParamByName(kDeviceNumber).SetAsInteger(simple.DeviceIndex);
  // A common fade is NULL, never 0, so that old readers that test IS NULL still see it.
  if (Fade.IsPersonal)
    Query.ParamByName(kPersonal).SetAsInteger(1);
  else
    Query.ParamByName(kPersonal).Clear();
  Query.ParamByName(kNoPlugin).SetAsBoolean(simple.DoNotUsePlugins);
  Query.ParamByName(kTagFade).SetAsBoolean(simple.UseTagFade);
  StoreOldValues();
  return result;
}

void TBaseFade::ParseDataSet(const TDBQuery &AData) {
  TBaseData::ParseDataSet(AData);
  Name = Name.AsString();  // never null
  TSimpleFade &simple = Fade.Simple;
  for (const FadeValueColumn &column : kValueColumns)
    simple.SetValue(column.type, toColumn(FieldInt64(AData, column.column, column.nullValue)));
  simple.UseAutoFade = fieldFlag(AData, kAFUse);
  Fade.Color = TColor(toColumn(FieldInt64(AData, kColor, 0xFFFFFF)));
  simple.DeviceIndex = toColumn(FieldInt64(AData, kDeviceNumber, 0));
  Fade.IsPersonal = StoredPersonal(FieldInt64(AData, kPersonal, 0));
  simple.DoNotUsePlugins = fieldFlag(AData, kNoPlugin);
  simple.UseTagFade = fieldFlag(AData, kTagFade);
  const QString name = Name.AsString();
  if (name.isEmpty() || name == u"*" || name == LangText(kDefaultName))
    Name = kDefaultName;
  StoreOldValues();
}

void TBaseFade::StoreOldValues() {
  OldDBID = DBID;
  OldPersonal = Fade.IsPersonal;
}

void TBaseFade::ToFade() { Fade.SetID(Name.AsString()); }

void TBaseFade::FromFade() { Name = QString(Fade.ID()); }

bool TBaseFade::IsDefault() const { return Name.AsString() == kDefaultName; }

void TBaseFade::SetDefault() {
  Name = kDefaultName;
  Fade.Clear();
}

QString TBaseFade::PersonalCondition(bool Personal, const QString &Column) {
  // Written as 1 or NULL (FillQuery), but any other value an older program or a hand left there
  // reads as the record reads it: not 0 is personal. NULL <> 0 is not true, so the two spellings
  // split every row between them.
  return Personal ? Column + QStringLiteral(" <> 0") : QStringLiteral("(%1 IS NULL OR %1 = 0)").arg(Column);
}

// ---------------------------------------------------------------------------------------------

QString TBaseFadeList::GetSelectSQL() const {
  return QStringLiteral("SELECT * FROM `:Table` WHERE %1 ORDER BY `Fade_Id`").arg(TBaseFade::PersonalCondition(false));
}

TInteger TBaseFadeList::GetDefaultFadeID() const {
  if (IsEmpty())
    return TInteger();
  for (const TBaseFade *fade : *this)
    if (fade->IsDefault())
      return fade->DBID;
  return First()->DBID;
}

void TBaseFadeList::UpdateCommonFades() {
  TFadeIDList *presets = FadeEnvironment().Presets;
  if (!presets)
    return;
  presets->Clear();
  for (TBaseFade *fade : *this) {
    fade->ToFade();
    try {
      presets->AddCopy(&fade->Fade);
    } catch (const EPropDuplicateError &) {  // a second preset of that name: the first one stays
    }
  }
  presets->UpdateDefaultFade();
}
