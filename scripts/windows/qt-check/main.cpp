#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QUrl>

// A signal of its own, so the build has to run moc.
class Status : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void done();
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Status status(QSslSocket::availableBackends().join(QStringLiteral(", ")));
    status.show();
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QStringLiteral("https://localhost/"))));
    // The reply's finished signal is relayed through Status::done, so the program can only quit if
    // moc generated that signal.
    QObject::connect(reply, &QNetworkReply::finished, &status, &Status::done);
    QObject::connect(&status, &Status::done, &app, &QApplication::quit);
    return app.exec();
}

#include "main.moc"
