/*
 * Turns a text into Base64 of four salt bytes followed by an RC4 stream, and back. ScrambleText
 * puts the text's length in front as one UTF-16 unit, pads with random letters and encrypts the
 * UTF-8 bytes; UnscrambleText reverses the steps and cuts the padding off by that length. Both
 * take the key from the salt and the pass phrase set at that moment, so a text reads back only
 * under the phrase it was written with. That phrase is the one shared state and is guarded by a
 * mutex.
 */
#include "foundation/KZCrypt.h"

#include "foundation/Exceptions.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <array>
#include <utility>

namespace {

constexpr int kSaltSize = 4;
constexpr int kMinPlainChars = 32;
constexpr int kKeySize = 16;  // the default RC4 key length of the stock full-RSA provider: 128 bits

QMutex passPhraseLock;
// Hands out a reference to the shared phrase, so the caller must hold passPhraseLock for as long
// as it uses it.
QString &passPhraseSlot() {
  static QString phrase = DefaultScramblePassPhrase();
  return phrase;
}

}  // namespace

QString DefaultScramblePassPhrase() { return QStringLiteral("7.2058"); }

QString ScramblePassPhrase() {
  QMutexLocker lock(&passPhraseLock);
  return passPhraseSlot();
}

void SetScramblePassPhrase(const QString &passPhrase) {
  QMutexLocker lock(&passPhraseLock);
  passPhraseSlot() = passPhrase;
}

QByteArray Rc4Transform(const QByteArray &key, const QByteArray &data) {
  if (key.isEmpty())
    return data;
  std::array<unsigned char, 256> s{};
  for (int i = 0; i < 256; ++i)
    s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  QByteArray out(data.size(), Qt::Uninitialized);
  for (qsizetype n = 0, i = 0, j = 0; n < data.size(); ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    out[n] = static_cast<char>(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
  }
  return out;
}

QByteArray ScrambleKey(const QByteArray &salt, const QString &passPhrase) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  hash.addData(salt);
  hash.addData(passPhrase.toUtf8());
  return hash.result().left(kKeySize);
}

QString ScrambleText(const QString &text) {
  if (text.isEmpty())
    return {};
  // The length has to fit one UTF-16 unit below the surrogates, which start at 0xD800 and do not
  // survive UTF-8 alone.
  if (text.size() >= 0xD800)
    throw ERangeError(QStringLiteral("Text too long to scramble"));
  QString s = QChar(static_cast<char16_t>(text.size())) + text;
  auto *random = QRandomGenerator::global();
  while (s.size() < kMinPlainChars)
    s += QChar(static_cast<char16_t>(u'A' + random->bounded(26)));
  QByteArray salt(kSaltSize, Qt::Uninitialized);
  for (char &b : salt)
    b = static_cast<char>(random->bounded(256));
  const QByteArray cipher = Rc4Transform(ScrambleKey(salt, ScramblePassPhrase()), s.toUtf8());
  return QString::fromLatin1((salt + cipher).toBase64());
}

QString UnscrambleText(const QString &text) {
  if (text.isEmpty())
    return {};
  const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() <= kSaltSize)
    return {};
  const QByteArray salt = decoded.decoded.left(kSaltSize);
  const QByteArray plain = Rc4Transform(ScrambleKey(salt, ScramblePassPhrase()), decoded.decoded.mid(kSaltSize));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString s = utf8.decode(plain);
  if (utf8.hasError() || s.isEmpty())
    return {};
  // "abc" was stored as U+0003, "abc" and 28 padding letters, 32 units in all; this takes 3 units
  // from position 1.
  return s.mid(1, s.at(0).unicode());
}
