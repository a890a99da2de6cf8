/*
 * Checks how SwayWindowRaise finds a window in sway's tree and focuses it, against a small server
 * speaking the IPC framing on a socket in a temporary folder. The server's thread takes one client
 * at a time, answers with the tree or records the command, and closes the connection. Tests wait
 * for the outcome of a raise before they read the recorded commands.
 */
#include "platform/linux/wayland/SwayWindowRaise.h"

#include "platform/linux/bridge/UnixSocket.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pelorin {
namespace {

// A stand-in for sway's IPC socket: answers get_tree with `tree` and records every command.
class FakeSway {
public:
    explicit FakeSway(QJsonObject tree, bool answers = true)
        : tree_(std::move(tree))
        , answers_(answers)
    {
        listener_ = UnixSocket::listenOn(path(), 8);
        // Started last, when all members are initialised and the socket has been set up, so a
        // client can connect as soon as the constructor returns.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeSway()
    {
        // The flag comes before the join, or serve() would never leave its loop; an idle thread
        // sees it within about 50 ms. The listener is closed only when no thread uses it any more.
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }

    QString path() const { return folder_.filePath(QStringLiteral("sway-ipc.sock")); }
    QList<QByteArray> commands() const
    {
        const std::lock_guard lock(mutex_);
        return commands_;
    }

private:
    void serve()
    {
        while (!stopping_) {
            if (!UnixSocket::waitFor(listener_, POLLIN, QDeadlineTimer(50)))
                continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            // Six bytes of "i3-ipc", then the payload length at offset 6 and the message type at
            // offset 10, each four bytes in the machine's own byte order. memcpy is used because
            // those offsets need not be aligned for a quint32.
            char header[14];
            if (::recv(client, header, sizeof header, MSG_WAITALL) == sizeof header) {
                quint32 length = 0;
                quint32 type = 0;
                std::memcpy(&length, header + 6, 4);
                std::memcpy(&type, header + 10, 4);
                QByteArray payload(length, Qt::Uninitialized);
                // A request may come without a payload, in which case there is nothing more to
                // read.
                if (length == 0 || ::recv(client, payload.data(), length, MSG_WAITALL) == length)
                    answer(client, type, payload);
            }
            ::close(client);
        }
    }

    void answer(int client, quint32 type, const QByteArray &payload)
    {
        if (!answers_) {
            // Holds the connection without a word until the test is over.
            while (!stopping_)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        QByteArray reply;
        if (type == SwayIpc::getTree) {
            reply = QJsonDocument(tree_).toJson(QJsonDocument::Compact);
        } else {
            const std::lock_guard lock(mutex_);
            commands_ << payload;
            reply = R"([{"success":true}])";
        }
        // A reply has the same frame as a request and repeats the type it answers.
        QByteArray message("i3-ipc");
        const auto length = quint32(reply.size());
        message.append(reinterpret_cast<const char *>(&length), 4);
        message.append(reinterpret_cast<const char *>(&type), 4);
        message.append(reply);
        ::send(client, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
    }

    QTemporaryDir folder_;
    QJsonObject tree_;
    bool answers_;
    int listener_ = -1;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    QList<QByteArray> commands_;
};

QJsonObject view(qint64 id, qint64 pid, const QString &name)
{
    return {{"id", id}, {"pid", pid}, {"name", name}, {"type", "con"}};
}

// Tiled and floating windows sit in separate lists of the workspace, so a search has to go through
// both to find them all.
QJsonObject treeOf(const QJsonArray &tiled, const QJsonArray &floating = {})
{
    const QJsonObject workspace{
        {"id", 3}, {"type", "workspace"}, {"nodes", tiled}, {"floating_nodes", floating}};
    return {{"id", 1}, {"type", "root"}, {"nodes", QJsonArray{workspace}}};
}

TEST(SwayWindowRaiseTest, FocusesTheBrowsersWindowByItsContainerIdAlone)
{
    // A page title full of what sway's criteria and commands would read as syntax.
    const QString hostile = QStringLiteral("x\"] kill; [title=\".*");
    // Views 10 and 11 share process 500, so only the title can tell them apart. The command then
    // names the container's number, and no part of the title reaches sway.
    FakeSway sway(treeOf({view(10, 500, QStringLiteral("Other - Chromium")),
                          view(11, 500, hostile + QStringLiteral(" - Chromium"))},
                         {view(12, 600, QStringLiteral("Pelorin"))}));
    SwayWindowRaise raise(sway.path());
    ASSERT_TRUE(raise.raise({std::nullopt, hostile, 500}));
    EXPECT_TRUE(raise.lastRaise().result());
    EXPECT_EQ(sway.commands(), QList<QByteArray>{"[con_id=11] focus"});

    // A floating window is found as well; a window that is not there is not focused.
    ASSERT_TRUE(raise.raise({std::nullopt, QStringLiteral("Pelorin"), 600}));
    // raise() returning true says only that the request was taken on; whether a window was focused
    // comes from lastRaise().
    EXPECT_TRUE(raise.lastRaise().result());
    ASSERT_TRUE(raise.raise({std::nullopt, QStringLiteral("Gone"), 700}));
    EXPECT_FALSE(raise.lastRaise().result());
    // Still two commands after three raises: the window that was not found caused none.
    EXPECT_EQ(sway.commands(), (QList<QByteArray>{"[con_id=11] focus", "[con_id=12] focus"}));
    // Without the browser's process nothing is asked.
    EXPECT_FALSE(raise.raise({std::nullopt, QStringLiteral("Other"), std::nullopt}));
}

TEST(SwayWindowRaiseTest, ASilentOrMissingSocketGivesUpByItsDeadline)
{
    // With answers off, the server reads the request but sends nothing back, so the raise has to
    // end by its own deadline.
    FakeSway silent(treeOf({view(10, 500, QStringLiteral("Mail"))}), false);
    SwayWindowRaise raise(silent.path());
    // The caller is never held up: the request goes to the raise's own thread.
    ASSERT_TRUE(raise.raise({std::nullopt, QStringLiteral("Mail"), 500}));
    EXPECT_FALSE(raise.lastRaise().result());

    EXPECT_FALSE(SwayIpc::request(QStringLiteral("/nonexistent/sway.sock"), SwayIpc::getTree, {},
                                  QDeadlineTimer(1'000))
                     .has_value());
}

} // namespace
} // namespace pelorin
