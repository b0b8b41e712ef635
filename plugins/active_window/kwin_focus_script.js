// A KWin script of Kestro Time Tracker: tells the tracker that loaded it which window is
// active, as each window is activated and as the active one's title changes, with the
// window's process, application and title. The tracker writes where to, below, as it loads
// the script; nothing else is called.
const tracker = KESTRO_TRACKER;

// KWin 5 gives a window's resource class and desktop file name as bytes, KWin 6 as text.
function text(value) {
    if (value === undefined || value === null) {
        return "";
    }
    if (value instanceof ArrayBuffer) {
        let bytes = "";
        for (const byte of new Uint8Array(value)) {
            bytes += String.fromCharCode(byte);
        }
        try {
            return decodeURIComponent(escape(bytes));
        } catch (notUtf8) {
            return bytes;
        }
    }
    return String(value);
}

function tell(window) {
    callDBus(tracker.service, tracker.path, tracker.interface, tracker.method,
             window ? String(window.pid) : "0",
             window ? text(window.resourceClass) : "",
             window ? text(window.desktopFileName) : "",
             window ? text(window.caption) : "");
}

let active = null;

function tellActive() {
    tell(active);
}

function activated(window) {
    if (active) {
        try {
            active.captionChanged.disconnect(tellActive);
        } catch (closed) {
            // A window that closed took its signal along.
        }
    }
    active = window;
    if (active) {
        active.captionChanged.connect(tellActive);
    }
    tell(active);
}

if (workspace.windowActivated) {
    workspace.windowActivated.connect(activated);
    activated(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(activated);
    activated(workspace.activeClient);
}
