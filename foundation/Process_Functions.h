#pragma once

#include "foundation/Exceptions.h"

#include <QString>
#include <QStringList>

/// No time limit for `RunProcessCaptured`.
inline constexpr int NoProcessTimeLimit = -1;

/// A started program did not end within its time limit (it has been killed).
TALVENOR_DECLARE_EXCEPTION(EProcessTimeout, Exception);

// Starting programs. Programs get their arguments as a list, one entry per argument, and are never
// run through a shell. Any thread may call these; `ExecuteFileEx` serves events while it waits on
// the main thread.

/// How `RunProcessCaptured` runs a program.
struct TProcessRunOptions {
  /// Milliseconds before the program is killed and EProcessTimeout raised.
  int TimeLimitMs = NoProcessTimeLimit;
  /// The program's working folder; empty: the current folder.
  QString Folder;
  /// Serve the caller's events while waiting (main thread only; elsewhere it only waits).
  bool ServeEvents = false;
};

/// Runs Program with Params and waits for it, reading its standard and error output completely
/// (in the locale's encoding). Raises EOSError when it cannot be started, EProcessTimeout (after
/// killing it) when it runs past the time limit. Answers the exit code; a crash gives -1.
int RunProcessCaptured(const QString &Program, const QStringList &Params, QString &Output, QString &Errors,
                       const TProcessRunOptions &Options = {});
/// The standard output of RunProcessCaptured, or its error output when that is not empty.
QString RunProcessOutput(const QString &Program, const QStringList &Params, int TimeLimitMs = NoProcessTimeLimit);

/// Starts Program in Folder (empty: the program's folder). With RunAs it is started elevated
/// through pkexec and never waited for; with Wait the call returns when the program has ended,
/// serving events meanwhile on the main thread. True when the program was started.
bool ExecuteFileEx(const QString &Program, const QStringList &Params, const QString &Folder, bool RunAs, bool Wait);
bool ExecuteFile(const QString &Program, const QStringList &Params = {}, const QString &Folder = {});
bool ExecuteFileWait(const QString &Program, const QStringList &Params = {}, const QString &Folder = {});

/// Opens a document, folder or URL with the desktop's default program (xdg-open); it is never
/// executed. Only when Parameters are given, an executable file is run as a program with them.
/// True when it could be handed over.
bool ShellOpenFile(const QString &FileName, const QStringList &Parameters = {}, const QString &Folder = {});
/// `ShellOpenFile` without parameters: opens, never runs.
bool ShellOpen(const QString &Target);
/// Opens the mail program on a new mail to Address with Subject (both percent-encoded).
bool SendMailTo(const QString &Address, const QString &Subject);
/// Whether the desktop names a default program for the MIME type ("inode/directory",
/// "x-scheme-handler/https"): xdg-open starts without one and reports success all the same.
bool DesktopHandlesType(const QString &MimeType);
/// Whether a program of the desktop opens addresses of the scheme ("https", "mailto"): the
/// scheme's default handler, or a browser named by $BROWSER or installed as x-www-browser.
bool DesktopOpensScheme(const QString &Scheme);
/// Shows the file selected in the file manager of the session bus; false when none answers
/// (`ShowInFolderOrSay` then opens its folder, or says where it is).
bool ExplorerSelectFile(const QString &FileName);
/// The target of a desktop entry file ("*.desktop": its URL or its program); other names unchanged.
QString ResolveLink(const QString &FileName);

/// The parameters of a one-string command line: blank-separated, double quotes enclose blanks and
/// are dropped, pairs of double quotes before a parameter are skipped, an empty parameter ends the list.
QStringList ParseCommandLine(const QString &CommandLine);
/// Program is the first parameter, Params every further one, each quoted when it holds a blank,
/// joined by blanks.
void SplitCommandLine(const QString &CommandLine, QString &Program, QString &Params);
