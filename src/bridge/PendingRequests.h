#pragma once

#include <QString>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace pelorin {

// The requests passed on to the browser, by id, and the client connections waiting for each
// answer. A listing is asked for once for everyone who wants one while it is on its way: every
// client that asks then waits for that same answer.
class PendingRequests {
public:
    using Clock = std::chrono::steady_clock;

    // A listing asked for longer ago than this is not waited for by newcomers: the app gives up
    // on a listing after five seconds, and an answer that late may never come.
    static constexpr std::chrono::milliseconds listingSharedFor{5'000};

    struct Request {
        QString type;
        std::vector<int> waiting; // client descriptors, one entry per request of theirs
        Clock::time_point sentAt;
        // Changes our clients made that this request may have been answered before (see below).
        qint64 changesBefore = 0;
    };

    void add(qint64 id, QString type, int clientFd, Clock::time_point now);
    // The listing on its way that a client asking now can wait for: asked for recently, and
    // after the last change a client of ours made, so that a client that changed something and
    // then asks sees its change.
    std::optional<qint64> sharedListing(Clock::time_point now) const;
    void join(qint64 id, int clientFd);

    // Takes the request out as it is answered. A request that changes the browser (all but the
    // listing) makes later listings be asked for anew.
    std::optional<Request> take(qint64 id);
    // The oldest listing waiting, for an answer whose id cannot be read.
    std::optional<qint64> oldestListing() const;

    // Withdraws every wait of a client that has gone. Returns the requests that nobody waits
    // for any more; they stay, as the browser may have them, until answered or erase()d.
    std::vector<qint64> withdraw(int clientFd);
    void erase(qint64 id) { byId_.erase(id); }

    qsizetype size() const { return qsizetype(byId_.size()); }

private:
    std::map<qint64, Request> byId_; // oldest first
    qint64 changes_ = 0;
};

} // namespace pelorin
