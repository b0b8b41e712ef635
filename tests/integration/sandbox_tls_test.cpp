// The sandbox serving HTTPS: the tracker's client trusts its certificate only once the
// process does.
#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <string>

#include "app/remote/reply_decoding.h"

#include "tests/integration/sandbox_fixture.h"

namespace kestro::sandbox_test {
namespace {

// The client sees the same certificate twice, first as an unknown issuer and then as a trusted
// authority, so the outcome changes only with the process-wide default configuration.
TEST_F(SandboxTest, CertificateIsVerifiedAgainstTheTrustOfTheProcess) {
    QFile certificateFile(QStringLiteral(KESTRO_TEST_CERTIFICATE));
    QFile keyFile(QStringLiteral(KESTRO_TEST_KEY));
    ASSERT_TRUE(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(certificateFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    // A null certificate or key means the PEM did not parse, and then both handshakes would fail
    // for an unrelated reason.
    ASSERT_FALSE(certificate.isNull() || key.isNull());

    sandbox::SandboxServer tlsServer(clock, kServerSecrets);
    tlsServer.serveTls(certificate, key);
    const quint16 port = tlsServer.listenOnLoopback();
    ASSERT_NE(port, 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/rest/api/2/myself";

    {
        app::remote::QtHttpClient client(clock);
        auto refused = client.send({"GET", url, {{"Authorization", "Bearer x"}}, ""});
        ASSERT_TRUE(settle(refused));
        EXPECT_NE(errorOf(refused).find("SSL handshake failed"), std::string::npos)
            << errorOf(refused);
    }

    // The process-wide default is kept so it can be put back; otherwise later tests in the same
    // process would also trust this certificate.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    app::remote::QtHttpClient client(clock);
    auto accepted = client.send({"GET", url, {{"Authorization", "Bearer x"}}, ""});
    // The result is stored rather than asserted at once, because a failing ASSERT returns from the
    // test and would skip restoring the default on the next line.
    const bool settled = settle(accepted);
    QSslConfiguration::setDefaultConfiguration(original);
    ASSERT_TRUE(settled);
    ASSERT_FALSE(accepted.hasError()) << errorOf(accepted);
    const auto reply = accepted.get();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(app::remote::parseJsonReply(reply, "GET /rest/api/2/myself")["emailAddress"],
              "Ivan.Petrov@Kestro.Example");
}

}  // namespace
}  // namespace kestro::sandbox_test
