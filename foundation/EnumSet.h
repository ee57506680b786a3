#pragma once

#include <cstdint>
#include <initializer_list>

/// A set of the members of an enumeration with at most 64 members (the sets of the program's
/// option and type enumerations). Members are tested and iterated in member order.
template <typename E>
class TEnumSet {
public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> members) {
    for (E m : members) bits_ |= bit(m);
  }

  constexpr bool Contains(E m) const { return (bits_ & bit(m)) != 0; }
  constexpr bool IsEmpty() const { return bits_ == 0; }
  constexpr TEnumSet &Include(E m) { bits_ |= bit(m); return *this; }
  constexpr TEnumSet &Exclude(E m) { bits_ &= ~bit(m); return *this; }
  constexpr TEnumSet With(E m) const { TEnumSet r = *this; return r.Include(m); }
  constexpr TEnumSet Without(E m) const { TEnumSet r = *this; return r.Exclude(m); }
  constexpr bool operator==(const TEnumSet &) const = default;
  constexpr std::uint64_t Bits() const { return bits_; }

  /// Calls f(member) for every member in member order.
  template <typename F>
  constexpr void ForEach(F &&f) const {
    for (unsigned i = 0; i < 64; ++i)
      if (bits_ & (std::uint64_t(1) << i)) f(static_cast<E>(i));
  }

private:
  static constexpr std::uint64_t bit(E m) { return std::uint64_t(1) << static_cast<unsigned>(m); }
  std::uint64_t bits_ = 0;
};
