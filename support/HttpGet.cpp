#include "support/HttpGet.h"

#include <curl/curl.h>

#include <memory>

namespace {

// libcurl's global set-up is not safe to race with the first transfer of
// another thread; it is done once, before any transfer starts.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const THttpRequest* request = nullptr;
  const std::atomic<bool>* aborted = nullptr;
  QByteArray body;
  QByteArray statusLine;
  bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (qint64(t->body.size()) + qint64(n) > t->request->maxBodyBytes) {
    t->tooLarge = true;
    return 0;  // anything but n fails the transfer
  }
  t->body.append(data, qsizetype(n));
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
  // Each response (also an interim one) starts with its status line; the
  // last one is the answer's.
  if (line.startsWith("HTTP/")) t->statusLine = line;
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->aborted->load() ? 1 : 0;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

}  // namespace

THttpGet::THttpGet() { InitCurlOnce(); }

THttpGet::~THttpGet() = default;

void THttpGet::Abort() {
  aborted_.store(true);
  std::lock_guard<std::mutex> lock(mutex_);
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void THttpGet::Reset() { aborted_.store(false); }

THttpResult THttpGet::Get(const THttpRequest& request) {
  THttpResult result;
  if (aborted_.load()) {
    result.kind = THttpResult::Aborted;
    return result;
  }
  Transfer t;
  t.request = &request;
  t.aborted = &aborted_;

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) {
    result.error = QStringLiteral("The network library could not be set up.");
    return result;
  }
  char errorText[CURL_ERROR_SIZE] = {0};
  const QByteArray url = request.url.toUtf8();
  const QByteArray agent = request.userAgent.toUtf8();
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.constData());
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(e, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  if (!agent.isEmpty()) curl_easy_setopt(e, CURLOPT_USERAGENT, agent.constData());
  // Signals are no way to time out a lookup on a thread that is not main.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(request.totalTimeoutMs));
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBodyBytes));
#if LIBCURL_VERSION_NUM >= 0x075700
  // A name lookup still running when the transfer is given up is left to
  // finish on its own instead of being waited for: shut-down must not hang
  // on a slow resolver.
  curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
#endif
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);

  CURLM* m = multi.get();
  curl_multi_add_handle(m, e);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (aborted_.load()) {
      curl_multi_remove_handle(m, e);
      result.kind = THttpResult::Aborted;
      return result;
    }
    multi_ = m;
  }

  // The wait is woken by the socket, by libcurl's own timers (the time-outs)
  // or by Abort's wake-up, whichever comes first.
  CURLMcode mc = CURLM_OK;
  int running = 1;
  for (;;) {
    mc = curl_multi_perform(m, &running);
    if (mc != CURLM_OK || !running || aborted_.load()) break;
    mc = curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    if (mc != CURLM_OK || aborted_.load()) break;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    multi_ = nullptr;
  }

  CURLcode code = CURLE_OK;
  bool done = false;
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(m, &queued)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
      code = msg->data.result;
      done = true;
    }
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(m, e);

  if (aborted_.load()) {
    result.kind = THttpResult::Aborted;
    return result;
  }
  if (mc != CURLM_OK) {
    result.error = QString::fromUtf8(curl_multi_strerror(mc));
    return result;
  }
  if (!done) {
    result.error = QStringLiteral("The request ended without a result.");
    return result;
  }
  if (code == CURLE_OK) {
    result.kind = THttpResult::Completed;
    result.status = status;
    result.statusLine = QString::fromLatin1(t.statusLine);
    result.body = std::move(t.body);
    return result;
  }
  if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.tooLarge = true;
    result.error = QStringLiteral("The answer is longer than %1 bytes.").arg(request.maxBodyBytes);
    return result;
  }
  result.error = errorText[0] ? QString::fromUtf8(errorText).trimmed() : QString::fromUtf8(curl_easy_strerror(code));
  return result;
}
