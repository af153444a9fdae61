#pragma once
// THttpGet: one HTTP GET over libcurl that another thread can cut short.
//
// Get blocks the calling thread until the answer is in, the request failed,
// a time-out ran out or Abort was called. Abort may be called from any
// thread at any time: a transfer in progress ends at once (the wait for the
// socket is woken, not polled), and a Get that starts after Abort returns
// Aborted without touching the network, until Reset.
//
// Only http and https addresses are fetched; redirects are not followed (a
// 3xx answer is a completed request with its status); no cookies are kept
// or sent; the answer's body is kept up to a limit, and a longer one fails.
// TLS peers are verified as libcurl does by default.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>

struct THttpRequest {
  QString url;
  QString userAgent;               // empty: no User-Agent header
  bool http10 = true;              // HTTP/1.0 instead of 1.1
  int connectTimeoutMs = 5000;     // name lookup and connection
  int totalTimeoutMs = 10000;      // the whole request
  qint64 maxBodyBytes = 64 * 1024;
};

struct THttpResult {
  enum Kind {
    Completed,  // an answer with a status arrived (any status)
    Failed,     // no answer: no connection, time-out, body too long, ...
    Aborted,    // Abort was called
  };
  Kind kind = Failed;
  long status = 0;       // Completed: the HTTP status code
  QString statusLine;    // Completed: the status line, e.g. "HTTP/1.0 404 Not Found"
  QByteArray body;       // Completed: the body (at most maxBodyBytes)
  QString error;         // Failed: a readable reason
  bool tooLarge = false; // Failed because the body exceeded maxBodyBytes
};

class THttpGet {
 public:
  THttpGet();
  ~THttpGet();
  THttpGet(const THttpGet&) = delete;
  THttpGet& operator=(const THttpGet&) = delete;

  // Runs the request on the calling thread. One Get at a time per object.
  THttpResult Get(const THttpRequest& request);

  // Any thread: ends a running Get at once and makes later ones return
  // Aborted.
  void Abort();
  bool Aborted() const { return aborted_.load(); }
  // Allows Get again after Abort (not while a Get runs).
  void Reset();

 private:
  std::atomic<bool> aborted_{false};
  std::mutex mutex_;     // guards multi_ against Abort's wake-up
  void* multi_ = nullptr;  // the running transfer's CURLM, or null
};
