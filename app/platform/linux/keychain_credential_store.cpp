/*
 * Reads and writes secrets in the desktop's keychain through QtKeychain jobs, each turned into a
 * future. Every call makes a job that deletes itself once it has finished, and settles its promise
 * from the job's finished signal. With the insecure fallback switched off, nothing is kept in a
 * plain file.
 */
#include "app/platform/linux/keychain_credential_store.h"

#include "app/platform/credentials.h"

#include <qt6keychain/keychain.h>

namespace kestro::app::platform {

namespace {

base::Error keychainError(const QKeychain::Job& job) {
    return base::Error("Credential store error " + std::to_string(job.error()) + ": " +
                       job.errorString().toStdString());
}

}  // namespace

std::unique_ptr<settings::CredentialStore> makeCredentialStore(const std::string& service) {
    return std::make_unique<KeychainCredentialStore>(service);
}

KeychainCredentialStore::KeychainCredentialStore(const std::string& service)
    : _service(QString::fromStdString(service)) {}

base::Future<std::optional<std::string>> KeychainCredentialStore::read(const std::string& key) {
    base::Promise<std::optional<std::string>> promise;
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key));
    // The job is the connection's context, so the handler goes away with the job when it deletes
    // itself.
    QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* finished) {
        auto* reader = static_cast<QKeychain::ReadPasswordJob*>(finished);
        switch (reader->error()) {
            case QKeychain::NoError:
                promise.resolve(std::optional<std::string>(reader->textData().toStdString()));
                break;
            // A missing entry is not a failure. It resolves to an empty optional, so callers can
            // tell a key that was never stored from an error.
            case QKeychain::EntryNotFound:
                promise.resolve(std::optional<std::string>());
                break;
            default:
                promise.reject(std::make_exception_ptr(keychainError(*reader)));
        }
    });
    // The handler is connected before the job starts, so its finish cannot be missed.
    job->start();
    return promise.future();
}

base::Future<void> KeychainCredentialStore::write(const std::string& key,
                                                  const std::string& value) {
    base::Promise<void> promise;
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key));
    job->setTextData(QString::fromStdString(value));
    QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* finished) {
        if (finished->error() == QKeychain::NoError) {
            promise.resolve();
        } else {
            promise.reject(std::make_exception_ptr(keychainError(*finished)));
        }
    });
    job->start();
    return promise.future();
}

}  // namespace kestro::app::platform
