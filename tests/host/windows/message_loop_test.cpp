// The program's own message loop must carry everything Qt does between its events: timers,
// posted events, deferred deletion and sockets. Each case ends the loop from Qt's side and
// a Win32 timer (independent of Qt) ends it if Qt's side never comes.
#include "host/windows/message_loop.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace kestro::host {
namespace {

bool watchdogFired = false;

void CALLBACK Watchdog(HWND, UINT, UINT_PTR, DWORD) {
    watchdogFired = true;
    PostQuitMessage(0);
}

// Runs the loop until the quit message or ten seconds; true when the quit came in time.
bool RunUntilQuit() {
    watchdogFired = false;
    const UINT_PTR watchdog = SetTimer(nullptr, 0, 10'000, Watchdog);
    RunMessageLoop();
    KillTimer(nullptr, watchdog);
    return !watchdogFired;
}

TEST(MessageLoop, RunsQtTimersAndEndsOnTheQuitMessage) {
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3) {
            PostQuitMessage(0);
        }
    });
    timer.start();
    EXPECT_TRUE(RunUntilQuit());
    EXPECT_EQ(ticks, 3);
}

TEST(MessageLoop, DeliversPostedEventsInOrder) {
    QObject receiver;
    std::vector<int> delivered;
    for (int call = 1; call <= 3; ++call) {
        QMetaObject::invokeMethod(
            &receiver, [&, call] { delivered.push_back(call); }, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        &receiver, [] { PostQuitMessage(0); }, Qt::QueuedConnection);
    EXPECT_TRUE(RunUntilQuit());
    EXPECT_EQ(delivered, (std::vector<int>{1, 2, 3}));
}

TEST(MessageLoop, CarriesOutDeferredDeletes) {
    QPointer<QObject> fromAnEvent = new QObject;
    QObject receiver;
    // As the application does it: inside a handler of an event.
    QMetaObject::invokeMethod(
        &receiver, [&] { fromAnEvent->deleteLater(); }, Qt::QueuedConnection);
    QTimer::singleShot(200, [] { PostQuitMessage(0); });
    EXPECT_TRUE(RunUntilQuit());
    EXPECT_TRUE(fromAnEvent.isNull()) << "deleteLater from an event handler never ran";
}

TEST(MessageLoop, CompletesANetworkRequest) {
    // A loopback server that answers any request with one fixed reply.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (socket->readAll().contains("\r\n\r\n")) {
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
                socket->disconnectFromHost();
            }
        });
    });

    QNetworkAccessManager manager;
    QByteArray body;
    QNetworkReply* reply = manager.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))));
    QObject::connect(reply, &QNetworkReply::finished, [&] {
        body = reply->readAll();
        reply->deleteLater();
        PostQuitMessage(0);
    });
    EXPECT_TRUE(RunUntilQuit());
    EXPECT_EQ(body, QByteArray("hello"));
}

}  // namespace
}  // namespace kestro::host
