#pragma once

// The program's entries in the user's autostart list: XDG autostart files
// "$XDG_CONFIG_HOME/autostart/<title>.desktop", "<title> [1].desktop", ... An entry is recognised
// by the arguments of its Exec line (program, then parameters, then an optional "/Delay=<ms>"),
// compared exactly, never by its name. Main thread.

#include <QString>
#include <QStringList>

class TAutoStartUtil {
public:
  /// The folder of the autostart files, with a trailing "/".
  static QString AutoStartFolder();

  void AutoStart(const QString &Title, const QString &Exe, const QStringList &Parameters, bool Delete) {
    AutoStart(Title, Exe, Parameters, Delete, false);
  }
  /// DeleteAll: removes every entry that starts Exe, whatever its parameters or name. Delete: removes
  /// the entry of Exe with Parameters. Otherwise adds it when missing, under the first free name
  /// (n = 0, 1, ...: Title, Title + " [n]") with the delay n × 1000 ms.
  void AutoStart(const QString &Title, const QString &Exe, const QStringList &Parameters, bool Delete, bool DeleteAll);
  bool IsAutoStart(const QString &Title, const QString &Exe, const QStringList &Parameters) const;

  /// The file of the entry that starts Exe with Parameters (a trailing "/Delay=" argument aside);
  /// empty when none does.
  QString FindValueName(const QString &Exe, const QStringList &Parameters) const;
  /// The program and arguments of an autostart file's Exec line.
  static QStringList EntryArguments(const QString &FileName);
  /// The file name of the n-th entry of a title.
  static QString EntryFileName(const QString &Title, int N);
};

/// The program's autostart utility.
extern TAutoStartUtil AutoStartUtil;
