/* Tells the time tracker which window has the focus. Under Wayland only the compositor
 * knows it, so the shell says it on its own session-bus connection: the tracker believes
 * what the owner of org.gnome.Shell says, and nobody else can speak for that name.
 *
 * The legacy init()/enable()/disable() form, which GNOME Shell 43 and 44 load. */
'use strict';

const { Gio, GLib, Shell } = imports.gi;

const OBJECT_PATH = '/org/kestro/TimeTracker/Focus';
const INTERFACE_XML = `
<node>
  <interface name="org.kestro.TimeTracker.Focus">
    <method name="GetFocus">
      <arg name="pid" type="u" direction="out"/>
      <arg name="appId" type="s" direction="out"/>
      <arg name="title" type="s" direction="out"/>
    </method>
    <signal name="FocusChanged">
      <arg name="pid" type="u"/>
      <arg name="appId" type="s"/>
      <arg name="title" type="s"/>
    </signal>
  </interface>
</node>`;

// The application of a window as the shell knows it (its desktop file), else as the
// window names itself; the tracker prefers the program its process runs.
function appIdOf(window) {
    const app = Shell.WindowTracker.get_default().get_window_app(window);
    // A window without a desktop file gets a made-up app ("window:<n>"), which names nothing.
    if (app && !app.is_window_backed()) {
        const id = app.get_id();
        if (id)
            return id.replace(/\.desktop$/, '');
    }
    return window.get_gtk_application_id() || window.get_wm_class() || '';
}

function focusOf(window) {
    if (!window)
        return [0, '', ''];
    const pid = window.get_pid();
    return [pid > 0 ? pid : 0, appIdOf(window), window.get_title() || ''];
}

class FocusReporter {
    constructor() {
        this._exported = null;
        this._displaySignal = 0;
        this._window = null;
        this._windowSignals = [];
        this._last = null;
    }

    enable() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        this._displaySignal = global.display.connect('notify::focus-window',
            () => this._follow(global.display.focus_window));
        // A reader that asked while the extension was off learns of it at once.
        this._follow(global.display.focus_window, true);
    }

    disable() {
        this._watchWindow(null);
        if (this._displaySignal) {
            global.display.disconnect(this._displaySignal);
            this._displaySignal = 0;
        }
        if (this._exported) {
            this._exported.unexport();
            this._exported = null;
        }
        this._last = null;
    }

    GetFocus() {
        return focusOf(global.display.focus_window);
    }

    _follow(window, always = false) {
        if (window !== this._window)
            this._watchWindow(window);
        this._tell(always);
    }

    // The title rules hide a window by its title, so a change of title is a change too;
    // the app id of a Wayland window may come after its first frame.
    _watchWindow(window) {
        for (const id of this._windowSignals)
            this._window.disconnect(id);
        this._windowSignals = [];
        this._window = window;
        if (!window)
            return;
        for (const property of ['title', 'wm-class', 'gtk-application-id']) {
            this._windowSignals.push(
                window.connect(`notify::${property}`, () => this._tell()));
        }
        // A window that closes while it has the focus leaves nothing to follow.
        this._windowSignals.push(window.connect('unmanaged', () => this._watchWindow(null)));
    }

    _tell(always = false) {
        const focus = focusOf(this._window);
        const key = JSON.stringify(focus);
        if (!always && key === this._last)
            return;
        this._last = key;
        if (this._exported)
            this._exported.emit_signal('FocusChanged', new GLib.Variant('(uss)', focus));
    }
}

function init() {
    return new FocusReporter();
}
