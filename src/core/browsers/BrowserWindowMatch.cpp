#include "core/browsers/BrowserWindowMatch.h"

#include <algorithm>

namespace pelorin {

namespace {

bool isOfBrowser(const CompositorWindow &candidate, const ActivatedWindow &window)
{
    if (window.appID) {
        return std::any_of(candidate.appIDs.cbegin(), candidate.appIDs.cend(),
                           [&](const QString &name) { return isSameAppID(name, *window.appID); });
    }
    return candidate.processID == *window.processID;
}

} // namespace

bool isSameAppID(QStringView name, QStringView appID)
{
    if (appID.isEmpty())
        return false;
    if (name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
        name.chop(8);
    return name.compare(appID, Qt::CaseInsensitive) == 0;
}

std::optional<CompositorWindow> findActivatedWindow(const std::vector<CompositorWindow> &windows,
                                                    const ActivatedWindow &window)
{
    if (!window.appID && !window.processID)
        return std::nullopt;
    const CompositorWindow *onlyOfBrowser = nullptr;
    int ofBrowser = 0;
    const CompositorWindow *best = nullptr;
    bool tied = false;
    for (const CompositorWindow &candidate : windows) {
        if (!isOfBrowser(candidate, window))
            continue;
        ++ofBrowser;
        onlyOfBrowser = &candidate;
        if (window.title.isEmpty() || !candidate.title.startsWith(window.title))
            continue;
        if (best == nullptr || candidate.title.size() < best->title.size()) {
            best = &candidate;
            tied = false;
        } else if (candidate.title.size() == best->title.size()) {
            tied = true;
        }
    }
    if (best != nullptr)
        return tied ? std::nullopt : std::optional<CompositorWindow>(*best);
    if (ofBrowser == 1)
        return *onlyOfBrowser;
    return std::nullopt;
}

QString describeBrowser(const ActivatedWindow &window)
{
    if (window.appID)
        return QStringLiteral("app %1").arg(*window.appID);
    if (window.processID)
        return QStringLiteral("process %1").arg(*window.processID);
    return QStringLiteral("no browser");
}

} // namespace pelorin
