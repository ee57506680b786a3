/*
 * Starts other programs, captured, detached or waited for, and builds desktop services on top:
 * opening documents, writing mail, asking for default handlers and selecting files. ShellOpenFile
 * resolves desktop entries through ResolveLink before it hands the target to xdg-open, while calls
 * that need an answer go through RunProcessCaptured with a time limit. Helper programs are looked
 * up by programOnPath, and a missing one leads to a plain negative answer instead of an exception.
 * The parsers at the end take one-string command lines apart.
 */
#include "foundation/Process_Functions.h"

#include "foundation/DesktopEntry.h"
#include "foundation/File_Functions.h"
#include "foundation/System_Functions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

// Waits for a started program in slices, serving events on the main thread; false on time-out.
bool waitServing(QProcess &process, int timeLimitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!process.waitForFinished(100)) {
    // waitForFinished also returns false for a process that has already ended, so the state tells
    // that case from a slice that ran out. Without this test the loop would go on until the time
    // limit, or forever without one.
    if (process.state() == QProcess::NotRunning)
      return true;
    SysUtil.ProcessMessages(1);
    // The limit is tested once per slice, so a wait can overrun it by about 100 ms plus the time
    // the served events take. A negative limit switches the test off.
    if (timeLimitMs >= 0 && clock.elapsed() > timeLimitMs)
      return false;
  }
  return true;
}

// Only a full path to an existing file counts; any other search result becomes an empty string,
// which callers test before they start anything.
QString programOnPath(const QString &name) {
  const QString found = TFileUtil::SearchFile(name);
  return TFileUtil::IsFullPath(found) && TFileUtil::FileExists(found) ? found : QString();
}

}  // namespace

int RunProcessCaptured(const QString &Program, const QStringList &Params, QString &Output, QString &Errors,
                       const TProcessRunOptions &Options) {
  Output.clear();
  Errors.clear();
  QProcess process;
  process.setProgram(Program);
  process.setArguments(Params);
  // A program that reads its input gets end of file at once instead of blocking the wait.
  process.setStandardInputFile(QProcess::nullDevice());
  if (!Options.Folder.isEmpty())
    process.setWorkingDirectory(Options.Folder);
  process.start();
  if (!process.waitForStarted(-1))
    throw EOSError(Program + QStringLiteral(": ") + process.errorString());
  // QProcess drains both pipes while it waits, so a program that fills one cannot block.
  const bool finished = Options.ServeEvents && SysUtil.IsMainThread() ? waitServing(process, Options.TimeLimitMs)
                                                                      : process.waitForFinished(Options.TimeLimitMs);
  if (!finished) {
    process.kill();
    // The kill is only a request, so this waits until the process is really gone before its
    // QProcess is destroyed. Output and Errors stay empty when the time-out is raised.
    process.waitForFinished(-1);
    throw EProcessTimeout(QStringLiteral("%1: no end after %2 ms").arg(Program).arg(Options.TimeLimitMs));
  }
  Output = QString::fromLocal8Bit(process.readAllStandardOutput());
  Errors = QString::fromLocal8Bit(process.readAllStandardError());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString RunProcessOutput(const QString &Program, const QStringList &Params, int TimeLimitMs) {
  QString output, errors;
  TProcessRunOptions options;
  options.TimeLimitMs = TimeLimitMs;
  RunProcessCaptured(Program, Params, output, errors, options);
  // The exit code plays no part: any text on the error output wins, even from a program that ended
  // with 0.
  return errors.isEmpty() ? output : errors;
}

bool ExecuteFileEx(const QString &Program, const QStringList &Params, const QString &Folder, bool RunAs, bool Wait) {
  const QString folder = Folder.isEmpty() ? TFileUtil::GetFolder(Program) : Folder;
  // Tested before Wait, which therefore has no effect here. Program moves into the argument list:
  // "prog" with "a" and "b" becomes pkexec prog a b.
  if (RunAs) {
    const QString pkexec = programOnPath(QStringLiteral("pkexec"));
    return !pkexec.isEmpty() && QProcess::startDetached(pkexec, QStringList{Program} + Params, folder);
  }
  if (!Wait)
    return QProcess::startDetached(Program, Params, folder);
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setWorkingDirectory(folder);
  process.start(Program, Params);
  if (!process.waitForStarted(-1))
    return false;
  // Off the main thread ProcessMessages returns at once, leaving a plain wait in slices. The exit
  // code is not looked at, so true means started, not succeeded.
  waitServing(process, NoProcessTimeLimit);
  return true;
}

bool ExecuteFile(const QString &Program, const QStringList &Params, const QString &Folder) {
  return ExecuteFileEx(Program, Params, Folder, false, false);
}

bool ExecuteFileWait(const QString &Program, const QStringList &Params, const QString &Folder) {
  return ExecuteFileEx(Program, Params, Folder, false, true);
}

bool ShellOpenFile(const QString &FileName, const QStringList &Parameters, const QString &Folder) {
  QString folder = Folder;
  if (folder.isEmpty()) {
    folder = TFileUtil::GetFolder(FileName);
    // The root folder "/" keeps its slash, since removing it would leave an empty name.
    if (folder.size() > 1)
      folder = TFileUtil::DeleteSlash(folder);
  }
  // The folder was settled from FileName above, so the target of a desktop entry starts in the
  // folder of the entry, not in its own.
  const QString target = ResolveLink(FileName);
  // The execute bit alone does not make a program: FAT, NTFS and SMB mounts set it on every file.
  // Only a call that hands parameters asks to run one.
  const QFileInfo info(target);
  if (!Parameters.isEmpty() && info.isFile() && info.isExecutable())
    return QProcess::startDetached(target, Parameters, folder);
  const QString opener = programOnPath(QStringLiteral("xdg-open"));
  return !opener.isEmpty() && QProcess::startDetached(opener, {target}, folder);
}

bool ShellOpen(const QString &Target) { return ShellOpenFile(Target); }

bool SendMailTo(const QString &Address, const QString &Subject) {
  // Encoded, so that a subject cannot add further mail fields (attachments, recipients).
  return ShellOpen(QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(Address, "@")) +
                   QStringLiteral("?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(Subject)));
}

bool DesktopHandlesType(const QString &MimeType) {
  const QString mime = programOnPath(QStringLiteral("xdg-mime"));
  if (mime.isEmpty())
    return false;
  QString output, errors;
  TProcessRunOptions options;
  options.TimeLimitMs = 5000;
  try {
    // An exit code of 0 with blank output still counts as no default program. A failed start or a
    // time-out ends in the handler below with the same answer.
    return RunProcessCaptured(mime, {QStringLiteral("query"), QStringLiteral("default"), MimeType}, output, errors,
                              options) == 0 &&
           !output.trimmed().isEmpty();
  } catch (const Exception &) {
    return false;
  }
}

bool DesktopOpensScheme(const QString &Scheme) {
  // These two tests need no child process, so they come before the xdg-mime query, which can take
  // up to 5 seconds.
  if (!qEnvironmentVariableIsEmpty("BROWSER") || !programOnPath(QStringLiteral("x-www-browser")).isEmpty())
    return true;
  return DesktopHandlesType(QStringLiteral("x-scheme-handler/") + Scheme);
}

bool ExplorerSelectFile(const QString &FileName) {
  const QString dbusSend = programOnPath(QStringLiteral("dbus-send"));
  if (!dbusSend.isEmpty()) {
    // The file manager interface takes a comma-separated array: a comma in the URL is encoded.
    QString url = QString::fromUtf8(QUrl::fromLocalFile(FileName).toEncoded());
    url.replace(QLatin1Char(','), QStringLiteral("%2C"));
    QString output, errors;
    TProcessRunOptions options;
    options.TimeLimitMs = 5000;
    try {
      // With the reply awaited: a bus without a file manager on it answers with an error.
      if (RunProcessCaptured(dbusSend,
                             {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                              QStringLiteral("--dest=org.freedesktop.FileManager1"),
                              QStringLiteral("--type=method_call"), QStringLiteral("/org/freedesktop/FileManager1"),
                              QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                              QStringLiteral("array:string:") + url, QStringLiteral("string:")},
                             output, errors, options) == 0)
        return true;
    } catch (const Exception &) {
    }
  }
  // Reached when dbus-send is missing, reports an error, cannot be started or times out, so the
  // caller has a single case to handle.
  return false;
}

QString ResolveLink(const QString &FileName) {
  using namespace talvenor::detail;
  if (!FileName.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
    return FileName;
  if (desktopEntryValue(FileName, QStringLiteral("Type")) == QLatin1String("Link")) {
    const QUrl url(desktopEntryValue(FileName, QStringLiteral("URL")));
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
  }
  const QStringList exec = desktopExecArguments(desktopEntryValue(FileName, QStringLiteral("Exec")));
  // Only the program is returned, its further Exec arguments are dropped. An entry without a
  // usable Exec line answers its own name.
  return exec.isEmpty() ? FileName : exec.first();
}

QStringList ParseCommandLine(const QString &CommandLine) {
  QStringList params;
  qsizetype i = 0;
  const qsizetype n = CommandLine.size();
  const auto at = [&](qsizetype k) { return k < n ? CommandLine[k] : QChar(); };
  while (true) {
    // Blanks and pairs of quotes can alternate before a parameter, so both are skipped until
    // neither is left. Past the end, at() yields a null character, which keeps the look-ahead at i
    // + 1 within bounds.
    while (true) {
      while (i < n && at(i).unicode() <= ' ')
        ++i;
      if (at(i) == QLatin1Char('"') && at(i + 1) == QLatin1Char('"'))
        i += 2;
      else
        break;
    }
    QString param;
    // Quotes may open and close inside a parameter: a" b"c gives the one parameter "a bc". A
    // missing closing quote lets it run to the end of the line.
    while (i < n && at(i).unicode() > ' ') {
      if (at(i) == QLatin1Char('"')) {
        ++i;
        while (i < n && at(i) != QLatin1Char('"'))
          param += CommandLine[i++];
        if (i < n)
          ++i;
      } else {
        param += CommandLine[i++];
      }
    }
    if (param.isEmpty())
      return params;
    params << param;
  }
}

void SplitCommandLine(const QString &CommandLine, QString &Program, QString &Params) {
  Program.clear();
  Params.clear();
  const QStringList params = ParseCommandLine(CommandLine);
  if (params.isEmpty())
    return;
  Program = params.first();
  QStringList rest;
  // Parsing dropped the quotes, so they are put back where needed: "my prog" x "a b" gives the
  // program my prog without quotes and the parameters x "a b".
  for (qsizetype i = 1; i < params.size(); ++i)
    rest << TFileUtil::AddQuotes(params[i], true);
  Params = rest.join(QLatin1Char(' '));
}
