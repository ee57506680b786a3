#include "ui/WebUpdate_Curl.h"

#include "ui/WebUpdate.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <memory>
#include <mutex>

namespace {

struct TTransfer {
  const TUHTTPOptions &Options;
  const std::atomic<bool> &Cancel;
  QByteArray Body;
  bool TooBig = false;
  // Of the answer being read (the last one after interim answers and redirections):
  qint64 Length = -1;  ///< Content-Length; -1 = none
  bool TwoLengths = false;
  bool Chunked = false;    ///< its last transfer coding is "chunked"
  bool TlsClosed = false;  ///< the server's TLS close came
};

// Body bytes with the transfer and content codings undone. The bound holds for the decoded body:
// a small compressed answer may unpack to any size.
size_t receiveBody(char *AData, size_t ASize, size_t ACount, void *ATransfer) {
  auto *transfer = static_cast<TTransfer *>(ATransfer);
  const size_t bytes = ASize * ACount;
  if (qint64(bytes) > transfer->Options.MaxBytes - transfer->Body.size()) {
    transfer->TooBig = true;
    return 0;  // fewer bytes than given ends the transfer
  }
  transfer->Body.append(AData, qsizetype(bytes));
  return bytes;
}

// Two different lengths leave the body's end in doubt (a way to smuggle a second answer): false.
bool noteLength(TTransfer &ATransfer, const QByteArray &AValue) {
  bool ok = false;
  const qint64 length = AValue.toLongLong(&ok);
  if (!ok)
    return true;  // libcurl judges it
  if (ATransfer.Length >= 0 && length != ATransfer.Length)
    return false;
  ATransfer.Length = length;
  return true;
}

// libcurl frames the body; these notes only tell whether the answer ends where the connection does.
// A line that begins with a blank continues the header before it and is no header of its own.
size_t receiveHeader(char *AData, size_t ASize, size_t ACount, void *ATransfer) {
  auto &transfer = *static_cast<TTransfer *>(ATransfer);
  const size_t bytes = ASize * ACount;
  const QByteArray line = QByteArray::fromRawData(AData, qsizetype(bytes));
  const qsizetype colon = line.indexOf(':');
  if (line.startsWith("HTTP/")) {
    transfer.Length = -1;
    transfer.Chunked = transfer.TlsClosed = false;
  } else if (colon > 0 && !line.startsWith(' ') && !line.startsWith('\t')) {
    const QByteArray name = line.left(colon).trimmed().toLower(), value = line.mid(colon + 1).trimmed();
    if (name == "content-length" && !noteLength(transfer, value)) {
      transfer.TwoLengths = true;
      return 0;
    }
    if (name == "transfer-encoding")
      transfer.Chunked = value.split(',').last().trimmed().toLower() == "chunked";
  }
  return bytes;
}

// The OpenSSL context's index of our transfer notes.
int transferIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void onTlsEvent(const SSL *ASsl, int AWhere, int AAlert) {
  if ((AWhere & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT && (AAlert & 0xFF) == SSL_AD_CLOSE_NOTIFY)
    if (auto *transfer = static_cast<TTransfer *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ASsl), transferIndex())))
      transfer->TlsClosed = true;
}

// libcurl takes a connection closed without a TLS close for the end of the data as well; the TLS
// close is watched here so that a body without length or chunks can be refused without it.
CURLcode watchTlsClose(CURL *, void *ASslContext, void *ATransfer) {
  auto *context = static_cast<SSL_CTX *>(ASslContext);
  SSL_CTX_set_ex_data(context, transferIndex(), ATransfer);
  SSL_CTX_set_info_callback(context, onTlsEvent);
  return CURLE_OK;
}

// An HTTP/1 body without length or chunks ends where the connection does: whole only with a TLS
// close, else anyone on the path may have cut it short.
bool cutShort(CURL *AEasy, const TTransfer &ATransfer) {
  long version = 0;
  curl_easy_getinfo(AEasy, CURLINFO_HTTP_VERSION, &version);
  const bool http1 = version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1;
  return http1 && ATransfer.Length < 0 && !ATransfer.Chunked && !ATransfer.TlsClosed;
}

int progress(void *ATransfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TTransfer *>(ATransfer)->Cancel.load() ? 1 : 0;
}

using TEasy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

void setLimits(CURL *AEasy, const TUHTTPOptions &AOptions) {
  curl_easy_setopt(AEasy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(AEasy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(AEasy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(AEasy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(AEasy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(AEasy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(AEasy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!AOptions.CaFile.isEmpty())
    curl_easy_setopt(AEasy, CURLOPT_CAINFO, AOptions.CaFile.toLocal8Bit().constData());  // copied by libcurl
  curl_easy_setopt(AEasy, CURLOPT_TIMEOUT_MS, long(AOptions.DeadlineMs));
  curl_easy_setopt(AEasy, CURLOPT_LOW_SPEED_LIMIT, long(AOptions.LowSpeedBytes));
  curl_easy_setopt(AEasy, CURLOPT_LOW_SPEED_TIME, long(AOptions.LowSpeedSeconds));
  curl_easy_setopt(AEasy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(AOptions.MaxBytes));
  // Every coding libcurl knows is undone, as a transfer coding too ("gzip, chunked").
  curl_easy_setopt(AEasy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(AEasy, CURLOPT_TRANSFER_ENCODING, 1L);
  curl_easy_setopt(AEasy, CURLOPT_NOSIGNAL, 1L);  // no alarm signal on a worker thread
}

void setCallbacks(CURL *AEasy, TTransfer &ATransfer) {
  curl_easy_setopt(AEasy, CURLOPT_WRITEFUNCTION, receiveBody);
  curl_easy_setopt(AEasy, CURLOPT_WRITEDATA, &ATransfer);
  curl_easy_setopt(AEasy, CURLOPT_HEADERFUNCTION, receiveHeader);
  curl_easy_setopt(AEasy, CURLOPT_HEADERDATA, &ATransfer);
  curl_easy_setopt(AEasy, CURLOPT_SSL_CTX_FUNCTION, watchTlsClose);
  curl_easy_setopt(AEasy, CURLOPT_SSL_CTX_DATA, &ATransfer);
  curl_easy_setopt(AEasy, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(AEasy, CURLOPT_XFERINFODATA, &ATransfer);
  curl_easy_setopt(AEasy, CURLOPT_NOPROGRESS, 0L);
}

THttpsAnswer answerOf(CURLcode ACode, long AStatus, bool ACutShort, TTransfer &ATransfer, const char *AError) {
  THttpsAnswer answer;
  answer.Status = AStatus;
  if (ATransfer.TooBig || ACode == CURLE_FILESIZE_EXCEEDED) {
    answer.End = THttpsAnswer::TEnd::TooBig;
  } else if (ACode == CURLE_UNSUPPORTED_PROTOCOL && AStatus / 100 == 3) {
    answer.End = THttpsAnswer::TEnd::WrongStatus;  // a redirection off https is not followed
  } else if (ATransfer.TwoLengths) {
    answer.Detail = QStringLiteral("the answer has two different lengths");
  } else if (ACode != CURLE_OK) {
    answer.Detail = QString::fromUtf8(*AError ? AError : curl_easy_strerror(ACode));
  } else if (AStatus != 200) {
    answer.End = THttpsAnswer::TEnd::WrongStatus;
  } else if (ACutShort) {
    answer.Detail = QStringLiteral("the connection closed without a TLS close before the end of the answer was known");
  } else {
    answer.End = THttpsAnswer::TEnd::Body;
    answer.Body = std::move(ATransfer.Body);
  }
  return answer;
}

}  // namespace

void InitHttps() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

THttpsAnswer HttpsGet(const QByteArray &Url, const QByteArray &UserAgent, const TUHTTPOptions &Options,
                      const std::atomic<bool> &ACancel) {
  const TEasy easy(curl_easy_init(), curl_easy_cleanup);
  TTransfer transfer{Options, ACancel, {}};
  char error[CURL_ERROR_SIZE] = {};
  if (!easy) {
    THttpsAnswer failed;
    failed.Detail = QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT));
    return failed;
  }
  curl_easy_setopt(easy.get(), CURLOPT_URL, Url.constData());
  curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, UserAgent.constData());
  curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, error);
  setLimits(easy.get(), Options);
  setCallbacks(easy.get(), transfer);
  const CURLcode code = curl_easy_perform(easy.get());
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  return answerOf(code, status, cutShort(easy.get(), transfer), transfer, error);
}
