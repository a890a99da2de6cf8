/*
 * Keeps settings in two layers: pending_ holds changes not yet handed over, and settings_ holds
 * what came from the INI file. Reads look in pending_ first, so a change is visible at once. Each
 * write restarts a single-shot timer, and flush() moves the gathered changes into settings_ and
 * syncs them. In read-only mode the timer never starts and flush() returns early, so pending_
 * simply overlays the file for the life of the object.
 */
#include "platform/linux/desktop/LinuxUserDefaults.h"

#include "core/Log.h"
#include "platform/linux/desktop/XdgPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelorin {

namespace {

// Keeps a damaged settings file for the user to inspect instead of letting the next write
// replace it.
void setAside(const QString &filePath)
{
    // The name is exact to the second. QFile::rename does not replace an existing file, so a
    // second move within the same second fails and takes the error branch.
    const QString aside = filePath + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTimeUtc().toString(u"yyyyMMddThhmmss");
    if (QFile::rename(filePath, aside)) {
        LOG_ERROR(
            Log::app(),
            QStringLiteral("settings file %1 is unreadable; moved it to %2").arg(filePath, aside));
    } else {
        LOG_ERROR(Log::app(),
                  QStringLiteral("settings file %1 is unreadable and could not be moved aside")
                      .arg(filePath));
    }
}

} // namespace

LinuxUserDefaults::LinuxUserDefaults(Access access)
    : LinuxUserDefaults(defaultFilePath(), access)
{
}

LinuxUserDefaults::LinuxUserDefaults(const QString &filePath, Access access)
    : access_(access)
{
    settings_ = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    if (settings_->status() == QSettings::FormatError) {
        // settings_ stays null only for a read-only store with an unparsable file; value() tests
        // for that, while flush() returns before it would use the pointer.
        settings_.reset();
        if (access_ == Access::readOnly) {
            // Only the application repairs the file; a reader starts from the defaults.
            LOG_ERROR(
                Log::app(),
                QStringLiteral("settings file %1 is unreadable; using defaults").arg(filePath));
            return;
        }
        setAside(filePath);
        settings_ = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    }
    if (settings_->status() != QSettings::NoError) {
        LOG_ERROR(Log::app(), QStringLiteral("settings file %1 cannot be read").arg(filePath));
    }
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(flushDelayMs);
    QObject::connect(&flushTimer_, &QTimer::timeout, [this] { flush(); });
}

LinuxUserDefaults::~LinuxUserDefaults()
{
    flush();
}

QString LinuxUserDefaults::defaultFilePath()
{
    return QDir(XdgPaths::configHome()).filePath(QStringLiteral("Pelorin/Pelorin.conf"));
}

QVariant LinuxUserDefaults::value(const QString &key) const
{
    // A pending removal must answer with an invalid QVariant here; falling through would bring
    // back the value still held in settings_.
    if (const auto written = pending_.constFind(key); written != pending_.cend())
        return written->value_or(QVariant());
    return settings_ ? settings_->value(key) : QVariant();
}

std::optional<QString> LinuxUserDefaults::stringForKey(const QString &key) const
{
    const QVariant found = value(key);
    // The type must match exactly, with no conversion. An unquoted INI value such as "a, b" is
    // parsed as a string list and therefore gives nothing here.
    if (found.typeId() != QMetaType::QString)
        return std::nullopt;
    return found.toString();
}

std::optional<QByteArray> LinuxUserDefaults::dataForKey(const QString &key) const
{
    const QVariant found = value(key);
    if (found.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return found.toByteArray();
}

void LinuxUserDefaults::setString(const QString &key, const QString &value)
{
    write(key, value);
}

void LinuxUserDefaults::setData(const QString &key, const QByteArray &value)
{
    write(key, value);
}

void LinuxUserDefaults::removeObjectForKey(const QString &key)
{
    write(key, std::nullopt);
}

void LinuxUserDefaults::write(const QString &key, std::optional<QVariant> value)
{
    // A later change to the same key replaces the earlier one, so only the last reaches the file.
    // Writes at 0, 400 and 800 ms lead to one flush at about 1800 ms.
    pending_.insert(key, std::move(value));
    if (access_ == Access::readWrite)
        flushTimer_.start();
}

void LinuxUserDefaults::flush()
{
    flushTimer_.stop();
    if (access_ == Access::readOnly || pending_.isEmpty())
        return;
    for (auto change = pending_.cbegin(); change != pending_.cend(); ++change) {
        if (change.value())
            settings_->setValue(change.key(), *change.value());
        else
            settings_->remove(change.key());
    }
    // The keys are copied before pending_ is cleared because the error message below names them.
    // From then on value() answers from settings_, which already has the changes.
    const QStringList keys = pending_.keys();
    pending_.clear();
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        LOG_ERROR(Log::app(), QStringLiteral("could not save settings %1 to %2")
                                  .arg(keys.join(QStringLiteral(", ")), settings_->fileName()));
    }
}

} // namespace pelorin
