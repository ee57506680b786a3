#include "ui/Mapi_Functions.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {

int g_waitMs = 10000;
int g_pending = 0;

const char *const kNotFound = "MAPI not found!";

}  // namespace

void mapi_detail::SetWaitMs(int ms) { g_waitMs = ms; }
int mapi_detail::PendingProcesses() { return g_pending; }

QString MapiErrorText(int Code) {
  // clang-format off
  static const char *const names[] = {
      nullptr, nullptr,  // 0 success, 1 cancelled by the user
      "MAPI_E_FAILURE", "MAPI_E_LOGON_FAILURE", "MAPI_E_DISK_FULL", "MAPI_E_INSUFFICIENT_MEMORY",
      "MAPI_E_ACCESS_DENIED", nullptr, "MAPI_E_TOO_MANY_SESSIONS", "MAPI_E_TOO_MANY_FILES",
      "MAPI_E_TOO_MANY_RECIPIENTS", "MAPI_E_ATTACHMENT_NOT_FOUND", "MAPI_E_ATTACHMENT_OPEN_FAILURE",
      "MAPI_E_ATTACHMENT_WRITE_FAILURE", "MAPI_E_UNKNOWN_RECIPIENT", "MAPI_E_BAD_RECIPTYPE",
      "MAPI_E_NO_MESSAGES", "MAPI_E_INVALID_MESSAGE", "MAPI_E_TEXT_TOO_LARGE", "MAPI_E_INVALID_SESSION",
      "MAPI_E_TYPE_NOT_SUPPORTED", "MAPI_E_AMBIGUOUS_RECIPIENT", "MAPI_E_MESSAGE_IN_USE",
      "MAPI_E_NETWORK_FAILURE", "MAPI_E_INVALID_EDITFIELDS", "MAPI_E_INVALID_RECIPS", "MAPI_E_NOT_SUPPORTED"};
  if (Code == 0 || Code == 1) return {};
  if (Code == -1) return QStringLiteral("MAPI_NOT_FOUND");
  if (Code > 1 && Code < int(std::size(names)) && names[Code]) return QString::fromLatin1(names[Code]);
  // clang-format on
  // A failure must never read like success, whatever code the mail program made up.
  return QStringLiteral("MAPI_E_FAILURE %1").arg(Code);
}

bool IsPlainMailAddress(const QString &Address) {
  if (Address.isEmpty() || Address.startsWith(u'-'))
    return false;
  for (const QChar c : Address) {
    if (c.isSpace() || c == u'?' || c == u'&' || c.category() == QChar::Other_Control)
      return false;
  }
  // xdg-email reads "mailto:..." as a whole mail with its own fields, and anything without "@" as an error.
  if (Address.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
    return false;
  return Address.contains(u'@');
}

QString SendMapiMail(const QString &OriginatorAddress, const QString &RecipientAddress, const QString &Subject,
                     const QString &Body, const QString &AttachmentFile) {
  Q_UNUSED(OriginatorAddress);
  if (!IsPlainMailAddress(RecipientAddress))
    return MapiErrorText(25);  // MAPI_E_INVALID_RECIPS
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (program.isEmpty())
    return QString::fromLatin1(kNotFound);

  QString body = Body;
  QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), Subject};
  if (!AttachmentFile.isEmpty()) {
    // A mail program reached by a plain mailto: link drops attachments without a word: the body says
    // where the file is, so the user can attach it by hand.
    const QString path = QDir::toNativeSeparators(QFileInfo(AttachmentFile).absoluteFilePath());
    if (!body.isEmpty())
      body += QStringLiteral("\n\n");
    body += path;
  }
  if (!body.isEmpty())
    args << QStringLiteral("--body") << body;
  if (!AttachmentFile.isEmpty())
    args << QStringLiteral("--attach") << AttachmentFile;
  args << RecipientAddress;

  // Parentless and left alive on timeout: destroying a running QProcess would kill the mail program.
  auto *process = new QProcess;
  process->setProgram(program);
  process->setArguments(args);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  QEventLoop loop;
  QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart)
      loop.quit();
  });
  QTimer::singleShot(g_waitMs, &loop, &QEventLoop::quit);
  process->start();
  if (process->state() != QProcess::NotRunning || process->error() != QProcess::FailedToStart)
    loop.exec();

  if (process->error() == QProcess::FailedToStart) {
    delete process;
    return QString::fromLatin1(kNotFound);
  }
  if (process->state() != QProcess::NotRunning) {
    // Still open after the wait: the mail program has the mail; it goes on without us.
    ++g_pending;
    QObject::connect(process, &QProcess::finished, process, [process] {
      --g_pending;
      process->deleteLater();
    });
    return {};
  }
  const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  delete process;
  switch (code) {
  case 0: return {};
  case 2: return MapiErrorText(11);               // the attachment is missing
  case 3: return QString::fromLatin1(kNotFound);  // no mail program found
  default: return QStringLiteral("MAPI_E_FAILURE %1").arg(code);
  }
}
