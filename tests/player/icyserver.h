#pragma once

// A small internet radio on the loopback for the stream tests: an MP3 sent at about real-time
// rate with ICY meta blocks every 8192 bytes. Per connection it can stall, close, hang without
// answering, or redirect.

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace talvenor::test {

class IcyServer {
public:
  /// What one connection does.
  struct Plan {
    bool neverAnswer = false;
    QByteArray redirect;       ///< a Location: answer instead of audio
    int stallAfterBlock = -1;  ///< stall after this many 8192-byte blocks
    int stallMs = 0;
    bool closeAfterStall = false;
  };

  /// AMeta[i] is sent after block i (an empty entry sends no meta).
  IcyServer(QByteArray AMp3, QList<QByteArray> AMeta, std::function<Plan(int AConnection)> APlan)
      : FMp3(std::move(AMp3)), FMeta(std::move(AMeta)), FPlan(std::move(APlan)) {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FListen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(FListen, reinterpret_cast<sockaddr *>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    ::listen(FListen, 8);
    FThread = std::thread([this] { accept(); });
  }
  ~IcyServer() {
    FStop = true;
    ::shutdown(FListen, SHUT_RDWR);
    ::close(FListen);
    FThread.join();
    for (std::thread &t : FClients)
      t.join();
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/radio.mp3").arg(FPort); }
  int Connections() const { return FConnections.load(); }
  /// Connections left unanswered that the client closed.
  int ClosedByClient() const { return FClosedByClient.load(); }

private:
  QByteArray FMp3;
  QList<QByteArray> FMeta;
  std::function<Plan(int)> FPlan;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FConnections{0};
  std::atomic<int> FClosedByClient{0};
  std::thread FThread;
  std::vector<std::thread> FClients;

  static QByteArray metaBlock(const QByteArray &AText) {
    if (AText.isEmpty())
      return QByteArray(1, '\0');
    QByteArray block = AText;
    block.append(QByteArray((16 - block.size() % 16) % 16, '\0'));
    return char(block.size() / 16) + block;
  }

  /// Sleeps until ADeadline on the steady clock, in short naps so that a stop is seen; false once
  /// stopped. Pacing by deadlines keeps a busy machine from stretching the plan: a nap that wakes
  /// late shortens the next one instead of adding up.
  bool sleepUntil(std::chrono::steady_clock::time_point ADeadline) {
    while (!FStop) {
      const auto left = ADeadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero())
        return true;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
    }
    return false;
  }
  bool sleepMs(int AMs) { return sleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs)); }

  void accept() {
    while (!FStop) {
      const int c = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0)
        return;
      const Plan plan = FPlan(++FConnections);
      FClients.emplace_back([this, c, plan] { serve(c, plan); });
    }
  }

  void serve(int c, const Plan &plan) {
    char buf[2048];
    QByteArray head;
    while (!head.contains("\r\n\r\n")) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0)
        break;
      head.append(buf, int(n));
    }
    auto send = [c](const QByteArray &b) { return ::send(c, b.constData(), size_t(b.size()), MSG_NOSIGNAL) >= 0; };
    if (plan.neverAnswer) {
      while (sleepMs(50)) {
        char byte;
        if (::recv(c, &byte, 1, MSG_DONTWAIT) == 0) {  // the client hung up
          ++FClosedByClient;
          break;
        }
      }
    } else if (!plan.redirect.isEmpty()) {
      send("HTTP/1.0 302 Found\r\nLocation: " + plan.redirect + "\r\n\r\n");
    } else {
      send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Test\r\nicy-metaint: 8192\r\n\r\n");
      // 128 kbit/s: one block of 8192 bytes is about 512 ms; sent a little faster than played,
      // each at its due time. A stall is the whole gap after its block: the next one is due
      // stallMs after it.
      auto due = std::chrono::steady_clock::now();
      for (int pos = 0, block = 0; pos + 8192 <= FMp3.size() && !FStop; pos += 8192, ++block) {
        if (!send(FMp3.mid(pos, 8192) + metaBlock(block < FMeta.size() ? FMeta[block] : QByteArray())))
          break;
        const bool stall = block == plan.stallAfterBlock;
        due += std::chrono::milliseconds(stall ? plan.stallMs : 400);
        if (!sleepUntil(due) || (stall && plan.closeAfterStall))
          break;
      }
    }
    ::shutdown(c, SHUT_RDWR);
    ::close(c);
  }
};

}  // namespace talvenor::test
