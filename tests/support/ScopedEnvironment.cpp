#include "support/ScopedEnvironment.h"

#include <QDir>
#include <cstdlib>

namespace pelorin::test {

ScopedEnvironment::~ScopedEnvironment()
{
    for (const auto &[name, value] : saved_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

void ScopedEnvironment::remember(const char *name)
{
    if (saved_.count(name) == 0) {
        saved_[name] =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
}

void ScopedEnvironment::set(const char *name, const QByteArray &value)
{
    remember(name);
    qputenv(name, value);
}

void ScopedEnvironment::unset(const char *name)
{
    remember(name);
    qunsetenv(name);
}

TemporaryHome::TemporaryHome()
{
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    QDir().mkpath(systemDataDir());
    environment_.set("HOME", QFile::encodeName(path()));
    environment_.set("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    environment_.set("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    environment_.set("XDG_DATA_DIRS", QFile::encodeName(systemDataDir()));
}

} // namespace pelorin::test
