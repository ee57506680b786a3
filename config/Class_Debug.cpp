/*
 * Collects log lines in a TDebug object and appends them to a file named by the day. Add puts a
 * prefix before each line and keeps it in the object; Save writes the collected lines in one go if
 * logging is on. The Log functions do both on a temporary object. The switch and the folder are
 * one state for the whole process, set by InitByFolder and read under its mutex.
 */
#include "config/Class_Debug.h"

#include "foundation/File_Functions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <mutex>

namespace {

struct DebugState {
  std::mutex lock;  // guards the two fields and every append
  bool enabled = false;
  QString folder;
};

// A local static is built on first use, so the initialiser below, which runs during static
// initialisation, finds the mutex already constructed.
DebugState &state() {
  static DebugState s;
  return s;
}

// The folder follows the program until the settings name the data folder's.
const bool initialised = [] {
  TDebug::InitByFolder(QString());
  return true;
}();

}  // namespace

QString TDebug::GetTimePrefix() {
  return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral(" | ");
}

// The time "hh:mm:ss.zzz" takes 12 characters and a blank follows, so 13 blanks put the bar in the
// same column as under GetTimePrefix.
QString TDebug::BlankPrefix() { return QString(13, QLatin1Char(' ')) + QStringLiteral("| "); }

// "Open" with the parameters a and b and the result ok gives "Open(a, b) => ok"; an empty list or
// result leaves its part out, brackets or arrow included.
QString TDebug::CallText(const QString &Str, const QStringList &AParams, const QString &AResult) {
  QString text = Str;
  if (!AParams.isEmpty())
    text += QLatin1Char('(') + AParams.join(QStringLiteral(", ")) + QLatin1Char(')');
  if (!AResult.isEmpty())
    text += QStringLiteral(" => ") + AResult;
  return text;
}

TDebug &TDebug::Add(const QString &Str, bool UseTime) {
  DebugLog << (UseTime ? GetTimePrefix() : BlankPrefix()) + Str;
  return *this;
}

TDebug &TDebug::Add(const QString &Str, const QStringList &AParams, const QString &AResult, bool UseTime) {
  return Add(CallText(Str, AParams, AResult), UseTime);
}

TDebug &TDebug::Add(const QString &Str, const std::exception &E, bool UseTime) {
  return Add(Str + QStringLiteral(" => Error:") + QString::fromUtf8(E.what()), UseTime);
}

TDebug &TDebug::Save() {
  if (DebugLog.isEmpty())
    return *this;
  DebugState &s = state();
  std::lock_guard guard(s.lock);
  // The switch is checked under the same lock as the append, so InitByFolder cannot change the
  // folder halfway through. Returning here keeps the collected lines in the object.
  if (!s.enabled || s.folder.isEmpty())
    return *this;
  if (!QDir().mkpath(s.folder))
    return *this;
  QByteArray bytes;
  for (const QString &line : std::as_const(DebugLog))
    bytes += line.toUtf8() + '\n';
  QFile file(s.folder + QStringLiteral("debug-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
             QStringLiteral(".log"));
  // One write per save: the lines of one call stay together in the file.
  if (file.open(QIODevice::WriteOnly | QIODevice::Append))
    file.write(bytes);
  // Emptied so that a second Save on the same object does not write these lines again.
  DebugLog.clear();
  return *this;
}

void TDebug::InitByFolder(const QString &ADebugFolder) { InitByFolder(ADebugFolder, TFileUtil::ProcessArguments()); }

void TDebug::InitByFolder(const QString &ADebugFolder, const QStringList &AArguments) {
  DebugState &s = state();
  std::lock_guard guard(s.lock);
  // Each call works out the switch anew from the arguments it is given, so a later call can turn
  // logging off as well as on.
  s.enabled = TFileUtil::HasParam(AArguments, QStringLiteral("debug"));
  // The libraries' diagnostics ("talvenor.*" logging categories) are heard with the switch only.
  QLoggingCategory::setFilterRules(s.enabled ? QStringLiteral("talvenor.*.debug=true") : QString());
  s.folder =
      ADebugFolder.isEmpty() ? TFileUtil::ExeFolder() + QStringLiteral("Debug/") : TFileUtil::AddSlash(ADebugFolder);
}

bool TDebug::DebugEnabled() {
  std::lock_guard guard(state().lock);
  return state().enabled;
}

QString TDebug::DebugFolder() {
  std::lock_guard guard(state().lock);
  return state().folder;
}

// DebugFolder takes and releases the mutex itself; calling this while holding that mutex would
// deadlock.
QString TDebug::FileName() {
  return DebugFolder() + QStringLiteral("debug-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
         QStringLiteral(".log");
}

// Asking first spares the formatting when logging is off; Save still checks again, since the state
// may change in between.
void TDebug::Log(const QString &Text) {
  if (DebugEnabled())
    TDebug().Add(Text).Save();
}

void TDebug::Log(const QString &Str, const QStringList &AParams, const QString &AResult) {
  if (DebugEnabled())
    TDebug().Add(Str, AParams, AResult).Save();
}

void TDebug::Log(const QString &Str, const std::exception &E) {
  if (DebugEnabled())
    TDebug().Add(Str, E).Save();
}

void TDebug::Log(const QStringList &Lines) {
  if (!DebugEnabled() || Lines.isEmpty())
    return;
  TDebug debug;
  // Only the first line gets the time; the rest get blanks and so read as one entry.
  for (qsizetype i = 0; i < Lines.size(); ++i)
    debug.Add(Lines[i], i == 0);
  debug.Save();
}
