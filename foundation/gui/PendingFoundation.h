/*
 * Inline helpers for value texts, colours, input state and screen geometry, kept in a namespace of
 * their own so that they do not clash with global functions of the same names. Each works alone
 * and keeps no state between calls. The number and time readers give back the caller's default
 * when the number or clock part does not parse. Times are counted in days, 86400000 milliseconds
 * each.
 */
#pragma once
// TEMPORARY stand-ins for foundation helpers owned by other branches that have not reached main yet
// (language texts, value text forms, time/colour/input-state utilities, system utilities).
// Each one is replaced by the real helper as soon as it lands; nothing else may include this file.

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QThread>
#include <QTime>

#include <cmath>
#include <cstdint>

namespace pending {

inline QString LangText(const QString &key) { return key; }

inline bool IsCtrlDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }
inline bool IsLeftButtonDown() { return QGuiApplication::mouseButtons() & Qt::LeftButton; }

inline void DebugOutput(const QString &text) { qDebug("%s", qUtf8Printable(text)); }

// Falls back to the primary screen, then to a fixed rectangle, so the result has a size even
// without a screen.
inline QRect GetWorkAreaRect(QScreen *screen) {
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

inline QColor Darker(const QColor &c, int percent) {
  // Takes `percent` of each channel away: 200 at 25 becomes 150, and 100 percent gives black.
  // Alpha is not carried over.
  auto ch = [percent](int v) { return v - static_cast<int>(std::lround(v * percent / 100.0)); };
  return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
}
inline QColor Lighter(const QColor &c, int percent) {
  // Closes `percent` of the distance to 255: 200 at 20 becomes 200 + 11 = 211, and 100 percent
  // gives white.
  auto ch = [percent](int v) { return v + static_cast<int>(std::lround((255 - v) * percent / 100.0)); };
  return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
}

inline double FloatFromString(QString text, double def) {
  // After both replacements comma and point mean the same, so "1,5" and "1.5" read as 1.5. A text
  // with both, such as "1,234.5", ends up with two points and yields `def`.
  text.replace(QLatin1Char('.'), QLatin1Char(','));
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok ? v : def;
}

inline double FloatRound(double value, int n) {
  // Zero digits cut the fraction off, so 2.9 gives 2.
  if (n == 0)
    return std::trunc(value);
  n = std::abs(n);
  const double scale = std::pow(10.0, n);
  // With 1.256 and two digits, d is 25.6, the next digit is 6, and 26 / 100 makes the result 1.26.
  const double d = (value - std::trunc(value)) * scale;
  const double next = std::nearbyint((d - std::trunc(d)) * 10);
  return std::trunc(value) + (std::trunc(d) + (next >= 5 ? 1 : 0)) / scale;
}

inline double TimeFromString(QString text, double def) {
  if (text.isEmpty())
    return def;
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  int days = 0;
  // For "[2] 01:30,5" days is 2, the "5" is padded to 500 ms, and "01:30" is filled up from the
  // left to "00:01:30"; the result is 2 + 90500 / 86400000.
  if (text.startsWith(QLatin1Char('['))) {
    const int close = text.indexOf(QLatin1Char(']'));
    days = text.mid(1, close - 1).trimmed().toInt();
    text = text.mid(close + 1).trimmed();
  }
  int ms = 0;
  const int dot = text.indexOf(QLatin1Char('.'));
  if (dot >= 0) {
    ms = text.mid(dot + 1).leftJustified(3, QLatin1Char('0')).toInt();
    text = text.left(dot);
  }
  if (text.size() < 8)
    text = QStringLiteral("00:00:00").left(8 - text.size()) + text;
  const QTime t = QTime::fromString(text, QStringLiteral("hh:mm:ss"));
  if (!t.isValid())
    return def;
  return days + (t.msecsSinceStartOfDay() + ms) / 86400000.0;
}

/// Display form of a time ("[d] hh:mm:ss,zzz" or "mm:ss"), digits after the point cut, not rounded.
inline QString TimeToStr(int digits, bool useHms, double time) {
  const QLocale loc;
  const QString sep = QStringLiteral(":");
  const QString sign = time < 0 ? QStringLiteral("-") : QString();
  // Rounding to whole milliseconds first keeps floating-point noise from showing one unit less
  // once the digits are cut.
  const double v = std::nearbyint(std::fabs(time) * 86400000.0) / 86400000.0;
  const auto days = static_cast<std::int64_t>(v);
  // Above 1000 days the day count is left out of the text.
  const bool showDays = days > 0 && days <= 1000;
  const auto ms = static_cast<std::int64_t>(std::nearbyint((v - days) * 86400000.0));
  const int h = static_cast<int>(ms / 3600000), m = static_cast<int>(ms / 60000 % 60),
            s = static_cast<int>(ms / 1000 % 60), z = static_cast<int>(ms % 1000);
  auto two = [](int x) { return QString::number(x).rightJustified(2, QLatin1Char('0')); };
  // Hours appear when they are not zero, when asked for, or when days are shown. 90500 ms with one
  // digit and no forced hours gives "01:30" plus the locale's decimal point and "5".
  QString clock = (h != 0 || showDays || useHms) ? two(h) + sep + two(m) + sep + two(s) : two(m) + sep + two(s);
  if (digits > 0)
    clock += loc.decimalPoint() + QString::number(z).rightJustified(3, QLatin1Char('0')).left(digits);
  return sign + (showDays ? QStringLiteral("[%1] ").arg(days) : QString()) + clock;
}

}  // namespace pending

namespace pending {
enum TTimeAccuracy { taSec, taDSec, taSSec, taMSec };
}  // namespace pending
