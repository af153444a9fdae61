/*
 * Implements the loopback server with POSIX sockets: the constructor binds and listens, then
 * starts a thread running Serve, which waits in poll on the listening socket and on the read end
 * of a wake pipe and handles one accepted connection at a time. A byte written to the pipe by the
 * destructor makes every later poll return, so Serve and Handle end and the thread can be joined.
 * The scripted answer and the recorded request heads are shared with the test thread under one
 * mutex, and the condition variable wakes WaitForRequests when a head arrives or the server stops.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TLoopbackHttpServer::Answer TLoopbackHttpServer::Reply(int status, const QByteArray& reason, const QByteArray& body,
                                                       bool withLength, const QByteArray& extraHeaders) {
  // The status line, a fixed text/html type, the optional length, any extra headers (each must end
  // in CR LF), then the blank line and the body.
  QByteArray bytes = "HTTP/1.0 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  bytes += "Content-Type: text/html\r\n";
  if (withLength) bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  bytes += extraHeaders;
  bytes += "\r\n";
  bytes += body;
  return {bytes, false};
}

TLoopbackHttpServer::TLoopbackHttpServer() {
  // On any failure the constructor returns with listenFd_ still -1 and no thread started, which
  // Listening then reports.
  if (pipe2(wakeFds_, O_CLOEXEC) != 0) return;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname reads it back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return;
  }
  listenFd_ = fd;
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The byte is never read, so the pipe stays readable and every later poll in Serve or Handle
  // returns at once.
  if (wakeFds_[1] >= 0) {
    const char c = 1;
    (void)!write(wakeFds_[1], &c, 1);
  }
  // The thread is joined before the descriptors are closed, so Serve never polls a closed
  // descriptor.
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) close(listenFd_);
  for (int fd : wakeFds_)
    if (fd >= 0) close(fd);
}

QString TLoopbackHttpServer::HostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

void TLoopbackHttpServer::SetAnswer(const Answer& answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answer_ = answer;
}

QList<QByteArray> TLoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool TLoopbackHttpServer::WaitForRequests(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate also wakes on stopping_, so a waiter returns false instead of blocking when the
  // server is destroyed.
  changed_.wait(lock, [&] { return requests_.size() >= count || stopping_; });
  return requests_.size() >= count;
}

void TLoopbackHttpServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    // A failed poll just retries; a readable wake pipe ends the loop before any further connection
    // is accepted.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Handle(fd);
    close(fd);
  }
}

void TLoopbackHttpServer::Handle(int fd) {
  QByteArray head;
  // Reads until the blank line that ends the head; a read that fails or hits the closed
  // connection, or the wake pipe, drops the connection without recording anything.
  while (!head.contains("\r\n\r\n")) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    head.append(buf, n);
  }
  // Only the head, without its closing blank line, is recorded; any body bytes read with it are
  // discarded.
  head.truncate(head.indexOf("\r\n\r\n"));
  Answer answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.append(head);
    answer = answer_;
  }
  changed_.notify_all();
  if (answer.stall) {
    // Keeps the connection open and silent until the server stops.
    pollfd wake = {wakeFds_[0], POLLIN, 0};
    // Loops only while poll fails; it returns once the wake pipe is readable.
    while (poll(&wake, 1, -1) < 0) {
    }
    return;
  }
  qsizetype sent = 0;
  while (sent < answer.bytes.size()) {
    const ssize_t n = send(fd, answer.bytes.constData() + sent, size_t(answer.bytes.size() - sent), MSG_NOSIGNAL);
    if (n <= 0) return;  // the client gave up
    sent += n;
  }
  // Half-closing the write side marks the end of a body sent without Content-Length.
  shutdown(fd, SHUT_WR);
  // Lets the client read to the end before the socket goes away.
  char buf[256];
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
  // Drains whatever the client still sends until it closes, the server stops, or two seconds pass
  // without data.
  while (poll(fds, 2, 2000) > 0 && !fds[1].revents && read(fd, buf, sizeof buf) > 0) {
  }
}
