#include "ui/WebUpdate_Curl.h"

#include "ui/WebUpdate.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <memory>
#include <mutex>
#include <vector>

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
  /// The TLS contexts that point here, each holding a reference of ours until forgetTls.
  std::vector<SSL_CTX *> Contexts;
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
  auto *transfer = static_cast<TTransfer *>(ATransfer);
  if (SSL_CTX_up_ref(context) != 1)
    return CURLE_OUT_OF_MEMORY;
  transfer->Contexts.push_back(context);
  SSL_CTX_set_ex_data(context, transferIndex(), ATransfer);
  SSL_CTX_set_info_callback(context, onTlsEvent);
  return CURLE_OK;
}

// The connection outlives the transfer in the handle's cache, and closing it reads a close alert
// the server sent after the answer: that read must find no transfer to write into.
void forgetTls(TTransfer &ATransfer) {
  for (SSL_CTX *context : ATransfer.Contexts) {
    SSL_CTX_set_ex_data(context, transferIndex(), nullptr);
    SSL_CTX_free(context);
  }
  ATransfer.Contexts.clear();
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

// Sets the options one by one and keeps the first that libcurl refuses: an option that did not take
// (an older libcurl, a value it does not accept) would leave the check less safe than it says, so
// the check is not run then.
class TOptions {
public:
  explicit TOptions(CURL *AEasy) : FEasy(AEasy) {}
  template <class T>
  TOptions &Set(CURLoption AOption, const char *AName, T AValue) {
    if (FRefused.isEmpty())
      if (const CURLcode code = curl_easy_setopt(FEasy, AOption, AValue); code != CURLE_OK)
        FRefused = QStringLiteral("libcurl refused the option %1: %2")
                       .arg(QLatin1String(AName), QString::fromUtf8(curl_easy_strerror(code)));
    return *this;
  }
  /// The first option refused and why; empty when all took.
  const QString &Refused() const { return FRefused; }

private:
  CURL *FEasy;
  QString FRefused;
};

void setLimits(TOptions &AEasy, const TUHTTPOptions &AOptions, const QByteArray &ACaFile) {
  AEasy.Set(CURLOPT_PROTOCOLS_STR, "PROTOCOLS_STR", "https")
      .Set(CURLOPT_REDIR_PROTOCOLS_STR, "REDIR_PROTOCOLS_STR", "https")
      .Set(CURLOPT_FOLLOWLOCATION, "FOLLOWLOCATION", 1L)
      .Set(CURLOPT_MAXREDIRS, "MAXREDIRS", 5L)
      .Set(CURLOPT_SSLVERSION, "SSLVERSION", long(CURL_SSLVERSION_TLSv1_2))
      .Set(CURLOPT_SSL_VERIFYPEER, "SSL_VERIFYPEER", 1L)
      .Set(CURLOPT_SSL_VERIFYHOST, "SSL_VERIFYHOST", 2L);
  if (!AOptions.CaFile.isEmpty())
    AEasy.Set(CURLOPT_CAINFO, "CAINFO", ACaFile.constData());  // copied by libcurl
  AEasy.Set(CURLOPT_TIMEOUT_MS, "TIMEOUT_MS", long(AOptions.DeadlineMs))
      .Set(CURLOPT_LOW_SPEED_LIMIT, "LOW_SPEED_LIMIT", long(AOptions.LowSpeedBytes))
      .Set(CURLOPT_LOW_SPEED_TIME, "LOW_SPEED_TIME", long(AOptions.LowSpeedSeconds))
      .Set(CURLOPT_MAXFILESIZE_LARGE, "MAXFILESIZE_LARGE", curl_off_t(AOptions.MaxBytes))
      // Every coding libcurl knows is undone, as a transfer coding too ("gzip, chunked").
      .Set(CURLOPT_ACCEPT_ENCODING, "ACCEPT_ENCODING", "")
      .Set(CURLOPT_TRANSFER_ENCODING, "TRANSFER_ENCODING", 1L)
      .Set(CURLOPT_NOSIGNAL, "NOSIGNAL", 1L);  // no alarm signal on a worker thread
}

void setCallbacks(TOptions &AEasy, TTransfer &ATransfer) {
  AEasy.Set(CURLOPT_WRITEFUNCTION, "WRITEFUNCTION", receiveBody)
      .Set(CURLOPT_WRITEDATA, "WRITEDATA", &ATransfer)
      .Set(CURLOPT_HEADERFUNCTION, "HEADERFUNCTION", receiveHeader)
      .Set(CURLOPT_HEADERDATA, "HEADERDATA", &ATransfer)
      .Set(CURLOPT_SSL_CTX_FUNCTION, "SSL_CTX_FUNCTION", watchTlsClose)
      .Set(CURLOPT_SSL_CTX_DATA, "SSL_CTX_DATA", &ATransfer)
      .Set(CURLOPT_XFERINFOFUNCTION, "XFERINFOFUNCTION", progress)
      .Set(CURLOPT_XFERINFODATA, "XFERINFODATA", &ATransfer)
      .Set(CURLOPT_NOPROGRESS, "NOPROGRESS", 0L);
}

THttpsAnswer::TEnd failureKind(CURLcode ACode) {
  using TEnd = THttpsAnswer::TEnd;
  switch (ACode) {
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY: return TEnd::Resolve;
  case CURLE_COULDNT_CONNECT:
  case CURLE_SEND_ERROR: return TEnd::Connect;
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_INVALIDCERTSTATUS:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
  case CURLE_SSL_CRL_BADFILE: return TEnd::Certificate;
  case CURLE_OPERATION_TIMEDOUT: return TEnd::Timeout;
  default:  // CURLE_RECV_ERROR too: libcurl says so of broken chunks as of a connection that broke
    return TEnd::BadAnswer;
  }
}

THttpsAnswer answerOf(CURLcode ACode, long AStatus, bool ACutShort, TTransfer &ATransfer, const char *AError) {
  THttpsAnswer answer;
  answer.Status = AStatus;
  if (ATransfer.TooBig || ACode == CURLE_FILESIZE_EXCEEDED) {
    answer.Detail = QStringLiteral("the answer is larger than %1 bytes").arg(ATransfer.Options.MaxBytes);
  } else if (ACode == CURLE_UNSUPPORTED_PROTOCOL && AStatus / 100 == 3) {
    answer.Detail = QStringLiteral("status %1: a redirection off https is not followed").arg(AStatus);
  } else if (ATransfer.TwoLengths) {
    answer.Detail = QStringLiteral("the answer has two different lengths");
  } else if (ACode != CURLE_OK) {
    answer.End = failureKind(ACode);
    answer.Detail = QString::fromUtf8(*AError ? AError : curl_easy_strerror(ACode));
  } else if (AStatus != 200) {
    answer.Detail = QStringLiteral("wrong status code %1").arg(AStatus);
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
  // Declared before the handle, which points to both until it is cleaned up (closing a cached
  // connection may still write an error text).
  TTransfer transfer{Options, ACancel, {}};
  char error[CURL_ERROR_SIZE] = {};
  const QByteArray caFile = Options.CaFile.toLocal8Bit();
  const TEasy easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) {
    THttpsAnswer failed;
    failed.Detail = QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT));
    return failed;
  }
  TOptions options(easy.get());
  options.Set(CURLOPT_URL, "URL", Url.constData())
      .Set(CURLOPT_USERAGENT, "USERAGENT", UserAgent.constData())
      .Set(CURLOPT_ERRORBUFFER, "ERRORBUFFER", error);
  setLimits(options, Options, caFile);
  setCallbacks(options, transfer);
  if (!options.Refused().isEmpty()) {
    THttpsAnswer refused;
    refused.End = THttpsAnswer::TEnd::Unsafe;
    refused.Detail = options.Refused();
    return refused;
  }
  const CURLcode code = curl_easy_perform(easy.get());
  forgetTls(transfer);
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  return answerOf(code, status, cutShort(easy.get(), transfer), transfer, error);
}
