// The application library's entry point: the engine calls it once, on the UI thread.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QSessionManager>
#include <QVBoxLayout>
#include <memory>

#include <random>

#include "app/instance/single_instance.h"
#include "app/my_app.h"
#include "app/platform/credentials.h"
#include "app/platform/idle.h"
#include "app/platform/instance.h"
#include "app/platform/session.h"
#include "app/remote/qt_http_client.h"
#include "app/remote/remote_settings.h"
#include "app/remote/tracker_protocol.h"
#include "app/settings/settings_store.h"
#include "app/tray/tray_icon.h"
#include "base/console.h"
#include "engine/engine.h"
#include "kestro/app_export.h"
#include "kestro/build_settings.h"

namespace kestro::app {

namespace {

// The process-wide services and the application above them, in the order they must go
// away: the screens before the settings store they use.
class ApplicationHost final : public QWidget {
public:
    ApplicationHost(engine::Engine& engine, std::unique_ptr<instance::SingleInstance> instance)
        : _instance(std::move(instance)),
          _credentials(platform::makeCredentialStore(settings::SettingsStore::kCredentialService)),
          _settings(engine.clock(), *_credentials, settings::SettingsStore::defaultFilePath()),
          _http(engine.clock()),
          _activeWindow(engine.channels()),
          _systemIdle(platform::makeIdleChecker(engine.clock())),
          _session(platform::makeSessionWatcher(engine.clock())),
          _bookings(engine.clock(), _http, _remote.jiraBaseUrl,
                    booking::OutboxFile(booking::OutboxFile::defaultFilePath())),
          _random([] {
              std::random_device entropy;
              return remote::seededGenerator(entropy);
          }()),
          _services{engine.clock(),    _settings,     _http,       _remote,   _random,
                    engine.channels(), _activeWindow, _systemIdle, *_session, _bookings},
          _tray(_services,
                {[&engine] { engine.bringWindowToFront(); }, [&engine] { engine.closeWindow(); }}),
          _app(std::make_unique<MyApp>(
              _services, [&engine](const QString& key) { return engine.assetPath(key); }, &_tray)) {
        // What an earlier run could not book goes before anything of this run.
        _bookings.open();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_app.get());
        _instance->setRaiseHandler([&engine] { engine.bringWindowToFront(); });
        // A session that ends may not wait for the program to end by itself: what the
        // running task has done so far is on disk before it is asked to.
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            connect(application, &QGuiApplication::commitDataRequest, this,
                    [this](QSessionManager&) { _bookings.checkpoint(); });
        }
    }

    ~ApplicationHost() override {
        // The screens go first, and book what runs: written ahead for the next run, not
        // sent by one that is ending.
        _bookings.close();
    }

private:
    // Held for the whole run, and given up last: a new start waits until this one is done.
    std::unique_ptr<instance::SingleInstance> _instance;
    std::unique_ptr<settings::CredentialStore> _credentials;
    settings::SettingsStore _settings;
    remote::QtHttpClient _http;
    active_window::ActiveWindow _activeWindow;
    system_idle::SystemIdle _systemIdle;
    std::unique_ptr<away::SessionWatcher> _session;
    const remote::RemoteSettings _remote{
        build_settings::kJiraBaseUrl,     build_settings::kTrackerBaseUrl,
        build_settings::kPasswordPrefix,  build_settings::kPasswordSuffix,
        build_settings::kSignatureSecret,
    };
    booking::BookingOutbox _bookings;
    std::mt19937_64 _random;
    AppServices _services;
    // Outlives the screens, which show their tracker in it.
    tray::TrayIcon _tray;
    std::unique_ptr<MyApp> _app;
};

}  // namespace

void main(engine::Engine& engine) {
    // The settings file's folder is named after these.
    QCoreApplication::setOrganizationName(QStringLiteral("kestro"));
    QCoreApplication::setApplicationName(QStringLiteral("kestro_time_tracker"));
    // English (United States) is the one supported locale: Qt's own texts stay English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // One tracker per user: a second start ends here, before it shows, signs in, reports or
    // books anything, and the running one comes to the front.
    auto instance =
        std::make_unique<instance::SingleInstance>(platform::instanceAddressForCurrentUser());
    const instance::Claim claim = instance->claim();
    if (const std::string line = claim.consoleLine(); !line.empty()) {
        base::consoleLine(line);
    }
    if (claim.endsThisStart()) {
        engine.quit();
        return;
    }
    engine.runApp(std::make_unique<ApplicationHost>(engine, std::move(instance)));
}

}  // namespace kestro::app

extern "C" KESTRO_APP_API void kestro_app_main(kestro::engine::Engine* engine) {
    kestro::app::main(*engine);
}
