/*
 * Answers every question about a play type from one constant table, in which the enum's ordinal is
 * the row index. The lookups go through row(), which yields no row for a value outside the table;
 * Caption, Color and Extension then fall back to a neutral answer, while ToString throws. Reading,
 * writing and the report values are built on these lookups. The two classes at the end turn the
 * rows into colour items for lists.
 */
#include "playlist/Class_PlayType.h"

#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"

namespace {

// The rows must stand in the order of TPlayType, because nothing in a row names its enum value; a
// row put in the wrong place would silently give a type another's colours and extension.
struct PlayTypeRow {
  const char *id;
  const char *captionKey;
  const char *extension;
  std::int32_t color;
  std::int32_t light;
};

// Colours in the 0x00BBGGRR order of TColor.
constexpr PlayTypeRow kRows[PlayTypeCount] = {
    {"", "None", ".fpl", 0xFFFFFF, 0xFFFFFF},
    {"File", "ListType_File", ".fpl", 0xDDDDDD, 0xEEEEEE},
    {"Mus", "ListType_Music", ".mpl", 0xAAAAFF, 0xDDDDFF},
    {"Prg", "ListType_Program", ".ppl", 0xAAFFAA, 0xDDFFDD},
    {"Jin", "ListType_Advertise", ".jpl", 0xFFAAAA, 0xFFDDDD},
    {"News", "ListType_News", ".npl", 0xFFFFAA, 0xFFFFDD},
    {"Hot", "ListType_Jingle", ".hpl", 0xFFAAFF, 0xFFDDFF},
    {"Src", "ListType_Source", ".spl", 0xAAFFFF, 0xDDFFFF},
};

const PlayTypeRow *row(TPlayType value) {
  // The enum's underlying type is unsigned, so the upper bound is the only test needed: 7 finds
  // the last row, 8 gives nullptr.
  const auto i = static_cast<unsigned>(value);
  return i < PlayTypeCount ? &kRows[i] : nullptr;
}

}  // namespace

QString TPlayTypeHelper::Caption(TPlayType value) {
  const PlayTypeRow *r = row(value);
  return r ? LangText(QString::fromLatin1(r->captionKey)) : QString();
}

TColor TPlayTypeHelper::Color(TPlayType value, bool Light) {
  const PlayTypeRow *r = row(value);
  return r ? TColor(Light ? r->light : r->color) : clWhite;
}

// ptNone and ptFile share an extension, so an extension cannot be turned back into a single play
// type.
QString TPlayTypeHelper::Extension(TPlayType value) {
  const PlayTypeRow *r = row(value);
  return QString::fromLatin1(r ? r->extension : ".fpl");
}

QString TPlayTypeHelper::ToString(TPlayType value) {
  const PlayTypeRow *r = row(value);
  if (!r)
    throw Exception(QStringLiteral("No ToString for TPlayType = %1").arg(static_cast<int>(value)));
  return QString::fromLatin1(r->id);
}

// Unknown text is not an error here, and the caller cannot tell it from text that really means
// ptNone.
TPlayType TPlayTypeHelper::FromString(const QString &text) {
  for (int i = 0; i < PlayTypeCount; ++i)
    if (SameKey(text, QString::fromLatin1(kRows[i].id)))
      return static_cast<TPlayType>(i);
  return TPlayType::ptNone;
}

// False means that the line belongs to another key, and value is left untouched. Once the key
// matches the result is true, even when the text is unknown and value becomes ptNone.
bool TPlayTypeHelper::Read(TPlayType &value, const QString &Key, const QString &Param, const QString &Value) {
  if (!SameKey(Param, Key))
    return false;
  value = FromString(Value);
  return true;
}

void TPlayTypeHelper::Write(TPlayType value, QStringList &SL, const QString &Key) {
  // ToString throws before anything is appended, so a value outside the table leaves SL as it was.
  SL.append(Key + u'=' + ToString(value));
}

// These names must stay in step with the ones ReportValue compares, otherwise a listed field would
// have no value.
void TPlayTypeHelper::ReportFields(QStringList &Fields, const QString &Prefix) {
  AddDottedNames(Fields,
                 {QStringLiteral("Name"), QStringLiteral("Color"), QStringLiteral("ColorLight"),
                  QStringLiteral("ColorWWW"), QStringLiteral("ColorLightWWW")},
                 Prefix);
}

bool TPlayTypeHelper::ReportValue(TPlayType value, const QString &VarName, QVariant &Value, const QString &Prefix) {
  QString name = VarName;
  if (!StripDottedPrefix(name, Prefix))
    return false;
  // The bare prefix stands for the value itself and gives the ordinal, for example 2 for ptMusic.
  if (name.isEmpty())
    Value = static_cast<int>(value);
  else if (SameKey(name, QStringLiteral("Name")))
    Value = Caption(value);
  else if (SameKey(name, QStringLiteral("Color")))
    Value = static_cast<int>(Color(value, false));
  else if (SameKey(name, QStringLiteral("ColorLight")))
    Value = static_cast<int>(Color(value, true));
  else if (SameKey(name, QStringLiteral("ColorWWW")))
    Value = ColorToHtml(Color(value, false));
  else if (SameKey(name, QStringLiteral("ColorLightWWW")))
    Value = ColorToHtml(Color(value, true));
  else
    return false;
  return true;
}

// Throws for a value outside the table, since the identifier comes from ToString.
TPlayTypeProp::TPlayTypeProp(TPlayType APlayType) : PlayType(APlayType) {
  SetIDDirect(TDataID(TPlayTypeHelper::ToString(APlayType)));
  Color = TPlayTypeHelper::Color(APlayType, false);
}

void TPlayTypeProp::Assign(const TAbstractData &Value) {
  TColorProp::Assign(Value);
  const auto *source = dynamic_cast<const TPlayTypeProp *>(&Value);
  if (!source)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  PlayType = source->PlayType;
}

TPlayTypeProps::TPlayTypeProps(TPlayTypeSet PlayTypes) {
  // Walking the ordinals instead of the set fixes the order of the items; ptNone gets one too if
  // the set contains it.
  for (int i = 0; i < PlayTypeCount; ++i)
    if (PlayTypes.contains(static_cast<TPlayType>(i)))
      Add(std::make_unique<TPlayTypeProp>(static_cast<TPlayType>(i)));
}
