// The foreground window of an X11 desktop, as the window manager announces it (EWMH).
// xcb answers each request with its own error instead of a process-wide handler.
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QString>
#include <QSysInfo>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "base/utf8.h"
#include "plugins/active_window/compound_text.h"
#include "plugins/active_window/foreground_window_x11.h"
#include "plugins/active_window/process_executable.h"

namespace kestro::plugins {

namespace {

// A reply of xcb, freed with it.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using Owned = std::unique_ptr<Reply, FreeReply>;

class ForegroundWindowX11 final : public ForegroundWindowReader {
public:
    ~ForegroundWindowX11() override {
        if (_connection != nullptr) {
            xcb_disconnect(_connection);
        }
    }

    ForegroundReading read() override {
        if (const auto unusable = connect()) {
            return *unusable;
        }
        // Asking the server is a round trip that wakes the program for each question, every
        // 5 seconds; what it would answer changes far less often, and the server says when:
        // the last read holds until it tells of a change to what that read looked at.
        if (!_last || toldOfChange()) {
            _last = readFrom();
        }
        if (xcb_connection_has_error(_connection) != 0) {
            // Every reply since the server went is missing: nothing of them is told.
            _last.reset();
            return std::string("the X server went away");
        }
        return *_last;
    }

private:
    ForegroundReading readFrom() {
        const auto active = property(_root, _activeWindow, XCB_ATOM_WINDOW);
        if (!active || active->format != 32 || xcb_get_property_value_length(active.get()) < 4) {
            return std::string(
                "the window manager does not say which window is active (_NET_ACTIVE_WINDOW)");
        }
        const xcb_window_t window =
            *static_cast<const xcb_window_t*>(xcb_get_property_value(active.get()));
        watch(window);
        if (window == XCB_WINDOW_NONE) {
            return std::string("no window is active");
        }
        ForegroundWindow result;
        result.title = titleOf(window);
        if (const auto process = processOf(window)) {
            if (const auto exe = executableOf(*process)) {
                result.exe = *exe;
                result.name = programNameOf(*exe);
            }
        }
        return result;
    }

    // Connects when no connection works: at the first read, and after a server that went
    // away, at each read until one answers on the display again.
    std::optional<std::string> connect() {
        if (inWaylandSession()) {
            // Xwayland knows only the windows of X11 programs: its active window would be
            // whichever of them was last in front, not what the user works in.
            return std::string(
                "a Wayland session, whose windows only its compositor knows; Xwayland sees only "
                "those of X11 programs");
        }
        if (_connection != nullptr && xcb_connection_has_error(_connection) != 0) {
            xcb_disconnect(_connection);
            _connection = nullptr;
            _watched = XCB_WINDOW_NONE;
        }
        if (_connection == nullptr) {
            int screen = 0;
            _connection = xcb_connect(nullptr, &screen);
            if (xcb_connection_has_error(_connection) != 0) {
                xcb_disconnect(_connection);
                _connection = nullptr;
            } else {
                xcb_screen_iterator_t screens =
                    xcb_setup_roots_iterator(xcb_get_setup(_connection));
                for (int i = 0; i < screen; ++i) {
                    xcb_screen_next(&screens);
                }
                _root = screens.data->root;
                _activeWindow = atom("_NET_ACTIVE_WINDOW");
                _netWmName = atom("_NET_WM_NAME");
                _netWmPid = atom("_NET_WM_PID");
                _utf8String = atom("UTF8_STRING");
                _compoundText = atom("COMPOUND_TEXT");
                // Before the first read: a change of the active window after it is told.
                const std::uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &rootEvents);
            }
        }
        if (_connection == nullptr) {
            return std::string("no X display");
        }
        return std::nullopt;
    }

    // The title as the window manager shows it: _NET_WM_NAME, else WM_NAME in whichever
    // of its three encodings the program chose.
    std::optional<std::string> titleOf(xcb_window_t window) const {
        if (const auto utf8 = bytes(window, _netWmName, _utf8String)) {
            return base::toValidUtf8(*utf8);
        }
        const auto name = property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
        if (!name || name->format != 8) {
            return std::nullopt;
        }
        const std::string_view text(
            static_cast<const char*>(xcb_get_property_value(name.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
        if (name->type == XCB_ATOM_STRING) {
            return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))
                .toStdString();
        }
        if (name->type == _utf8String) {
            return base::toValidUtf8(text);
        }
        if (name->type == _compoundText) {
            return compoundTextToUtf8(text);
        }
        return std::nullopt;
    }

    // The process that made the window, as the X server knows its client: what the
    // window says of itself (_NET_WM_PID) is a sandbox's process for a program in one, and
    // another computer's for one shown over the network. It is believed only where the
    // server cannot tell (a server without X-Resource), and only from this computer.
    std::optional<std::uint32_t> processOf(xcb_window_t window) const {
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        const Owned<xcb_res_query_client_ids_reply_t> ids(xcb_res_query_client_ids_reply(
            _connection, xcb_res_query_client_ids(_connection, 1, &spec), nullptr));
        if (ids) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem > 0;
                 xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
                    xcb_res_client_id_value_value_length(it.data) >= 1) {
                    return *xcb_res_client_id_value_value(it.data);
                }
            }
        }
        const auto machine = bytes(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING);
        if (machine && *machine != QSysInfo::machineHostName().toStdString()) {
            return std::nullopt;
        }
        const auto pid = property(window, _netWmPid, XCB_ATOM_CARDINAL);
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4) {
            return *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
        }
        return std::nullopt;
    }

    // From now on the server tells of changes to the properties a read looks at of `window`,
    // and of its end, and no longer of the window watched before.
    void watch(xcb_window_t window) {
        if (window == _watched) {
            return;
        }
        // Either window may be gone: the server's error is only another word of a change.
        if (_watched != XCB_WINDOW_NONE) {
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(_connection, _watched, XCB_CW_EVENT_MASK, &none);
        }
        if (window != XCB_WINDOW_NONE) {
            const std::uint32_t events =
                XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(_connection, window, XCB_CW_EVENT_MASK, &events);
        }
        _watched = window;
    }

    // Whether the server said, since the last read, that what it looked at changed: another
    // active window, or the watched one's title, process or end. Only what already came is
    // looked at; nothing is asked, nothing waited for.
    bool toldOfChange() {
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
            const Owned<xcb_generic_event_t> owned(event);
            switch (event->response_type & 0x7f) {
                case XCB_PROPERTY_NOTIFY: {
                    const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    const xcb_atom_t name = notify->atom;
                    changed = changed || (notify->window == _root && name == _activeWindow) ||
                              (notify->window == _watched &&
                               (name == _netWmName || name == XCB_ATOM_WM_NAME ||
                                name == _netWmPid || name == XCB_ATOM_WM_CLIENT_MACHINE));
                    break;
                }
                case XCB_DESTROY_NOTIFY:
                    changed =
                        changed ||
                        reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == _watched;
                    break;
                case 0:  // an error: a window that went before it was watched
                    changed = true;
                    break;
                default:  // moved, resized, mapped: nothing a read tells
                    break;
            }
        }
        // The server that went away says so only now that its connection was read.
        return changed || xcb_connection_has_error(_connection) != 0;
    }

    xcb_atom_t atom(const char* name) {
        const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            _connection,
            xcb_intern_atom(_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    Owned<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t name,
                                             xcb_atom_t type) const {
        // A window that closed meanwhile answers with an error, which ends in no reply.
        return Owned<xcb_get_property_reply_t>(xcb_get_property_reply(
            _connection, xcb_get_property(_connection, 0, window, name, type, 0, 4096), nullptr));
    }

    std::optional<std::string> bytes(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const {
        const auto reply = property(window, name, type);
        if (!reply || reply->format != 8 || reply->type != type) {
            return std::nullopt;
        }
        const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(value,
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

    xcb_connection_t* _connection = nullptr;
    // What the last read found, while the server tells of nothing that changes it.
    std::optional<ForegroundReading> _last;
    // The window whose changes the server tells.
    xcb_window_t _watched = XCB_WINDOW_NONE;
    xcb_window_t _root = XCB_WINDOW_NONE;
    xcb_atom_t _activeWindow = XCB_ATOM_NONE;
    xcb_atom_t _netWmName = XCB_ATOM_NONE;
    xcb_atom_t _netWmPid = XCB_ATOM_NONE;
    xcb_atom_t _utf8String = XCB_ATOM_NONE;
    xcb_atom_t _compoundText = XCB_ATOM_NONE;
};

}  // namespace

bool inWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (type != nullptr && std::strcmp(type, "wayland") == 0) ||
           (display != nullptr && *display != '\0');
}

std::unique_ptr<ForegroundWindowReader> makeX11ForegroundWindowReader() {
    return std::make_unique<ForegroundWindowX11>();
}

}  // namespace kestro::plugins
