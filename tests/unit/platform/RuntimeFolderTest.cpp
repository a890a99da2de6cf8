/*
 * Checks which existing runtime folders RuntimeFolder accepts, tightens or refuses. Each case
 * plants a folder with a given mode, points the environment at it, then runs check, which must
 * change nothing, before prepare, which may. The file modes read back afterwards show which of the
 * two acted.
 */
#include "platform/linux/desktop/RuntimeFolder.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {
namespace {

// Uses lstat, so a link would report its own mode, not its target's. A path that does not exist
// gives 0.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The mode is set by a separate chmod because the umask would otherwise take bits away, for
// example turning 0777 into 0755.
bool makeFolder(const QString &path, mode_t mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// What the application and the native hosts find, or leave, before using the folder.
TEST(RuntimeFolder, IsMadePrivateOrRefused)
{
    QTemporaryDir shared;
    const QString fallback = shared.path() + QStringLiteral("/pelorin-runtime-%1").arg(::getuid());
    const struct {
        const char *name;
        bool sessionFolder; // XDG_RUNTIME_DIR set, to the folder `plant` left at `fallback`
        std::function<bool()> plant;
        bool trusted;
        mode_t rootAfter;
    } cases[] = {
        {"nothing there yet", false, [] { return true; }, true, 0700},
        {"left readable by an older version", false,
         [&] {
             // The inner folder comes first, and mkpath creates its parent on the way; the second
             // call then only sets the parent to 0755.
             return makeFolder(fallback + QStringLiteral("/pelorin"), 0700) &&
                    makeFolder(fallback, 0755);
         },
         true, 0700},
        {"open to others' writes", false, [&] { return makeFolder(fallback, 0777); }, false, 0777},
        {"a session folder readable by others is not ours to change", true,
         [&] { return makeFolder(fallback, 0755); }, false, 0755},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so a folder left at 0777 would spoil the next.
        QDir(fallback).removeRecursively();
        ASSERT_TRUE(c.plant());
        test::ScopedEnvironment environment;
        environment.set("TMPDIR", QFile::encodeName(shared.path()));
        if (c.sessionFolder)
            environment.set("XDG_RUNTIME_DIR", QFile::encodeName(fallback));
        else
            environment.unset("XDG_RUNTIME_DIR");
        // Both environment setups must lead to the planted folder, or the checks below would look
        // at the wrong place.
        ASSERT_EQ(RuntimeFolder::root(), fallback);

        // With nothing planted this is 0, so the comparison also shows that check does not create
        // the folder.
        const mode_t planted = modeOf(fallback);
        (void)RuntimeFolder::check({}, RuntimeFolder::Missing::fine);
        EXPECT_EQ(modeOf(fallback), planted) << "checking changes nothing";
        const std::optional<QString> problem = RuntimeFolder::prepare({QStringLiteral("bridge")});
        EXPECT_EQ(!problem, c.trusted) << problem.value_or(QString()).toStdString();
        // The same 0755 ends differently: tightened to 0700 under TMPDIR, left alone when it came
        // from XDG_RUNTIME_DIR.
        EXPECT_EQ(modeOf(fallback), c.rootAfter);
        if (c.trusted) {
            EXPECT_EQ(modeOf(RuntimeFolder::path()), 0700u);
            EXPECT_EQ(modeOf(RuntimeFolder::path() + QStringLiteral("/bridge")), 0700u);
            EXPECT_EQ(RuntimeFolder::check({QStringLiteral("bridge")}), std::nullopt);
        }
    }
}

} // namespace
} // namespace pelorin
