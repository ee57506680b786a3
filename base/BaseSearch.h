#pragma once

// Search conditions over the joined file row (TBaseFileStore::FileSelectSQL): the searchable
// fields, the operators and logics, one condition (`TBaseSearchParam`) and the list of them
// (`TBaseSearchParamList`), whose `GetSearchQuery` makes the text of the SQL condition.
//
// What reaches the SQL text: only the fixed pieces below (column names of the field table,
// operator texts, "Binary", "And", "Or", brackets), decimal 64-bit integers and literals made by
// TDBQuery::SQLLiteral / SQLValue for the session's pinned sql_mode. A user's value never
// changes the shape of the statement.
//
// Text values: Like and NotLike search for the text anywhere in the column: "*" stands for any
// text ("%"), unless the value holds "**", which then stands for a literal "*" (single "*" stay);
// "%" and "_" keep their SQL meaning; a backslash matches itself. Equal and the ordering operators
// compare the text as typed. A value of several lines (CR LF, LF or CR; empty lines dropped)
// searches for any of its lines (for NotLike and NotEqual: for none of them).
//
// Conditions and lists are plain values of the thread that uses them.

#include "base/BaseTableType.h"
#include "foundation/EnumSet.h"
#include "foundation/Exceptions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

/// A search that cannot be sent: no condition, or a condition whose field this program does not
/// know. The message is the language text for the user.
TALVENOR_DECLARE_EXCEPTION(EBaseSearchError, Exception);

// ---------------------------------------------------------------------------------------------
// Fields

/// The searchable fields; the numeric value is the member's position (0..28).
enum class TBaseSearchFieldType : std::uint8_t {
  prmDivider,
  prmPartitionName,
  prmFileName,
  prmFilePath,
  prmFileSong,
  prmFileTitle,
  prmFileYear,
  prmFileTrack,
  prmFileDuration,
  prmFileIntroTime,
  prmFileOutroTime,
  prmFileCD,
  prmFileSize,
  prmFileChannels,
  prmFileSampleRate,
  prmFileBitRate,
  prmAlbumName,
  prmArtistName,
  prmComposerName,
  prmCountryName,
  prmFadeName,
  prmInfoName,
  prmMoodName,
  prmRateName,
  prmStyleName,
  prmTempName,
  prmTextAuthorName,
  prmProducerName,
  prmTypeName,
};
using enum TBaseSearchFieldType;
inline constexpr int BaseSearchFieldCount = 29;

/// The kind of a field's value.
enum class TBaseSearchValueType : std::uint8_t { svtLogic, svtInteger, svtText };
using enum TBaseSearchValueType;

// ---------------------------------------------------------------------------------------------
// Operators and logics

enum class TBaseSearchOperator : std::uint8_t {
  opLike,
  opNotLike,
  opEqual,
  opNotEqual,
  opLess,
  opLessOrEqual,
  opGreater,
  opGreaterOrEqual,
};
using enum TBaseSearchOperator;
using TBaseSearchOperators = TEnumSet<TBaseSearchOperator>;

/// "Like", "NotLike", ... "GreaterOrEqual" (the template keys).
QString SearchOperatorString(TBaseSearchOperator Op);
/// The language text of "LogicLike" .. "LogicGreaterOrEqual".
QString SearchOperatorCaption(TBaseSearchOperator Op);
/// The member whose key equals the text exactly; opLike otherwise.
TBaseSearchOperator SearchOperatorParse(const QString &AValue);
/// When Param equals Name ignoring case: Op parsed from Value, true. Else false, Op unchanged.
bool SearchOperatorRead(const QString &Name, const QString &Param, const QString &Value, TBaseSearchOperator &Op);
/// Appends the line Name "=" key.
void SearchOperatorWrite(QStringList &SL, const QString &Name, TBaseSearchOperator Op);

enum class TBaseSearchLogic : std::uint8_t { logAnd, logOr };
using enum TBaseSearchLogic;

/// "And" or "Or" (in statements and templates).
QString SearchLogicString(TBaseSearchLogic Logic);
/// The language text of "And" or "Or".
QString SearchLogicCaption(TBaseSearchLogic Logic);
/// "And" or "Or" exactly; logAnd otherwise.
TBaseSearchLogic SearchLogicParse(const QString &AValue);

/// Where a list's dividers stand (for the search window's warnings).
enum class TDividerPosition : std::uint8_t { dpNone, dpFirst, dpSeveral, dpLast };
using enum TDividerPosition;

/// One searchable field and what the table of fields says of it.
struct TBaseSearchField {
  TBaseSearchFieldType Value = prmDivider;

  constexpr TBaseSearchField() = default;
  constexpr TBaseSearchField(TBaseSearchFieldType AValue) : Value(AValue) {}
  /// Equality with fields and members goes through this conversion.
  constexpr operator TBaseSearchFieldType() const { return Value; }

  /// The language text of the caption key ("Data_File_Name", ...).
  QString GetCaption() const;
  /// The column of the joined file row; empty for the divider.
  QString GetTableField() const;
  /// The field offers case-sensitive search.
  bool IsCaseSensitive() const;
  /// The template key ("FileName", "SampleRate", ...).
  QString GetString() const;
  /// The table whose values the condition editor offers; tblNone for the divider.
  TBaseTableType GetTable() const;
  /// opEqual .. opGreaterOrEqual for integer fields, all eight for the others.
  TBaseSearchOperators GetSearchOperators() const;
  TBaseSearchValueType GetValueType() const;

  /// The member whose template key equals the text ignoring case; prmDivider when none does.
  static TBaseSearchField Parse(const QString &AValue);
  /// The member whose template key equals the text ignoring case; false when none does.
  static bool TryParse(const QString &AValue, TBaseSearchField &Field);
};

// ---------------------------------------------------------------------------------------------
// Conditions

class TBaseSearchParamList;

/// One condition: field, operator, value, case flag and the logic that joins it to the one before.
class TBaseSearchParam {
public:
  /// Null, an integer (integer fields; the logic ordinal for a divider) or a text (text fields).
  using TValue = std::variant<std::monostate, qint64, QString>;

  bool CaseSensitive = false;
  TBaseSearchField SearchField = prmFileName;
  TBaseSearchOperator SearchOperator = opLike;
  TBaseSearchLogic SearchLogic = logAnd;

  TBaseSearchParam() { Clear(); }

  /// FileName, Like, And, null, no case; forgets an unknown field.
  void Clear();
  /// Field, operator, value and case flag (not SearchLogic); nothing for none.
  void Assign(const TBaseSearchParam *Param);

  const TValue &Value() const { return FValue; }
  /// Takes the value in the kind the field asks (a text for an integer field is read as by
  /// SetValueStr, an integer for a text field becomes its decimal text); the caption of no value
  /// ("<- " None " ->") becomes null.
  void SetValue(const TValue &AValue);
  bool IsNull() const { return std::holds_alternative<std::monostate>(FValue); }
  /// The value as an integer; 0 when null or a text.
  qint64 ValueInt() const;
  /// Empty when null; "And"/"Or" for a divider; the decimal value of an integer field; the text.
  QString GetValueStr() const;
  /// Null first; an integer field takes the text as a decimal integer (saturated beyond 64 bits,
  /// 0 when it is no number), a divider its logic's ordinal, a text field the text itself.
  void SetValueStr(const QString &AValue);

  /// The value as the condition list shows it.
  QString ValueCaption() const;
  /// "Yes"/"No" by CaseSensitive for a field that offers it; empty otherwise.
  QString CaseCaption() const;
  /// A text field whose value holds a line break (CR LF, LF or CR).
  bool IsGroupSearch() const;
  /// For a group search, one condition per non-empty line of the value, each with this field,
  /// operator and case flag and ALogic; none otherwise.
  std::unique_ptr<TBaseSearchParamList> CreateGroup(TBaseSearchLogic ALogic) const;

  /// One key of a template file (ignoring case): "Param", "Operator", "Value", "CaseSensitive".
  /// True when it was one of them (or, for a condition of an unknown field, any non-empty key).
  bool Read(const QString &Param, const QString &Value);
  /// Appends the condition's template lines: Param, Operator, one "Value=" line per line of a
  /// non-null value, CaseSensitive for fields that offer it. An unknown field's lines as read.
  void AddData(QStringList &SL) const;

  /// The condition's SQL text (a divider: ") And (" / ") Or ("). Raises EBaseSearchError for an
  /// unknown field. A group search is the list's business (GetSearchQuery).
  QString GetQueryText() const;
  /// The operator's SQL text for the field's kind and the value.
  QString GetOperatorText() const;

  /// The condition was read with a Param key that names no field: it is kept to be written back
  /// as read, and a search that holds it is refused.
  bool IsUnknownField() const { return !FUnknown.empty(); }
  /// The Param value of an unknown field; empty otherwise.
  QString UnknownFieldKey() const;

private:
  TValue FValue;
  /// Key and value of each line of a condition whose field is unknown, in file order.
  std::vector<std::pair<QString, QString>> FUnknown;
};

/// An owning list of conditions, in order.
class TBaseSearchParamList {
public:
  TBaseSearchParamList() = default;
  TBaseSearchParamList(const TBaseSearchParamList &) = delete;
  TBaseSearchParamList &operator=(const TBaseSearchParamList &) = delete;

  int Count() const { return int(FItems.size()); }
  TBaseSearchParam *Items(int Index) const { return FItems.at(size_t(Index)).get(); }
  TBaseSearchParam *operator[](int Index) const { return Items(Index); }
  /// Appends a new condition (Clear state) and returns it.
  TBaseSearchParam *Add();
  TBaseSearchParam *Add(std::unique_ptr<TBaseSearchParam> Param);
  void Delete(int Index);
  void Clear() { FItems.clear(); }

  /// Empties the list, then appends a copy (Assign: without SearchLogic) of each condition.
  void Assign(const TBaseSearchParamList &List);
  /// dpFirst, else dpLast, else dpSeveral (two dividers next to each other), else dpNone. The
  /// list must hold at least one condition.
  TDividerPosition GetDividerPosition() const;
  /// The SQL condition; empty when the list makes none (no conditions, only dividers). Dividers
  /// at either end and empty groups are left out. Raises EBaseSearchError for a condition of an
  /// unknown field.
  QString GetSearchQuery() const;

private:
  std::vector<std::unique_ptr<TBaseSearchParam>> FItems;
};
