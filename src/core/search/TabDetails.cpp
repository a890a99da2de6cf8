#include "core/search/TabDetails.h"

#include <charconv>

namespace pelorin::TabDetails {

namespace {

// Written in place: every tab's details are written whenever the tab list changes.
void appendLabel(qint64 windowIndex, QString &out)
{
    char digits[24];
    const std::to_chars_result end =
        std::to_chars(std::begin(digits), std::end(digits), windowIndex);
    out += QLatin1StringView("Window ");
    out += QLatin1StringView(digits, end.ptr);
}

} // namespace

SeveralWindows browsersWithSeveralWindows(const QList<Tab> &tabs)
{
    // A browser lists more than one window when any of its tabs names another than its first.
    std::array<std::optional<qint64>, BrowserKind::count> firstWindow;
    SeveralWindows several{};
    for (const Tab &tab : tabs) {
        std::optional<qint64> &first = firstWindow[std::size_t(tab.browser)];
        if (!first)
            first = tab.windowIndex;
        else if (*first != tab.windowIndex)
            several[std::size_t(tab.browser)] = true;
    }
    return several;
}

QString windowLabel(const Tab &tab, const SeveralWindows &several)
{
    QString label;
    if (several[std::size_t(tab.browser)])
        appendLabel(tab.windowIndex, label);
    return label;
}

void write(const Tab &tab, const SeveralWindows &several, QString &out)
{
    out.resize(0);
    if (several[std::size_t(tab.browser)])
        appendLabel(tab.windowIndex, out);
    const auto word = [&out](bool applies, QLatin1StringView text) {
        if (!applies)
            return;
        if (!out.isEmpty())
            out += u' ';
        out += text;
    };
    word(tab.state.audible, QLatin1StringView("audible"));
    word(tab.state.muted, QLatin1StringView("muted"));
    word(tab.state.pinned, QLatin1StringView("pinned"));
}

} // namespace pelorin::TabDetails
