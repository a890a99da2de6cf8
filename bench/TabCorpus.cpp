// Writes the benchmark's tab list for whole-process comparisons: the tabs as JSON for
// `pelorin-ctl rank --tabs`, and the same tabs as "title url" lines for fzf and fzy.
#include "RealisticTabs.h"
#include "cli/TabJson.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: tab_corpus COUNT TABS.json LINES.txt\n", stderr);
        return 2;
    }
    const QList<pelorin::Tab> tabs = pelorin::bench::realisticTabs(arguments[1].toInt());
    QJsonArray entries;
    QByteArray lines;
    for (const pelorin::Tab &tab : tabs) {
        entries.append(pelorin::cli::TabJson::toJson(tab));
        lines += tab.title.toUtf8() + ' ' + tab.url.toUtf8() + '\n';
    }
    QFile json(arguments[2]);
    QFile text(arguments[3]);
    if (!json.open(QIODevice::WriteOnly) || !text.open(QIODevice::WriteOnly)) {
        std::fputs("tab_corpus: cannot write the output files\n", stderr);
        return 1;
    }
    json.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    text.write(lines);
    return 0;
}
