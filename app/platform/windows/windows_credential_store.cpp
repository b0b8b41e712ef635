/*
 * Keeps string secrets in the Windows Credential Manager, one generic credential per key, whose
 * target is the service name, a slash and the key. Names are converted from UTF-8 to UTF-16 for
 * the wide API. Read and write finish before they return, so their futures are always already
 * ready or failed.
 */
#include "app/platform/windows/windows_credential_store.h"

#include "app/platform/credentials.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <wincred.h>

namespace kestro::app::platform {

namespace {

// The message carries the Win32 error code and the operation, never the key or the secret.
base::Error credentialError(const char* operation, DWORD code) {
    return base::Error(std::string("Credential store error ") + std::to_string(code) + ": " +
                       operation + " failed");
}

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    // This first call only measures: with no output buffer it returns the UTF-16 length. Because
    // the input size is given explicitly, no terminator is counted.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), converted.data(),
                        length);
    return converted;
}

}  // namespace

std::unique_ptr<settings::CredentialStore> makeCredentialStore(const std::string& service) {
    return std::make_unique<WindowsCredentialStore>(service);
}

WindowsCredentialStore::WindowsCredentialStore(std::string service)
    : _service(std::move(service)) {}

// For service "kestro" and key "jiraToken" the target is L"kestro/jiraToken".
std::wstring WindowsCredentialStore::targetName(const std::string& key) const {
    return wide(_service + "/" + key);
}

base::Future<std::optional<std::string>> WindowsCredentialStore::read(const std::string& key) {
    PCREDENTIALW credential = nullptr;
    if (CredReadW(targetName(key).c_str(), CRED_TYPE_GENERIC, 0, &credential) == FALSE) {
        const DWORD code = GetLastError();
        // An absent credential is not an error: ERROR_NOT_FOUND yields an empty optional, and
        // every other failure yields a failed future.
        if (code == ERROR_NOT_FOUND) {
            return base::Future<std::optional<std::string>>::ready(std::optional<std::string>());
        }
        return base::Future<std::optional<std::string>>::failed(
            std::make_exception_ptr(credentialError("reading", code)));
    }
    // The blob's bytes are copied out before CredFree releases the block that holds them.
    std::string value(reinterpret_cast<const char*>(credential->CredentialBlob),
                      credential->CredentialBlobSize);
    CredFree(credential);
    return base::Future<std::optional<std::string>>::ready(
        std::optional<std::string>(std::move(value)));
}

base::Future<void> WindowsCredentialStore::write(const std::string& key, const std::string& value) {
    // The wide strings live in locals because CREDENTIALW only points into them, so they must stay
    // valid through CredWriteW.
    std::wstring target = targetName(key);
    std::wstring user = wide(_service);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    // The credential is kept across logon sessions on this computer. A later write to the same
    // target and type replaces the stored value.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.CredentialBlobSize = static_cast<DWORD>(value.size());
    credential.CredentialBlob =
        reinterpret_cast<LPBYTE>(const_cast<char*>(value.data()));  // only read by the call
    if (CredWriteW(&credential, 0) == FALSE) {
        return base::Future<void>::failed(
            std::make_exception_ptr(credentialError("writing", GetLastError())));
    }
    return base::Future<void>::ready();
}

}  // namespace kestro::app::platform
