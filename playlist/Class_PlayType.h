#pragma once

// The kind of a list file and of a list item, with what hangs on each value: the short identifier
// stored in files, caption, colours, list-file extension, key reading and writing, report values.

#include "foundation/DataLists.h"
#include "foundation/DataObjects.h"
#include "foundation/EnumSet.h"
#include "foundation/Values.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

enum class TPlayType : std::uint8_t { ptNone, ptFile, ptMusic, ptProgram, ptAdvertise, ptNews, ptJingle, ptSource };
using TPlayTypeSet = TEnumSet<TPlayType>;

constexpr int PlayTypeCount = 8;

/// Operations on a TPlayType value; all pure, any thread.
struct TPlayTypeHelper {
  /// The translated caption; empty for a value outside the eight.
  static QString Caption(TPlayType value);
  /// 0x00BBGGRR; white for ptNone and for values outside the table.
  static TColor Color(TPlayType value, bool Light);
  /// With its point; ".fpl" for ptNone, ptFile and anything unknown.
  static QString Extension(TPlayType value);
  /// The short identifier ("Mus", "Jin" ...); raises for a value outside the eight.
  static QString ToString(TPlayType value);
  /// The first play type whose identifier equals the text ignoring case; ptNone otherwise.
  static TPlayType FromString(const QString &text);
  static bool Read(TPlayType &value, const QString &Key, const QString &Param, const QString &Value);
  /// Always writes the line, also "Key=" for ptNone.
  static void Write(TPlayType value, QStringList &SL, const QString &Key);
  static void ReportFields(QStringList &Fields, const QString &Prefix);
  static bool ReportValue(TPlayType value, const QString &VarName, QVariant &Value, const QString &Prefix);
};

/// The colour item of one play type; its identifier is the short identifier.
class TPlayTypeProp : public TColorProp {
  TALVENOR_DATA_OBJECT(TPlayTypeProp)
public:
  TPlayType PlayType = TPlayType::ptNone;

  TPlayTypeProp() = default;
  explicit TPlayTypeProp(TPlayType APlayType);
  /// The source must be a TPlayTypeProp (EInvalidCast).
  void Assign(const TAbstractData &Value) override;
  QString GetCaption() const override { return TPlayTypeHelper::Caption(PlayType); }
};

/// One item per play type of a set, in ordinal order.
class TPlayTypeProps : public TBasicIDPropList<TPlayTypeProp> {
public:
  explicit TPlayTypeProps(TPlayTypeSet PlayTypes);
};
