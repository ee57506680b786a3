#pragma once

#include <QByteArray>
#include <QString>

/// The stored form of a secret (a password) in an ini file: RC4 under a key derived by SHA-1 from
/// four random salt bytes and the pass phrase, in Base64. Any thread may call these.

/// Empty for an empty text; a text of 0xD800 or more UTF-16 code units raises ERangeError.
QString ScrambleText(const QString &text);
/// The text that was scrambled; empty for an empty text and on any failure.
QString UnscrambleText(const QString &text);

/// The pass phrase mixed into every key. It is a setting, not a constant: the settings may replace
/// it; the default is the value that existing files were written with.
QString ScramblePassPhrase();
void SetScramblePassPhrase(const QString &passPhrase);
/// The default pass phrase.
QString DefaultScramblePassPhrase();

/// RC4 applied to `data` under `key` (encrypting and decrypting are the same operation).
QByteArray Rc4Transform(const QByteArray &key, const QByteArray &data);
/// The 128-bit RC4 key of a salt: the first 16 bytes of SHA-1 over the salt and the pass phrase.
QByteArray ScrambleKey(const QByteArray &salt, const QString &passPhrase);
