#pragma once

// Scanners shared by the value readers; not for use outside the value forms.

#include <QString>

#include <limits>
#include <optional>
#include <type_traits>

/// Integer text: optional leading blanks, sign, then "$" and hexadecimal digits or decimal digits.
/// Hexadecimal texts take the full unsigned width and wrap, as the stored colours need.
template <typename T>
std::optional<T> ScanInteger(const QString &text) {
  using U = std::make_unsigned_t<T>;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text[i] == u' ')
    ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  bool hex = false;
  if (i < n && text[i] == u'$') {
    hex = true;
    ++i;
  }
  if (i >= n)
    return std::nullopt;
  U value = 0;
  const U limit = hex ? std::numeric_limits<U>::max() : U(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
  const unsigned base = hex ? 16 : 10;
  for (; i < n; ++i) {
    const char16_t c = text[i].unicode();
    unsigned digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return std::nullopt;
    if (value > (limit - digit) / base)
      return std::nullopt;
    value = value * base + digit;
  }
  const U result = negative ? U(U(0) - value) : value;
  return static_cast<T>(result);
}
