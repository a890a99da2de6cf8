/*
 * Keeps string and byte-array settings in one INI file through QSettings. The constructor opens
 * the file and, if it cannot be parsed, renames it and opens the same path again, now empty. Reads
 * give a value only when its stored type is the one asked for, and both setters go through
 * write(), which saves at once and logs a failure.
 */
#include "platform/linux/LinuxUserDefaults.h"

#include "core/Log.h"
#include "platform/linux/XdgPaths.h"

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
    // The UTC time in the name keeps apart files set aside at different seconds. QFile::rename
    // refuses an existing target, so a clash ends in the else branch and overwrites nothing.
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

LinuxUserDefaults::LinuxUserDefaults()
    : LinuxUserDefaults(defaultFilePath())
{
}

LinuxUserDefaults::LinuxUserDefaults(const QString &filePath)
{
    settings_ = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    if (settings_->status() == QSettings::FormatError) {
        // Let go of the unreadable file before it is renamed; the second QSettings then finds
        // nothing at the path.
        settings_.reset();
        setAside(filePath);
        settings_ = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    }
    // A missing file is no error. This catches a file without read permission, or a damaged one
    // that could not be moved and failed to parse again.
    if (settings_->status() != QSettings::NoError) {
        LOG_ERROR(Log::app(), QStringLiteral("settings file %1 cannot be read").arg(filePath));
    }
}

LinuxUserDefaults::~LinuxUserDefaults() = default;

QString LinuxUserDefaults::defaultFilePath()
{
    return QDir(XdgPaths::configHome()).filePath(QStringLiteral("Pelorin/Pelorin.conf"));
}

std::optional<QString> LinuxUserDefaults::stringForKey(const QString &key) const
{
    const QVariant value = settings_->value(key);
    // An absent key gives an invalid QVariant, so it fails this test just as a value of another
    // type does.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> LinuxUserDefaults::dataForKey(const QString &key) const
{
    const QVariant value = settings_->value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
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
    settings_->remove(key);
    settings_->sync();
}

void LinuxUserDefaults::write(const QString &key, const QVariant &value)
{
    settings_->setValue(key, value);
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        LOG_ERROR(
            Log::app(),
            QStringLiteral("could not save setting %1 to %2").arg(key, settings_->fileName()));
    }
}

} // namespace pelorin
