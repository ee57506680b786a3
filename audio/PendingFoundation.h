#pragma once
// PRIVATE STAND-INS for foundation routines that have not landed on main yet.
// Each one goes away (callers switch to the foundation's routine) as soon as it lands;
// nothing outside audio/ and media/ may include this header.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <limits>

/// Blanks and control characters cut at both ends.
inline QString StrTrim(const QString &AText) {
  qsizetype b = 0, e = AText.size();
  while (b < e && AText.at(b).unicode() <= 32)
    ++b;
  while (e > b && AText.at(e - 1).unicode() <= 32)
    --e;
  return AText.mid(b, e - b);
}

/// Bytes in the ANSI code page (Windows-1251) as text.
inline QString AnsiToString(const QByteArray &ABytes) {
  QStringDecoder decoder("windows-1251");
  return decoder.isValid() ? QString(decoder(ABytes)) : QString::fromLatin1(ABytes);
}

inline bool StrSameText(const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

#include "foundation/Exceptions.h"

#include <zlib.h>

/// Milliseconds; the int64 maximum means no limit.
using TDurationMs = int64_t;
inline constexpr TDurationMs kDurationMsMax = std::numeric_limits<int64_t>::max();

inline int IntFromString(const QString &AText, int ADefault) {
  bool ok = false;
  const int v = AText.trimmed().toInt(&ok, 10);
  return ok ? v : ADefault;
}

inline QString BytesToBase64(const QByteArray &ABytes) { return QString::fromLatin1(ABytes.toBase64()); }

inline QByteArray BytesFromBase64(const QString &AText) {
  auto r = QByteArray::fromBase64Encoding(AText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!r)
    throw EConvertError(QStringLiteral("Invalid Base64 text"));
  return *r;
}

inline QString BytesToPackedText(const QByteArray &ABytes) {
  uLongf size = compressBound(uLong(ABytes.size()));
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(ABytes.constData()),
                uLong(ABytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw EConvertError(QStringLiteral("Compression failed"));
  out.resize(qsizetype(size));
  return BytesToBase64(out);
}

inline QByteArray BytesFromPackedText(const QString &AText) {
  const QByteArray packed = BytesFromBase64(AText);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK)
    throw EConvertError(QStringLiteral("Decompression failed"));
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
  zs.avail_in = uInt(packed.size());
  QByteArray out;
  char buf[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef *>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, qsizetype(sizeof buf - zs.avail_out));
    if (rc == Z_BUF_ERROR && zs.avail_in == 0)
      break;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END)
    throw EConvertError(QStringLiteral("Decompression failed"));
  return out;
}

/// Seconds as a real: "." or "," as decimal separator; ADefault when the text does not convert.
inline double FloatFromString(const QString &AText, double ADefault) {
  bool ok = false;
  QString t = AText;
  t.replace(u',', u'.');
  const double v = t.toDouble(&ok);
  return ok ? v : ADefault;
}

/// Rounds at the N-th decimal (a negative value is cut toward zero beyond it).
inline double FloatRound(double AValue, int N) {
  if (N == 0)
    return std::trunc(AValue);
  const double scale = std::pow(10.0, std::abs(N));
  double ip = 0;
  const double d = std::modf(AValue, &ip) * scale;
  double dInt = 0;
  const double next = std::nearbyint(std::modf(d, &dInt) * 10.0);
  return ip + (dInt + (next >= 5 ? 1 : 0)) / scale;
}

/// A real in general form with "," as decimal separator.
inline QString FloatToString(double AValue) {
  QString s = QString::number(AValue, 'g', 15);
  s.replace(u'.', u',');
  return s;
}

inline QString BoolToString(bool AValue) { return AValue ? QStringLiteral("True") : QStringLiteral("False"); }
inline bool BoolFromString(const QString &AText) { return AText.compare(u"True", Qt::CaseInsensitive) == 0; }

/// The language text of a key; the key itself while no language is loaded.
inline QString LangText(const QString &AKey) { return AKey; }

/// Removes Prefix and its point from the start of Name (ignoring case).
inline bool StripDottedPrefix(QString &AName, const QString &APrefix) {
  if (APrefix.isEmpty())
    return true;
  if (AName == APrefix) {
    AName.clear();
    return true;
  }
  const QString dotted = APrefix.endsWith(u'.') ? APrefix : APrefix + u'.';
  if (!AName.startsWith(dotted, Qt::CaseInsensitive))
    return false;
  AName = AName.mid(dotted.size());
  return true;
}

inline QString DottedPrefix(const QString &A) { return A.isEmpty() || A.endsWith(u'.') ? A : A + u'.'; }
inline void AddDottedName(QStringList &AList, const QString &AName, const QString &APrefix) {
  AList.append(DottedPrefix(APrefix) + AName);
}
