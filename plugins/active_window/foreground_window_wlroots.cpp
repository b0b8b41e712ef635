// The activated toplevel of a wlroots compositor. The compositor announces every toplevel
// with a handle, and each change of a handle's title, application or state as a batch that
// its done completes; the reader keeps what the done events completed, so that a read is
// only a look at that. Its connection is its own and is read when the display's socket has
// something, in the event loop of the plugin: no thread, and no waiting but at the start.
#include "plugins/active_window/foreground_window_wlroots.h"

#include <poll.h>
#include <wayland-client.h>

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/utf8.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace kestro::plugins {

namespace {

// Answered within this at the start, or taken as a compositor that cannot tell: the program
// waits for it before its window shows.
constexpr int kStartAnswerMs = 2000;
constexpr std::uint32_t kVersion = 3;

// While no compositor has told its windows on a connection of this reader: also in the
// moment after one answers again, before its list has come.
const CannotTell kNoAnswer("the Wayland compositor does not answer");

// An application as a Wayland compositor knows it: by its desktop entry's id ("foot",
// "org.gnome.Nautilus"), which some programs give with the file's extension.
std::string applicationOf(std::string_view appId) {
    constexpr std::string_view kDesktop = ".desktop";
    if (appId.size() > kDesktop.size() && appId.ends_with(kDesktop)) {
        appId.remove_suffix(kDesktop.size());
    }
    return base::toValidUtf8(appId);
}

class ForegroundWindowWlroots;

// What a handle said, as of its last done.
struct Toplevel {
    struct Properties {
        std::string title;
        std::string appId;
        bool activated = false;
    };

    ForegroundWindowWlroots* reader = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    Properties pending;
    Properties current;
    // Which of the activated ones came last, where a compositor of several seats activates
    // more than one.
    std::uint64_t activatedAt = 0;
};

class ForegroundWindowWlroots final : public ForegroundWindowReader {
public:
    ~ForegroundWindowWlroots() override { disconnect(); }

    // Connects and waits for the compositor's list of windows; false when it does not answer
    // or does not offer the list.
    bool start() {
        if (!connect()) {
            return false;
        }
        if (!dispatchUntilListed() || _manager == nullptr) {
            disconnect();
            return false;
        }
        return true;
    }

    ForegroundReading read() override {
        // A compositor that went away may be back on the same display: asked again, its
        // windows come in the event loop and are told from a later read on.
        if (_display == nullptr && !connect()) {
            return kNoAnswer;
        }
        if (!_listed) {
            return kNoAnswer;
        }
        if (_manager == nullptr) {
            return std::string(
                "the Wayland compositor does not tell other programs its windows "
                "(zwlr_foreign_toplevel_manager_v1)");
        }
        const Toplevel* front = nullptr;
        for (const Toplevel& toplevel : _toplevels) {
            if (toplevel.current.activated &&
                (front == nullptr || toplevel.activatedAt > front->activatedAt)) {
                front = &toplevel;
            }
        }
        if (front == nullptr) {
            return std::string("no window is active");
        }
        ForegroundWindow window;
        window.title = base::toValidUtf8(front->current.title);
        if (!front->current.appId.empty()) {
            window.name = applicationOf(front->current.appId);
        }
        return window;
    }

    void onDone(Toplevel& toplevel) {
        if (toplevel.pending.activated && !toplevel.current.activated) {
            toplevel.activatedAt = ++_activations;
        }
        toplevel.current = toplevel.pending;
    }

    void onClosed(Toplevel& toplevel) {
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
        _toplevels.remove_if([&](const Toplevel& other) { return &other == &toplevel; });
    }

private:
    bool connect() {
        _finished = false;
        _display = wl_display_connect(nullptr);
        if (_display == nullptr) {
            return false;
        }
        _registry = wl_display_get_registry(_display);
        wl_registry_add_listener(_registry, &kRegistryListener, this);
        // The first answer comes after the globals, the second after the toplevels that the
        // manager bound at the globals announced.
        _answersDue = 2;
        _listed = false;
        syncOnce();
        wl_display_flush(_display);
        _notifier =
            std::make_unique<QSocketNotifier>(wl_display_get_fd(_display), QSocketNotifier::Read);
        QObject::connect(_notifier.get(), &QSocketNotifier::activated, _notifier.get(),
                         [this] { onReadable(); });
        return true;
    }

    void disconnect() {
        _notifier.reset();
        for (Toplevel& toplevel : _toplevels) {
            zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
        }
        _toplevels.clear();
        if (_manager != nullptr) {
            zwlr_foreign_toplevel_manager_v1_destroy(_manager);
            _manager = nullptr;
        }
        if (_sync != nullptr) {
            wl_callback_destroy(_sync);
            _sync = nullptr;
        }
        if (_registry != nullptr) {
            wl_registry_destroy(_registry);
            _registry = nullptr;
        }
        if (_display != nullptr) {
            wl_display_disconnect(_display);
            _display = nullptr;
        }
        _listed = false;
    }

    void syncOnce() {
        _sync = wl_display_sync(_display);
        wl_callback_add_listener(_sync, &kSyncListener, this);
    }

    void onSynced() {
        wl_callback_destroy(_sync);
        _sync = nullptr;
        if (--_answersDue > 0) {
            syncOnce();
        } else {
            _listed = true;
        }
    }

    void onReadable() {
        // The compositor ended or broke the connection: nothing it told holds any more, and
        // the next read connects again.
        if (!readEvents() || !dispatchAndFlush() || _finished) {
            // Not deleted in the middle of its own signal.
            _notifier->setEnabled(false);
            _notifier.release()->deleteLater();
            disconnect();
        }
    }

    bool readEvents() {
        while (wl_display_prepare_read(_display) != 0) {
            if (wl_display_dispatch_pending(_display) < 0) {
                return false;
            }
        }
        return wl_display_read_events(_display) == 0;
    }

    bool dispatchAndFlush() {
        if (wl_display_dispatch_pending(_display) < 0) {
            return false;
        }
        // Requests made while dispatching (a handle destroyed, a sync) go out now; what a
        // full socket does not take waits for the next turn.
        if (wl_display_flush(_display) < 0 && errno != EAGAIN) {
            return false;
        }
        return true;
    }

    // At the start only: reads until the list has come, or the compositor is silent for
    // kStartAnswerMs, or the connection breaks.
    bool dispatchUntilListed() {
        while (!_listed && !_finished) {
            while (wl_display_prepare_read(_display) != 0) {
                if (wl_display_dispatch_pending(_display) < 0) {
                    return false;
                }
            }
            wl_display_flush(_display);
            pollfd socket{wl_display_get_fd(_display), POLLIN, 0};
            if (::poll(&socket, 1, kStartAnswerMs) <= 0) {
                wl_display_cancel_read(_display);
                return false;
            }
            if (wl_display_read_events(_display) != 0 || !dispatchAndFlush()) {
                return false;
            }
        }
        return !_finished;
    }

    void onGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                  std::uint32_t version) {
        if (_manager != nullptr ||
            std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0) {
            return;
        }
        _manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                             version < kVersion ? version : kVersion));
        zwlr_foreign_toplevel_manager_v1_add_listener(_manager, &kManagerListener, this);
    }

    void onToplevel(zwlr_foreign_toplevel_handle_v1* handle) {
        Toplevel& toplevel = _toplevels.emplace_back();
        toplevel.reader = this;
        toplevel.handle = handle;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, &toplevel);
    }

    // The compositor tells no more (it is ending, or it stopped): what it told no longer
    // holds. The connection is dropped once the events in hand are dispatched, and the next
    // read connects again.
    void onFinished() {
        _finished = true;
        _listed = false;
    }

    static ForegroundWindowWlroots& readerOf(void* data) {
        return *static_cast<ForegroundWindowWlroots*>(data);
    }
    static Toplevel& toplevelOf(void* data) { return *static_cast<Toplevel*>(data); }

    static constexpr wl_callback_listener kSyncListener{
        .done = [](void* data, wl_callback*, std::uint32_t) { readerOf(data).onSynced(); },
    };
    static constexpr wl_registry_listener kRegistryListener{
        .global =
            [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t version) {
                readerOf(data).onGlobal(registry, name, interface, version);
            },
        .global_remove = [](void*, wl_registry*, std::uint32_t) {},
    };
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener{
        .toplevel =
            [](void* data, zwlr_foreign_toplevel_manager_v1*,
               zwlr_foreign_toplevel_handle_v1* handle) { readerOf(data).onToplevel(handle); },
        .finished = [](void* data,
                       zwlr_foreign_toplevel_manager_v1*) { readerOf(data).onFinished(); },
    };
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandleListener{
        .title = [](void* data, zwlr_foreign_toplevel_handle_v1*,
                    const char* title) { toplevelOf(data).pending.title = title; },
        .app_id = [](void* data, zwlr_foreign_toplevel_handle_v1*,
                     const char* appId) { toplevelOf(data).pending.appId = appId; },
        .output_enter = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        .output_leave = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        .state =
            [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
                bool activated = false;
                const auto* state = static_cast<const std::uint32_t*>(states->data);
                for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
                    activated =
                        activated || state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
                }
                toplevelOf(data).pending.activated = activated;
            },
        .done =
            [](void* data, zwlr_foreign_toplevel_handle_v1*) {
                toplevelOf(data).reader->onDone(toplevelOf(data));
            },
        .closed =
            [](void* data, zwlr_foreign_toplevel_handle_v1*) {
                toplevelOf(data).reader->onClosed(toplevelOf(data));
            },
        .parent = [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
    };

    wl_display* _display = nullptr;
    wl_registry* _registry = nullptr;
    wl_callback* _sync = nullptr;
    zwlr_foreign_toplevel_manager_v1* _manager = nullptr;
    std::unique_ptr<QSocketNotifier> _notifier;
    // The toplevels stay where they are: each handle's listener holds its own.
    std::list<Toplevel> _toplevels;
    std::uint64_t _activations = 0;
    int _answersDue = 0;
    bool _listed = false;
    bool _finished = false;
};

}  // namespace

std::unique_ptr<ForegroundWindowReader> makeWlrootsForegroundWindowReader() {
    auto reader = std::make_unique<ForegroundWindowWlroots>();
    if (!reader->start()) {
        return nullptr;
    }
    return reader;
}

}  // namespace kestro::plugins
