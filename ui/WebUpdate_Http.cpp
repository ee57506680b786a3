// TUHTTP: one GET of a small document over https through libcurl, on a worker thread.
#include "ui/WebUpdate.h"

#include "ui/WebUpdate_Curl.h"

#include "foundation/Exception_Functions.h"
#include "foundation/Exceptions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <thread>

namespace {

QString unquoteUrl(QString url) {
  if (url.size() >= 2 && url.startsWith(u'"') && url.endsWith(u'"'))
    url = url.mid(1, url.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return url;
}

QString answerText(const QByteArray &Body) {
  QStringList lines = DecodeAnswer(Body).split(u'\n');
  for (QString &l : lines)
    if (l.endsWith(u'\r'))
      l.chop(1);
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  QString text;
  for (const QString &l : lines)
    text += l + QStringLiteral("\r\n");
  return text;
}

/// What the user is told of a fetch that failed, in the program's language: the kind of the
/// trouble. The details, in libcurl's words (English whatever the language), go to the error log.
QString failureText(THttpsAnswer::TEnd AEnd, const QString &AUrl, const QString &ADetail) {
  using TEnd = THttpsAnswer::TEnd;
  static const std::pair<TEnd, const char *> keys[] = {
      {TEnd::Resolve, "ServerError.Resolve"},         {TEnd::Connect, "ServerError.Connect"},
      {TEnd::Certificate, "ServerError.Certificate"}, {TEnd::Timeout, "ServerError.Timeout"},
      {TEnd::BadAnswer, "ServerError.BadAnswer"},     {TEnd::Unsafe, "ServerError.Unsafe"}};
  const char *key = "ServerError.BadAnswer";
  for (const auto &[end, name] : keys)
    if (end == AEnd)
      key = name;
  ExceptionUtil.Log(Exception(QStringLiteral("Update check: ") + AUrl + QStringLiteral(": ") + ADetail));
  return LangText(QString::fromLatin1(key));
}

// One fetch: libcurl blocks, so it runs on a thread of its own and the GUI thread stays free. Lives on
// the context's thread as its child: gone with the context, which cancels the transfer and waits for
// the thread (libcurl looks at the cancel flag at least once a second); Done then never runs. The
// application's quitting cancels it too, since the context may outlive the event loop.
class TAnswerFetch : public QObject {
public:
  TAnswerFetch(QObject *Context, const QString &UserAgent, TUHTTP::TDone Done, const TUHTTPOptions &Options)
      : QObject(Context), FUserAgent(UserAgent.simplified().toUtf8()), FDone(std::move(Done)), FOptions(Options) {}
  ~TAnswerFetch() override { cancel(); }

  void Start(const QUrl &Url) {
    InitHttps();
    if (QCoreApplication *app = QCoreApplication::instance())
      connect(app, &QCoreApplication::aboutToQuit, this, &TAnswerFetch::cancel);
    FUrl = Url.toString(QUrl::RemoveFragment);
    FWorker = std::thread(&TAnswerFetch::run, this, Url.toEncoded(QUrl::RemoveFragment));
  }

private:
  // On the worker thread. The result goes to this object's thread as a queued call, which Qt drops
  // when the object is gone by then.
  void run(const QByteArray &Url) {
    THttpsAnswer answer = HttpsGet(Url, FUserAgent, FOptions, FCancel);
    QMetaObject::invokeMethod(
        this, [this, answer = std::move(answer)] { finish(answer); }, Qt::QueuedConnection);
  }

  void cancel() {
    FCancel = true;
    if (FWorker.joinable())
      FWorker.join();
  }

  // Runs from the event loop: Done may open a message box.
  void finish(const THttpsAnswer &Answer) {
    if (FWorker.joinable())
      FWorker.join();  // has ended: it posted this call last
    if (FCancel)
      return;
    if (Answer.End == THttpsAnswer::TEnd::Body)
      FDone(answerText(Answer.Body), {});
    else
      FDone({}, failureText(Answer.End, FUrl, Answer.Detail));
    deleteLater();
  }

  QByteArray FUserAgent;
  QString FUrl;
  TUHTTP::TDone FDone;
  TUHTTPOptions FOptions;
  std::atomic<bool> FCancel = false;
  std::thread FWorker;
};

}  // namespace

QString TUHTTP::UserAgentText(const QString &UserAgent) {
  QString agent = UserAgent.isEmpty() ? QStringLiteral("Quarvelix HttpClient") : UserAgent;
  const QString version = TFileUtil::ExeVersion(true);
  if (!version.isEmpty())
    agent += u'/' + version;
  return agent;
}

QString TUHTTP::ParamsEncode(const QString &ASrc, const QByteArray &Encoding) {
  const QByteArray bytes = Encoding.compare("UTF-8", Qt::CaseInsensitive) == 0 ? ASrc.toUtf8() : StringToAnsi(ASrc);
  return QString::fromLatin1(bytes.toPercentEncoding(" ")).replace(u' ', u'+');
}

void TUHTTP::LoadFromURL(const QString &URL, const QString &UserAgent, QObject *Context, TDone Done,
                         const TUHTTPOptions &Options) {
  const QUrl url(unquoteUrl(URL));
  if (!IsWebAddress(url.toString())) {
    QTimer::singleShot(0, Context, [Done, URL] {
      Done({}, failureText(THttpsAnswer::TEnd::Unsafe, URL, QStringLiteral("not an https address")));
    });
    return;
  }
  (new TAnswerFetch(Context, UserAgentText(UserAgent), std::move(Done), Options))->Start(url);
}
