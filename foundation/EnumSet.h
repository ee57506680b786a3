/*
 * Keeps set membership in one 64-bit word, so that union, difference and intersection are single
 * bit operations on values of the enumeration's ordinals. The members go through one shift helper,
 * while fromMask takes a ready mask unchecked.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

/// A set of members of a small enumeration (ordinal values 0..63), as a bit mask.
/// `TEnumSet<TFontStyle>{fsBold, fsItalic}`; a value type, copied freely.
template <typename E>
class TEnumSet {
public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> members) {
    for (E m : members)
      bits_ |= bit(m);
  }

  constexpr bool contains(E m) const { return (bits_ & bit(m)) != 0; }
  constexpr bool isEmpty() const { return bits_ == 0; }
  constexpr TEnumSet &include(E m) {
    bits_ |= bit(m);
    return *this;
  }
  constexpr TEnumSet &exclude(E m) {
    bits_ &= ~bit(m);
    return *this;
  }
  constexpr std::uint64_t mask() const { return bits_; }
  static constexpr TEnumSet fromMask(std::uint64_t mask) {
    TEnumSet s;
    s.bits_ = mask;
    return s;
  }

  constexpr TEnumSet operator+(TEnumSet o) const { return fromMask(bits_ | o.bits_); }
  // Keeps what is in the left set and not in the right: {0,2} - {2,3} is 5 & ~12 = 1, which is
  // {0}.
  constexpr TEnumSet operator-(TEnumSet o) const { return fromMask(bits_ & ~o.bits_); }
  constexpr TEnumSet operator*(TEnumSet o) const { return fromMask(bits_ & o.bits_); }
  constexpr bool operator==(const TEnumSet &) const = default;

private:
  // The ordinal must lie in 0..63, as a shift by 64 or more is undefined; ordinal 3 gives 8.
  static constexpr std::uint64_t bit(E m) { return std::uint64_t{1} << static_cast<unsigned>(m); }
  std::uint64_t bits_ = 0;
};
