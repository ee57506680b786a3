#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

/// Root of every error the program raises on purpose. It carries a message text (English for
/// programming errors, translated for user-facing ones) and the class name that error reports
/// show ("EConvertError", ...). Catch `Exception` where any of the program's errors may arrive.
class Exception : public std::exception {
public:
  explicit Exception(const QString &message) : message_(message), utf8_(message.toUtf8()) {}

  const QString &message() const noexcept { return message_; }
  /// The message as UTF-8, for std::exception users.
  const char *what() const noexcept override { return utf8_.constData(); }
  /// The error's class name as reports show it.
  virtual const char *className() const noexcept { return "Exception"; }

private:
  QString message_;
  QByteArray utf8_;
};

/// Declares an error class `Name` derived from `Base` whose report name is "Name".
#define TALVENOR_DECLARE_EXCEPTION(Name, Base)                        \
  class Name : public Base {                                          \
  public:                                                             \
    using Base::Base;                                                 \
    const char *className() const noexcept override { return #Name; } \
  }

/// A text could not be converted to a value (a number, a date, ...).
TALVENOR_DECLARE_EXCEPTION(EConvertError, Exception);
/// An index or value lies outside its allowed range.
TALVENOR_DECLARE_EXCEPTION(ERangeError, Exception);
/// A file could not be opened, read or written.
TALVENOR_DECLARE_EXCEPTION(EFileError, Exception);
