/* exported init */
// Exports one object on the session bus through which Pelorin asks for a browser's window to come
// to the front: on Wayland, GNOME Shell lets no program raise another program's window, and
// refuses a browser that focuses its own window while Pelorin has the keyboard.
//
// Window titles come from web pages: they are only ever compared, never evaluated or logged.
'use strict';

const {Gio, GLib, Meta} = imports.gi;
const Main = imports.ui.main;

const busName = 'org.pelorin.ShellHelper';
const objectPath = '/org/pelorin/ShellHelper';
// Goes up when the object changes in a way Pelorin has to know about: 2 added ActivateAppWindow.
const interfaceVersion = 2;
// A window mapped while the overview is open takes the focus back when the overview closes.
const recheckMilliseconds = 100;

const interfaceXml = `
<node>
  <interface name="org.pelorin.ShellHelper">
    <method name="ActivateWindow">
      <arg type="u" name="pid" direction="in"/>
      <arg type="s" name="titlePrefix" direction="in"/>
      <arg type="b" name="found" direction="out"/>
    </method>
    <method name="ActivateAppWindow">
      <arg type="s" name="appId" direction="in"/>
      <arg type="s" name="titlePrefix" direction="in"/>
      <arg type="b" name="found" direction="out"/>
    </method>
    <property name="Version" type="u" access="read"/>
  </interface>
</node>`;

// The browser's window: of its program (its process, or its application id), the one whose title
// starts with the activated tab's title (the browser appends its own name), else the program's
// only window, since a browser may retitle its window a moment later. Never a guess between
// several.
function browserWindowAmong(windows, isOfBrowser, titlePrefix) {
    const ofBrowser = windows.filter(isOfBrowser);
    const titled = titlePrefix === ''
        ? []
        : ofBrowser.filter(window => (window.get_title() ?? '').startsWith(titlePrefix));
    if (titled.length === 1)
        return titled[0];
    if (titled.length === 0 && ofBrowser.length === 1)
        return ofBrowser[0];
    return null;
}

// Case does not count (X11 classes are written capitalised), nor a desktop file's ".desktop".
function isSameAppId(name, appId) {
    let lowered = (name ?? '').toLowerCase();
    if (lowered.endsWith('.desktop'))
        lowered = lowered.slice(0, -'.desktop'.length);
    return appId !== '' && lowered === appId.toLowerCase();
}

// The names of a window's program: the sandbox's own application id when mutter read one (a
// Flatpak's, which the program cannot choose), else what the program calls itself, its GTK
// application id and its Wayland app id or X11 class.
function appIdsOf(window) {
    const sandboxed = window.get_sandboxed_app_id();
    if (sandboxed)
        return [sandboxed];
    return [window.get_gtk_application_id(), window.get_wm_class()].filter(name => name);
}

// Browser windows are normal top-level windows; menus, tooltips and popups of the same process
// would break the only-window rule.
function normalWindows() {
    return global.display.list_all_windows().filter(
        window => window.get_window_type() === Meta.WindowType.NORMAL &&
                  !window.is_override_redirect());
}

// The newest of the shell's windows: mutter numbers them in the order they appear.
function newestWindowSequence() {
    const sequences = global.display.list_all_windows().map(window => window.get_stable_sequence());
    return Math.max(0, ...sequences);
}

// Brings the window forward again unless it has the focus or is gone, or a window that appeared
// since the request has it (Pelorin's panel, shown again at once).
function refocus(window, newestSequence) {
    const focused = global.display.focus_window;
    if (focused === window || !global.display.list_all_windows().includes(window))
        return;
    if (focused !== null && focused.get_stable_sequence() > newestSequence)
        return;
    Main.activateWindow(window);
}

class ShellHelper {
    constructor() {
        this._exported = null;
        this._nameID = 0;
        this._recheckID = 0;
        this._overviewHiddenID = 0;
    }

    enable() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(interfaceXml, this);
        this._exported.export(Gio.DBus.session, objectPath);
        this._nameID = Gio.bus_own_name_on_connection(
            Gio.DBus.session, busName, Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        this._cancelRechecks();
        if (this._nameID !== 0) {
            Gio.bus_unown_name(this._nameID);
            this._nameID = 0;
        }
        if (this._exported !== null) {
            this._exported.unexport();
            this._exported = null;
        }
    }

    get Version() {
        return interfaceVersion;
    }

    ActivateWindow(pid, titlePrefix) {
        return this._activate(
            browserWindowAmong(normalWindows(), window => window.get_pid() === pid, titlePrefix));
    }

    ActivateAppWindow(appId, titlePrefix) {
        return this._activate(browserWindowAmong(
            normalWindows(), window => appIdsOf(window).some(name => isSameAppId(name, appId)),
            titlePrefix));
    }

    _activate(window) {
        if (window === null)
            return false;
        // The latest request wins: an earlier one's second look must not take the focus back.
        this._cancelRechecks();
        const overviewShown = Main.overview.visible;
        const newestSequence = newestWindowSequence();
        Main.activateWindow(window);
        // A window mapped while the overview was open takes the focus as the overview closes:
        // look again shortly, and once more when the overview is gone.
        this._recheckID = GLib.timeout_add(GLib.PRIORITY_DEFAULT, recheckMilliseconds, () => {
            this._recheckID = 0;
            refocus(window, newestSequence);
            return GLib.SOURCE_REMOVE;
        });
        if (overviewShown) {
            this._overviewHiddenID = Main.overview.connect('hidden', () => {
                Main.overview.disconnect(this._overviewHiddenID);
                this._overviewHiddenID = 0;
                refocus(window, newestSequence);
            });
        }
        return true;
    }

    _cancelRechecks() {
        if (this._recheckID !== 0) {
            GLib.source_remove(this._recheckID);
            this._recheckID = 0;
        }
        if (this._overviewHiddenID !== 0) {
            Main.overview.disconnect(this._overviewHiddenID);
            this._overviewHiddenID = 0;
        }
    }
}

function init() {
    return new ShellHelper();
}
