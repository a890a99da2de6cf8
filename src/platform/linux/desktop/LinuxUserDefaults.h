#pragma once

#include "core/SerialQueue.h"
#include "core/host/UserDefaults.h"

#include <QHash>
#include <QTimer>
#include <QVariant>
#include <optional>

namespace pelorin {

// The user-defaults store as an INI file ($XDG_CONFIG_HOME/Pelorin/Pelorin.conf), readable by
// its user alone since it holds the last query. Only Pelorin's keys are read from it (those of
// its families: hotkey.*, search.*, browser.*), and only those are written back. Writes are
// answered from memory at once and reach the disk together, a moment after the last of them, or
// on flush() and at destruction, so typing in the search field never waits for the disk; the
// file is written on a thread of the store's own, never on the caller's, and replaced whole.
//
// A file that cannot be parsed, or one far larger than anything Pelorin writes, is moved aside
// (never overwritten) and the store starts empty, so the defaults apply; so is one value far
// longer than any Pelorin stores, which is neither read nor written. Read-only, nothing is ever
// written or moved: changes stay in memory.
class LinuxUserDefaults final : public UserDefaults {
public:
    enum class Access { readWrite, readOnly };
    // How long writes gather before they go to disk together.
    static constexpr int flushDelayMs = 1000;
    // Pelorin's keys take a few hundred bytes, a long query a few more: a file past this is
    // someone else's doing, and parsing it would cost the memory and time it is meant to spare.
    static constexpr qint64 maxFileBytes = 1024 * 1024;
    // Characters of a text, bytes of data: far past a query anyone types, or a hotkey.
    static constexpr qsizetype maxValueLength = 64 * 1024;

    // The standard location for the current user.
    explicit LinuxUserDefaults(Access access = Access::readWrite);
    explicit LinuxUserDefaults(const QString &filePath, Access access = Access::readWrite);
    // Writes what is pending and waits for the write.
    ~LinuxUserDefaults() override;

    static QString defaultFilePath();
    // Whether `key` is one of Pelorin's, of this version or another.
    static bool isOwnKey(QStringView key);

    std::optional<QString> stringForKey(const QString &key) const override;
    std::optional<QByteArray> dataForKey(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void setData(const QString &key, const QByteArray &value) override;
    void removeObjectForKey(const QString &key) override;
    // Hands the store's keys to its writer and returns at once.
    void flush() override;

private:
    void load();
    // An empty optional stands for a removal.
    void write(const QString &key, std::optional<QVariant> value);

    QString filePath_;
    Access access_;
    QHash<QString, QVariant> values_;
    bool changed_ = false;
    QTimer flushTimer_;
    SerialQueue writer_;
};

} // namespace pelorin
