#pragma once
// A small HTTP server for tests: it listens on 127.0.0.1 at a port the
// system picks, takes one connection at a time on a thread of its own,
// records each request's head (request line and headers) and sends the
// scripted answer's bytes as they are, then closes the connection. A
// stalling answer reads the request and then sends nothing until the server
// is destroyed.
#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

class TLoopbackHttpServer {
 public:
  struct Answer {
    QByteArray bytes;    // sent as they are
    bool stall = false;  // send nothing, keep the connection open
  };
  // "HTTP/1.0 <status> <reason>", a Content-Length header unless
  // `withLength` is false (the body then ends with the connection), the body.
  static Answer Reply(int status, const QByteArray& reason, const QByteArray& body, bool withLength = true,
                      const QByteArray& extraHeaders = {});
  static Answer Stall() { return {QByteArray(), true}; }

  TLoopbackHttpServer();
  ~TLoopbackHttpServer();
  TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
  TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

  bool Listening() const { return listenFd_ >= 0; }
  quint16 Port() const { return port_; }
  // "127.0.0.1:<port>"
  QString HostPort() const;

  // The answer to every following connection.
  void SetAnswer(const Answer& answer);
  // The heads of the requests received so far, oldest first.
  QList<QByteArray> Requests() const;
  // Waits until `count` requests have been received or the server stops;
  // true when they have.
  bool WaitForRequests(int count);

 private:
  void Serve();
  void Handle(int fd);

  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  quint16 port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Answer answer_;
  QList<QByteArray> requests_;
  bool stopping_ = false;
  std::thread thread_;
};
