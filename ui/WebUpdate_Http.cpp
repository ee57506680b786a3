// TUHTTP: one GET of a small document over https, read by a few lines of HTTP/1.1 on a socket of our own.
#include "ui/WebUpdate.h"

#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace {

QList<QSslCertificate> &extraCas() {
  static QList<QSslCertificate> cas;
  return cas;
}

QString unquoteUrl(QString url) {
  if (url.size() >= 2 && url.startsWith(u'"') && url.endsWith(u'"'))
    url = url.mid(1, url.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return url;
}

// The framing of an answer, read from its head (RFC 9112: chunks win over a length; neither: the body
// ends where the server closes the connection).
struct TAnswerHead {
  int Status = 0;
  qint64 Length = -1;  ///< Content-Length; -1 = none
  bool Chunked = false;
  QByteArray Location;
  qsizetype BodyStart = 0;  ///< offset of the body in the bytes received
};

enum class THeadRead { More, Done, Bad };

// The head ends at the first empty line; lines may end in CR LF or a bare LF, as curl accepts.
qsizetype findHeadEnd(const QByteArray &Data, qsizetype &BodyStart) {
  for (qsizetype i = Data.indexOf('\n'); i >= 0; i = Data.indexOf('\n', i + 1)) {
    const qsizetype emptyLine = Data.mid(i + 1, 1) == "\n" ? 1 : Data.mid(i + 1, 2) == "\r\n" ? 2 : 0;
    if (emptyLine > 0) {
      BodyStart = i + 1 + emptyLine;
      return i;
    }
  }
  return -1;
}

THeadRead readHead(const QByteArray &Data, TAnswerHead &Head) {
  qsizetype bodyStart = 0;
  const qsizetype end = findHeadEnd(Data, bodyStart);
  if (end < 0) return THeadRead::More;
  const QList<QByteArray> lines = Data.left(end).split('\n');
  const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
  bool ok = false;
  Head.Status = statusLine.value(1).toInt(&ok);
  if (!statusLine.first().startsWith("HTTP/1.") || !ok) return THeadRead::Bad;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon <= 0) return THeadRead::Bad;
    const QByteArray name = lines[i].left(colon).trimmed().toLower(), value = lines[i].mid(colon + 1).trimmed();
    if (name == "content-length") {
      const qint64 length = value.toLongLong(&ok);
      if (!ok || length < 0 || (Head.Length >= 0 && length != Head.Length)) return THeadRead::Bad;  // two lengths: which?
      Head.Length = length;
    } else if (name == "transfer-encoding") {
      Head.Chunked = value.toLower().endsWith("chunked");
    } else if (name == "location") {
      Head.Location = value;
    }
  }
  Head.BodyStart = bodyStart;
  return THeadRead::Done;
}

// Interim answers (1xx) come before the real one: dropped from the data.
THeadRead readFinalHead(QByteArray &Data, TAnswerHead &Head) {
  for (;;) {
    Head = {};
    const THeadRead read = readHead(Data, Head);
    if (read != THeadRead::Done || Head.Status / 100 != 1) return read;
    Data.remove(0, Head.BodyStart);
  }
}

enum class TBodyRead { More, Done, Bad, TooBig };

// Chunks of hex sizes; the last one (0) may carry trailer lines up to an empty one.
TBodyRead readChunked(const QByteArray &Raw, QByteArray &Body) {
  Body.clear();
  qsizetype pos = 0;
  for (;;) {
    const qsizetype eol = Raw.indexOf("\r\n", pos);
    if (eol < 0) return TBodyRead::More;
    bool ok = false;
    const qint64 size = Raw.mid(pos, eol - pos).split(';').first().trimmed().toLongLong(&ok, 16);
    if (!ok || size < 0) return TBodyRead::Bad;
    if (size > TUHTTP::MaxBytes - Body.size()) return TBodyRead::TooBig;  // a size near the type's top cannot overflow here
    pos = eol + 2;
    if (size == 0) break;
    if (Raw.size() < pos + size + 2) return TBodyRead::More;
    if (Raw.mid(pos + size, 2) != "\r\n") return TBodyRead::Bad;
    Body += Raw.mid(pos, size);
    pos += size + 2;
  }
  for (;;) {
    const qsizetype eol = Raw.indexOf("\r\n", pos);
    if (eol < 0) return TBodyRead::More;
    if (eol == pos) return TBodyRead::Done;
    pos = eol + 2;
  }
}

// Closed: the server has ended the connection (TLS close or TCP), which ends a body without a length.
TBodyRead readBody(const TAnswerHead &Head, const QByteArray &Raw, bool Closed, QByteArray &Body) {
  // Chunk framing of a bounded body cannot take more than a few times its size.
  if (Raw.size() > 4 * TUHTTP::MaxBytes + 4096) return TBodyRead::TooBig;
  if (Head.Chunked) return readChunked(Raw, Body);
  if (Head.Length > TUHTTP::MaxBytes) return TBodyRead::TooBig;
  if (Head.Length >= 0) {
    Body = Raw.left(Head.Length);
    return Raw.size() >= Head.Length ? TBodyRead::Done : TBodyRead::More;
  }
  Body = Raw;
  if (Raw.size() > TUHTTP::MaxBytes) return TBodyRead::TooBig;
  return Closed ? TBodyRead::Done : TBodyRead::More;
}

bool isRedirect(int Status) { return Status == 301 || Status == 302 || Status == 303 || Status == 307 || Status == 308; }

QString answerText(const QByteArray &Body) {
  QStringList lines = DecodeAnswer(Body).split(u'\n');
  for (QString &l : lines)
    if (l.endsWith(u'\r')) l.chop(1);
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  QString text;
  for (const QString &l : lines) text += l + QStringLiteral("\r\n");
  return text;
}

// One GET over https, read by these few lines of HTTP/1.1 on a socket of our own. Qt's HTTP stack (6.4)
// loses an answer without a length whose body comes in the same read as the server's TLS close (as
// `openssl s_server -WWW` answers) and waits for its transfer timeout; here the close ends the body.
// Lives on the context's thread as its child: gone with the context, and Done then never runs.
class TAnswerFetch : public QObject {
public:
  TAnswerFetch(QObject *Context, const QString &UserAgent, const QString &ServerError, TUHTTP::TDone Done)
      : QObject(Context), FUserAgent(UserAgent.simplified().toUtf8()), FServerError(ServerError), FDone(std::move(Done)) {
    FIdle.setSingleShot(true);
    FIdle.setInterval(TUHTTP::TimeoutMs);
    connect(&FIdle, &QTimer::timeout, this, [this] {
      finish({}, FServerError + QStringLiteral("no answer within %1 s").arg(TUHTTP::TimeoutMs / 1000.0));
    });
  }

  void Start(const QUrl &Url) {
    FUrl = Url;
    FData.clear();
    FSocket = new QSslSocket(this);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCas().isEmpty()) ssl.addCaCertificates(extraCas());
    FSocket->setSslConfiguration(ssl);
    FSocket->setPeerVerifyName(Url.host());
    connect(FSocket, &QSslSocket::encrypted, this, &TAnswerFetch::sendRequest);
    connect(FSocket, &QIODevice::readyRead, this, [this] { received(false); });
    connect(FSocket, &QAbstractSocket::disconnected, this, [this] { received(true); });
    connect(FSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError Error) {
      // A TLS close and a TCP close both arrive as RemoteHostClosedError: the end of the answer.
      if (Error == QAbstractSocket::RemoteHostClosedError) received(true);
      else finish({}, FServerError + FSocket->errorString());
    });
    FSocket->connectToHostEncrypted(Url.host(), quint16(Url.port(443)));
    FIdle.start();
  }

private:
  void sendRequest() {
    QByteArray target = FUrl.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/')) target.prepend('/');
    QByteArray host = FUrl.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    if (FUrl.port() != -1) host += ':' + QByteArray::number(FUrl.port());
    FSocket->write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: " + FUserAgent +
                   "\r\nAccept: */*\r\nConnection: close\r\n\r\n");
    FIdle.start();
  }

  void received(bool Closed) {
    if (FFinished) return;
    FData += FSocket->readAll();
    FIdle.start();
    TAnswerHead head;
    switch (readFinalHead(FData, head)) {
      case THeadRead::Bad:
        return finish({}, FServerError + QStringLiteral("not an HTTP answer"));
      case THeadRead::More:
        if (FData.size() > TUHTTP::MaxBytes) return finish({}, tooBig());
        if (Closed) finish({}, FServerError + QStringLiteral("the server closed the connection without an answer"));
        return;
      case THeadRead::Done:
        break;
    }
    if (isRedirect(head.Status) && !head.Location.isEmpty()) return follow(head.Status, head.Location);
    if (head.Status != 200) return finish({}, QStringLiteral("Wrong status code %1").arg(head.Status));
    QByteArray body;
    switch (readBody(head, FData.mid(head.BodyStart), Closed, body)) {
      case TBodyRead::Done:
        return finish(body, {});
      case TBodyRead::TooBig:
        return finish({}, tooBig());
      case TBodyRead::Bad:
        return finish({}, FServerError + QStringLiteral("the answer's chunks are malformed"));
      case TBodyRead::More:
        if (Closed) finish({}, FServerError + QStringLiteral("the connection closed before the end of the answer"));
        return;
    }
  }

  void follow(int Status, const QByteArray &Location) {
    const QUrl to = FUrl.resolved(QUrl::fromEncoded(Location));
    if (!IsWebAddress(to.toString())) return finish({}, QStringLiteral("Wrong status code %1").arg(Status));  // never leave https
    if (++FRedirects > 5) return finish({}, FServerError + QStringLiteral("too many redirections"));
    dropSocket();
    Start(to);
  }

  QString tooBig() const { return FServerError + QStringLiteral("the answer is larger than %1 bytes").arg(TUHTTP::MaxBytes); }

  void dropSocket() {
    FSocket->disconnect(this);
    FSocket->abort();
    FSocket->deleteLater();  // may be inside one of its signals
  }

  // Done runs from the event loop: it may open a message box, which must not run inside a socket signal.
  void finish(const QByteArray &Body, const QString &Error) {
    if (FFinished) return;
    FFinished = true;
    FIdle.stop();
    dropSocket();
    const QString text = Error.isEmpty() ? answerText(Body) : QString();
    QTimer::singleShot(0, this, [this, text, Error] {
      FDone(text, Error);
      deleteLater();
    });
  }

  QByteArray FUserAgent;
  QString FServerError;
  TUHTTP::TDone FDone;
  QUrl FUrl;
  int FRedirects = 0;
  QSslSocket *FSocket = nullptr;  ///< child; a new one for each redirection
  QTimer FIdle;                   ///< no progress for TimeoutMs ends the check
  QByteArray FData;               ///< the answer as received so far: head and body
  bool FFinished = false;
};

}  // namespace

int TUHTTP::TimeoutMs = 30000;
qint64 TUHTTP::MaxBytes = 64 * 1024;

void TUHTTP::AddCaCertificates(const QList<QSslCertificate> &Certificates) { extraCas() += Certificates; }

QString TUHTTP::UserAgentText(const QString &UserAgent) {
  QString agent = UserAgent.isEmpty() ? QStringLiteral("Quarvelix HttpClient") : UserAgent;
  const QString version = TFileUtil::ExeVersion(true);
  if (!version.isEmpty()) agent += u'/' + version;
  return agent;
}

QString TUHTTP::ParamsEncode(const QString &ASrc, const QByteArray &Encoding) {
  const QByteArray bytes = Encoding.compare("UTF-8", Qt::CaseInsensitive) == 0 ? ASrc.toUtf8() : StringToAnsi(ASrc);
  return QString::fromLatin1(bytes.toPercentEncoding(" ")).replace(u' ', u'+');
}

void TUHTTP::LoadFromURL(const QString &URL, const QString &UserAgent, QObject *Context, TDone Done) {
  const QString serverError = LangText(QStringLiteral("ServerError")) + QStringLiteral("\r\n") +
                              LangText(QStringLiteral("Error")) + QStringLiteral(": ");
  const QUrl url(unquoteUrl(URL));
  if (!IsWebAddress(url.toString())) {
    QTimer::singleShot(0, Context, [Done, serverError, URL] { Done({}, serverError + QStringLiteral("not an https address: ") + URL); });
    return;
  }
  (new TAnswerFetch(Context, UserAgentText(UserAgent), serverError, std::move(Done)))->Start(url);
}
