// A small HTTP server on a loopback port for the tests and benchmarks of the
// updater and the statistics: it serves the files of a folder, echoes POST
// bodies, and can misbehave on purpose (accept and never answer, or answer
// one byte a second). A connection carries requests for files one after the
// other (HTTP/1.1 keep-alive) until the client closes it or asks to; any
// other request closes it after the answer. Stop (or the destructor) shuts every connection and
// joins every thread.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class HttpTestServer {
 public:
  enum class Mode { kServe, kSilent, kTrickle };

  // port 0 takes any free port; a fixed one suits a namespace of the test's own.
  explicit HttpTestServer(std::string root, Mode mode = Mode::kServe, uint16_t port = 0)
      : root_(std::move(root)), mode_(mode) {
    // sendfile to a client that has gone raises SIGPIPE; the test goes on.
    signal(SIGPIPE, SIG_IGN);
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 64) != 0)
      return;
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~HttpTestServer() { Stop(); }
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // Request targets as they arrived (still escaped), in arrival order.
  std::vector<std::string> Targets() {
    std::lock_guard<std::mutex> hold(lock_);
    return targets_;
  }
  // Connections accepted so far.
  size_t Connections() {
    std::lock_guard<std::mutex> hold(lock_);
    return connections_;
  }

  // POST requests are answered with the returned text (status 200) instead
  // of their echo; nullopt closes the connection without an answer.
  using PostAnswer = std::function<std::optional<std::string>(const std::string& body)>;
  void SetPostAnswer(PostAnswer answer) {
    std::lock_guard<std::mutex> hold(lock_);
    post_answer_ = std::move(answer);
  }

  // Bodies of POST requests, in arrival order.
  std::vector<std::string> PostBodies() {
    std::lock_guard<std::mutex> hold(lock_);
    return posts_;
  }

  void Stop() {
    if (stopping_.exchange(true)) return;
    if (listen_fd_ >= 0) shutdown(listen_fd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
    if (listen_fd_ >= 0) close(listen_fd_);
    listen_fd_ = -1;
  }

 private:
  void AcceptLoop() {
    while (!stopping_) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stopping_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      // As a real server: a short answer sent as header then body must not
      // wait for the peer's delayed acknowledgement of the header (40 ms).
      int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::lock_guard<std::mutex> hold(lock_);
      ++connections_;
      open_fds_.push_back(fd);
      threads_.emplace_back([this, fd] {
        Serve(fd);
        std::lock_guard<std::mutex> again(lock_);
        std::erase(open_fds_, fd);
        close(fd);
      });
    }
  }

  static bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
      ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      size -= static_cast<size_t>(sent);
    }
    return true;
  }
  static bool SendAll(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

  static std::string Header(int status, const char* reason, uint64_t length,
                            bool keep_alive = false) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Length: " + std::to_string(length) +
           (keep_alive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
  }

  static std::string Unescape(const std::string& target) {
    std::string out;
    for (size_t i = 0; i < target.size(); ++i) {
      if (target[i] == '%' && i + 2 < target.size()) {
        out += static_cast<char>(std::stoi(target.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += target[i];
      }
    }
    return out;
  }

  void Serve(int fd) {
    std::string request;  // bytes received and not yet answered
    while (!stopping_ && ServeOne(fd, request)) {
    }
  }

  // Answers the next request; true when the connection stays open for another.
  bool ServeOne(int fd, std::string& request) {
    char buffer[8192];
    size_t header_end;
    while ((header_end = request.find("\r\n\r\n")) == std::string::npos) {
      ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0 || request.size() > 65536) return false;
      request.append(buffer, static_cast<size_t>(got));
    }
    std::string method = request.substr(0, request.find(' '));
    size_t target_start = method.size() + 1;
    std::string target = request.substr(target_start, request.find(' ', target_start) - target_start);
    {
      std::lock_guard<std::mutex> hold(lock_);
      targets_.push_back(target);
    }
    if (mode_ == Mode::kSilent) {
      while (!stopping_ && recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      return false;
    }
    if (mode_ == Mode::kTrickle) {
      SendAll(fd, Header(200, "OK", 100000));
      while (!stopping_) {
        if (!SendAll(fd, "2", 1)) return false;
        for (int i = 0; i < 20 && !stopping_; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return false;
    }
    if (method == "POST") {
      std::string lower = request.substr(0, header_end);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t at = lower.find("content-length:");
      size_t length = at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15));
      std::string body = request.substr(header_end + 4);
      while (body.size() < length) {
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        body.append(buffer, static_cast<size_t>(got));
      }
      PostAnswer answer_post;
      {
        std::lock_guard<std::mutex> hold(lock_);
        posts_.push_back(body);
        answer_post = post_answer_;
      }
      const std::optional<std::string> answer =
          answer_post ? answer_post(body) : std::optional<std::string>(body);
      if (answer) SendAll(fd, Header(200, "OK", answer->size()) + *answer);
      return false;
    }
    std::string lower = request.substr(0, header_end);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool keep_alive = lower.find("connection: close") == std::string::npos;
    request.erase(0, header_end + 4);
    std::string path = root_ + Unescape(target);
    int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info{};
    if (file < 0 || fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
      if (file >= 0) close(file);
      std::string page = "<html><body><h1>404 Not Found</h1></body></html>";
      return SendAll(fd, Header(404, "Not Found", page.size(), keep_alive) +
                             (method == "HEAD" ? "" : page)) &&
             keep_alive;
    }
    bool sent = SendAll(fd, Header(200, "OK", static_cast<uint64_t>(info.st_size), keep_alive));
    if (sent && method != "HEAD") {
      // send() with MSG_NOSIGNAL, not sendfile(): a client that hangs up
      // mid-body must not kill the test process with SIGPIPE. Large pieces:
      // the benchmarks measure the client, not this server's system calls.
      std::vector<char> piece(256u << 10);
      uint64_t left = static_cast<uint64_t>(info.st_size);
      ssize_t got;
      while (sent && left > 0 && (got = read(file, piece.data(), piece.size())) > 0) {
        sent = SendAll(fd, piece.data(), static_cast<size_t>(got));
        left -= std::min<uint64_t>(left, static_cast<uint64_t>(got));
      }
      sent = sent && left == 0;
    }
    close(file);
    return sent && keep_alive;
  }

  std::string root_;
  Mode mode_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex lock_;  // guards the lists below
  std::vector<int> open_fds_;
  std::vector<std::thread> threads_;
  std::vector<std::string> targets_;
  std::vector<std::string> posts_;
  PostAnswer post_answer_;
  size_t connections_ = 0;
};
