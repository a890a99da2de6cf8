#include "bridge/PendingRequests.h"

#include "platform/linux/bridge/BridgeProtocol.h"

#include <algorithm>

namespace pelorin {

void PendingRequests::add(qint64 id, QString type, int clientFd, Clock::time_point now)
{
    byId_[id] = Request{std::move(type), {clientFd}, now, changes_};
}

std::optional<qint64> PendingRequests::sharedListing(Clock::time_point now) const
{
    // The newest listing is the only candidate: an older one is older still.
    for (auto it = byId_.rbegin(); it != byId_.rend(); ++it) {
        const Request &request = it->second;
        if (request.type != BridgeProtocol::windows)
            continue;
        if (request.changesBefore == changes_ && now - request.sentAt < listingSharedFor)
            return it->first;
        return std::nullopt;
    }
    return std::nullopt;
}

void PendingRequests::join(qint64 id, int clientFd)
{
    if (const auto found = byId_.find(id); found != byId_.end())
        found->second.waiting.push_back(clientFd);
}

std::optional<PendingRequests::Request> PendingRequests::take(qint64 id)
{
    const auto found = byId_.find(id);
    if (found == byId_.end())
        return std::nullopt;
    Request request = std::move(found->second);
    byId_.erase(found);
    if (request.type != BridgeProtocol::windows)
        ++changes_;
    return request;
}

std::optional<qint64> PendingRequests::oldestListing() const
{
    const auto found = std::find_if(byId_.begin(), byId_.end(), [](const auto &entry) {
        return entry.second.type == BridgeProtocol::windows;
    });
    return found == byId_.end() ? std::nullopt : std::optional(found->first);
}

std::vector<qint64> PendingRequests::withdraw(int clientFd)
{
    std::vector<qint64> abandoned;
    for (auto &[id, request] : byId_) {
        const auto before = request.waiting.size();
        std::erase(request.waiting, clientFd);
        if (request.waiting.empty() && before > 0)
            abandoned.push_back(id);
    }
    return abandoned;
}

} // namespace pelorin
