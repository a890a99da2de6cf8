#pragma once

#include <QLatin1StringView>
#include <QStringView>
#include <array>

// The requests of the browser bridge: what the app asks the native host, and which of them the
// host forwards to the extension. The one list on the C++ side; the extension keeps the other, its
// ANSWERS table in service-worker.js, which names exactly the requests answered by the browser
// (a unit test holds the two together).
namespace pelorin::BridgeProtocol {

// Request types.
inline constexpr QLatin1StringView ping{"ping"};
inline constexpr QLatin1StringView windows{"windows"};
// Selects a tab and focuses its window in one exchange. The answer names the window: `windowId`,
// `title` (its active tab's), and the browser's program, added by the host (browserPidField or
// browserAppIdField).
inline constexpr QLatin1StringView activate{"activate"};
// Closes a tab. A tab that is no longer open is answered as closed, with `gone`.
inline constexpr QLatin1StringView close{"close"};
inline constexpr QLatin1StringView activateTab{"activateTab"};
inline constexpr QLatin1StringView focusWindow{"focusWindow"};
inline constexpr QLatin1StringView openWindow{"openWindow"};
inline constexpr QLatin1StringView openTab{"openTab"};

// What the host adds to a successful `activate` answer, and to its ping: the browser's process
// number, or, for a browser in a Flatpak sandbox, whose process numbers are the sandbox's own,
// the sandbox's application id instead. Whatever the extension writes under these names is
// dropped.
inline constexpr QLatin1StringView browserPidField{"browserPid"};
inline constexpr QLatin1StringView browserAppIdField{"browserAppId"};

// What the host sends the extension unasked as it starts, so that the extension knows a host is
// there and reconnects should it go. Never a request of the app's.
inline constexpr QLatin1StringView hello{"hello"};

enum class Answerer {
    host,    // the native host answers at once
    browser, // forwarded to the extension, whose answer is passed back
};

// The fields a request carries besides its type. The host checks them and forwards these alone,
// so nothing else a client sends ever reaches the browser. All are required but the switches.
enum Field : unsigned {
    windowId = 1u << 0, // a whole number
    tabId = 1u << 1,    // a whole number
    url = 1u << 2,      // a non-empty text of at most maximumURL characters
    pinned = 1u << 3,   // a switch: true or false, or left out
    muted = 1u << 4,    // a switch
};
inline constexpr std::array allFields{windowId, tabId, url, pinned, muted};
inline constexpr unsigned switchFields = pinned | muted;
inline constexpr qsizetype maximumURL = 64 * 1024;

QLatin1StringView fieldName(Field field);

struct Request {
    QLatin1StringView type;
    Answerer answeredBy;
    unsigned fields; // of Field
};

inline constexpr std::array requests{
    Request{ping, Answerer::host, 0},
    Request{windows, Answerer::browser, 0},
    Request{activate, Answerer::browser, tabId},
    Request{close, Answerer::browser, tabId},
    Request{activateTab, Answerer::browser, windowId | tabId},
    Request{focusWindow, Answerer::browser, windowId},
    Request{openWindow, Answerer::browser, url},
    Request{openTab, Answerer::browser, windowId | url | pinned | muted},
};

// The request of that type; nothing for a type the protocol does not have.
const Request *find(QStringView type);

} // namespace pelorin::BridgeProtocol
