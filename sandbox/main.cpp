// kestro_sandbox: the Jira server and the tracker server of a development machine, on
// 127.0.0.1, with the secrets of this build.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <iostream>

#include "base/qt_clock.h"
#include "kestro/build_settings.h"
#include "sandbox/sandbox_server.h"

namespace {

// Any read failure ends the program with status 1 after naming the file, so a caller gets the
// bytes or never returns.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::cerr << "Cannot read " << path.toStdString() << ": "
                  << file.errorString().toStdString() << '\n';
        std::exit(1);
    }
    return file.readAll();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stands in for the Jira server and the tracker server, on 127.0.0.1 only."));
    parser.addHelpOption();
    // The port defaults to the build's KESTRO_SANDBOX_PORT.
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                                  QStringLiteral("port"), QString::number(KESTRO_SANDBOX_PORT));
    const QCommandLineOption certificate(QStringLiteral("tls-certificate"),
                                         QStringLiteral("Serve HTTPS with this PEM certificate."),
                                         QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("tls-key"),
                                 QStringLiteral("The PEM private key of the certificate."),
                                 QStringLiteral("file"));
    const QCommandLineOption jiraToken(
        QStringLiteral("jira-token-file"),
        QStringLiteral("Accept only the personal access token held in this file."),
        QStringLiteral("file"));
    parser.addOptions({port, certificate, key, jiraToken});
    parser.process(application);

    kestro::base::QtClock clock;
    kestro::sandbox::SandboxServer server(
        clock, {kestro::build_settings::kPasswordPrefix, kestro::build_settings::kPasswordSuffix,
                kestro::build_settings::kSignatureSecret});
    if (parser.isSet(jiraToken)) {
        // Trimmed, so a newline at the end of the file is not taken as part of the token.
        server.requireJiraToken(readFile(parser.value(jiraToken)).trimmed().toStdString());
    }
    QString scheme = QStringLiteral("http");
    // Either option turns on TLS and both files are then read; with only one given, the other's
    // path is empty and readFile ends the program.
    if (parser.isSet(certificate) || parser.isSet(key)) {
        const QSslCertificate cert(readFile(parser.value(certificate)), QSsl::Pem);
        // The key is read as RSA in PEM form; one that cannot be read so is null and ends the
        // program below.
        const QSslKey privateKey(readFile(parser.value(key)), QSsl::Rsa, QSsl::Pem);
        if (cert.isNull() || privateKey.isNull()) {
            std::cerr << "The TLS certificate or key could not be read as PEM\n";
            return 1;
        }
        server.serveTls(cert, privateKey);
        scheme = QStringLiteral("https");
    }
    const quint16 listening = server.listenOnLoopback(parser.value(port).toUShort());
    // listenOnLoopback gives 0 when it cannot listen, and otherwise the port it listens on, which
    // is what is printed below.
    if (listening == 0) {
        std::cerr << "Cannot listen on 127.0.0.1:" << parser.value(port).toStdString()
                  << " (is another sandbox running?)\n";
        return 1;
    }
    // The page is served at the root of the same port as both servers.
    std::cout << "Sandbox listening on " << scheme.toStdString() << "://127.0.0.1:" << listening
              << " (page: " << scheme.toStdString() << "://127.0.0.1:" << listening << "/)"
              << std::endl;
    // Everything from here on happens in Qt's event loop, until the application quits.
    return QCoreApplication::exec();
}
