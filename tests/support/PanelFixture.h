#pragma once

#include "core/browsers/TabFetchResult.h"
#include "ui/TabIcons.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QPalette>

namespace pelorin::test {

// Tabs of several browsers and accounts with favicons, for the panel's tests, benchmarks and
// screenshots.
struct PanelFixture {
    // A dozen tabs of everyday browsing, one of them untitled, two with account hints.
    static TabFetchResult everydayTabs();
    // `count` tabs over a few hundred sites, in windows of twenty.
    static QList<Tab> manyTabs(qsizetype count);
    // A failure of each kind the banner shows.
    static QList<TabFetchFailure> twoFailures();

    // PNG bytes of a small made-up favicon for a site: a rounded square with its initial.
    static QByteArray faviconBytes(const QString &host);
    // Answers every lookup at once with faviconBytes() of the tab's host.
    static TabIcons::FaviconLookup knownFavicons();
    // No browser is installed.
    static TabIcons::BrowserIconLookup noBrowserIcons();

    static QPalette lightPalette();
    static QPalette darkPalette();
};

} // namespace pelorin::test
