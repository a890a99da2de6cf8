/* exported init */
// For Pelorin's tests only, never installed: a test's shell tells which windows it has and which
// of them has the keyboard, and gives the keyboard to a window by its title, as a click would.
// GNOME Shell offers no program either: it would tell any program of the user what they look at.
'use strict';

const {Gio} = imports.gi;
const Main = imports.ui.main;

const busName = 'org.pelorin.test.ShellWindows';
const objectPath = '/org/pelorin/test/ShellWindows';

const interfaceXml = `
<node>
  <interface name="org.pelorin.test.ShellWindows">
    <method name="List">
      <arg type="s" name="windowsJson" direction="out"/>
    </method>
    <method name="Focus">
      <arg type="s" name="title" direction="in"/>
      <arg type="b" name="found" direction="out"/>
    </method>
  </interface>
</node>`;

// Menus and tooltips are no windows a user switches to.
function windows() {
    return global.display.list_all_windows().filter(window => !window.is_override_redirect());
}

class ShellWindows {
    constructor() {
        this._exported = null;
        this._nameID = 0;
    }

    enable() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(interfaceXml, this);
        this._exported.export(Gio.DBus.session, objectPath);
        this._nameID = Gio.bus_own_name_on_connection(
            Gio.DBus.session, busName, Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        if (this._nameID !== 0) {
            Gio.bus_unown_name(this._nameID);
            this._nameID = 0;
        }
        if (this._exported !== null) {
            this._exported.unexport();
            this._exported = null;
        }
    }

    // [{title, pid, focused, sandboxedAppId, gtkApplicationId, wmClass}], in the shell's order.
    List() {
        const focused = global.display.focus_window;
        return JSON.stringify(windows().map(window => ({
            title: window.get_title() ?? '',
            pid: Math.max(window.get_pid(), 0),
            focused: window === focused,
            sandboxedAppId: window.get_sandboxed_app_id() ?? '',
            gtkApplicationId: window.get_gtk_application_id() ?? '',
            wmClass: window.get_wm_class() ?? '',
        })));
    }

    // Only a title exactly one window has.
    Focus(title) {
        const titled = windows().filter(window => window.get_title() === title);
        if (titled.length !== 1)
            return false;
        Main.activateWindow(titled[0]);
        return true;
    }
}

function init() {
    return new ShellWindows();
}
