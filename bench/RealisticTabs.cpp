#include "RealisticTabs.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>

namespace pelorin::bench {

namespace {

const QStringList &words()
{
    static const QStringList list{
        "release", "notes",   "build",    "failure",  "cache",  "thread",  "memory",  "design",
        "review",  "update",  "search",   "results",  "python", "linux",   "kernel",  "docker",
        "compose", "network", "timeout",  "error",    "config", "parser",  "unicode", "string",
        "vector",  "async",   "promise",  "future",   "query",  "index",   "table",   "column",
        "layout",  "widget",  "panel",    "keyboard", "window", "browser", "profile", "history",
        "account", "billing", "invoice",  "meeting",  "agenda", "roadmap", "sprint",  "budget",
        "travel",  "flight",  "hotel",    "recipe",   "dinner", "weather", "news",    "market",
        "stock",   "crypto",  "football", "music",    "video",  "podcast", "guide",   "tutorial"};
    return list;
}

const QStringList &foreignWords()
{
    static const QStringList list{
        QString::fromUtf8("caf\u00e9"),
        QString::fromUtf8("na\u00efve"),
        QString::fromUtf8("Z\u00fcrich"),
        QString::fromUtf8("S\u00e3o Paulo"),
        QString::fromUtf8("\u00dcber die Gr\u00f6\u00dfe"),
        QString::fromUtf8("\u0395\u03bb\u03bb\u03ac\u03b4\u03b1"),
        QString::fromUtf8("\u041c\u043e\u0441\u043a\u0432\u0430"),
        QString::fromUtf8("\u6771\u4eac\u306e\u5929\u6c17"),
        QString::fromUtf8("\uac80\uc0c9 \uacb0\uacfc"),
        QString::fromUtf8("\U0001F389 launch"),
        QString::fromUtf8("\U0001F468\u200D\U0001F4BB dev"),
        QString::fromUtf8("Espa\u00f1a"),
    };
    return list;
}

class Generator {
public:
    explicit Generator(quint32 seed)
        : random_(seed)
    {
    }

    int below(int bound) { return int(random_.bounded(quint32(bound))); }
    const QString &pick(const QStringList &list) { return list[below(int(list.size()))]; }

    QString phrase(int count)
    {
        QStringList parts;
        for (int i = 0; i < count; ++i)
            parts << pick(words());
        if (below(6) == 0)
            parts.insert(below(int(parts.size()) + 1), pick(foreignWords()));
        return parts.join(u' ');
    }

    QString capitalised(int count)
    {
        QString text = phrase(count);
        text[0] = text[0].toUpper();
        return text;
    }

    QString slug(int count) { return phrase(count).toLower().replace(u' ', u'-'); }
    QString number() { return QString::number(below(90000) + 100); }
    QString hex() { return QString::number(random_.generate64(), 16); }

    std::pair<QString, QString> page()
    {
        const QString org = pick(words());
        const QString repo = pick(words()) + u'-' + pick(words());
        switch (below(12)) {
        case 0:
            return {capitalised(4) + QStringLiteral(" by ") + org +
                        QStringLiteral(" \u00b7 Pull Request #") + number() +
                        QStringLiteral(" \u00b7 ") + org + u'/' + repo,
                    QStringLiteral("https://github.com/") + org + u'/' + repo +
                        QStringLiteral("/pull/") + number()};
        case 1:
            return {QStringLiteral("Inbox (%1) - ").arg(below(400)) + org +
                        QStringLiteral("@gmail.com - Gmail"),
                    QStringLiteral("https://mail.google.com/mail/u/%1/#inbox").arg(below(3))};
        case 2:
            return {capitalised(5) + QStringLiteral(" - YouTube"),
                    QStringLiteral("https://www.youtube.com/watch?v=") + hex().left(11)};
        case 3:
            return {QStringLiteral("How to ") + phrase(6) + QStringLiteral("? - Stack Overflow"),
                    QStringLiteral("https://stackoverflow.com/questions/") + number() + u'/' +
                        slug(6)};
        case 4: {
            const QString topic = pick(foreignWords());
            return {topic + QStringLiteral(" \u2014 Wikip\u00e9dia"),
                    QStringLiteral("https://fr.wikipedia.org/wiki/") +
                        QString::fromLatin1(QUrl::toPercentEncoding(topic))};
        }
        case 5:
            return {phrase(3) + QStringLiteral(" - Google Search"),
                    QStringLiteral("https://www.google.com/search?q=") +
                        slug(3).replace(u'-', u'+')};
        case 6:
            return {QStringLiteral("[CORE-") + number() + QStringLiteral("] ") + capitalised(5) +
                        QStringLiteral(" - Jira"),
                    QStringLiteral("https://company.atlassian.net/browse/CORE-") + number()};
        case 7:
            return {capitalised(3) + QStringLiteral(" - Google Docs"),
                    QStringLiteral("https://docs.google.com/document/d/") + hex() + hex() +
                        QStringLiteral("/edit")};
        case 8:
            return {capitalised(4) + QStringLiteral(" | Slack"),
                    QStringLiteral("https://app.slack.com/client/T") + number() +
                        QStringLiteral("/C") + number()};
        case 9:
            return {QStringLiteral("std::") + pick(words()) + QStringLiteral(" - cppreference.com"),
                    QStringLiteral("https://en.cppreference.com/w/cpp/") + pick(words()) + u'/' +
                        pick(words())};
        case 10:
            return {capitalised(6) + QStringLiteral(" : r/") + org,
                    QStringLiteral("https://www.reddit.com/r/") + org +
                        QStringLiteral("/comments/") + hex().left(6) + u'/' +
                        slug(5).replace(u'-', u'_') + u'/'};
        default:
            return {capitalised(5),
                    QStringLiteral("https://") + org + QStringLiteral(".example.com/") + slug(3)};
        }
    }

private:
    QRandomGenerator random_;
};

} // namespace

QList<Tab> realisticTabs(int count, quint32 seed)
{
    static const BrowserKind browsers[] = {
        BrowserKind::chrome, BrowserKind::chrome, BrowserKind::chrome,  BrowserKind::chromium,
        BrowserKind::brave,  BrowserKind::edge,   BrowserKind::vivaldi, BrowserKind::opera};
    static const QStringList accounts{"Work", "Personal", "alice@example.com"};
    Generator generator(seed);
    // A generator of its own, so the pages are those of a list without states.
    Generator states(seed ^ 0x5747'4154u);
    constexpr qint64 now = 1'767'225'600'000; // 2026-01-01, in ms
    QList<Tab> tabs;
    tabs.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto [title, url] = generator.page();
        const BrowserKind browser = browsers[generator.below(8)];
        std::optional<QString> account;
        if (browser == BrowserKind::chrome && generator.below(3) == 0)
            account = generator.pick(accounts);
        // Each window's first tab selected, a few of its first pinned, one tab in thirty playing
        // sound (a third of those muted); every tab used within the last three weeks.
        TabState state;
        state.active = i % 25 == 0;
        state.pinned = i % 25 < 3 && states.below(2) == 0;
        state.audible = states.below(30) == 0;
        state.muted = state.audible && states.below(3) == 0;
        state.lastAccessed = now - states.below(1'800'000'000);
        tabs.append(Tab{browser, i / 25 + 1, i % 25 + 1, title, url, account,
                        QString::number(1000 + i / 25), QString::number(50000 + i), state});
    }
    return tabs;
}

} // namespace pelorin::bench
