#pragma once
// One GET of a small document over https through libcurl, blocking: the update check runs it on a
// worker thread. https only (redirections too), TLS 1.2 or later, certificate and host checked.

#include <QByteArray>
#include <QString>

#include <atomic>

struct TUHTTPOptions;

struct THttpsAnswer {
  enum class TEnd { Body, WrongStatus, TooBig, Failed };
  TEnd End = TEnd::Failed;
  long Status = 0;    ///< of the last answer; 0 = none
  QByteArray Body;    ///< decoded (transfer and content codings undone), within the options' bound
  QString Detail;     ///< Failed: what went wrong, as libcurl says it
};

/// Sets libcurl up for the process; call on the main thread before the first fetch.
void InitHttps();

/// Fetches Url (encoded); ACancel turning true ends the fetch soon (Failed).
THttpsAnswer HttpsGet(const QByteArray &Url, const QByteArray &UserAgent, const TUHTTPOptions &Options,
                      const std::atomic<bool> &ACancel);
