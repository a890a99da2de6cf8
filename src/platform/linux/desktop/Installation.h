#pragma once

#include <QString>
#include <optional>

namespace pelorin {

// One copy of Pelorin: its programs, the native host the browsers start and the extension they
// load. The parts sit at the same places relative to the programs' folder in the build tree and
// in an installation under any prefix, so each copy finds its own parts and never another's.
class Installation {
public:
    // The copy the running program belongs to.
    static Installation ofRunningProgram();
    // The copy whose programs are in `binDirectory`.
    explicit Installation(QString binDirectory);

    QString binDirectory() const { return binDirectory_; }
    QString program() const;
    QString bridgeExecutable() const;
    QString extensionFolder() const;
    // The extension packed for Firefox (an .xpi), beside the extension folder.
    QString firefoxExtension() const;
    // The extension packed and signed for the Chromium family (a .crx), beside the folder.
    QString packedExtension() const;
    QString desktopEntry() const;
    // An installed copy has its desktop entry; the build tree has none.
    bool isInstalled() const;

    static QString desktopEntryName();

    // The Pelorin the desktop starts from its menu: the program named by the first of our desktop
    // entries in the XDG data folders whose program exists. Nothing when none is installed.
    static std::optional<QString> installedProgram();
    // What should start at login: this copy when it is installed, else the installed Pelorin when
    // there is one (a build tree comes and goes with `make clean`), else this copy.
    QString programToStartAtLogin() const;

private:
    QString binDirectory_;
};

} // namespace pelorin
