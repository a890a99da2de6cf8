#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pelorin::test {

// A Google Chrome data folder written by real (Debian's) Chromium: two profiles, "Default" and
// "Profile 1", that visited pages with favicons of different sizes on two hosts served on
// 127.0.0.1 under port-80 URLs. Made once per test program, on first use, then only read.
class RealChromiumProfiles {
public:
    // Nothing when Chromium is not installed or the browsing failed (see error()).
    static const RealChromiumProfiles *shared();
    static QString error();

    // A home folder whose ".config" holds "google-chrome".
    QString home() const { return dir_.path(); }
    QString configHome() const { return dir_.filePath(QStringLiteral(".config")); }
    QString chromeDir() const { return dir_.filePath(QStringLiteral(".config/google-chrome")); }

    static QStringList defaultProfileURLs();
    static QStringList profile1URLs();

private:
    RealChromiumProfiles() = default;
    bool create(QString &error);
    bool browse(const QString &profileDirectory, const QStringList &urls, quint16 port,
                QString &error);

    QTemporaryDir dir_;
};

} // namespace pelorin::test
