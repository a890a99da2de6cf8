/*
 * Checks the text side of GNOME's custom shortcuts: reading and printing the values gsettings
 * exchanges, editing the list of shortcut paths, quoting the command and comparing accelerators.
 * The functions are called with plain values and keep nothing between the tests, so no GNOME
 * session is needed. A list goes through parsePathList, then withPath or withoutPath, then
 * printPathList, and the tests hold that chain to keeping the user's own entries as they were.
 * Text that the path and string parsers cannot read gives an empty optional, which is not the same
 * as an empty list.
 */
#include "platform/linux/wayland/GnomeCustomKeybindings.h"

#include <gtest/gtest.h>
#include <optional>

namespace pelorin {
namespace {

namespace Keybindings = GnomeCustomKeybindings;

// Taken from the code under test, so the expectations follow if the path changes.
const QString ours = QLatin1String(Keybindings::ourPath);
// Two entries of the user's. A row below lists custom1 before custom0, so a list that got sorted
// on the way would be noticed.
const QString custom0 = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/"
                                       "custom-keybindings/custom0/");
const QString custom1 = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/"
                                       "custom-keybindings/custom1/");

TEST(GnomeCustomKeybindings, AddsOurPathOnceAndKeepsTheUsersEntriesInOrder)
{
    const struct {
        const char *what;
        QString listed; // as `gsettings get` prints it
        // The list after adding ours: at the end if it was missing, unmoved if it was there.
        QStringList written;
    } cases[] = {
        {"no custom shortcuts yet", QStringLiteral("@as []"), {ours}},
        {"the user's, in their order",
         QStringLiteral("['%1', '%2']").arg(custom1, custom0),
         {custom1, custom0, ours}},
        {"ours already there, between the user's",
         QStringLiteral("['%1', '%2', '%3']").arg(custom0, ours, custom1),
         {custom0, ours, custom1}},
        {"double quotes and no spaces",
         QStringLiteral("[\"%1\",\"%2\"]").arg(custom0, custom1),
         {custom0, custom1, ours}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QStringList> paths = Keybindings::parsePathList(c.listed);
        // Fatal, since the list is read through the optional just below.
        ASSERT_TRUE(paths);
        const QStringList written = Keybindings::withPath(*paths, ours);
        EXPECT_EQ(written, c.written);
        // What gsettings is given reads back as the same list.
        EXPECT_EQ(Keybindings::parsePathList(Keybindings::printPathList(written)), written);
    }
    // An empty list needs its type written out, as a bare [] does not tell GVariant what it would
    // hold.
    EXPECT_EQ(Keybindings::printPathList({}), u"@as []");
    EXPECT_EQ(Keybindings::withoutPath({custom1, ours, custom0}, ours),
              (QStringList{custom1, custom0}));
    // Removing a path that is not listed changes nothing.
    EXPECT_EQ(Keybindings::withoutPath({custom1}, ours), QStringList{custom1});
}

TEST(GnomeCustomKeybindings, RefusesAListItWouldNotWriteBackAsItWas)
{
    const QString cases[] = {
        QString(),
        QStringLiteral("'%1'").arg(custom0), // a string, not a list
        QStringLiteral("['%1'").arg(custom0),
        QStringLiteral("['%1'] ['%2']").arg(custom0, custom1),
        QStringLiteral("['%1', 5]").arg(custom0),
        QStringLiteral("['%1' '%2']").arg(custom0, custom1),
        QStringLiteral("['relative/custom0/']"),
        QStringLiteral("['/no/trailing/slash']"),
        QStringLiteral("['/a b/']"),
        QStringLiteral("['/caf\u00e9/']"),
        QStringLiteral("['/a/\\u0000/']"),
        QStringLiteral("['/a/../b/']"),
        QStringLiteral("['/a//b/']"),
        QStringLiteral("['/a/', '/b/\\'']"),
        QStringLiteral("['/a/\\n/']"),
        QStringLiteral("@as ['/a/'] extra"),
    };
    for (const QString &listed : cases) {
        SCOPED_TRACE(listed.toStdString());
        EXPECT_FALSE(Keybindings::parsePathList(listed));
    }
}

// The quotes are written even when the path needs none, so one rule covers the paths accepted, and
// spaces, dollar signs and semicolons pass unchanged. A newline or a tab is refused instead of
// quoted, and so is a path that is not absolute.
TEST(GnomeCustomKeybindings, QuotesTheProgramAsOneWordOfGLibsShellSyntax)
{
    const struct {
        QString program;
        std::optional<QString> command;
    } cases[] = {
        {QStringLiteral("/usr/bin/pelorin"), QStringLiteral("'/usr/bin/pelorin' --toggle")},
        {QStringLiteral("/opt/My Apps/pelorin"), QStringLiteral("'/opt/My Apps/pelorin' --toggle")},
        // A quote ends the quoting, is written escaped, and the quoting goes on.
        {QStringLiteral("/home/o'neil/pelorin"),
         QStringLiteral("'/home/o'\\''neil/pelorin' --toggle")},
        // Nothing else is special inside single quotes.
        {QStringLiteral("/x/$(rm -rf ~); \"y\" `z` \\ %f & | > #/pelorin"),
         QStringLiteral("'/x/$(rm -rf ~); \"y\" `z` \\ %f & | > #/pelorin' --toggle")},
        {QStringLiteral("/usr/bin/p\u00e9lorin"),
         QStringLiteral("'/usr/bin/p\u00e9lorin' --toggle")},
        {QStringLiteral("pelorin"), std::nullopt},
        {QStringLiteral("./pelorin"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("/tmp/a\nrm -rf ~"), std::nullopt},
        {QStringLiteral("/tmp/a\tb"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        EXPECT_EQ(Keybindings::toggleCommand(c.program), c.command);
    }
}

TEST(GnomeCustomKeybindings, StringsTravelAsGVariantTextAndBack)
{
    // The samples hold what can break a quoted string: both kinds of quote, backslashes, control
    // characters, and a character outside the basic plane, which takes two QChars.
    for (const QString &text :
         {QStringLiteral("Pelorin"), QStringLiteral("'/home/o'\\''neil/pelorin' --toggle"),
          QStringLiteral("back\\slash \"double\""), QStringLiteral("line\nbreak\ttab\u0001"),
          QStringLiteral("p\u00e9lorin \U0001F600"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        const QString printed = Keybindings::printString(text);
        EXPECT_TRUE(printed.startsWith(u'\'') && printed.endsWith(u'\''));
        // A line break has to be written as an escape, or the value would spread over two lines.
        EXPECT_FALSE(printed.contains(u'\n'));
        // A single string comes back as a list of one, so the same parser serves settings that
        // hold a string and settings that hold a list.
        EXPECT_EQ(Keybindings::parseStrings(printed), QStringList{text});
    }
    // With the C++ escapes undone, it's is printed as 'it\'s': the inner quote gets a backslash
    // and the outer ones stay single.
    EXPECT_EQ(Keybindings::printString(QStringLiteral("it's")), u"'it\\'s'");
    EXPECT_EQ(Keybindings::parseStrings(QStringLiteral("['<Super>Tab', '<Alt>Tab']")),
              (QStringList{QStringLiteral("<Super>Tab"), QStringLiteral("<Alt>Tab")}));
    // GVariant itself prints a string that holds a single quote in double quotes, so this form has
    // to be read although printString does not write it.
    EXPECT_EQ(Keybindings::parseStrings(QStringLiteral("\"it's\"")),
              QStringList{QStringLiteral("it's")});
    // Values of other types give no result, so a boolean or a number is not taken for an
    // accelerator.
    EXPECT_FALSE(Keybindings::parseStrings(QStringLiteral("true")));
    EXPECT_FALSE(Keybindings::parseStrings(QStringLiteral("uint32 6")));
    EXPECT_FALSE(Keybindings::parseStrings(QStringLiteral("'unterminated")));
}

// Control, Ctrl and Primary count as one modifier, Mod1 as Alt and Mod4 as Super; neither the
// order of the modifiers nor the case of the key's name matters. An accelerator that is empty,
// disabled or malformed equals nothing, not even itself, so two shortcuts that are switched off
// are no clash.
TEST(GnomeCustomKeybindings, ComparesAcceleratorsAsGtkReadsThem)
{
    const struct {
        const char *first;
        const char *second;
        bool same;
    } cases[] = {
        {"<Control><Alt>space", "<Control><Alt>space", true},
        {"<Control><Alt>space", "<Primary><Alt>Space", true},
        {"<Ctrl><Alt>space", "<Alt><Control>space", true},
        {"<Super>s", "<Mod4>S", true},
        {"<Alt>Tab", "<Mod1>Tab", true},
        {"<Alt>Tab", "<Alt><Shift>Tab", false},
        {"<Alt>Tab", "<Super>Tab", false},
        {"<Control>a", "<Control>b", false},
        {"<Control>a", "", false},
        {"", "", false},
        {"disabled", "disabled", false},
        {"<Control", "<Control", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        EXPECT_EQ(Keybindings::sameAccelerator(QLatin1String(c.first), QLatin1String(c.second)),
                  c.same);
    }
}

// The first two words are the schema and the key, and the rest of the line is the value with its
// own spaces; splitting at each space would cut ['<Super>Tab', '<Alt>Tab'] after its comma. Of the
// four lines, the two without these parts are dropped, and the other two keep their order.
TEST(GnomeCustomKeybindings, ReadsGsettingsListing)
{
    const QList<Keybindings::Setting> settings = Keybindings::parseListing(QStringLiteral(
        "org.gnome.desktop.wm.keybindings switch-applications ['<Super>Tab', '<Alt>Tab']\n"
        "org.gnome.mutter.keybindings switch-monitor ['<Super>p', 'XF86Display']\n"
        "garbage\n"
        "\n"));
    // Fatal, because the checks below index the list and an index past its end is undefined
    // behaviour.
    ASSERT_EQ(settings.size(), 2);
    EXPECT_EQ(settings[0].schema, u"org.gnome.desktop.wm.keybindings");
    EXPECT_EQ(settings[0].key, u"switch-applications");
    EXPECT_EQ(settings[0].value, u"['<Super>Tab', '<Alt>Tab']");
    EXPECT_EQ(settings[1].key, u"switch-monitor");
}

} // namespace
} // namespace pelorin
