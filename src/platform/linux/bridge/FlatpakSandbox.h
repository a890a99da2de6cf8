#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringView>
#include <optional>

namespace pelorin {

// The Flatpak sandbox a process runs in, as the process sees it from inside. A browser installed
// from Flathub starts its native host inside its own sandbox, where process numbers are the
// sandbox's: the host's parent there is not the process the desktop knows. What names the
// browser to the desktop is the sandbox's application id, which Flatpak writes in a key file at
// the sandbox's root (group [Application], key `name`) and in FLATPAK_ID.
struct FlatpakSandbox {
    // Where Flatpak puts the key file, seen from inside the sandbox.
    static constexpr auto infoPath = "/.flatpak-info";
    // The longest key file read; Flatpak's are a few hundred bytes.
    static constexpr qint64 longestInfo = 64 * 1024;

    // In a sandbox: the key file is there, or the variable is set.
    bool inside = false;
    // The sandbox's application id; nothing outside a sandbox, or when what names it is not a
    // valid application id.
    std::optional<QString> appID;
    // Why a sandbox's application id was not taken, for the log; empty otherwise.
    QString problem;

    // Reads the key file at `infoFile` and FLATPAK_ID in `environment`. The file wins: Flatpak
    // writes it and the sandbox cannot change it, while the variable passes through every
    // process on the way. Without the file, the variable alone names the sandbox (a host
    // started outside it on the browser's behalf, the variable handed on). The file is read only
    // when it is a regular file, without waiting on it, and at most longestInfo bytes.
    static FlatpakSandbox detect(const QString &infoFile, const QProcessEnvironment &environment);

    // A Flatpak application id: at most 255 characters; at least three elements separated by
    // dots; each of ASCII letters, digits, '_' and '-', not starting with a digit, '-' in the
    // last element only.
    static bool isValidAppID(QStringView appID);

    friend bool operator==(const FlatpakSandbox &, const FlatpakSandbox &) = default;
};

} // namespace pelorin
