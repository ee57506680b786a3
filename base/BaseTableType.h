#pragma once

// The tables of the music base (`TBaseTableType`): each by member, name and caption.

#include <QString>
#include <cstdint>

/// The tables of the music base, stored in one byte; the numeric value is the member's position.
class TBaseTableType {
public:
  enum Value : std::uint8_t {
    tblNone,
    tblFile,
    tblArtist,
    tblAlbum,
    tblMood,
    tblTempo,
    tblRate,
    tblStyle,
    tblType,
    tblCountry,
    tblSex,
    tblFade,
    tblComposer,
    tblTextAuthor,
    tblInfo,
    tblPartition,
    tblUser,
    tblProducer,
  };
  static constexpr int Count = 18;

  constexpr TBaseTableType(Value AValue = tblNone) : value_(AValue) {}
  constexpr operator Value() const { return value_; }

  /// The table's name in the database; empty for tblNone. Raises outside the members.
  static QString GetTableName(TBaseTableType AType);
  /// The language text of "Data_" + table name. Raises "Unknown Table type <member>" for tblNone
  /// and outside the members.
  static QString GetCaption(TBaseTableType AType);
  /// The member whose table name equals the text ignoring the case of A..Z; tblNone otherwise
  /// (the empty text included).
  static TBaseTableType Parse(const QString &ATableName);
  /// The member's name in the enumeration ("tblFade"); the number outside the members.
  static QString MemberName(TBaseTableType AType);

private:
  Value value_;
};
static_assert(sizeof(TBaseTableType) == 1);

using enum TBaseTableType::Value;
