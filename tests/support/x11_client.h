#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace kestro::test {

// A client of an X server of the test's own, for windows whose properties say exactly
// what the test wants them to (bytes in a given type, a process that lies about itself).
class X11Client {
public:
    explicit X11Client(const char* display = nullptr) {
        int screen = 0;
        _connection = xcb_connect(display, &screen);
        if (xcb_connection_has_error(_connection) == 0) {
            xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(_connection));
            for (int i = 0; i < screen; ++i) {
                xcb_screen_next(&screens);
            }
            _root = screens.data->root;
        }
    }
    ~X11Client() { xcb_disconnect(_connection); }
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    bool connected() const { return xcb_connection_has_error(_connection) == 0; }
    xcb_window_t root() const { return _root; }

    xcb_window_t makeWindow() {
        const xcb_window_t window = xcb_generate_id(_connection);
        xcb_create_window(_connection, XCB_COPY_FROM_PARENT, window, _root, 0, 0, 240, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        return window;
    }
    void map(xcb_window_t window) {
        xcb_map_window(_connection, window);
        sync();
    }

    xcb_atom_t atom(const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                _connection,
                xcb_intern_atom(_connection, 0, static_cast<std::uint16_t>(std::strlen(name)),
                                name),
                nullptr),
            &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    void setBytes(xcb_window_t window, const char* property, const char* type,
                  const std::string& bytes) {
        xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, window, atom(property), atom(type),
                            8, static_cast<std::uint32_t>(bytes.size()), bytes.data());
        sync();
    }
    void setCard32(xcb_window_t window, const char* property, const char* type,
                   std::uint32_t value) {
        xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, window, atom(property), atom(type),
                            32, 1, &value);
        sync();
    }
    void remove(xcb_window_t window, const char* property) {
        xcb_delete_property(_connection, window, atom(property));
        sync();
    }

    // Waits until the server has done everything asked of it.
    void sync() {
        std::free(
            xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
    }

private:
    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = XCB_WINDOW_NONE;
};

// A private X server that the test can end as a crash does and start again on the same
// display.
class PrivateXServer {
public:
    ~PrivateXServer() { kill(); }

    // A free display of its own choosing the first time, the same one afterwards. Not
    // the first free one: other tests' servers take those, also the one this frees.
    bool start() {
        if (!_display.isEmpty()) {
            return startOn(_display);
        }
        for (int tries = 0; tries < 20; ++tries) {
            const int number =
                600 +
                static_cast<int>((QCoreApplication::applicationPid() * 7 + tries * 13) % 3000);
            if (startOn(":" + QByteArray::number(number))) {
                _display = ":" + QByteArray::number(number);
                return true;
            }
        }
        return false;
    }
    // SIGKILL: the clients learn of it only from their connection.
    void kill() {
        if (_server) {
            _server->kill();
            _server->waitForFinished(5000);
            _server.reset();
        }
    }
    const char* display() const { return _display.constData(); }

private:
    // Whether a server of its own answers there: it writes its display's number once it
    // is ready, and a server that finds the display taken ends without a word.
    bool startOn(const QByteArray& display) {
        _server = std::make_unique<QProcess>();
        _server->start(QStringLiteral("Xvfb"),
                       {QString::fromLatin1(display), QStringLiteral("-displayfd"),
                        QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (_server->waitForReadyRead(20000) && ":" + _server->readLine().trimmed() == display) {
            return true;
        }
        kill();
        return false;
    }

    std::unique_ptr<QProcess> _server;
    QByteArray _display;
};

}  // namespace kestro::test
