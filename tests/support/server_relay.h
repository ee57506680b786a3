#pragma once

// The test's own server address in front of the private MariaDB server: what the client sees of a
// server that stops and starts again, with nothing of the real server touched (other tests keep
// it). Stop closes every connection made through it and refuses new ones, as a stopped server's
// port does; Start listens again on the same port.

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvenor::test {

class ServerRelay {
public:
  /// Relays to the server at Host:Port; listens at once.
  ServerRelay(const QString &Host, int Port) : FHost(Host.toUtf8()), FTarget(Port) {
    ::pipe2(FWake, O_CLOEXEC | O_NONBLOCK);
    Start();
    FThread = std::thread([this] { loop(); });
  }
  ~ServerRelay() {
    FEnd = true;
    wake();
    FThread.join();
    std::lock_guard lock(FMutex);
    closeAll();
    ::close(FWake[0]);
    ::close(FWake[1]);
  }
  ServerRelay(const ServerRelay &) = delete;
  ServerRelay &operator=(const ServerRelay &) = delete;

  int Port() const { return FPort; }
  /// The server goes: every connection is closed, new ones are refused.
  void Stop() {
    std::lock_guard lock(FMutex);
    closeAll();
    wake();
  }
  /// The server is back on the same port.
  void Start() {
    std::lock_guard lock(FMutex);
    if (FListen >= 0)
      return;
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(FPort));
    socklen_t length = sizeof address;
    if (::bind(FListen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(FListen, 16) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
      ADD_FAILURE() << "the relay cannot listen: " << std::strerror(errno);
      ::close(std::exchange(FListen, -1));
      return;
    }
    FPort = ntohs(address.sin_port);
    wake();
  }

private:
  void wake() { [[maybe_unused]] const auto n = ::write(FWake[1], "x", 1); }
  void closeAll() {
    if (FListen >= 0)
      ::close(std::exchange(FListen, -1));
    // Reset at once, as a stopped server's connections end: no socket of the port lingers.
    const linger now{1, 0};
    for (auto &[a, b] : FPairs) {
      ::setsockopt(a, SOL_SOCKET, SO_LINGER, &now, sizeof now);
      ::close(a);
      ::close(b);
    }
    FPairs.clear();
  }
  int connectTarget() const {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(FHost.constData(), QByteArray::number(FTarget).constData(), &hints, &found) != 0)
      return -1;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = ::connect(s, found->ai_addr, found->ai_addrlen) == 0;
    ::freeaddrinfo(found);
    if (!ok) {
      ::close(s);
      return -1;
    }
    return s;
  }
  void loop() {
    while (!FEnd) {
      std::vector<pollfd> fds{{FWake[0], POLLIN, 0}};
      {
        std::lock_guard lock(FMutex);
        if (FListen >= 0)
          fds.push_back({FListen, POLLIN, 0});
        for (const auto &[a, b] : FPairs) {
          fds.push_back({a, POLLIN, 0});
          fds.push_back({b, POLLIN, 0});
        }
      }
      if (::poll(fds.data(), fds.size(), -1) < 0)
        continue;
      char drain[64];
      while (::read(FWake[0], drain, sizeof drain) > 0) {
      }
      std::lock_guard lock(FMutex);
      for (const pollfd &p : fds) {
        if (p.fd == FWake[0] || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
          continue;
        if (p.fd == FListen) {
          const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
          if (client < 0)
            continue;
          const int server = connectTarget();
          if (server < 0)
            ::close(client);
          else
            FPairs.emplace_back(client, server);
          continue;
        }
        // A pair closed by Stop meanwhile is gone from the list: its descriptor is not read.
        for (auto it = FPairs.begin(); it != FPairs.end(); ++it) {
          if (it->first != p.fd && it->second != p.fd)
            continue;
          const int to = it->first == p.fd ? it->second : it->first;
          char buffer[65536];
          const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
          bool ok = n > 0;
          for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
            ok = w > 0;
            done += w;
          }
          if (!ok) {
            ::close(it->first);
            ::close(it->second);
            FPairs.erase(it);
          }
          break;
        }
      }
    }
  }

  const QByteArray FHost;
  const int FTarget;
  int FPort = 0;
  int FListen = -1;
  int FWake[2] = {-1, -1};
  std::vector<std::pair<int, int>> FPairs;
  std::mutex FMutex;
  std::atomic<bool> FEnd{false};
  std::thread FThread;
};

}  // namespace talvenor::test
