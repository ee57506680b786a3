#pragma once
// One GET of a small document over https through libcurl, blocking: the update check runs it on a
// worker thread. https only (redirections too), TLS 1.2 or later, certificate and host checked.

#include <QByteArray>
#include <QString>

#include <atomic>

struct TUHTTPOptions;

struct THttpsAnswer {
  /// How the fetch ended: with the body, or what went wrong, by the kind the user is told.
  enum class TEnd {
    Body,
    Resolve,      ///< the server's name was not resolved
    Connect,      ///< no connection, or the request could not be sent
    Certificate,  ///< the TLS handshake or the server's certificate was refused
    Timeout,      ///< the deadline or the low-speed limit ran out
    BadAnswer,    ///< an answer that cannot be used: a wrong status, too big, cut short, no HTTP
    Unsafe        ///< not run: an option that keeps it safe did not take, or not an https address
  };
  TEnd End = TEnd::BadAnswer;
  long Status = 0;  ///< of the last answer; 0 = none
  QByteArray Body;  ///< decoded (transfer and content codings undone), within the options' bound
  QString Detail;   ///< not Body: what went wrong, in libcurl's words or ours, for the log
};

/// Sets libcurl up for the process; call on the main thread before the first fetch.
void InitHttps();

/// Fetches Url (encoded); ACancel turning true ends the fetch soon (Failed).
THttpsAnswer HttpsGet(const QByteArray &Url, const QByteArray &UserAgent, const TUHTTPOptions &Options,
                      const std::atomic<bool> &ACancel);
