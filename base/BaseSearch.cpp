// Search conditions and the SQL text they make.
#include "base/BaseSearch.h"

#include "config/database/Class_DB_Types.h"
#include "foundation/Language_Functions.h"
#include "foundation/LineEnds.h"
#include "foundation/TimeUtil.h"
#include "media/Class_InfoData.h"

#include <array>
#include <limits>

namespace {

// Holds search conditions, turns them into SQL text, and writes them out and reads them back as
// key and value lines. A fixed table gives each field its key, column, value kind and table, and a
// condition looks there to decide how its value is kept, shown and compared, so the field has to
// be set before the value. A condition on a field name that is not in the table is kept as it was
// read, and refused once SQL is asked for. The list joins its conditions into one expression,
// where dividers separate bracketed groups and a text value of several lines becomes a temporary
// list of its own.
struct FieldRow {
  // Written after "Param=" and matched without regard to case when read back; renaming one turns
  // the conditions already stored under it into unknown fields.
  const char *key;
  const char *caption;
  // Empty for the divider, which GetQueryText handles before it uses a column.
  const char *column;
  TBaseSearchValueType kind;
  // Whether the field offers the choice of case at all; the choice itself is CaseSensitive in the
  // condition.
  bool caseSensitive;
  TBaseTableType::Value table;
};

// One row per TBaseSearchFieldType, in member order.
constexpr std::array<FieldRow, BaseSearchFieldCount> kFields{{
    {"Divider", "Data_Divider", "", svtLogic, false, tblNone},
    {"PartitionName", "Data_Partition", "Partition_Name", svtText, true, tblPartition},
    {"FileName", "Data_File_Name", "File_Name", svtText, true, tblFile},
    {"FilePath", "Data_File_Path", "File_Path", svtText, false, tblFile},
    {"FileSong", "Data_File_Song", "File_Song", svtText, true, tblFile},
    {"FileTitle", "Data_Title", "File_Title", svtText, true, tblFile},
    {"FileYear", "Data_File_Year", "File_Year", svtInteger, false, tblFile},
    {"FileTrack", "Data_File_Track", "File_Track", svtInteger, false, tblFile},
    {"FileDuration", "Data_File_Duration", "File_Time", svtInteger, false, tblFile},
    {"FileIntroTime", "Data_File_Intro", "File_Intro_Time", svtInteger, false, tblFile},
    {"FileOutroTime", "Data_File_Outro", "File_Outro_Time", svtInteger, false, tblFile},
    {"FileCD", "Data_File_CD", "File_CD", svtText, true, tblFile},
    {"FileSize", "Data_File_Size_byte", "File_Size", svtInteger, false, tblFile},
    {"FileChannels", "Data_File_Channels", "File_Channels", svtInteger, false, tblFile},
    {"SampleRate", "Data_File_Samplerate", "File_Sample_Rate", svtInteger, false, tblFile},
    {"BitRate", "Data_File_Bitrate", "File_Bitrate", svtInteger, false, tblFile},
    {"AlbumName", "Data_Album", "Album_Name", svtText, true, tblAlbum},
    {"ArtistName", "Data_Artist", "Artist_Name", svtText, true, tblArtist},
    {"ComposerName", "Data_Composer", "Composer_Name", svtText, true, tblComposer},
    {"CountryName", "Data_Country", "Country_Name", svtText, true, tblCountry},
    {"FadeName", "Data_Fade", "Fade_Name", svtText, true, tblFade},
    {"InfoName", "Data_Info", "Info_Name", svtText, true, tblInfo},
    {"MoodName", "Data_Mood", "Mood_Name", svtText, true, tblMood},
    {"RateName", "Data_Rate", "Rate_Name", svtText, true, tblRate},
    {"StyleName", "Data_Style", "Style_Name", svtText, true, tblStyle},
    {"TempName", "Data_Temp", "Temp_Name", svtText, true, tblTempo},
    {"TextAuthorName", "Data_TextAuthor", "TextAuthor_Name", svtText, true, tblTextAuthor},
    {"ProducerName", "Data_Producer", "Producer_Name", svtText, false, tblProducer},
    {"TypeName", "Data_File_Type", "Type_Name", svtText, false, tblType},
}};

// Goes through at(), so a field value outside the table raises std::out_of_range instead of
// reading past the end.
const FieldRow &row(TBaseSearchField Field) { return kFields.at(size_t(Field.Value)); }

// These names are stored in templates and also complete the caption keys ("Logic" + "Like"), so
// changing one affects both. The switch has no default, which lets a compiler warn about an
// operator left out.
const char *operatorKey(TBaseSearchOperator Op) {
  switch (Op) {
  case opLike: return "Like";
  case opNotLike: return "NotLike";
  case opEqual: return "Equal";
  case opNotEqual: return "NotEqual";
  case opLess: return "Less";
  case opLessOrEqual: return "LessOrEqual";
  case opGreater: return "Greater";
  case opGreaterOrEqual: return "GreaterOrEqual";
  }
  // Reached only by a value that is no listed operator; it falls back to Like, as
  // SearchOperatorParse does for an unknown name.
  return "Like";
}

// SearchOperatorParse casts 0 to 7 to the operator type, so the operators must be numbered without
// gaps from 0. One added without raising this count would be written by name but read back as
// Like.
constexpr int kOperatorCount = 8;

// ValueCaption shows this text for a condition without a value, and SetValue recognises the same
// text as no value. Both must build it here, or a caption handed back would be stored as a search
// text.
QString noValueCaption() { return QStringLiteral("<- ") + LangText(QStringLiteral("None")) + QStringLiteral(" ->"); }

/// x + y without overflow.
qint64 saturatingAdd(qint64 x, qint64 y) {
  qint64 r;
  // Overflow needs both numbers to have the same sign, so the sign of y alone tells which end was
  // passed.
  if (__builtin_add_overflow(x, y, &r))
    return y > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return r;
}

/// A decimal integer; beyond 64 bits the nearest end; 0 for anything else.
qint64 parseInteger(const QString &Text) {
  bool ok = false;
  const qint64 v = Text.toLongLong(&ok);
  // The plain conversion covers nearly all input; what follows only separates a number too large
  // for 64 bits from text that is no number.
  if (ok)
    return v;
  const QString t = Text.trimmed();
  if (t.isEmpty())
    return 0;
  const bool negative = t.startsWith(u'-');
  const qsizetype start = (negative || t.startsWith(u'+')) ? 1 : 0;
  if (start == t.size())
    return 0;
  // Digits only, yet the conversion failed, so the number is out of range: "99999999999999999999"
  // gives the largest value, and with a minus sign the smallest. "12a" stops here and gives 0.
  for (qsizetype i = start; i < t.size(); ++i)
    if (t[i] < u'0' || t[i] > u'9')
      return 0;
  return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

/// The non-empty lines of a text (LineEnds.h).
QStringList valueLines(const QString &Text) {
  // A text made of nothing but line breaks gives an empty list, a case conditionText handles
  // separately.
  QStringList lines;
  ForEachTextLine(Text, [&lines](QStringView line) {
    if (!line.isEmpty())
      lines.append(line.toString());
  });
  return lines;
}

bool hasLineBreak(const QString &Text) { return Text.contains(u'\r') || Text.contains(u'\n'); }

/// The literal of a Like pattern: the user's text anywhere in the column, with "*" as wildcard and
/// a backslash standing for itself (LIKE's escape character is the backslash, so it is doubled).
QString likeLiteral(const QString &Text) {
  // The added percent signs let the text stand anywhere: abc becomes %abc%, and a\b becomes %a\\b%
  // before SQLValue makes the literal.
  QString pattern = Text;
  pattern.replace(u'\\', QStringLiteral("\\\\"));
  return TDBQuery::SQLValue(u'%' + pattern + u'%');
}

// Returns the error instead of raising it, so that GetQueryText and GetSearchQuery report an
// unknown field in the same words.
EBaseSearchError unknownFieldError(const QString &Key) {
  return EBaseSearchError(LangFormat(QStringLiteral("Search_UnknownField"), Key));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Operators and logics

QString SearchOperatorString(TBaseSearchOperator Op) { return QString::fromLatin1(operatorKey(Op)); }

QString SearchOperatorCaption(TBaseSearchOperator Op) {
  return LangText(QStringLiteral("Logic") + SearchOperatorString(Op));
}

// Operator names must match exactly, case included, unlike field keys: "equal" is not found and
// gives Like.
TBaseSearchOperator SearchOperatorParse(const QString &AValue) {
  for (int i = 0; i < kOperatorCount; ++i) {
    const auto op = TBaseSearchOperator(i);
    if (AValue == QLatin1String(operatorKey(op)))
      return op;
  }
  return opLike;
}

// True means that the key was Name, not that the value was valid; an unknown operator name still
// counts as read and sets Like. With another key Op stays untouched.
bool SearchOperatorRead(const QString &Name, const QString &Param, const QString &Value, TBaseSearchOperator &Op) {
  if (Param.compare(Name, Qt::CaseInsensitive) != 0)
    return false;
  Op = SearchOperatorParse(Value);
  return true;
}

void SearchOperatorWrite(QStringList &SL, const QString &Name, TBaseSearchOperator Op) {
  SL.append(Name + u'=' + SearchOperatorString(Op));
}

QString SearchLogicString(TBaseSearchLogic Logic) {
  return Logic == logOr ? QStringLiteral("Or") : QStringLiteral("And");
}

QString SearchLogicCaption(TBaseSearchLogic Logic) { return LangText(SearchLogicString(Logic)); }

// Anything but exactly "Or" gives And, the empty text included.
TBaseSearchLogic SearchLogicParse(const QString &AValue) { return AValue == QLatin1String("Or") ? logOr : logAnd; }

// ---------------------------------------------------------------------------------------------
// Fields

QString TBaseSearchField::GetCaption() const { return LangText(QString::fromLatin1(row(*this).caption)); }
QString TBaseSearchField::GetTableField() const { return QString::fromLatin1(row(*this).column); }
bool TBaseSearchField::IsCaseSensitive() const { return row(*this).caseSensitive; }
QString TBaseSearchField::GetString() const { return QString::fromLatin1(row(*this).key); }
TBaseTableType TBaseSearchField::GetTable() const { return row(*this).table; }
TBaseSearchValueType TBaseSearchField::GetValueType() const { return row(*this).kind; }

// Integer fields are not offered the two Like operators. A condition may still carry one, since
// Like is the default, and GetOperatorText then writes it as = or !=.
TBaseSearchOperators TBaseSearchField::GetSearchOperators() const {
  if (GetValueType() == svtInteger)
    return {opEqual, opNotEqual, opLess, opLessOrEqual, opGreater, opGreaterOrEqual};
  return {opLike, opNotLike, opEqual, opNotEqual, opLess, opLessOrEqual, opGreater, opGreaterOrEqual};
}

// Leaves Field as it was when no key matches. The index found is cast straight to the field type,
// which relies on the table standing in member order.
bool TBaseSearchField::TryParse(const QString &AValue, TBaseSearchField &Field) {
  for (int i = 0; i < BaseSearchFieldCount; ++i)
    if (AValue.compare(QLatin1String(kFields[size_t(i)].key), Qt::CaseInsensitive) == 0) {
      Field = TBaseSearchFieldType(i);
      return true;
    }
  return false;
}

// An unknown key comes back as the divider and cannot be told from a real one; Read uses TryParse
// for that reason.
TBaseSearchField TBaseSearchField::Parse(const QString &AValue) {
  TBaseSearchField field;
  return TryParse(AValue, field) ? field : TBaseSearchField(prmDivider);
}

// ---------------------------------------------------------------------------------------------
// One condition

void TBaseSearchParam::Clear() {
  SearchField = prmFileName;
  SearchOperator = opLike;
  SearchLogic = logAnd;
  FValue = std::monostate{};
  CaseSensitive = false;
  FUnknown.clear();
}

void TBaseSearchParam::Assign(const TBaseSearchParam *Param) {
  if (!Param)
    return;
  // Set before the value, because SetValue converts according to the field of this condition.
  SearchField = Param->SearchField;
  SearchOperator = Param->SearchOperator;
  SetValue(Param->FValue);
  CaseSensitive = Param->CaseSensitive;
  FUnknown = Param->FUnknown;
}

// Brings a value into the form the current field needs: a text for text fields, a number for the
// others. For an integer field "2001" is stored as the number 2001, and for a text field the
// number 2001 as "2001". The caption for no value clears the condition, and its fixed start is
// compared first so that ordinary text needs no language lookup.
void TBaseSearchParam::SetValue(const TValue &AValue) {
  if (const auto *text = std::get_if<QString>(&AValue)) {
    if (text->startsWith(QLatin1String("<- ")) && *text == noValueCaption())
      FValue = std::monostate{};
    else if (SearchField.GetValueType() == svtText)
      FValue = *text;
    else
      SetValueStr(*text);
  } else if (const auto *number = std::get_if<qint64>(&AValue)) {
    if (SearchField.GetValueType() == svtText)
      FValue = QString::number(*number);
    else
      FValue = *number;
  } else {
    FValue = std::monostate{};
  }
}

// A missing value or a text reads as 0, which the divider's callers take as And.
qint64 TBaseSearchParam::ValueInt() const {
  const auto *number = std::get_if<qint64>(&FValue);
  return number ? *number : 0;
}

QString TBaseSearchParam::GetValueStr() const {
  if (IsNull())
    return {};
  switch (SearchField.GetValueType()) {
  case svtLogic: return SearchLogicString(ValueInt() == 1 ? logOr : logAnd);
  case svtInteger: return QString::number(ValueInt());
  case svtText: {
    const auto *text = std::get_if<QString>(&FValue);
    return text ? *text : QString();
  }
  }
  return {};
}

void TBaseSearchParam::SetValueStr(const QString &AValue) {
  FValue = std::monostate{};
  switch (SearchField.GetValueType()) {
  case svtInteger: FValue = parseInteger(AValue); break;
  // Stored as the number of the logic. The readers compare it with 1, so logOr has to keep that
  // number for "Or" to survive.
  case svtLogic: FValue = qint64(SearchLogicParse(AValue)); break;
  case svtText: FValue = AValue; break;
  }
}

QString TBaseSearchParam::ValueCaption() const {
  if (IsNull())
    return noValueCaption();
  if (SearchField == prmDivider)
    return SearchLogicCaption(ValueInt() == 1 ? logOr : logAnd);
  if (SearchField == prmFileDuration)
    return TimeUtil.MSecToStrShow(ValueInt());
  if (SearchField == prmFileChannels) {
    // Codes outside 1..5 (0, 9, a typed number) name no channel type.
    const qint64 code = ValueInt();
    // The stored codes start at 1 and the channel types at 0, so code 2 becomes type 1.
    return code >= 1 && code <= 5 ? GetChannelTypeCaption(TChannelType(code - 1)) : QString();
  }
  return GetValueStr();
}

QString TBaseSearchParam::CaseCaption() const {
  if (!SearchField.IsCaseSensitive())
    return {};
  return LangText(CaseSensitive ? QStringLiteral("Yes") : QStringLiteral("No"));
}

// Only a text field can hold several search lines; a single line with a break after it counts as
// well, and conditionText then reduces it to one condition.
bool TBaseSearchParam::IsGroupSearch() const {
  const auto *text = std::get_if<QString>(&FValue);
  return SearchField.GetValueType() == svtText && text && hasLineBreak(*text);
}

// Makes one condition for each non-empty line, with the field, operator and case choice of this
// one. Returns null if the value has no line break, and an empty list if it holds only breaks. The
// lines carry no breaks themselves, so building the SQL of the new list does not split them again.
std::unique_ptr<TBaseSearchParamList> TBaseSearchParam::CreateGroup(TBaseSearchLogic ALogic) const {
  if (!IsGroupSearch())
    return nullptr;
  auto list = std::make_unique<TBaseSearchParamList>();
  for (const QString &line : valueLines(GetValueStr())) {
    TBaseSearchParam *param = list->Add();
    param->SearchField = SearchField;
    param->SearchOperator = SearchOperator;
    param->CaseSensitive = CaseSensitive;
    param->SetValue(line);
    param->SearchLogic = ALogic;
  }
  return list;
}

// Read stores the "Param" pair first, so the second half of the front entry is the field name that
// was not recognised.
QString TBaseSearchParam::UnknownFieldKey() const { return FUnknown.empty() ? QString() : FUnknown.front().second; }

// Takes one key with its value and returns whether it was used. "Param" must come before "Value",
// since the text is converted for the field set at that moment. Each "Value" replaces the previous
// one, so a value of several lines has to arrive in one call.
bool TBaseSearchParam::Read(const QString &Param, const QString &Value) {
  if (Param.isEmpty())
    return false;
  const bool isParam = Param.compare(QLatin1String("Param"), Qt::CaseInsensitive) == 0;
  if (isParam) {
    TBaseSearchField field;
    // A new "Param" ends an earlier unknown field; without this the keys after it would still be
    // collected as unknown.
    FUnknown.clear();
    if (TBaseSearchField::TryParse(Value, field)) {
      SearchField = field;
    } else {
      // SearchField keeps its earlier content here, so code that uses it has to ask IsUnknownField
      // first.
      FUnknown.emplace_back(Param, Value);
    }
    return true;
  }
  if (IsUnknownField()) {
    // Kept as read: this program cannot tell what the keys of an unknown field mean.
    FUnknown.emplace_back(Param, Value);
    return true;
  }
  if (SearchOperatorRead(QStringLiteral("Operator"), Param, Value, SearchOperator))
    return true;
  if (Param.compare(QLatin1String("Value"), Qt::CaseInsensitive) == 0) {
    SetValueStr(Value);
    return true;
  }
  if (Param.compare(QLatin1String("CaseSensitive"), Qt::CaseInsensitive) == 0) {
    CaseSensitive = Value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    return true;
  }
  return false;
}

void TBaseSearchParam::AddData(QStringList &SL) const {
  // A value's lines go on "Value=" lines of their own, so that no line of a value can start a
  // template or a key of its own.
  const auto addValue = [&SL](const QString &Key, const QString &Value) {
    // An empty text has no break and gives a bare "Value=" line, while a missing value gets no
    // line at all, so the two stay distinct.
    if (!hasLineBreak(Value)) {
      SL.append(Key + u'=' + Value);
      return;
    }
    // Every line, also the empty one after a final break: the value reads back as it was.
    const QStringView text(Value);
    const char16_t *const limit = text.utf16() + text.size();
    // For "a", a line break and "b" this writes Value=a and Value=b. For "a" with a final break,
    // the second round starts at the limit and writes an empty "Value=" before the loop ends.
    for (const char16_t *line = text.utf16();;) {
      const TLineEnd<char16_t> end = FindLineEnd(line, limit);
      SL.append(Key + u'=' + QStringView(line, end.End).toString());
      if (end.End == limit)
        break;
      line = end.Next;
    }
  };
  // Written back pair by pair in the order read, so a template with a field unknown here is not
  // lost when it is saved.
  if (IsUnknownField()) {
    for (const auto &[key, value] : FUnknown)
      addValue(key, value);
    return;
  }
  SL.append(QStringLiteral("Param=") + SearchField.GetString());
  SearchOperatorWrite(SL, QStringLiteral("Operator"), SearchOperator);
  if (!IsNull())
    addValue(QStringLiteral("Value"), GetValueStr());
  if (SearchField.IsCaseSensitive())
    SL.append(QStringLiteral("CaseSensitive=") + (CaseSensitive ? QStringLiteral("True") : QStringLiteral("False")));
}

QString TBaseSearchParam::GetOperatorText() const {
  // SQL compares with Null only through IS. Like and Equal ask for a missing value; each other
  // operator, Less and Greater included, asks for one that is present.
  if (IsNull())
    return SearchOperator == opLike || SearchOperator == opEqual ? QStringLiteral(" IS ") : QStringLiteral(" IS not ");
  const TBaseSearchValueType kind = SearchField.GetValueType();
  switch (SearchOperator) {
  case opLike:
    return kind == svtInteger ? QStringLiteral(" = ") : kind == svtText ? QStringLiteral(" like ") : QString();
  case opNotLike:
    return kind == svtInteger ? QStringLiteral(" != ") : kind == svtText ? QStringLiteral(" not like ") : QString();
  case opEqual: return QStringLiteral(" = ");
  case opNotEqual: return QStringLiteral(" != ");
  case opLess: return QStringLiteral(" < ");
  case opLessOrEqual: return QStringLiteral(" <= ");
  case opGreater: return QStringLiteral(" > ");
  case opGreaterOrEqual: return QStringLiteral(" >= ");
  }
  return {};
}

QString TBaseSearchParam::GetQueryText() const {
  // Must come first: the condition still holds the field it had before, and a query on that would
  // search for something nobody asked for.
  if (IsUnknownField())
    throw unknownFieldError(UnknownFieldKey());
  if (SearchField == prmDivider)
    return QStringLiteral(") ") + SearchLogicString(ValueInt() == 1 ? logOr : logAnd) + QStringLiteral(" (");
  const QString column = SearchField.GetTableField();
  if (SearchField == prmFileDuration && SearchOperator == opEqual && !IsNull()) {
    // Durations are stored to the millisecond and shown to the second: equal means within the
    // second that starts at the value.
    const qint64 from = ValueInt();
    // For 180000 this gives >= 180000 and < 181000, so a track of 180450 ms is found as 3:00. The
    // saturating sum keeps the upper bound from wrapping to a negative number near the 64-bit
    // limit.
    return QStringLiteral("((") + column + QStringLiteral("  >= ") + QString::number(from) +
           QStringLiteral(") AND ( ") + column + QStringLiteral("  < ") + QString::number(saturatingAdd(from, 1000)) +
           QStringLiteral("))");
  }
  QString text;
  // Binary makes the server compare bytes, and so tell upper from lower case. A test for Null
  // needs none.
  if (!IsNull() && CaseSensitive)
    text = QStringLiteral(" Binary ");
  text += column + u' ' + GetOperatorText() + u' ';
  if (IsNull())
    return text + QStringLiteral("Null");
  switch (SearchField.GetValueType()) {
  case svtInteger: return text + QString::number(ValueInt());
  case svtText:
    // Only the Like operators get wildcards around the text; the others compare with the whole
    // text as entered.
    if (SearchOperator == opLike || SearchOperator == opNotLike)
      return text + likeLiteral(GetValueStr());
    return text + TDBQuery::SQLLiteral(GetValueStr());
  case svtLogic: break;
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// The list

TBaseSearchParam *TBaseSearchParamList::Add() {
  // Each condition is allocated on its own, so the pointer returned stays valid while the list
  // grows. The list owns it, and Delete or Assign ends its life.
  FItems.push_back(std::make_unique<TBaseSearchParam>());
  return FItems.back().get();
}

TBaseSearchParam *TBaseSearchParamList::Add(std::unique_ptr<TBaseSearchParam> Param) {
  FItems.push_back(std::move(Param));
  return FItems.back().get();
}

void TBaseSearchParamList::Delete(int Index) { FItems.erase(FItems.begin() + Index); }

void TBaseSearchParamList::Assign(const TBaseSearchParamList &List) {
  // Without this test the clear below would destroy the very conditions about to be copied.
  if (&List == this)
    return;
  FItems.clear();
  FItems.reserve(List.FItems.size());
  for (const auto &item : List.FItems)
    Add()->Assign(item.get());
}

// Reports the first case that applies, in the order first, last, adjacent; a list with dividers at
// both ends gives dpFirst. Expects at least one condition in the list.
TDividerPosition TBaseSearchParamList::GetDividerPosition() const {
  const auto isDivider = [this](size_t i) { return FItems[i]->SearchField == prmDivider; };
  if (isDivider(0))
    return dpFirst;
  if (isDivider(FItems.size() - 1))
    return dpLast;
  for (size_t i = 1; i < FItems.size(); ++i)
    if (isDivider(i) && isDivider(i - 1))
      return dpSeveral;
  return dpNone;
}

namespace {

/// The SQL of one condition, a value of several lines included.
QString conditionText(const TBaseSearchParam &Param) {
  if (!Param.IsGroupSearch())
    return Param.GetQueryText();
  // Lines of a negated search must all miss: "not like a Or not like b" would find nearly everything.
  const bool negated = Param.SearchOperator == opNotLike || Param.SearchOperator == opNotEqual;
  // "Like" with the lines a and b finds rows holding either one; "not like" finds rows holding
  // neither.
  const auto group = Param.CreateGroup(negated ? logAnd : logOr);
  if (group->Count() == 1)
    return group->Items(0)->GetQueryText();
  if (group->Count() == 0) {
    // Only line breaks: the empty text.
    TBaseSearchParam empty;
    // Assign brings the field and operator along, and the empty text then replaces the line
    // breaks, so this condition is no longer a group.
    empty.Assign(&Param);
    empty.SetValue(QString());
    return empty.GetQueryText();
  }
  return QStringLiteral(" (") + group->GetSearchQuery() + QStringLiteral(") ");
}

}  // namespace

QString TBaseSearchParamList::GetSearchQuery() const {
  // Groups between dividers; a divider joins the group after it to the one before by its logic.
  // Dividers with no condition on one side (at either end, or next to another) join nothing.
  QStringList groups;
  QStringList logics;  // logics[i] joins groups[i] to groups[i - 1]
  QString current;
  QString pendingLogic;
  for (const auto &item : FItems) {
    const TBaseSearchParam &param = *item;
    // Checked before the divider test and conditionText, because an unknown condition still
    // carries an earlier field and value that could pass for a divider or a group.
    if (param.IsUnknownField())
      throw unknownFieldError(param.UnknownFieldKey());
    if (param.SearchField == prmDivider) {
      // Only a divider that closes a group sets the logic. With A, divider Or, divider And, B, the
      // second one finds no open group and is skipped, which gives (A) Or (B).
      if (!current.isEmpty()) {
        groups.append(current);
        current.clear();
        pendingLogic = SearchLogicString(param.ValueInt() == 1 ? logOr : logAnd);
      }
      continue;
    }
    const QString text = conditionText(param);
    if (current.isEmpty()) {
      current = text;
      // Added when a group begins, while the group itself is added when it ends. The two lists
      // still match by index, and the first entry stays empty and unused.
      logics.append(groups.isEmpty() ? QString() : pendingLogic);
    } else {
      // The logic of a condition joins it to the one before, so that of a group's first condition
      // is not used. No brackets are set inside a group: in A Or B And C, SQL binds the And first.
      current += u' ' + SearchLogicString(param.SearchLogic) + u' ' + text;
    }
  }
  if (!current.isEmpty())
    groups.append(current);
  // A single group needs no brackets, and a list without conditions, or with dividers alone, gives
  // an empty text.
  if (groups.size() <= 1)
    return groups.isEmpty() ? QString() : groups.front();
  QString result = QStringLiteral(" (") + groups.front();
  for (qsizetype i = 1; i < groups.size(); ++i)
    result += QStringLiteral(") ") + logics[i] + QStringLiteral(" (") + groups[i];
  return result + QStringLiteral(") ");
}
