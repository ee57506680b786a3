#pragma once

// A port on 127.0.0.1 that is no MySQL server, for the tests of what a connect says.

#include <QByteArray>

#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvenor::test {

/// Silent: the kernel accepts the connections and nobody ever speaks. With words: each connection
/// gets them and is closed, as a server of another protocol would; a thread of its own answers,
/// since the client under test blocks the test's thread.
class NotAServer {
public:
  explicit NotAServer(const QByteArray &AWords = {}) {
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(FSocket, 8) != 0 || ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
      ADD_FAILURE() << "no listening socket";
      return;
    }
    FPort = ntohs(address.sin_port);
    if (AWords.isEmpty())
      return;
    FSpeaker = std::thread([socket = FSocket, AWords] {
      // Ends when the destructor shuts the listening socket down.
      for (;;) {
        const int client = ::accept(socket, nullptr, nullptr);
        if (client < 0)
          return;
        [[maybe_unused]] const auto n = ::write(client, AWords.constData(), static_cast<size_t>(AWords.size()));
        ::close(client);
      }
    });
  }
  ~NotAServer() {
    if (FSocket >= 0)
      ::shutdown(FSocket, SHUT_RDWR);
    if (FSpeaker.joinable())
      FSpeaker.join();
    if (FSocket >= 0)
      ::close(FSocket);
  }
  NotAServer(const NotAServer &) = delete;
  NotAServer &operator=(const NotAServer &) = delete;
  int Port() const { return FPort; }

private:
  int FSocket = -1;
  int FPort = 0;
  std::thread FSpeaker;
};

}  // namespace talvenor::test
