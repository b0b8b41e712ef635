#pragma once

// The sandbox on a free loopback port, and two clients for its tests: Qt's, as the
// tracker's own client would send, and one that writes the bytes by hand and shows every
// byte and connection ending that comes back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/qt_clock.h"
#include "sandbox/sandbox_server.h"
#include "tests/support/event_loop.h"

namespace kestro::sandbox_test {

using Headers = std::vector<std::pair<std::string, std::string>>;

// How a connection ended as the socket calls see it. Qt reports a reset and an orderly
// close alike (RemoteHostClosedError), so only recv's errno tells them apart.
enum class Ending { StillOpen, Closed, Reset };

struct RawReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string header(const std::string& lowerCaseName) const {
        const auto it = headers.find(lowerCaseName);
        return it == headers.end() ? "" : it->second;
    }
};

// Splits a complete HTTP/1.1 reply; nullopt while one is not complete.
inline std::optional<RawReply> parseReply(const std::string& bytes) {
    const auto headerEnd = bytes.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        return std::nullopt;
    }
    RawReply reply;
    reply.status = std::stoi(bytes.substr(bytes.find(' ') + 1, 3));
    std::size_t line = bytes.find("\r\n") + 2;
    while (line < headerEnd) {
        const auto end = bytes.find("\r\n", line);
        const auto colon = bytes.find(':', line);
        const QByteArray name = QByteArray::fromStdString(bytes.substr(line, colon - line));
        const QByteArray value =
            QByteArray::fromStdString(bytes.substr(colon + 1, end - colon - 1)).trimmed();
        reply.headers[name.toLower().toStdString()] = value.toStdString();
        line = end + 2;
    }
    const std::size_t length = std::stoull(reply.header("content-length"));
    if (bytes.size() < headerEnd + 4 + length) {
        return std::nullopt;
    }
    reply.body = bytes.substr(headerEnd + 4, length);
    return reply;
}

// A client that writes a request by hand on a plain socket and keeps every byte that
// comes back, to see what no HTTP library would show.
class RawConnection {
public:
    RawConnection(quint16 port, const std::string& request)
        : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Loopback connects within the call: the kernel accepts before the server does.
        _sent = ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::send(_fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(request.size());
    }
    ~RawConnection() { ::close(_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool sent() const { return _sent; }

    // Runs the event loop, which the sandbox shares, until a whole reply has come, the
    // connection has ended or the time is up.
    Ending receive(int milliseconds = 10000) {
        std::optional<Ending> ended;
        test::spinUntil(
            [&] {
                if (ended) {  // spinUntil asks once more after the end
                    return true;
                }
                char chunk[65536];
                while (::poll(&_poll, 1, 0) > 0) {
                    const ssize_t got = ::recv(_fd, chunk, sizeof chunk, MSG_DONTWAIT);
                    if (got > 0) {
                        _bytes.append(chunk, static_cast<std::size_t>(got));
                    } else if (got == 0) {
                        ended = Ending::Closed;
                        return true;
                    } else if (errno == ECONNRESET) {
                        ended = Ending::Reset;
                        return true;
                    } else if (errno == EAGAIN) {
                        break;
                    } else {
                        ADD_FAILURE() << "recv failed: " << std::strerror(errno);
                        return true;
                    }
                }
                return parseReply(_bytes).has_value();
            },
            milliseconds);
        return ended.value_or(Ending::StillOpen);
    }

    const std::string& bytes() const { return _bytes; }

private:
    int _fd;
    bool _sent = false;
    pollfd _poll{_fd, POLLIN, 0};
    std::string _bytes;
};

struct HttpReply {
    int status = 0;
    QByteArray body;
};

class SandboxServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = server.listenOnLoopback();
        ASSERT_NE(port, 0);
    }

    HttpReply http(const QByteArray& method, const std::string& target, const Headers& headers = {},
                   const std::string& body = "") {
        QNetworkRequest request(
            QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(port) + target)));
        for (const auto& [name, value] : headers) {
            request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
        }
        std::unique_ptr<QNetworkReply> reply(
            body.empty()
                ? network.sendCustomRequest(request, method)
                : network.sendCustomRequest(request, method, QByteArray::fromStdString(body)));
        EXPECT_TRUE(test::spinUntil([&] { return reply->isFinished(); }));
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll()};
    }

    // A control request; the reply is JSON whatever its status.
    std::pair<int, nlohmann::json> control(const QByteArray& method, const std::string& body = "",
                                           const std::string& contentType = "application/json") {
        const HttpReply reply =
            http(method, "/sandbox/faults", {{"Content-Type", contentType}}, body);
        return {reply.status, nlohmann::json::parse(reply.body.toStdString(), nullptr, false)};
    }

    base::QtClock clock;
    sandbox::SandboxServer server{clock, {"prefix-", "-suffix", "signature secret"}};
    quint16 port = 0;
    QNetworkAccessManager network;
};

}  // namespace kestro::sandbox_test
