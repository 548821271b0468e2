// The run's page against a real server on 127.0.0.1: the key, the cookie and the bearer, wrong
// keys, the headers, the latest picture, TLS, and hostile clients.
#include "web/latest_jpeg.h"
#include "web/run_status.h"
#include "web/web_key.h"
#include "web/web_server.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sends until it closes the connection (or `limit` passes).
std::string readToEnd(int fd, std::chrono::milliseconds limit = 5s) {
    std::string in;
    const auto end = Clock::now() + limit;
    char buffer[65536];
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        in.append(buffer, std::size_t(n));
    }
    return in;
}

struct Reply {
    int status = 0;
    std::string head;
    std::string body;
    bool has(const std::string& header) const { return head.find(header) != std::string::npos; }
};

Reply parse(const std::string& raw) {
    Reply reply;
    const std::size_t split = raw.find("\r\n\r\n");
    reply.head = raw.substr(0, split);
    if (split != std::string::npos) reply.body = raw.substr(split + 4);
    if (raw.size() > 12) reply.status = std::atoi(raw.substr(9, 3).c_str());
    return reply;
}

Reply ask(quint16 port, const std::string& request) {
    const int fd = connectTo(port);
    if (fd < 0) return {};
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    Reply reply = parse(readToEnd(fd));
    ::close(fd);
    return reply;
}

Reply get(quint16 port, const std::string& path, const std::string& headers = {}) {
    return ask(port, "GET " + path + " HTTP/1.1\r\nHost: camera\r\nConnection: close\r\n" +
                         headers + "\r\n");
}

std::string bearer(const std::string& key) {
    return "Authorization: Bearer " + key + "\r\n";
}

int openFiles() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(key.load(dir.filePath(QStringLiteral("Web.ini")), &error))
            << error.toStdString();
        runs::RunState state;
        state.running = true;
        state.runFolder = dir.filePath(QStringLiteral("pictures/08Dec2026-101500"));
        state.taken = 7;
        state.cameraName = QStringLiteral("rtsp://admin:hunter2@192.168.1.20/stream");
        board.publish(state);
    }
    void start(web::WebServerOptions options = {}) {
        options.port = 0;
        options.requestLimit = 1s;
        options.connectionLimit = 20;
        options.wrongKeys = {2, 300ms, 4, 60s, 60s};
        server = std::make_unique<web::WebServer>(board, key, latest, options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
        port = server->port();
    }

    QTemporaryDir dir;
    web::WebKey key;
    web::StatusBoard board;
    web::LatestJpeg latest;
    std::unique_ptr<web::WebServer> server;
    quint16 port = 0;
};

TEST_F(WebServerTest, TheLinksKeyBecomesACookieAndTheStatusTellsTheRunWithNothingSecret) {
    start();
    struct stat file {};
    ASSERT_EQ(::stat(qPrintable(dir.filePath(QStringLiteral("Web.ini"))), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    const std::string k = key.current();
    EXPECT_GE(k.size(), 22u); // at least 128 bits in base64

    const Reply none = get(port, "/");
    EXPECT_EQ(none.status, 401);
    EXPECT_EQ(none.body.find("taken"), std::string::npos);

    const Reply page = get(port, "/?key=" + k);
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.has("Set-Cookie: lumivex_key=" + k +
                         "; Path=/; Max-Age=34560000; HttpOnly; SameSite=Strict\r"));
    for (const char* header :
         {"Content-Security-Policy: default-src 'self'", "X-Content-Type-Options: nosniff",
          "Referrer-Policy: no-referrer", "Cache-Control: no-store"})
        EXPECT_TRUE(page.has(header)) << header;
    EXPECT_NE(page.body.find("<script src=\"/page.js\""), std::string::npos);

    const Reply byCookie = get(port, "/status.json", "Cookie: lumivex_key=" + k + "\r\n");
    ASSERT_EQ(byCookie.status, 200);
    EXPECT_TRUE(byCookie.has("Cache-Control: no-store"));
    EXPECT_NE(byCookie.body.find("\"taken\":7"), std::string::npos);
    EXPECT_NE(byCookie.body.find("\"run\":\"08Dec2026-101500\""), std::string::npos);
    EXPECT_EQ(byCookie.body.find("hunter2"), std::string::npos) << byCookie.body;
    EXPECT_EQ(byCookie.body.find(dir.path().toStdString()), std::string::npos) << byCookie.body;
    EXPECT_EQ(get(port, "/status.json", bearer(k)).status, 200);
    // The key in the address is for the page alone: it leaves the address bar there.
    EXPECT_EQ(get(port, "/status.json?key=" + k).status, 401);

    // A new key: the old one, in any form, stops at once.
    QString error;
    ASSERT_TRUE(key.renew(&error));
    EXPECT_EQ(get(port, "/status.json", bearer(k)).status, 401);
    EXPECT_EQ(get(port, "/status.json", bearer(key.current())).status, 200);
    EXPECT_EQ(get(port, "/", "Cookie: lumivex_key=" + k + "\r\n").status, 401);
}

TEST_F(WebServerTest, AStoppedRunsStatusSaysWhenAndWhy) {
    runs::RunState state;
    state.runFolder = dir.filePath(QStringLiteral("pictures/08Dec2026-101500"));
    state.taken = 7;
    state.stoppedAt = QDateTime(QDate(2026, 12, 8), QTime(10, 45, 2), QTimeZone(3600));
    state.stopReason = QStringLiteral("after 7 pictures");
    board.publish(state);
    start();
    const Reply status = get(port, "/status.json", bearer(key.current()));
    ASSERT_EQ(status.status, 200);
    EXPECT_NE(status.body.find("\"running\":false,\"since\":null,\"stopAt\":null,"
                               "\"stopReason\":\"after 7 pictures\",\"stoppedAt\":\"2026-12-"
                               "08T10:45:02.000+01:00\",\"taken\":7}"),
              std::string::npos)
        << status.body;
}

TEST_F(WebServerTest, WrongKeysAreSlowedThenTheAddressIsRefused) {
    start();
    const auto timed = [&](const std::string& k) {
        const auto begin = Clock::now();
        const int status = get(port, "/status.json", bearer(k)).status;
        return std::pair(status, Clock::now() - begin);
    };
    const std::string wrong(43, 'A');
    for (int i = 0; i < 2; ++i) {
        const auto [status, took] = timed(wrong);
        EXPECT_EQ(status, 401);
        EXPECT_LT(took, 250ms);
    }
    const auto [status, took] = timed(wrong);
    EXPECT_EQ(status, 401);
    EXPECT_GE(took, 300ms);
    timed(wrong); // the fourth: refused from now on, the right key too
    EXPECT_EQ(timed(key.current()).first, 429);
}

TEST_F(WebServerTest, HostileRequestsGetAShortErrorAndTheServerGoesOn) {
    start();
    const std::string k = key.current();
    for (const char* path : {"/../Web.ini", "/%2e%2e/Web.ini", "/..%2fWeb.ini", "/pictures/",
                             "//status.json", "/status.json/..", "/Web.ini", "/latest.jpg/"}) {
        const Reply reply = get(port, path, bearer(k));
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_LT(reply.body.size(), 64u) << path;
    }
    const Reply post = ask(port, "POST /status.json HTTP/1.1\r\nHost: camera\r\n" + bearer(k) +
                                     "Content-Length: 5\r\n\r\nhello");
    EXPECT_EQ(post.status, 405);
    EXPECT_TRUE(post.has("Allow: GET, HEAD"));
    // A body where none belongs is read and dropped.
    EXPECT_EQ(ask(port, "GET /status.json HTTP/1.1\r\nHost: camera\r\nConnection: close\r\n" +
                            bearer(k) + "Content-Length: 5\r\n\r\nhello")
                  .status,
              200);

    const Reply huge = get(port, "/status.json", "X-Filler: " + std::string(1 << 20, 'a') + "\r\n");
    EXPECT_GE(huge.status, 400);
    EXPECT_LT(huge.status, 500);
    EXPECT_LT(huge.body.size(), 1024u);
    EXPECT_EQ(get(port, "/status.json", bearer(k)).status, 200);
}

TEST_F(WebServerTest, SlowClientsAndManyConnectionsAreShutOutAndLeaveNothingBehind) {
    start();
    const std::string k = key.current();
    const int filesBefore = openFiles();

    // One byte every 200 ms: cut off about a second into its request.
    const int slow = connectTo(port);
    ASSERT_GE(slow, 0);
    const std::string request =
        "GET /status.json HTTP/1.1\r\nHost: camera\r\n" + bearer(k) + "\r\n";
    const auto begin = Clock::now();
    bool cut = false;
    for (std::size_t i = 0; i < request.size() && !cut; ++i) {
        cut = ::send(slow, &request[i], 1, MSG_NOSIGNAL) < 0;
        pollfd p{slow, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char c;
            cut = ::recv(slow, &c, 1, 0) <= 0;
        }
    }
    EXPECT_TRUE(cut);
    EXPECT_LT(Clock::now() - begin, 2500ms);
    ::close(slow);

    // 500 connections at once, sending nothing: beyond the limit they are turned away; the
    // others are cut a second later. Then the server answers as before.
    std::vector<int> many;
    for (int i = 0; i < 500; ++i)
        if (const int fd = connectTo(port); fd >= 0) many.push_back(fd);
    std::this_thread::sleep_for(1500ms);
    for (const int fd : many)
        ::close(fd);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(get(port, "/status.json", bearer(k)).status, 200);
    // The server closes its side of the last connection in its own time.
    for (int i = 0; i < 50 && openFiles() > filesBefore; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_LE(openFiles(), filesBefore);
}

TEST_F(WebServerTest, TheLatestPictureComesAsJpegAtMostTheWidthAskedAndIsMadeOnce) {
    QImage picture(1920, 1080, QImage::Format_RGB888);
    picture.fill(QColor(200, 40, 90));
    const QString path = dir.filePath(QStringLiteral("Picture 3.png"));
    ASSERT_TRUE(picture.save(path));
    runs::RunState state = board.snapshot()->state;
    state.latestPicture = path;
    state.latestNumber = 3;
    board.publish(state);
    start();
    const std::string k = key.current();

    std::vector<std::thread> clients;
    std::vector<Reply> replies(8);
    for (std::size_t i = 0; i < replies.size(); ++i)
        clients.emplace_back([&, i] { replies[i] = get(port, "/latest.jpg", bearer(k)); });
    for (std::thread& t : clients)
        t.join();
    for (const Reply& reply : replies) {
        ASSERT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.has("Content-Type: image/jpeg"));
        EXPECT_EQ(reply.body, replies[0].body);
    }
    EXPECT_EQ(latest.encodings(), 1);
    const QImage scaled = QImage::fromData(QByteArray::fromStdString(replies[0].body), "JPEG");
    EXPECT_EQ(scaled.size(), QSize(1280, 720));
    const QColor middle = scaled.pixelColor(640, 360);
    EXPECT_NEAR(middle.red(), 200, 4);
    EXPECT_NEAR(middle.green(), 40, 4);
    EXPECT_NEAR(middle.blue(), 90, 4);

    const Reply full = get(port, "/latest.jpg?full=1", bearer(k));
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(full.body), "JPEG").width(), 1920);
    EXPECT_EQ(get(port, "/latest.jpg").status, 401);
}

TEST_F(WebServerTest, ServesOverTlsWithASelfSignedCertificateAndMarksTheCookieSecure) {
    const QString crt = dir.filePath(QStringLiteral("lumivex.crt"));
    const QString pem = dir.filePath(QStringLiteral("lumivex.key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), pem,
                   QStringLiteral("-out"), crt});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    web::WebServerOptions options;
    QFile c(crt), p(pem);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly) && p.open(QIODevice::ReadOnly));
    options.certificatePem = c.readAll();
    options.keyPem = p.readAll();
    start(options);

    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-i"), QStringLiteral("--cacert"), crt,
                QStringLiteral("https://127.0.0.1:%1/?key=%2")
                    .arg(port)
                    .arg(QString::fromStdString(key.current()))});
    ASSERT_TRUE(curl.waitForFinished(30000));
    const QByteArray reply = curl.readAllStandardOutput();
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.left(200).toStdString();
    EXPECT_TRUE(reply.contains("; SameSite=Strict; Secure\r\n"));
    // Plain HTTP to the TLS port gets nothing of the run.
    EXPECT_EQ(get(port, "/status.json", bearer(key.current())).body.find("taken"),
              std::string::npos);
}

TEST_F(WebServerTest, APortInUseAndAnAddressNotOfThisComputerAreNamed) {
    start();
    web::WebServerOptions taken;
    taken.port = port;
    web::WebServer second(board, key, latest, taken);
    QString error;
    EXPECT_FALSE(second.start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("in use"))) << error.toStdString();

    web::WebServerOptions elsewhere;
    elsewhere.address = QStringLiteral("192.0.2.1"); // a documentation address, never ours
    web::WebServer third(board, key, latest, elsewhere);
    EXPECT_FALSE(third.start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("assign"))) << error.toStdString();
}

} // namespace
