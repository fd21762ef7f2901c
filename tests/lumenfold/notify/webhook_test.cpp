#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "notify/webhook.h"

namespace {

// One connection on 127.0.0.1: reads the request, then answers with
// `answer` ("" never answers, holding the connection until the test ends).
class OneShotServer {
public:
    explicit OneShotServer(std::string answer) : answer_(std::move(answer)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 1);
        thread_ = std::thread([this] { serve(); });
    }
    ~OneShotServer() {
        shutdown(listener_, SHUT_RDWR);
        if (connection_ >= 0) shutdown(connection_, SHUT_RDWR);
        thread_.join();
        close(listener_);
        if (connection_ >= 0) close(connection_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string request() {
        thread_.join();
        thread_ = std::thread([] {});
        return request_;
    }

private:
    void serve() {
        connection_ = accept(listener_, nullptr, nullptr);
        if (connection_ < 0) return;
        char buffer[4096];
        // Headers, then as many body bytes as Content-Length says.
        while (true) {
            const ssize_t got = read(connection_, buffer, sizeof buffer);
            if (got <= 0) return;
            request_.append(buffer, size_t(got));
            const size_t end = request_.find("\r\n\r\n");
            const size_t field = request_.find("Content-Length: ");
            if (end != std::string::npos && field != std::string::npos &&
                request_.size() >= end + 4 + std::stoul(request_.substr(field + 16)))
                break;
        }
        if (answer_.empty()) {
            while (read(connection_, buffer, sizeof buffer) > 0) {}
            return;
        }
        const std::string reply = "HTTP/1.1 " + answer_ + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!write(connection_, reply.data(), reply.size());
    }

    std::string answer_;
    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
    std::string request_;
    std::thread thread_;
};

}  // namespace

TEST(Webhook, DeliveredOnlyOnTwoHundreds) {
    OneShotServer accepting("204 No Content");
    const std::string body = R"({"text":"cube: vertices/s 12% slower"})";
    const PostOutcome sent = postJson(accepting.url("/hooks/T00/SECRET"), body, 5);
    EXPECT_TRUE(sent.delivered) << sent.error;
    EXPECT_EQ(sent.status, 204);
    const std::string request = accepting.request();
    EXPECT_EQ(request.rfind("POST /hooks/T00/SECRET HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Content-Type: application/json"), std::string::npos);
    EXPECT_EQ(request.substr(request.size() - body.size()), body);

    OneShotServer failing("500 Internal Server Error");
    const PostOutcome refused = postJson(failing.url("/hooks/T00/SECRET?token=abc"), body, 5);
    EXPECT_FALSE(refused.delivered);
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.error, "http://127.0.0.1:" + failing.url("").substr(17) + "/… answered HTTP 500");
}

TEST(Webhook, SilentServerTimesOutAndNothingSecretIsShown) {
    OneShotServer silent("");
    const PostOutcome timedOut = postJson(silent.url("/api/webhooks/1/SECRET"), "{}", 1);
    EXPECT_FALSE(timedOut.delivered);
    EXPECT_EQ(timedOut.status, 0);
    EXPECT_NE(timedOut.error.find("no answer within 1 s"), std::string::npos) << timedOut.error;
    EXPECT_EQ(timedOut.error.find("SECRET"), std::string::npos) << timedOut.error;

    EXPECT_EQ(shownUrl("https://user:pass@hooks.example.com:8443/services/T/B/X?token=1"),
              "https://hooks.example.com:8443/…");
    EXPECT_EQ(shownUrl("https://hooks.example.com"), "https://hooks.example.com");
    EXPECT_EQ(shownUrl("hooks.example.com/SECRET"), "(a URL without a scheme)");
    const PostOutcome wrongScheme = postJson("file:///etc/SECRET", "{}", 1);
    EXPECT_FALSE(wrongScheme.delivered);
    EXPECT_EQ(wrongScheme.error.find("SECRET"), std::string::npos) << wrongScheme.error;
}
