#pragma once

// The debug log: plain UTF-8 text, one file a day ("debug-yyyy-mm-dd.log") in the debug folder,
// written only when the program runs with the switch "debug". Any thread may log: each call
// works on an object of its own and the appends of all threads go through one mutex, so lines
// of different calls never interleave.

#include <QStringList>

#include <exception>

class TDebug {
public:
  /// Lines collected by this object, not yet written.
  QStringList DebugLog;

  TDebug() = default;

  /// One line, with the time of day in front when UseTime, else under the texts of earlier lines.
  TDebug &Add(const QString &Str, bool UseTime = true);
  /// The call text: name, "(" parameters joined by ", " ")" when there are any, " => " result.
  TDebug &Add(const QString &Str, const QStringList &AParams, const QString &AResult, bool UseTime = true);
  /// Name + " => Error:" + the exception's message.
  TDebug &Add(const QString &Str, const std::exception &E, bool UseTime = true);
  TDebug &New(const QString &Str) { return Add(Str, true); }
  TDebug &New(const QString &Str, const QStringList &AParams, const QString &AResult) {
    return Add(Str, AParams, AResult, true);
  }
  /// Appends the collected lines to today's file when logging is on; errors are swallowed.
  TDebug &Save();

  /// "hh:nn:ss.zzz | " of now.
  static QString GetTimePrefix();
  /// 13 blanks and "| ".
  static QString BlankPrefix();
  static QString CallText(const QString &Str, const QStringList &AParams, const QString &AResult);

  /// Logging is on when the arguments (the program first) hold the switch "debug"; the folder
  /// gets a trailing "/", an empty one means the program folder + "Debug/".
  static void InitByFolder(const QString &ADebugFolder);
  static void InitByFolder(const QString &ADebugFolder, const QStringList &AArguments);
  static bool DebugEnabled();
  static QString DebugFolder();
  /// Today's file.
  static QString FileName();

  static void Log(const QString &Text);
  static void Log(const QString &Str, const QStringList &AParams, const QString &AResult);
  static void Log(const QString &Str, const std::exception &E);
  /// The first line with time, the others under it, written together.
  static void Log(const QStringList &Lines);
};
