// The update check against a local HTTPS server whose CA the test trusts (certificates are still
// checked): answers, failures and certificates, for automatic and manual checks, and the time rules.
#include "tests/config/settings_sandbox.h"
#include "tests/support/screenshot.h"
#include "tests/support/testsupport.h"

#include "components/gui/MessageBox_Functions.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Values.h"
#include "ui/WebUpdate.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/socket.h>

#include <utility>

using namespace talvenor::test;

namespace {

// --- pure parts ---------------------------------------------------------------------------------

TEST(UpdateAnswer, VersionsDecideTheNotice) {
  // Each row is one call of DecideUpdate: current is the running version, version the one in the
  // answer, last the version the user was already told of ("" for none).
  struct Case {
    const char *current, *version;
    bool autoCheck;
    const char *last;
    TUpdateDecision expected;
  };
  using D = TUpdateDecision;
  const Case cases[] = {
      {"3.1.0.120", "3.1.0.121", false, "", D::Notice},
      {"3.1.0.120", "3.1.0.121", true, "", D::Notice},
      {"3.1.0.120", "3.1.0", false, "", D::NoUpdateMessage},     // only the common parts count
      {"3.1.0.120", "3.1.0.99", false, "", D::NoUpdateMessage},  // numbers, not texts
      {"3.1.0.120", "3.1.0.99", true, "", D::Nothing},
      {"3.1.0.120", "3.1.0.121", true, "3.1.0.121", D::Nothing},  // seen before: automatic stays quiet
      {"3.1.0.120", "3.1.0.121", false, "3.1.0.121", D::Notice},
      {"3.1.0.120", "3.1.0.122", true, "3.1.0.121", D::Notice},
      {"3.1.0.120", "", false, "", D::NoUpdateMessage},
      {"3.1.0.120", "", true, "", D::Nothing},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DecideUpdate(c.current, c.version, c.autoCheck, c.last), c.expected) << c.version << " " << c.autoCheck;
}

// The input mixes what hand-written answer files contain: a key in lower case, quoted and unquoted
// values, an unknown key, and a line without an equals sign. None of these may disturb the lines
// around them.
TEST(UpdateAnswer, LinesQuotesAndKeys) {
  const TUpdateAnswer a = ParseUpdateAnswer(
      "version=\"3.1.0.121\"\r\nAppName=Talvenor 3\r\n DownloadSiteURL=https://evil.example/\r\n"
      "DownloadSiteURL=https://example.org/get\r\nChangelogSiteURL=\"https://example.org/log\r\nDate=01.02.2026\r\n"
      "Other=x\r\nnoequals\r\n");
  // The key was written "version", so keys match without regard to case, and both quotes are gone
  // from the value.
  EXPECT_EQ(a.Version, "3.1.0.121");
  EXPECT_EQ(a.AppName, "Talvenor 3");
  EXPECT_EQ(a.DownloadSiteURL, "https://example.org/get");  // the line with a blank before its key is ignored
  // This value has an opening quote and no closing one; the single quote is still dropped.
  EXPECT_EQ(a.ChangelogSiteURL, "https://example.org/log");
  EXPECT_EQ(a.DateStr, "01.02.2026");
}

// UTF-8 is tried before Windows-1251. The bytes D0 9C D1 83 are valid UTF-8, while CC F3 is not,
// because F3 cannot follow the lead byte CC; so the second text is read as Windows-1251, where CC
// and F3 are the same two letters. A leading byte order mark must go, or the first key would not
// match.
TEST(UpdateAnswer, TextEncodings) {
  EXPECT_EQ(DecodeAnswer("\xEF\xBB\xBFVersion=1"), "Version=1");
  EXPECT_EQ(DecodeAnswer("AppName=\xD0\x9C\xD1\x83"), QString::fromUtf8("AppName=Му"));
  EXPECT_EQ(DecodeAnswer("AppName=\xCC\xF3"), QString::fromUtf8("AppName=Му"));  // Windows-1251
}

TEST(UpdateAnswer, OnlyHttpsAddressesWithAHostOpen) {
  for (const char *ok : {"https://example.org/get", "https://example.org"})
    EXPECT_TRUE(IsWebAddress(ok)) << ok;
  for (const char *bad : {"http://example.org/", "file:///usr/bin/xterm", "/usr/bin/xterm", "https:///x", "",
                          "javascript:alert(1)", "HTTPS//example.org"})
    EXPECT_FALSE(IsWebAddress(bad)) << bad;
}

// Times are in days, as a double, and sinceStart is in milliseconds. The half in 46000.5 is exact
// in binary, so now - day is exactly one day ago and the row really tests the boundary.
TEST(UpdateAnswer, AutomaticCheckTimeRules) {
  const double day = 1.0, now = 46000.5;
  struct Case {
    double last;
    qint64 sinceStart;
    bool due;
  };
  // clang-format off
  const Case cases[] = {{0, 30000, true},          {0, 29999, false},        {now - day, 60000, true},
                        {now - day + 0.01, 60000, false}, {now + 3 * day, 60000, true},  // a clock set back
                        {now - 5 * day, 10000, false}};
  // Both limits include their boundary: 30000 ms after the start is due and 29999 is not; a full
  // day is due and 0.99 of a day is not. A last check in the future counts as due, or a clock once
  // set wrong would stop the checks until that date. The last row is five days overdue but only 10
  // s after the start, so it waits.
  for (const Case &c : cases) EXPECT_EQ(IsAutoCheckDue(now, c.last, c.sinceStart), c.due) << c.last << " " << c.sinceStart;
  // clang-format on
}

// --- the check over https ---------------------------------------------------------------------

struct Pki {
  // Keys and certificates live here and are deleted with the object, so it must outlive the
  // servers and fetches that read files from it.
  QTemporaryDir dir;
  // Stays false when sh cannot start, a command fails or the script takes over a minute; SetUp
  // checks it before each test.
  bool ok = false;
  Pki() {
    // Three certificates share s.key: good.pem, expired.pem and wronghost.pem, all signed by the
    // CA, so the last two differ from the good one in a single fault each. untrusted.pem names the
    // right host but signs itself with other.key. The expired one comes from "openssl ca", which
    // takes explicit start and end dates and needs the small database of index.txt and serial.
    // "set -e" turns the first failing command into the exit code read below.
    const char *script = R"(set -e
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj /CN=TestCA -days 2
openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out untrusted.pem -subj /CN=localhost -days 2 \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1
openssl req -newkey rsa:2048 -nodes -keyout s.key -out s.csr -subj /CN=localhost
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > san.ext
printf 'subjectAltName=DNS:other.example\n' > wrong.ext
openssl x509 -req -in s.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext -out good.pem
openssl req -new -key s.key -out w.csr -subj /CN=other.example
openssl x509 -req -in w.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile wrong.ext -out wronghost.pem
printf '[ca]\ndefault_ca=c\n[c]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\ndefault_md=sha256\npolicy=p\n[p]\ncommonName=supplied\n' > ca.cnf
touch index.txt; echo 1000 > serial
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in s.csr -out expired.pem -extfile san.ext \
  -startdate 20200101000000Z -enddate 20200102000000Z
)";
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    ok = p.waitForFinished(60000) && p.exitCode() == 0;
  }
  QSslCertificate cert(const char *name) const {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    f.open(QIODevice::ReadOnly);
    return QSslCertificate(&f);
  }
  // The key must belong to the certificate it is used with: s.key for those the CA signed,
  // other.key for untrusted.pem. The algorithm is fixed to RSA because the script makes only RSA
  // keys.
  QSslKey key(const char *name) const {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    f.open(QIODevice::ReadOnly);
    return QSslKey(&f, QSsl::Rsa);
  }
};

// Answers each path with raw HTTP; a path it does not know gets no answer at all. Held answers wait
// for Release; dripped ones go out a byte per tick of a timer (steady clock) and never end.
class Server : public QSslServer {
public:
  // Keyed by the path without its query; each value is a whole response, status line and headers
  // included, which lets a test send malformed HTTP.
  QHash<QString, QByteArray> Answers, Held, Dripped;
  QStringList Agents;
  // Guarded pointers, because a socket deletes itself when its client disconnects, which may
  // happen before Release.
  QList<QPointer<QTcpSocket>> Waiting;
  // The list is emptied before the loop, so a second call does not answer the same sockets again.
  // Each socket carries the path it asked for as a property, and its answer is looked up only now.
  // disconnectFromHost sends what is still buffered before it closes.
  void Release() {
    for (const QPointer<QTcpSocket> &s : std::exchange(Waiting, {}))
      if (s) {
        s->write(Held.value(s->property("path").toString()));
        s->disconnectFromHost();
      }
  }
  static void Drip(QTcpSocket *s, const QByteArray &head) {
    s->write(head);
    // The timer is a child of the socket, so it stops when the client hangs up and the socket is
    // deleted.
    auto *tick = new QTimer(s);
    tick->setTimerType(Qt::PreciseTimer);
    QObject::connect(tick, &QTimer::timeout, s, [s] { s->write("x"); });
    // One byte every 100 ms is about 10 bytes a second, well above the low-speed limit of 1 byte a
    // second that options() sets.
    tick->start(100);
  }
  // Listens as soon as it is constructed, so url() gives a usable address right away, and a test
  // can put the server's own address into its Answers.
  Server(const QSslCertificate &cert, const QSslKey &key) {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setLocalCertificate(cert);
    c.setPrivateKey(key);
    // This concerns client certificates only: the server asks for none. The client still checks
    // the server's certificate.
    c.setPeerVerifyMode(QSslSocket::VerifyNone);
    setSslConfiguration(c);
    // This signal comes when a connection has entered the pending queue, whereas newConnection may
    // come before the TLS handshake has made the socket available to nextPendingConnection.
    connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket *s = nextPendingConnection()) {
        connect(s, &QIODevice::readyRead, s, [this, s] {
          const QByteArray request = s->readAll();
          const QList<QByteArray> lines = request.split('\n');
          // Each read is treated as one whole request. From "GET /newer HTTP/1.1" the second word
          // is the path; value() gives an empty path instead of failing when the line is
          // malformed.
          QString path = QString::fromLatin1(lines.value(0).split(' ').value(1));
          // "user-agent:" has 11 characters, hence the offset; trimming also removes the carriage
          // return that splitting at line feeds leaves behind.
          for (const QByteArray &l : lines)
            if (l.toLower().startsWith("user-agent:"))
              Agents << QString::fromLatin1(l.mid(11).trimmed());
          // Without its query "/loop?again" is "/loop" again, so the redirect of that answer leads
          // back to itself.
          path = path.section(u'?', 0, 0);
          // Kept for Release, which has only the socket to go by.
          s->setProperty("path", path);
          if (Held.contains(path))
            Waiting << s;
          if (Dripped.contains(path))
            Drip(s, Dripped.value(path));
          // A path found in none of the three tables falls through here with the connection left
          // open; "/silence" relies on that to make the client time out.
          if (Answers.contains(path)) {
            s->write(Answers.value(path));
            s->flush();
            if (path.startsWith(QLatin1String("/tcpclose"))) {
              // As many servers do: the body ends with the TCP connection, without a TLS close.
              auto *ssl = qobject_cast<QSslSocket *>(s);
              // Cuts the connection below TLS, so the client sees the TCP end without a TLS close.
              // Both buffers must be empty first, or the cut would lose part of the body and the
              // test would show a short answer instead of a complete one with an unproven end.
              const auto closeTcp = [ssl] {
                if (ssl->encryptedBytesToWrite() == 0 && ssl->bytesToWrite() == 0)
                  ::shutdown(int(ssl->socketDescriptor()), SHUT_RDWR);
              };
              connect(ssl, &QSslSocket::encryptedBytesWritten, ssl, closeTcp);
              // The flush above may already have written everything, and then no further
              // encryptedBytesWritten arrives; this direct call covers that case.
              closeTcp();
            } else {
              // On a TLS socket this sends the TLS close after the buffered data, which is what
              // makes the end of "/http10" trustworthy to the client.
              s->disconnectFromHost();
            }
          }
        });
        // Deleting the socket also ends its drip timer and handlers, and clears its pointer in
        // Waiting.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    // Without a port the system picks a free one, so several servers can run at once; url() reads
    // the port back.
    listen(QHostAddress::LocalHost);
  }
  // By address: a bare system (a container, a minimal root) may have no /etc/hosts to name localhost.
  QString url(const QString &path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
  }
};

QByteArray ok(const QByteArray &body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}
// Each piece becomes its size in hexadecimal, a line end, the bytes and a line end: "Vers" gives
// "4\r\nVers\r\n", and 40000 bytes start with "9c40". Pieces must not be empty, as a size of 0
// ends the body. The trailer after the last chunk has to be read and dropped by the client, not
// taken for text.
QByteArray chunks(const QList<QByteArray> &pieces) {
  QByteArray framed;
  for (const QByteArray &c : pieces)
    framed += QByteArray::number(c.size(), 16) + "\r\n" + c + "\r\n";
  return framed + "0\r\nX-Trailer: 1\r\n\r\n";
}
// coding changes only the header; the body is framed as chunks whatever it says. That is how
// "xchunked" sends a well-framed body under a coding nobody knows.
QByteArray chunked(const QList<QByteArray> &pieces, const QByteArray &coding = "chunked") {
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding: " + coding + "\r\nConnection: close\r\n\r\n" + chunks(pieces);
}
// As chunks, each body byte takes 6 bytes on the wire: the digit 1, a line end, the byte and
// another line end.
QList<QByteArray> bytewise(const QByteArray &body) {
  QList<QByteArray> pieces;
  for (char c : body)
    pieces << QByteArray(1, c);
  return pieces;
}
// gzip reads to the end of its input, so the write channel has to be closed before the wait, or it
// would sit there until the 30 s are over. The -n option leaves out name and time, which keeps the
// output the same for the same input. If gzip cannot run, the result is empty.
QByteArray gzip(const QByteArray &bytes) {
  QProcess p;
  p.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
  p.write(bytes);
  p.closeWriteChannel();
  p.waitForFinished(30000);
  return p.readAllStandardOutput();
}
// extra holds further header lines and must bring its own line end for each, because the blank
// line that ends the headers follows directly.
QByteArray status(int code, const QByteArray &extra = {}) {
  return "HTTP/1.1 " + QByteArray::number(code) + " X\r\nContent-Length: 0\r\nConnection: close\r\n" + extra + "\r\n";
}

class WebUpdateCheck : public SettingsSandbox {
protected:
  // Made once for the suite, since generating three RSA keys for each test would be slow; the
  // tests only read it.
  static inline Pki *pki = nullptr;
  QStringList reports, opened;

  static void SetUpTestSuite() {
    // No notification service here: automatic checks announce by the box.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/talvenor-test-bus");
    pki = new Pki;
  }
  static void TearDownTestSuite() { delete pki; }

  void SetUp() override {
    SettingsSandbox::SetUp();
    // A failed assertion in SetUp keeps the test body from running, so missing openssl shows up
    // here and not as a row of odd certificate errors.
    ASSERT_TRUE(pki->ok);
    start({QStringLiteral("/Data=") + root() + QStringLiteral("profile/")});
    // With a callback set, a message box hands over its caption and text as "caption: text"
    // instead of waiting for a click. A box without a caption therefore reports ": NONE". Tests
    // that want the real box set an empty callback first.
    TMessageBox::SetUnattendedReport([this](const QString &text) { reports << text; });
    // Qt calls the slot named "open" on the given object with the address, so an https link is
    // recorded and no browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this_(), "open");
    // clang-format off
    const std::pair<const char *, const char *> texts[] = {
        {"ServerUpdate", "Update"},     {"ServerUpdateAvailable", "NEW %s %s %s %s"}, {"ServerNoUpdate", "NONE"},
        {"ServerError.Resolve", "RESOLVE"}, {"ServerError.Connect", "CONNECT"}, {"ServerError.Certificate", "CERTIFICATE"},
        {"ServerError.Timeout", "TIMEOUT"}, {"ServerError.BadAnswer", "BADANSWER"}, {"ServerError.Unsafe", "UNSAFE"},
        {"Error", "Error"},                {"Cancel", "Cancel"},
        {"ServerUpdateDownload", "Download"}, {"ServerUpdateShowLog", "Log"}, {"ServerUpdateRunning", "RUNNING"}};
    for (const auto &[k, v] : texts) LanguageManager().SetVar(k, v);
    // clang-format on
  }
  // The URL handler and the report callback belong to the process, and the callback holds this
  // fixture's pointer, so both must be gone before the fixture is destroyed.
  void TearDown() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    TMessageBox::SetUnattendedReport({});
    SettingsSandbox::TearDown();
  }

  // Only declared here, because UrlRecorder is defined further down; a plain QObject pointer is
  // enough for setUrlHandler.
  QObject *this_();

  // The test's CA (certificates are still checked); a silent server ends the check in 2 s.
  static TUHTTPOptions options(int deadlineMs = 8000) {
    // Two limits work side by side: DeadlineMs bounds the whole fetch, the low-speed pair ends one
    // that gets less than 1 byte a second for 2 s. A test that needs a longer silence has to raise
    // both, as startHeldCheck does.
    TUHTTPOptions o;
    o.CaFile = pki->dir.filePath(QStringLiteral("ca.pem"));
    o.DeadlineMs = deadlineMs;
    o.LowSpeedBytes = 1;
    o.LowSpeedSeconds = 2;
    return o;
  }

  // An automatic check whose answer the server holds until Release; true once its request is there.
  static bool startHeldCheck(TWebUpdate &u, QCheckBox &autoUpdates, Server &server) {
    // Must be set before CheckUpdates: with the option off an automatic check does nothing, and
    // the wait below would run out.
    autoUpdates.setChecked(true);
    u.Initialize(&autoUpdates);
    // Both limits go up to 60 s, otherwise the low-speed rule would end the held request after 2 s
    // of silence.
    u.HttpOptions = options(60000);
    u.HttpOptions.LowSpeedSeconds = 60;
    u.SetVersionURL(server.url("/held"));
    u.SetCurrentVersion(QStringLiteral("3.1.0.120"));
    // One minute after the start is past the 30 s an automatic check waits for.
    u.MsSinceStart = [] { return qint64(60000); };
    u.CheckUpdates(true);
    return waitFor([&] { return !server.Waiting.isEmpty(); }, 20000);
  }

  // Runs one check to its end. The connection is made before the check starts, so that a result
  // given at once is not missed, and removed afterwards because it refers to a local variable
  // while u lives on. The 20 s wait is longer than the deadlines used with it, so normally the
  // check's own limit ends it first.
  void check(TWebUpdate &u, bool automatic) {
    u.MsSinceStart = [] { return qint64(60000); };
    bool done = false;
    auto c = QObject::connect(&u, &TWebUpdate::Finished, [&] { done = true; });
    u.CheckUpdates(automatic);
    EXPECT_TRUE(waitFor([&] { return done; }, 20000));
    QObject::disconnect(c);
  }
};

// Needs Q_OBJECT and a real slot because Qt finds "open" by its name; the moc file included at the
// end of the source supplies the code for that.
class UrlRecorder : public QObject {
  Q_OBJECT
public:
  QStringList urls;
public slots:
  void open(const QUrl &url) { urls << url.toString(); }
};
// One object for the whole process: addresses recorded by one test are still there in the next, so
// a test that reads urls clears it first.
UrlRecorder *recorder() {
  static UrlRecorder r;
  return &r;
}
QObject *WebUpdateCheck::this_() { return recorder(); }

TEST_F(WebUpdateCheck, AnswersAndFailuresForAutomaticAndManualChecks) {
  Server good(pki->cert("good.pem"), pki->key("s.key"));
  // Each of these three servers has one thing wrong with its certificate: the issuer, the dates or
  // the host name.
  Server untrusted(pki->cert("untrusted.pem"), pki->key("other.key"));
  Server expired(pki->cert("expired.pem"), pki->key("s.key"));
  Server wronghost(pki->cert("wronghost.pem"), pki->key("s.key"));
  // One mebibyte, far above what the check accepts. The rows below place the limit between 45000
  // bytes, which pass, and 80019, which do not.
  const QByteArray big(1024 * 1024, 'x');
  const QByteArray answer = "Version=3.1.0.121\r\nAppName=Talvenor 3\r\n";
  // Exactly 45000 bytes: 39 of the answer, 4 for "Pad=", 44955 letters and 2 for the line end; the
  // 6 in the subtraction is "Pad=" plus the line end. Sent bytewise it takes 270000 bytes on the
  // wire, so a limit that counted raw bytes would refuse it.
  const QByteArray padded = answer + "Pad=" + QByteArray(45000 - answer.size() - 6, 'p') + "\r\n";
  // Filled in after construction because "/tohttps" needs the server's port. "/gzipbomb" is the
  // reverse of "/bytewise": little on the wire, over a mebibyte once unpacked. "/cut" promises 200
  // bytes and closes after 19. "/hugechunk" announces a size close to the largest signed 64-bit
  // number, where adding to a running total could overflow.
  good.Answers = {
      {"/newer", ok("Version=3.1.0.121\r\nAppName=Talvenor 3\r\nDate=01.02.2026\r\n"
                    "DownloadSiteURL=https://example.org/get\r\nChangelogSiteURL=https://example.org/log\r\n")},
      {"/shorter", ok("Version=3.1.0\r\n")},
      {"/older", ok("Version=3.1.0.99\r\n")},
      {"/quoted", ok("Version=\"3.1.0.121\"\r\nAppName=\"Talvenor 3\"\r\n")},
      {"/bom", ok("\xEF\xBB\xBFVersion=3.1.0.121\r\nAppName=Talvenor 3\r\n")},
      {"/cp1251", ok("Version=3.1.0.121\r\nAppName=\xD2\xE0\xEB\xE2\xE5\xED\xEE\xF0\r\n")},
      {"/noversion", ok("AppName=Talvenor 3\r\n")},
      {"/big", ok("Version=3.1.0.121\r\n" + big)},
      {"/missing", status(404)},
      {"/tohttp", status(302, "Location: http://localhost:1/newer\r\n")},
      {"/tohttps", status(302, "Location: " + good.url("/newer").toLatin1() + "\r\n")},
      // HTTP/1.0 without a length: the body ends where the server closes the connection.
      {"/tcpclose", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nVersion=3.1.0.121\r\nAppName=Talvenor 3\r\n"},
      {"/http10", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nVersion=3.1.0.121\r\nAppName=Talvenor 3\r\n"},
      {"/http10big", "HTTP/1.0 200 OK\r\n\r\nVersion=3.1.0.121\r\n" + big},
      {"/chunked", chunked({"Version=3.1.0.121\r\n", "AppName=Talvenor 3", "\r\n"})},
      {"/chunkedbig", chunked({"Version=3.1.0.121\r\n", big.left(40000), big.left(40000)})},
      // Framing of many times the body's size: the bound is on the body.
      {"/bytewise", chunked(bytewise(padded))},
      {"/gzipchunked", chunked({gzip(answer)}, "gzip, chunked")},
      {"/gzipbomb", chunked({gzip(answer + big)}, "gzip, chunked")},
      {"/xchunked", chunked({answer}, "xchunked")},  // not chunked: an unknown coding
      // A folded line continues the header before it; it is no header of its own.
      {"/folded", "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(answer.size()) +
                      "\r\nX-Note: a\r\n Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + answer},
      {"/badchunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nVersion=3.1.0.121\r\n0\r\n\r\n"},
      {"/hugechunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nVers\r\n7fffffffffffffff\r\nion\r\n0\r\n\r\n"},
      {"/cut", "HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\nVersion=3.1.0.121\r\n"},  // then the close
      {"/twolengths", "HTTP/1.1 200 OK\r\nContent-Length: 19\r\nContent-Length: 5\r\n\r\nVersion=3.1.0.121\r\n"},
      {"/lf", "HTTP/1.0 200 OK\nContent-Type: text/plain\n\nVersion=3.1.0.121\nAppName=Talvenor 3\n"},
      {"/continue", "HTTP/1.1 100 Continue\r\n\r\n" + ok("Version=3.1.0.121\r\nAppName=Talvenor 3\r\n")},
      {"/loop", status(302, "Location: /loop?again\r\n")},
      {"/nothttp", "SSH-2.0-OpenSSH_9.2\r\n\r\n"},
      {"/filedownload", ok("Version=3.1.0.121\r\nAppName=Talvenor 3\r\nDownloadSiteURL=file:///usr/bin/xterm\r\n")},
  };
  // They serve the very answer that is accepted from the good server, so only the certificate can
  // make these checks fail.
  for (Server *s : {&untrusted, &expired, &wronghost})
    s->Answers = {{"/newer", good.Answers.value("/newer")}};

  struct Case {
    QString url;
    const char *manual;     // what a manual check reports ("" nothing)
    const char *automatic;  // what an automatic one reports
    const char *lastVersion;
  };
  // The stored version follows any answer that names one, newer or not: "/older" leaves 3.1.0.99.
  // Failures leave it empty, and so does an answer without a version. For an automatic check,
  // failures and "no update" are both silent. The last row is refused for its scheme alone, as its
  // port does belong to a running server.
  const Case cases[] = {
      {good.url("/newer"), "Update: NEW Talvenor 3 3.1.0.120 3.1.0.121 01.02.2026",
       "Update: NEW Talvenor 3 3.1.0.120 3.1.0.121 01.02.2026", "3.1.0.121"},
      {good.url("/shorter"), ": NONE", "", "3.1.0"},
      {good.url("/older"), ": NONE", "", "3.1.0.99"},
      {good.url("/quoted"), "Update: NEW Talvenor 3 3.1.0.120 3.1.0.121 ", "Update: NEW Talvenor 3", "3.1.0.121"},
      {good.url("/bom"), "Update: NEW Talvenor 3 3.1.0.120", "Update: NEW", "3.1.0.121"},
      {good.url("/cp1251"), "Update: NEW Талвенор", "Update: NEW Талвенор", "3.1.0.121"},
      {good.url("/noversion"), ": NONE", "", ""},
      {good.url("/big"), "BADANSWER", "", ""},
      {good.url("/missing"), "BADANSWER", "", ""},
      {good.url("/tohttp"), "BADANSWER", "", ""},  // not followed
      {good.url("/tohttps"), "Update: NEW Talvenor 3", "Update: NEW Talvenor 3", "3.1.0.121"},
      {good.url("/tcpclose"), "BADANSWER", "", ""},  // anyone on the path can cut it short so
      {good.url("/http10"), "Update: NEW Talvenor 3", "Update: NEW Talvenor 3", "3.1.0.121"},
      {good.url("/http10big"), "BADANSWER", "", ""},
      {good.url("/chunked"), "Update: NEW Talvenor 3", "Update: NEW Talvenor 3", "3.1.0.121"},
      {good.url("/chunkedbig"), "BADANSWER", "", ""},
      {good.url("/bytewise"), "Update: NEW Talvenor 3", "Update: NEW Talvenor 3", "3.1.0.121"},
      {good.url("/gzipchunked"), "Update: NEW Talvenor 3", "Update: NEW Talvenor 3", "3.1.0.121"},
      {good.url("/gzipbomb"), "BADANSWER", "", ""},
      {good.url("/xchunked"), "BADANSWER", "", ""},
      {good.url("/folded"), "Update: NEW Talvenor 3", "Update: NEW Talvenor 3", "3.1.0.121"},
      {good.url("/badchunk"), "BADANSWER", "", ""},
      {good.url("/hugechunk"), "BADANSWER", "", ""},
      {good.url("/cut"), "BADANSWER", "", ""},  // a length not reached is no answer
      {good.url("/twolengths"), "BADANSWER", "", ""},
      {good.url("/lf"), "Update: NEW Talvenor 3", "Update: NEW Talvenor 3", "3.1.0.121"},
      {good.url("/continue"), "Update: NEW Talvenor 3", "Update: NEW Talvenor 3", "3.1.0.121"},
      {good.url("/loop"), "BADANSWER", "", ""},
      {good.url("/nothttp"), "BADANSWER", "", ""},
      {good.url("/silence"), "TIMEOUT", "", ""},
      {untrusted.url("/newer"), "CERTIFICATE", "", ""},
      {expired.url("/newer"), "CERTIFICATE", "", ""},
      {wronghost.url("/newer"), "CERTIFICATE", "", ""},
      {QStringLiteral("http://localhost:%1/newer").arg(good.serverPort()), "UNSAFE", "", ""},
  };
  QCheckBox autoUpdates;
  autoUpdates.setChecked(true);
  for (const Case &c : cases) {
    for (bool automatic : {false, true}) {
      TWebUpdate u;
      u.Initialize(&autoUpdates);
      u.HttpOptions = options();
      u.SetVersionURL(c.url);
      u.SetCurrentVersion(QStringLiteral("3.1.0.120"));
      reports.clear();
      check(u, automatic);
      const QString expected = QString::fromUtf8(automatic ? c.automatic : c.manual);
      // The empty case needs its own test, because contains() is true for an empty text whatever
      // was reported. Otherwise there must be exactly one report, so a failure followed by a
      // second box would be noticed.
      if (expected.isEmpty())
        EXPECT_TRUE(reports.isEmpty()) << c.url.toStdString() << " auto " << automatic << ": "
                                       << reports.join("|").toStdString();
      else
        EXPECT_TRUE(reports.size() == 1 && reports[0].contains(expected))
            << c.url.toStdString() << " auto " << automatic << ": " << reports.join("|").toStdString();
      EXPECT_EQ(u.LastVersion, QString::fromUtf8(c.lastVersion)) << c.url.toStdString();
      // The time is stored after failures too, which keeps a broken server from being asked again
      // before the next day.
      EXPECT_GT(u.LastCheckTime, 0);
    }
  }
  EXPECT_TRUE(good.Agents.value(0).startsWith("Talvenor 3")) << good.Agents.value(0).toStdString();
}

// Serves the files of its folder as HTTP/1.0 without a length, then sends its TLS close and keeps the TCP
// connection open until the client closes it.
const char *const tlsCloseServer = R"(import socket, ssl, sys, threading
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
listener = socket.create_server(('127.0.0.1', 0))
print('ACCEPT 127.0.0.1:%d' % listener.getsockname()[1], flush=True)
def serve(c):
    with ctx.wrap_socket(c, server_side=True) as s:
        request = b''
        while b'\r\n\r\n' not in request:
            chunk = s.recv(4096)
            if not chunk:
                return
            request += chunk
        s.sendall(b'HTTP/1.0 200 OK\r\n\r\n' + open(request.split(b' ')[1].lstrip(b'/'), 'rb').read())
        s.unwrap()
while True:
    threading.Thread(target=serve, args=(listener.accept()[0],), daemon=True).start()
)";

// `openssl s_server -WWW` answers HTTP/1.0 without a length and sends its TLS close right behind the
// body, then half-closes the connection and waits; Python's ssl server leaves it open. Qt's own HTTP
// stack lost such answers (the check ran into its timeout) while curl reads them at once.
TEST_F(WebUpdateCheck, AnAnswerEndedByTheServersTlsCloseIsWhole) {
  QTemporaryDir www;
  const QByteArray answer = "Version=3.1.0.121\r\nAppName=Talvenor 3\r\n";
  // The big file has 71719 bytes, past the size limit, so a clean TLS close must not make an
  // oversized answer acceptable.
  const std::pair<const char *, QByteArray> files[] = {{"version.txt", answer},
                                                       {"big.txt", answer + QByteArray(70 * 1024, 'x')}};
  for (const auto &[name, bytes] : files) {
    QFile f(www.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
  }
  struct Case {
    const char *path, *text, *error;
  };
  // An empty error means that the fetch must succeed.
  const Case cases[] = {{"/version.txt", "Version=3.1.0.121\r\nAppName=Talvenor 3\r\n", ""},
                        {"/big.txt", "", "BADANSWER"}};
  const QString cert = pki->dir.filePath(QStringLiteral("good.pem")), key = pki->dir.filePath(QStringLiteral("s.key"));
  // Port 0 lets the system choose, and each server prints the port it got in an ACCEPT line. Both
  // TLS versions are run because they signal and handle a close differently.
  const std::pair<QString, QStringList> servers[] = {
      {QStringLiteral("openssl"),
       {"s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key, "-WWW", "-tls1_2"}},
      {QStringLiteral("openssl"),
       {"s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key, "-WWW", "-tls1_3"}},
      {QStringLiteral("python3"), {"-c", QString::fromLatin1(tlsCloseServer), cert, key}}};
  for (const auto &[program, arguments] : servers) {
    // A label for the messages: the openssl entries end in "-tls1_2" or "-tls1_3", the python one
    // in the path of the key, which does not start with a dash.
    const std::string tls = arguments.last().startsWith(u'-') ? arguments.last().toStdString() : "python";
    QProcess server;
    // Both kinds of server open the requested file relative to their working directory.
    server.setWorkingDirectory(www.path());
    server.start(program, arguments);
    QByteArray said;
    QRegularExpressionMatch accept;
    // The output is collected across calls, since the ACCEPT line may arrive in pieces. Nothing
    // may connect before it is there: the port is not known until then.
    ASSERT_TRUE(waitFor(
        [&] {
          said += server.readAllStandardOutput();
          accept = QRegularExpression(QStringLiteral("ACCEPT 127.0.0.1:(\\d+)")).match(QString::fromLatin1(said));
          return accept.hasMatch();
        },
        15000))
        << tls << ": " << said.toStdString();
    for (const Case &c : cases) {
      QString text, error;
      bool done = false;
      // Declared after the variables the callback writes to, so it is destroyed before them and no
      // late result can reach dead locals.
      QObject context;
      TUHTTP::LoadFromURL(
          QStringLiteral("https://127.0.0.1:%1%2").arg(accept.captured(1), QLatin1String(c.path)),
          QStringLiteral("Talvenor 3"), &context,
          [&](const QString &Text, const QString &ErrorText) {
            text = Text;
            error = ErrorText;
            done = true;
          },
          options());
      EXPECT_TRUE(waitFor([&] { return done; }, 20000)) << tls << " " << c.path;
      EXPECT_EQ(text, QString::fromLatin1(c.text)) << tls << " " << c.path << ": " << error.toStdString();
      // contains() alone would accept any error where none is expected; the second half demands
      // that the error is empty exactly when the row's is.
      EXPECT_TRUE(error.contains(QString::fromLatin1(c.error)) && error.isEmpty() == !*c.error)
          << tls << " " << c.path << ": " << error.toStdString();
    }
    // These servers run until they are stopped, and the wait makes sure the process is gone before
    // its QProcess is.
    server.kill();
    server.waitForFinished();
  }
}

TEST_F(WebUpdateCheck, TheBoxOpensOnlyHttpsAddressesOfTheAnswer) {
  // Back to the real box, as the test is about its buttons.
  TMessageBox::SetUnattendedReport({});
  Server good(pki->cert("good.pem"), pki->key("s.key"));
  good.Answers = {{"/file", ok("Version=3.1.0.121\r\nDownloadSiteURL=file:///usr/bin/xterm\r\n"
                               "ChangelogSiteURL=https://example.org/log\r\n")}};
  QStringList captions;
  QTimer press;
  press.setInterval(50);
  // The modal box runs its own event loop inside the check, so a timer has to press the button.
  // The captions are collected in a pass of their own, before a click can close the box.
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (QWidget *box = QApplication::activeModalWidget()) {
      for (QPushButton *b : box->findChildren<QPushButton *>())
        captions << b->text();
      for (QPushButton *b : box->findChildren<QPushButton *>())
        if (b->text() == "Log")
          b->click();
    }
  });
  press.start();
  recorder()->urls.clear();
  TWebUpdate u;
  u.HttpOptions = options();
  u.SetVersionURL(good.url("/file"));
  u.SetCurrentVersion(QStringLiteral("3.1.0.120"));
  check(u, false);
  // The answer's download address is a file address, so its button is left out altogether, while
  // the changelog's is offered.
  EXPECT_FALSE(captions.contains("Download")) << captions.join("|").toStdString();
  // Exactly one address also shows that the click closed the box: had it stayed open, the timer
  // would have clicked again 50 ms later.
  EXPECT_EQ(recorder()->urls, QStringList{"https://example.org/log"});
}

// Each of the three calls breaks one rule and keeps the other two: the option is off, then the
// last check is half a day old, then the program started a second ago. An unchanged LastCheckTime
// is the sign that no check began.
TEST_F(WebUpdateCheck, AutomaticChecksWaitForStartAndDayAndTheOption) {
  QCheckBox autoUpdates;
  TWebUpdate u;
  u.Initialize(&autoUpdates);
  u.SetVersionURL(QStringLiteral("https://localhost:1/version/"));
  const double now = 46000.5;
  // A fixed clock keeps the half day exact, so the later comparison needs no tolerance.
  u.Clock = [now] { return now; };
  u.MsSinceStart = [] { return qint64(60000); };
  u.CheckUpdates(true);  // the option is off
  EXPECT_EQ(u.LastCheckTime, 0);
  autoUpdates.setChecked(true);
  u.LastCheckTime = now - 0.5;
  u.CheckUpdates(true);
  EXPECT_EQ(u.LastCheckTime, now - 0.5);
  u.MsSinceStart = [] { return qint64(1000); };
  u.LastCheckTime = 0;
  u.CheckUpdates(true);
  EXPECT_EQ(u.LastCheckTime, 0);
}

// A manual check asked for while an automatic one runs is told so, and the running one then reports
// as a manual one does ("no update" instead of silence).
TEST_F(WebUpdateCheck, AManualCheckWhileOneRunsIsToldSoAndGetsItsResult) {
  Server good(pki->cert("good.pem"), pki->key("s.key"));
  // An older version makes the two kinds of check differ: an automatic one would say nothing, a
  // manual one says "NONE".
  good.Held = {{"/held", ok("Version=3.1.0.99\r\n")}};
  QCheckBox autoUpdates;
  TWebUpdate u;
  bool done = false;
  QObject::connect(&u, &TWebUpdate::Finished, [&] { done = true; });
  ASSERT_TRUE(startHeldCheck(u, autoUpdates, good));
  u.CheckUpdates(false);
  // Read right after the call without any waiting, so the notice is given within CheckUpdates
  // itself.
  EXPECT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports.value(0).contains("RUNNING")) << reports.join("|").toStdString();
  good.Release();
  ASSERT_TRUE(waitFor([&] { return done; }, 20000));
  // Two in all: the notice and one result. The manual request started no second check that would
  // report as well.
  EXPECT_EQ(reports.size(), 2);
  EXPECT_TRUE(reports.value(1).contains(": NONE")) << reports.join("|").toStdString();
}

// The box a manual check shows while one runs, in both shipped languages: screenshots left in the
// build folder (screenshots/update-check-running-ENG.png, -RUS.png).
TEST_F(WebUpdateCheck, TheRunningCheckBoxInBothLanguages) {
  TMessageBox::SetUnattendedReport({});
  // Replaces the short texts from SetUp with the shipped language files.
  LanguageCache().Clear();
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      root() + QStringLiteral("appdata/"));
  Server good(pki->cert("good.pem"), pki->key("s.key"));
  good.Held = {{"/held", ok("Version=3.1.0.99\r\n")}};
  for (const char *locale : {"ENG", "RUS"}) {
    LanguageManager().ChangeLocale(QString::fromLatin1(locale));
    QStringList texts;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
      QWidget *box = QApplication::activeModalWidget();
      if (!box)
        return;
      // The list is empty only at the first box of each language, so the shot shows the notice and
      // is not overwritten by the result box that follows.
      if (texts.isEmpty())
        SaveShot(box, QStringLiteral("update-check-running-") + QLatin1String(locale));
      for (QLabel *l : box->findChildren<QLabel *>())
        texts << l->text();
      for (QPushButton *b : box->findChildren<QPushButton *>())
        b->click();
    });
    // Runs through the whole round, because two boxes come up: the notice, and after Release the
    // "no update" of the check that now reports as a manual one. Without the second click the last
    // wait would run out.
    press.start(50);
    QCheckBox autoUpdates;
    TWebUpdate u;
    ASSERT_TRUE(startHeldCheck(u, autoUpdates, good));
    u.CheckUpdates(false);
    EXPECT_TRUE(texts.join(u' ').contains(LangText(QStringLiteral("ServerUpdateRunning"))))
        << texts.join("|").toStdString();
    // Guards the check above: if the text were missing and its key stood in for it, box and
    // expectation would agree and prove nothing.
    EXPECT_FALSE(LangText(QStringLiteral("ServerUpdateRunning")).startsWith(QLatin1String("ServerUpdate")));
    good.Release();
    ASSERT_TRUE(waitFor([&] { return !u.IsRunning(); }, 20000));
  }
}

// A server that keeps sending a byte now and then is never slow enough for the low-speed limit: the
// deadline of the whole fetch ends it. The bound below only catches a fetch that never ends; it is
// generous for a loaded machine and decides nothing about speed.
TEST_F(WebUpdateCheck, TheDeadlineEndsAnAnswerThatNeverEnds) {
  Server good(pki->cert("good.pem"), pki->key("s.key"));
  // At one byte per 100 ms the promised 60000 bytes would take about 100 minutes, so the 2 s
  // deadline is what ends the fetch.
  good.Dripped = {{"/drip", "HTTP/1.1 200 OK\r\nContent-Length: 60000\r\n\r\nVersion=3.1.0.121\r\n"}};
  QString text, error;
  bool done = false;
  QObject context;
  TUHTTP::LoadFromURL(
      good.url("/drip"), QStringLiteral("Talvenor 3"), &context,
      [&](const QString &Text, const QString &ErrorText) {
        text = Text;
        error = ErrorText;
        done = true;
      },
      options(2000));
  ASSERT_TRUE(waitFor([&] { return done; }, 60000));
  // A complete version line had already arrived; part of an answer must still not be handed on.
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(error, "TIMEOUT");
}

// The check's context going away (the program closing) cancels the transfer: its thread ends and
// Done never runs.
TEST_F(WebUpdateCheck, AFetchEndsWithItsContext) {
  Server good(pki->cert("good.pem"), pki->key("s.key"));
  good.Held = {{"/held", ok("Version=3.1.0.121\r\n")}};
  // Lives outside the block, so it can be read after the context is gone.
  bool called = false;
  {
    QObject context;
    // Ten minutes for both limits, so that neither can end the transfer and only the end of the
    // context is left to do it.
    TUHTTPOptions o = options(600000);
    o.LowSpeedSeconds = 600;
    TUHTTP::LoadFromURL(
        good.url("/held"), QStringLiteral("Talvenor 3"), &context,
        [&](const QString &, const QString &) { called = true; }, o);
    // Makes sure the transfer is under way; a context destroyed earlier might only show that a
    // fetch can be dropped before it starts.
    ASSERT_TRUE(waitFor([&] { return !good.Waiting.isEmpty(); }, 20000));
  }  // waits for the transfer's thread, which sees the cancel within a second
  // The answer is sent after all, and the events are processed, to give a wrongly queued callback
  // the chance to run before the check.
  good.Release();
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

// Answers every request with a length and keep-alive, and writes its TLS close right behind the
// answer in the same send: the client has the whole answer, keeps the connection for another
// request, and reads the pending close only when its handle goes. argv[3]: the TLS version.
const char *const closeAlertServer = R"(import socket, ssl, sys, threading
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
ctx.maximum_version = ctx.minimum_version = getattr(ssl.TLSVersion, sys.argv[3])
listener = socket.create_server(('127.0.0.1', 0))
print('ACCEPT 127.0.0.1:%d' % listener.getsockname()[1], flush=True)
body = b'Version=3.1.0.121\r\nAppName=Talvenor 3\r\n'
def serve(c):
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = ctx.wrap_bio(incoming, outgoing, server_side=True)
    def receive():
        c.sendall(outgoing.read())
        data = c.recv(65536)
        if not data:
            raise EOFError
        incoming.write(data)
    try:
        while True:
            try:
                tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                receive()
        request = b''
        while b'\r\n\r\n' not in request:
            try:
                request += tls.read(65536)
            except ssl.SSLWantReadError:
                receive()
        tls.write(b'HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n' % len(body) + body)
        try:
            tls.unwrap()
        except ssl.SSLWantReadError:
            pass
        c.sendall(outgoing.read())
        while c.recv(65536):
            pass
    except (EOFError, OSError, ssl.SSLError):
        pass
    c.close()
while True:
    threading.Thread(target=serve, args=(listener.accept()[0],), daemon=True).start()
)";

/// A server program started for a test that says "ACCEPT 127.0.0.1:<port>" when it listens.
struct ServerProcess {
  QProcess process;
  QString port;
  // False if no ACCEPT line came within 15 s, which includes a program that could not start; port
  // holds the number only after true.
  bool Start(const QString &program, const QStringList &arguments) {
    process.start(program, arguments);
    QByteArray said;
    return waitFor(
        [&] {
          said += process.readAllStandardOutput();
          const QRegularExpressionMatch accept =
              QRegularExpression(QStringLiteral("ACCEPT 127.0.0.1:(\\d+)")).match(QString::fromLatin1(said));
          port = accept.captured(1);
          return accept.hasMatch();
        },
        15000);
  }
  // Also runs when an assertion leaves the test early, so no server process stays behind.
  ~ServerProcess() {
    process.kill();
    process.waitForFinished();
  }
};

/// One fetch through the real worker; its text and error.
std::pair<QString, QString> fetch(const QString &url, const TUHTTPOptions &options) {
  QString text, error;
  bool done = false;
  // Destroyed before the variables above it, which the callback refers to; this matters when the
  // wait below runs out while the fetch is still going.
  QObject context;
  TUHTTP::LoadFromURL(
      url, QStringLiteral("Talvenor 3"), &context,
      [&](const QString &Text, const QString &ErrorText) {
        text = Text;
        error = ErrorText;
        done = true;
      },
      options);
  // An expectation and not an assertion, since gtest's fatal assertions need a function that
  // returns nothing. After a timeout both texts come back empty.
  EXPECT_TRUE(waitFor([&] { return done; }, 30000)) << url.toStdString();
  return {text, error};
}

// The connection stays in the handle's cache after the answer; cleaning the handle up reads the
// server's close, and the TLS watch must not write into the transfer, which is gone by then (the
// sanitizers of the test build catch the write).
TEST_F(WebUpdateCheck, AServersCloseReadWhenTheHandleGoesFindsNoTransfer) {
  const QString cert = pki->dir.filePath(QStringLiteral("good.pem")), key = pki->dir.filePath(QStringLiteral("s.key"));
  // Names from Python's ssl.TLSVersion, which the script looks up from its third argument to pin
  // both the lowest and the highest version.
  for (const char *version : {"TLSv1_2", "TLSv1_3"}) {
    SCOPED_TRACE(version);
    ServerProcess server;
    ASSERT_TRUE(server.Start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(closeAlertServer),
                                                         cert, key, QString::fromLatin1(version)}));
    for (int i = 0; i < 3; ++i) {
      const auto [text, error] = fetch(QStringLiteral("https://127.0.0.1:%1/version").arg(server.port), options());
      EXPECT_EQ(text, "Version=3.1.0.121\r\nAppName=Talvenor 3\r\n") << error.toStdString();
    }
  }
}

// libcurl refuses an option it cannot take (here a CA file name longer than it accepts): the check
// is not run, rather than run without the option (here: trusting the system's CAs instead of the
// one named), and never connects.
TEST_F(WebUpdateCheck, AnOptionLibcurlRefusesStopsTheCheckBeforeItConnects) {
  // Plain TCP is enough: the test only asks whether anybody connects, so no TLS server is needed.
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&listener, &QTcpServer::newConnection, [&] { ++connections; });
  TUHTTPOptions o = options(4000);
  // libcurl takes strings of up to 8,000,000 bytes for its options; this name is one byte longer.
  o.CaFile = QString(8 * 1000 * 1000 + 1, u'c');
  const auto [text, error] = fetch(QStringLiteral("https://127.0.0.1:%1/version").arg(listener.serverPort()), o);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(error, "UNSAFE");
  // The counter moves only when the event loop delivers the signal. Asking the socket directly
  // also catches a connection that is still waiting in the system's queue.
  EXPECT_FALSE(listener.hasPendingConnections() || listener.waitForNewConnection(0));
  EXPECT_EQ(connections, 0);
}

// A manual check that fails says what went wrong by kind, in the program's language, in the real
// box (screenshots/update-failed-<kind>-<language>.png); libcurl's own words go to the error log only.
TEST_F(WebUpdateCheck, AFailedCheckSaysTheKindInTheUsersLanguage) {
  TMessageBox::SetUnattendedReport({});
  LanguageCache().Clear();
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      root() + QStringLiteral("appdata/"));
  Server good(pki->cert("good.pem"), pki->key("s.key"));
  Server untrusted(pki->cert("untrusted.pem"), pki->key("other.key"));
  good.Answers = {{"/missing", status(404)}};
  untrusted.Answers = {{"/newer", ok("Version=3.1.0.121\r\n")}};
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  // Read before close(), after which the port would be reported as 0.
  const quint16 closedPort = closed.serverPort();
  closed.close();  // nothing listens there any more
  struct Case {
    const char *kind;
    QString url;
    const char *logged;  // a piece of libcurl's or our own detail
  };
  // The ending .invalid is reserved and does not resolve. "/silence" gets no answer, so the 2 s
  // low-speed limit strikes before the 4 s deadline; libcurl's messages for both begin with
  // "Operation".
  const Case cases[] = {
      {"Resolve", QStringLiteral("https://update.invalid/version/"), "update.invalid"},
      {"Connect", QStringLiteral("https://127.0.0.1:%1/version/").arg(closedPort), "127.0.0.1"},
      {"Certificate", untrusted.url("/newer"), "certificate"},
      {"Timeout", good.url("/silence"), "Operation"},
      {"BadAnswer", good.url("/missing"), "404"},
      {"Unsafe", QStringLiteral("http://127.0.0.1:%1/version/").arg(good.serverPort()), "not an https address"},
  };
  QFile log(ExceptionUtil.GetLogFileName());
  for (const char *locale : {"ENG", "RUS"}) {
    LanguageManager().ChangeLocale(QString::fromLatin1(locale));
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.kind);
      const QString expected = LangText(QStringLiteral("ServerError.") + QLatin1String(c.kind));
      // A missing translation would come back as its key, and the comparison with the box would
      // then pass without a readable text.
      ASSERT_FALSE(expected.startsWith(QLatin1String("ServerError")));
      QStringList texts;
      QTimer press;
      QObject::connect(&press, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
          return;
        SaveShot(box, QStringLiteral("update-failed-%1-%2").arg(QLatin1String(c.kind), QLatin1String(locale)));
        for (QLabel *l : box->findChildren<QLabel *>())
          if (!l->text().isEmpty())
            texts << l->text();
        for (QPushButton *b : box->findChildren<QPushButton *>())
          b->click();
      });
      press.start(50);
      // The log grows from case to case; its size beforehand marks where this case's lines begin,
      // so an earlier failure cannot satisfy the check. It may not exist before the first one.
      const qint64 logged = log.exists() ? log.size() : 0;
      TWebUpdate u;
      u.HttpOptions = options(4000);
      u.SetVersionURL(c.url);
      u.SetCurrentVersion(QStringLiteral("3.1.0.120"));
      check(u, false);
      // One box with one text and nothing else: technical detail added to the box would show up
      // here as a difference.
      EXPECT_EQ(texts, QStringList{expected});
      ASSERT_TRUE(log.open(QIODevice::ReadOnly));
      log.seek(logged);
      const QString added = QString::fromUtf8(log.readAll());
      log.close();
      // The counterpart of the check above: what the box leaves out has to be in the log.
      EXPECT_TRUE(added.contains(QStringLiteral("Update check: ")) && added.contains(QLatin1String(c.logged)))
          << added.toStdString();
    }
  }
}

}  // namespace

#include "test_webupdate.moc"
