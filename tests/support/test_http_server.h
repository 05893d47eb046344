// A tiny HTTP/1.x server on 127.0.0.1 for tests of the ranking client.
// It listens on a free port, records every request it sees, and answers each
// request in one of these ways (Mode):
// - kAnswer: a short "200 OK";
// - kSilent: accepts the connection and never answers (client time-outs);
// - kHeadThenStall: a complete head announcing a long body, then stalls (a
//   client that reads no body must not wait for it);
// - kStatusThenStall: only the status line, then stalls;
// - kTrickleThenStall: the head's bytes one at a time, never its blank line,
//   then stalls;
// - kEndlessContinue: "100 Continue" heads over and over, never a final one;
// - kContinueThenAnswer: one "100 Continue" head, then a short "200 OK";
// - kHeadCutOff: part of a head, then the connection closes.
// It serves loopback only, stops by itself after a bounded number of
// connections or seconds, and always stops when the object goes away.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct RecordedRequest {
    std::string request_line;  // e.g. "GET /path?x HTTP/1.1"
    std::string user_agent;    // value of the User-Agent header, "" if none
    std::string host;          // value of the Host header
    bool has_proxy_headers = false;  // any Proxy-* header seen
};

class TestHttpServer {
public:
    enum Mode {
        kAnswer,
        kSilent,
        kHeadThenStall,
        kStatusThenStall,
        kTrickleThenStall,
        kEndlessContinue,
        kContinueThenAnswer,
        kHeadCutOff,
    };

    TestHttpServer() = default;
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;
    ~TestHttpServer() { stop(); }

    // Binds 127.0.0.1 on a free port and starts serving. False on failure.
    bool start(Mode mode) {
        mode_ = mode;
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_fd_ < 0) return false;
        int one = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_fd_, 32) != 0) {
            ::close(listen_fd_);
            listen_fd_ = -1;
            return false;
        }
        socklen_t len = sizeof addr;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        stopping_ = false;
        thread_ = std::thread([this] { serve(); });
        return true;
    }

    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        for (const Feed& f : feeds_) held_.push_back(f.fd);
        feeds_.clear();
        for (int fd : held_) ::close(fd);
        held_.clear();
        if (listen_fd_ >= 0) ::close(listen_fd_);
        listen_fd_ = -1;
    }

    int port() const { return port_; }
    std::string host_and_port() const { return "127.0.0.1:" + std::to_string(port_); }

    std::vector<RecordedRequest> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::vector<std::string> request_lines() const {
        std::vector<std::string> out;
        for (const RecordedRequest& r : requests()) out.push_back(r.request_line);
        return out;
    }
    int connections() const { return connections_; }

    // A port on 127.0.0.1 on which nothing listens (bound, then released).
    static int closed_port() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        int port = -1;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        ::close(fd);
        return port;
    }

private:
    static constexpr int kMaxConnections = 256;
    static constexpr int kMaxSeconds = 120;
    static constexpr int kFeedIntervalMs = 20;

    // A connection that is sent a little more every kFeedIntervalMs: the
    // next byte of `pending`, or, with `repeat`, the whole of it again.
    struct Feed {
        int fd;
        std::string pending;
        bool repeat;
    };

    void send_all(int fd, const std::string& data) {
        (void)!::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    }

    void serve() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kMaxSeconds);
        auto next_feed = std::chrono::steady_clock::now();
        while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
            if (std::chrono::steady_clock::now() >= next_feed) {
                feed();
                next_feed = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFeedIntervalMs);
            }
            if (connections_ >= kMaxConnections) {
                ::poll(nullptr, 0, kFeedIntervalMs);
                continue;
            }
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, kFeedIntervalMs) <= 0) continue;
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            std::string head = read_head(fd);
            record(head);
            answer(fd);
        }
    }

    void answer(int fd) {
        static const std::string kOk =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
            "Content-Length: 2\r\nConnection: close\r\n\r\nok";
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        switch (mode_) {
        case kAnswer:
            send_all(fd, kOk);
            ::close(fd);
            return;
        case kContinueThenAnswer:
            send_all(fd, kContinue + kOk);
            ::close(fd);
            return;
        case kHeadThenStall:
            send_all(fd,
                     "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                     "Content-Length: 1000000\r\n\r\npartial");
            break;  // the rest never comes
        case kStatusThenStall:
            send_all(fd, "HTTP/1.1 200 OK\r\n");
            break;
        case kHeadCutOff:
            send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Le");
            ::close(fd);
            return;
        case kTrickleThenStall: {
            // About 2 s of header bytes at one per feed, then silence.
            std::string head = "HTTP/1.1 200 OK\r\n";
            while (head.size() < 100) head += "X-Pad: " + std::to_string(head.size()) + "\r\n";
            feeds_.push_back(Feed{fd, head, false});
            return;
        }
        case kEndlessContinue:
            feeds_.push_back(Feed{fd, kContinue, true});
            return;
        case kSilent:
            break;
        }
        held_.push_back(fd);  // closed by stop()
    }

    // Sends each fed connection its next piece. A connection whose client has
    // gone is closed; one whose bytes have all gone out stalls from then on.
    void feed() {
        for (size_t i = 0; i < feeds_.size();) {
            Feed& f = feeds_[i];
            size_t n = f.repeat ? f.pending.size() : 1;
            ssize_t sent = ::send(f.fd, f.pending.data(), n, MSG_NOSIGNAL | MSG_DONTWAIT);
            bool gone = sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
            if (!gone && !f.repeat && sent > 0) f.pending.erase(0, static_cast<size_t>(sent));
            if (gone) {
                ::close(f.fd);
            } else if (f.pending.empty()) {
                held_.push_back(f.fd);
            } else {
                ++i;
                continue;
            }
            feeds_.erase(feeds_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    // Reads up to the blank line that ends the request head (bounded).
    std::string read_head(int fd) {
        std::string data;
        char buf[1024];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (data.find("\r\n\r\n") == std::string::npos && data.size() < 16384 && !stopping_ &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            data.append(buf, static_cast<size_t>(n));
        }
        return data;
    }

    static std::string lower(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }

    void record(const std::string& head) {
        RecordedRequest r;
        size_t pos = 0;
        bool first = true;
        while (pos < head.size()) {
            size_t end = head.find("\r\n", pos);
            if (end == std::string::npos) end = head.size();
            std::string line = head.substr(pos, end - pos);
            pos = end + 2;
            if (first) {
                r.request_line = line;
                first = false;
                continue;
            }
            if (line.empty()) break;
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = lower(line.substr(0, colon));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value[0] == ' ') value.erase(0, 1);
            if (name == "user-agent") r.user_agent = value;
            else if (name == "host") r.host = value;
            else if (name.compare(0, 6, "proxy-") == 0) r.has_proxy_headers = true;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(r);
    }

    Mode mode_ = kAnswer;
    int listen_fd_ = -1;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
    std::vector<int> held_;
    std::vector<Feed> feeds_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace testsupport
