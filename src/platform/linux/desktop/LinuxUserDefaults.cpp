#include "platform/linux/desktop/LinuxUserDefaults.h"

#include "core/Log.h"
#include "platform/linux/desktop/XdgPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

// A written file goes in under this name first, and a killed process may leave it behind.
const QString savingSuffix = QStringLiteral(".saving");

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Characters of a text, bytes of data; what is neither counts as its text.
qsizetype lengthOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().size();
    if (value.typeId() == QMetaType::QStringList) {
        qsizetype length = 0;
        for (const QString &text : value.toStringList())
            length += text.size();
        return length;
    }
    return value.toString().size();
}

// Keeps a damaged or absurd settings file for the user to inspect instead of letting the next
// write replace it.
void setAside(const QString &filePath, const QString &reason)
{
    const QString aside = filePath + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTimeUtc().toString(u"yyyyMMddThhmmss");
    if (QFile::rename(filePath, aside)) {
        LOG_ERROR(
            Log::app(),
            QStringLiteral("settings file %1 %2; moved it to %3").arg(filePath, reason, aside));
    } else {
        LOG_ERROR(Log::app(), QStringLiteral("settings file %1 %2 and could not be moved aside")
                                  .arg(filePath, reason));
    }
}

// A file whose other keys are still used: a copy of it is kept for the user instead.
void keepCopyAside(const QString &filePath, const QString &reason)
{
    const QString copy = filePath + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTimeUtc().toString(u"yyyyMMddThhmmss");
    if (QFile::copy(filePath, copy))
        LOG_ERROR(Log::app(), QStringLiteral("settings file %1 %2; kept a copy of it at %3")
                                  .arg(filePath, reason, copy));
    else
        LOG_ERROR(Log::app(), QStringLiteral("settings file %1 %2").arg(filePath, reason));
}

// Where the file's contents go: through a link (a dotfiles folder, say) to the file it names.
QString writtenPath(const QString &filePath)
{
    const QFileInfo file(filePath);
    if (!file.isSymLink())
        return filePath;
    const QString target = file.canonicalFilePath();
    return target.isEmpty() ? file.symLinkTarget() : target;
}

// What a process killed while writing left: gone once nobody could still be writing it.
void removeStaleWrites(const QString &filePath)
{
    const QFileInfo file(writtenPath(filePath));
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList left =
        file.dir().entryInfoList({file.fileName() + QStringLiteral(".*") + savingSuffix + u'*'},
                                 QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : left) {
        if (entry.ownerId() == ::getuid() && entry.lastModified() < stale)
            QFile::remove(entry.filePath());
    }
}

// Runs on the writer's thread: the keys go to a new file, readable by its user alone, which
// then takes the old one's place, so that a reader or a crash sees the old file or the new one.
void writeFile(const QString &filePath, const QHash<QString, QVariant> &values)
{
    const QString target = writtenPath(filePath);
    QDir().mkpath(QFileInfo(target).path());
    QTemporaryFile next(target + QStringLiteral(".XXXXXX") + savingSuffix);
    if (!next.open()) {
        LOG_ERROR(
            Log::app(),
            QStringLiteral("could not save settings to %1: %2").arg(target, next.errorString()));
        return;
    }
    next.close();
    {
        // The settings format of the file is kept, so every version reads what any wrote.
        QSettings settings(next.fileName(), QSettings::IniFormat);
        for (auto value = values.cbegin(); value != values.cend(); ++value) {
            if (lengthOf(value.value()) > LinuxUserDefaults::maxValueLength) {
                LOG_ERROR(Log::app(),
                          QStringLiteral("did not save %1: %2 characters, more than the %3 a "
                                         "setting may have")
                              .arg(value.key())
                              .arg(lengthOf(value.value()))
                              .arg(LinuxUserDefaults::maxValueLength));
                continue;
            }
            settings.setValue(value.key(), value.value());
        }
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            LOG_ERROR(Log::app(), QStringLiteral("could not save settings %1 to %2")
                                      .arg(values.keys().join(QStringLiteral(", ")), target));
            return;
        }
    }
    if (::rename(QFile::encodeName(next.fileName()).constData(),
                 QFile::encodeName(target).constData()) != 0) {
        LOG_ERROR(Log::app(),
                  QStringLiteral("could not save settings %1 to %2: %3")
                      .arg(values.keys().join(QStringLiteral(", ")), target, systemError()));
        return;
    }
    next.setAutoRemove(false);
}

} // namespace

LinuxUserDefaults::LinuxUserDefaults(Access access)
    : LinuxUserDefaults(defaultFilePath(), access)
{
}

LinuxUserDefaults::LinuxUserDefaults(const QString &filePath, Access access)
    : filePath_(filePath)
    , access_(access)
{
    load();
    if (access_ == Access::readWrite)
        removeStaleWrites(filePath_);
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(flushDelayMs);
    QObject::connect(&flushTimer_, &QTimer::timeout, [this] { flush(); });
}

LinuxUserDefaults::~LinuxUserDefaults()
{
    flush();
    writer_.pool()->waitForDone();
}

QString LinuxUserDefaults::defaultFilePath()
{
    return QDir(XdgPaths::configHome()).filePath(QStringLiteral("Pelorin/Pelorin.conf"));
}

bool LinuxUserDefaults::isOwnKey(QStringView key)
{
    // Families rather than names: a key a later version adds to them survives this one.
    for (const QStringView family : {u"hotkey.", u"search.", u"browser."}) {
        if (key.startsWith(family))
            return true;
    }
    return false;
}

void LinuxUserDefaults::load()
{
    const bool repairs = access_ == Access::readWrite;
    struct stat info {};
    if (::stat(QFile::encodeName(filePath_).constData(), &info) != 0) {
        if (errno != ENOENT)
            LOG_ERROR(Log::app(), QStringLiteral("settings file %1 cannot be read: %2")
                                      .arg(filePath_, systemError()));
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        LOG_ERROR(Log::app(),
                  QStringLiteral("settings file %1 cannot be read: it is a folder").arg(filePath_));
        return;
    }
    // Only the application repairs the file; a reader starts from the defaults.
    std::optional<QString> refused;
    if (!S_ISREG(info.st_mode))
        refused = QStringLiteral("is not a regular file");
    else if (info.st_size > maxFileBytes)
        refused = QStringLiteral("is %1 MiB, far more than Pelorin ever writes (%2 MiB at most)")
                      .arg(double(info.st_size) / (1024 * 1024), 0, 'f', 1)
                      .arg(maxFileBytes / (1024 * 1024));
    if (refused) {
        if (repairs)
            setAside(filePath_, *refused);
        else
            LOG_ERROR(
                Log::app(),
                QStringLiteral("settings file %1 %2; using defaults").arg(filePath_, *refused));
        return;
    }

    const QSettings settings(filePath_, QSettings::IniFormat);
    if (settings.status() == QSettings::FormatError) {
        if (repairs)
            setAside(filePath_, QStringLiteral("is unreadable"));
        else
            LOG_ERROR(
                Log::app(),
                QStringLiteral("settings file %1 is unreadable; using defaults").arg(filePath_));
        return;
    }
    if (settings.status() != QSettings::NoError) {
        LOG_ERROR(Log::app(), QStringLiteral("settings file %1 cannot be read").arg(filePath_));
        return;
    }
    qsizetype foreign = 0;
    QStringList absurd;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        if (!isOwnKey(key)) {
            ++foreign;
            continue;
        }
        QVariant value = settings.value(key);
        if (lengthOf(value) > maxValueLength) {
            absurd << QStringLiteral("%1 (%2 characters)").arg(key).arg(lengthOf(value));
            continue;
        }
        values_.insert(key, std::move(value));
    }
    if (!absurd.isEmpty()) {
        const QString reason = QStringLiteral("has values longer than the %1 characters a setting "
                                              "may have, left out: %2")
                                   .arg(maxValueLength)
                                   .arg(absurd.join(QStringLiteral(", ")));
        if (repairs) {
            keepCopyAside(filePath_, reason);
            changed_ = true; // written without them next time
        } else {
            LOG_ERROR(Log::app(), QStringLiteral("settings file %1 %2").arg(filePath_, reason));
        }
    }
    if (foreign > 0) {
        LOG_INFO(Log::app(), QStringLiteral("ignored %1 keys in %2 that are not Pelorin's")
                                 .arg(foreign)
                                 .arg(filePath_));
    }
}

std::optional<QString> LinuxUserDefaults::stringForKey(const QString &key) const
{
    const QVariant found = values_.value(key);
    if (found.typeId() != QMetaType::QString)
        return std::nullopt;
    return found.toString();
}

std::optional<QByteArray> LinuxUserDefaults::dataForKey(const QString &key) const
{
    const QVariant found = values_.value(key);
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
    if (value)
        values_.insert(key, std::move(*value));
    else
        values_.remove(key);
    changed_ = true;
    if (access_ == Access::readWrite)
        flushTimer_.start();
}

void LinuxUserDefaults::flush()
{
    flushTimer_.stop();
    if (access_ == Access::readOnly || !changed_)
        return;
    changed_ = false;
    // Only Pelorin's keys go to the file; what this run keeps in memory alone stays there.
    QHash<QString, QVariant> own;
    for (auto value = values_.cbegin(); value != values_.cend(); ++value) {
        if (isOwnKey(value.key()))
            own.insert(value.key(), value.value());
    }
    writer_.run([filePath = filePath_, own = std::move(own)] { writeFile(filePath, own); });
}

} // namespace pelorin
