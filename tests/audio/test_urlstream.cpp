/*
 * Opens internet streams against servers on the loopback and checks the request sent, the tags and
 * sound handed on, and the error code left after a refusal. The plain HTTP test runs its server on
 * a thread inside the test process, which shares the recorded requests with the test under a
 * mutex. The HTTPS test has the openssl tool make a certificate and serve the file, so that tool
 * must be installed. Every test calls InitBass before it creates a stream.
 */
#include "audio/BassDll.h"
#include "audiofixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Binds the socket to a free port of the loopback and returns its address.
sockaddr_in BindLoopback(int ASocket) {
  // The port stays 0, which asks the system for a free one; getsockname then fills in the port
  // chosen, in network byte order. The result can be passed to connect as it is.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(ASocket, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(ASocket, reinterpret_cast<sockaddr *>(&addr), &len);
  return addr;
}

// A small internet radio on the loopback: one MP3 with ICY meta data every 8192 bytes, the
// title changing once. Records the request heads it received.
class IcyServer {
public:
  explicit IcyServer(QByteArray AMp3) : FMp3(std::move(AMp3)) {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FPort = ntohs(BindLoopback(FListen).sin_port);
    ::listen(FListen, 4);
    // The socket already listens here, so a client may connect as soon as the constructor returns,
    // even before the thread reaches accept4.
    FThread = std::thread([this] { Serve(); });
  }
  ~IcyServer() {
    // The flag is set before the shutdown wakes a waiting accept4, and the thread is joined before
    // the members it uses go away. A client still connected and silent would hold up the join.
    FStop = true;
    ::shutdown(FListen, SHUT_RDWR);
    ::close(FListen);
    FThread.join();
  }
  int Port() const { return FPort; }
  QByteArray Requests() {
    const std::lock_guard<std::mutex> lock(FLock);
    return FRequests;
  }

private:
  QByteArray FMp3;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  // Started in the constructor's body, not in the initialiser list, so the mutex and the request
  // buffer declared below exist before Serve touches them.
  std::thread FThread;
  std::mutex FLock;
  QByteArray FRequests;

  // One length byte in units of 16, then the text padded with zeros. "StreamTitle='Second';" has
  // 21 bytes, gets 11 zeros and the length byte 2. The outer remainder keeps a text that already
  // fills its units from getting 16 more.
  static QByteArray MetaBlock(const QByteArray &AText) {
    QByteArray block = AText;
    block.append(QByteArray((16 - block.size() % 16) % 16, '\0'));
    return char(block.size() / 16) + block;
  }

  void Serve() {
    while (!FStop) {
      const int c = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0)
        return;
      QByteArray head;
      char buf[1024];
      // The head may arrive in several pieces, so it is collected up to the blank line. A client
      // that closes early ends only this loop; what it sent is still recorded and answered.
      while (!head.contains("\r\n\r\n")) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0)
          break;
        head.append(buf, int(n));
      }
      {
        // Recorded before the answer goes out, so a client that has the answer finds its request
        // in Requests().
        const std::lock_guard<std::mutex> lock(FLock);
        FRequests += head;
      }
      // The interval announced here must equal the step of the loop below, or the client would
      // take sound for meta data.
      QByteArray out = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Test\r\nicy-metaint: 8192\r\n\r\n";
      int block = 0;
      for (int pos = 0; pos < FMp3.size(); pos += 8192, ++block) {
        out += FMp3.mid(pos, 8192);
        // Meta data follows full blocks only; a shorter last block ends the stream. A single zero
        // byte means no change, and the second title comes after the fourth block, at 32768 bytes
        // of sound.
        if (pos + 8192 <= FMp3.size())
          out += block == 0   ? MetaBlock("StreamTitle='First';StreamUrl='';")
                 : block == 3 ? MetaBlock("StreamTitle='Second';")
                              : QByteArray(1, '\0');
      }
      ::send(c, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
      ::shutdown(c, SHUT_WR);
      ::close(c);
    }
  }
};

}  // namespace

TEST(URLStream, SendsAgentAndEncodedPathAndHandsOnMetaChanges) {
  REQUIRE_AUDIO_FIXTURES();
  ASSERT_TRUE(InitBass());
  QFile f(fixtures::Path("cbr.mp3"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  IcyServer server(f.readAll());
  // Holds what needs care in an address: letters outside ASCII, a space, a query and a fragment.
  // The letters go out as percent-encoded UTF-8, two bytes each, the query is kept, and the
  // fragment stays with the client.
  const QString url = QStringLiteral("http://127.0.0.1:%1/радио stream.mp3?x=1#aac").arg(server.Port());
  TBassStreamPtr stream = CreateBassURLStream(url, BASS_STREAM_BLOCK | BASS_STREAM_STATUS);
  ASSERT_NE(stream, nullptr) << BassErrorText(BassErrorGetCode()).toStdString();
  const QByteArray request = server.Requests();
  EXPECT_TRUE(request.startsWith("GET /%D1%80%D0%B0%D0%B4%D0%B8%D0%BE%20stream.mp3?x=1 HTTP/1.1\r\n"))
      << request.toStdString();
  EXPECT_FALSE(request.contains("aac"));
  EXPECT_TRUE(request.contains("User-Agent: WinampMPEG/5.60\r\n"));
  EXPECT_TRUE(request.contains("Icy-MetaData: 1\r\n"));
  EXPECT_EQ(stream->GetLength(), -1) << "an internet stream has no end";
  EXPECT_EQ(GetBassCodecInfo(stream.get()), "MP3 44100Hz Stereo ");
  EXPECT_FALSE(stream->SetPosition(0));

  QStringList titles;
  titles << stream->GetTags(BASS_TAG_META);
  // The first title came with the opening and is read directly; the callback adds later ones.
  // Exactly two entries at the end prove that the empty meta blocks do not count as changes.
  stream->SetMetaSync([&] { titles << stream->GetTags(BASS_TAG_META); });
  QByteArray block(4096, '\0');
  qint64 total = 0;
  for (int got; (got = stream->GetData(block.data(), int(block.size()))) > 0;)
    total += got;
  // A second of 16-bit stereo at 44100 Hz is 44100 * 4 = 176400 bytes. Three seconds are expected,
  // with a tenth of a second of leeway.
  EXPECT_NEAR(double(total), 3.0 * 176400, 176400 * 0.1);
  EXPECT_EQ(titles.first(), "StreamTitle='First';StreamUrl='';");
  EXPECT_EQ(titles.last(), "StreamTitle='Second';");
  EXPECT_EQ(titles.size(), 2) << titles.join(" | ").toStdString();
}

TEST(URLStream, OnlyHttpAndHttpsAndNoDeadEnds) {
  ASSERT_TRUE(InitBass());
  for (const char *url : {"ftp://127.0.0.1/x.mp3", "file:///etc/hostname", "concat:a|b", "rtmp://x/y", "x.mp3"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(CreateBassURLStream(QString::fromLatin1(url), 0), nullptr);
    // The scheme alone decides, also for a bare file name without one.
    EXPECT_EQ(BassErrorGetCode(), BASS_ERROR_PROTOCOL);
  }
  // Nobody listens on port 9 of the loopback: refused at once, no hang.
  EXPECT_EQ(CreateBassURLStream("http://127.0.0.1:9/x.mp3", 0), nullptr);
  EXPECT_EQ(BassErrorGetCode(), BASS_ERROR_NONET);
  // The address is the same as before, but the error changes from NONET to INIT: the engine switch
  // is looked at before the network. It is turned on again for tests that follow in this process.
  SetBassEngineEnabled(false);
  EXPECT_EQ(CreateBassURLStream("http://127.0.0.1:9/x.mp3", 0), nullptr);
  EXPECT_EQ(BassErrorGetCode(), BASS_ERROR_INIT);
  SetBassEngineEnabled(true);
}

TEST(URLStream, RefusesAServerWhoseCertificateDoesNotCheck) {
  REQUIRE_AUDIO_FIXTURES();
  ASSERT_TRUE(InitBass());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess req;
  req.setWorkingDirectory(dir.path());
  // The subject on the command line and the key without a passphrase keep openssl from asking
  // questions. The certificate's name matches the address, so the refusal is not owed to a wrong
  // name.
  req.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1",
                        "-keyout", "key.pem", "-out", "cert.pem"});
  ASSERT_TRUE(req.waitForFinished(60000) && req.exitCode() == 0) << req.readAllStandardError().toStdString();
  // A free loopback port for the server.
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in addr = BindLoopback(probe);
  const int port = ntohs(addr.sin_port);
  ::close(probe);
  QProcess server;
  server.setWorkingDirectory(dir.path());
  // The server hands out a real MP3: only the certificate stands between it and the stream.
  ASSERT_TRUE(QFile::copy(fixtures::Path("cbr.mp3"), dir.filePath("x.mp3")));
  // With -WWW the server hands out files relative to its working directory, which is why the MP3
  // was copied there.
  server.start("openssl", {"s_server", "-quiet", "-WWW", "-accept", QString::number(port), "-cert", "cert.pem", "-key",
                           "key.pem"});
  ASSERT_TRUE(server.waitForStarted());
  bool listening = false;
  // A started process need not listen yet, so the port is tried up to 100 times, 50 ms apart,
  // about five seconds in all. Without this a refused connection could pass for a refused
  // certificate.
  for (int i = 0; i < 100 && !listening; ++i) {
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    listening = ::connect(c, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    ::close(c);
    if (!listening)
      QThread::msleep(50);
  }
  ASSERT_TRUE(listening);
  EXPECT_EQ(CreateBassURLStream(QStringLiteral("https://127.0.0.1:%1/x.mp3").arg(port), 0), nullptr)
      << "a self-signed certificate is refused";
  EXPECT_NE(BassErrorGetCode(), BASS_OK);
  server.kill();
  server.waitForFinished();
}
