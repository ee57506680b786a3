#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

/// Formats `format` with `args` by the specifiers that message texts use:
///   "%" [index ":"] ["-"] [width] ["." precision] type, with "*" for a width or precision taken from
///   the arguments, "%%" for a percent sign, and the types d u x (integers), e f g n m (reals),
///   s (texts) and p (pointers as an integer). An index picks the argument (0-based) and the next
///   specifiers go on after it. Reals use the user's decimal separator (QLocale's default).
/// The text is data, never a printf format: a specifier that is malformed, has no argument or does
/// not fit its argument's type raises EConvertError. Surplus arguments are ignored.
QString CheckedFormat(const QString &format, const QVariantList &args);
