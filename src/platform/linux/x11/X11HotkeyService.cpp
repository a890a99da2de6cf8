#include "platform/linux/x11/X11HotkeyService.h"

#include "core/Log.h"
#include "core/hotkey/HotkeyCombo.h"
#include "platform/linux/desktop/KeySymbols.h"

#include <cstdlib>

namespace pelorin {

namespace {

constexpr quint32 numLockKeysym = 0xff7f;
constexpr quint32 altKeysyms[] = {0xffe9, 0xffea};
constexpr quint32 superKeysyms[] = {0xffeb, 0xffec};
constexpr int firstModN = 3; // shift, lock and control come first in the modifier map

} // namespace

X11HotkeyService::X11HotkeyService(X11Connection &connection, QObject *parent)
    : QObject(parent)
    , connection_(connection)
{
    if (!connection_.isConnected())
        return;
    keySymbols_ = xcb_key_symbols_alloc(connection_.xcb());
    readModifierMasks();
    events_ =
        connection_.subscribe({XCB_KEY_PRESS, XCB_KEY_RELEASE, XCB_MAPPING_NOTIFY},
                              [this](const xcb_generic_event_t &event) { handleEvent(event); });
    connect(&connection_, &X11Connection::lost, this, [] {
        LOG_ERROR(Log::hotkey(), QStringLiteral("lost the X11 connection; global hotkeys are off"));
    });
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        LOG_INFO(Log::hotkey(), QStringLiteral("global hotkey uses X11 under Wayland; it only sees "
                                               "keys while an X11 window has the focus"));
    }
}

X11HotkeyService::~X11HotkeyService()
{
    events_.reset();
    if (connection_.isConnected()) {
        for (const auto &[reference, grab] : grabs_)
            ungrab(grab);
        // The server handles a closed connection on its own schedule, and this one may stay open:
        // waiting for the ungrabs lets another client take the combinations as soon as this
        // returns.
        connection_.sync();
    }
    if (keySymbols_)
        xcb_key_symbols_free(keySymbols_);
}

QString X11HotkeyService::unavailableReason() const
{
    if (connection_.status() == X11Connection::Status::waylandOnly) {
        return connection_.unavailableReason() +
               QStringLiteral("; global hotkeys through the desktop portal are not supported yet");
    }
    return connection_.unavailableReason();
}

HotkeyRoute X11HotkeyService::route() const
{
    HotkeyRoute route;
    route.kind = HotkeyRoute::Kind::grab;
    route.name = QStringLiteral("the X11 key grab");
    return route;
}

std::optional<HotkeyHandlerRef> X11HotkeyService::installPressedHandler(PressedHandler handler)
{
    if (!connection_.isConnected()) {
        LOG_ERROR(Log::hotkey(),
                  QStringLiteral("cannot register a global hotkey: %1").arg(unavailableReason()));
        return std::nullopt;
    }
    const HotkeyHandlerRef reference = nextReference_++;
    handlers_.emplace(reference, std::move(handler));
    return reference;
}

void X11HotkeyService::removeHandler(HotkeyHandlerRef handler)
{
    handlers_.erase(handler);
}

std::optional<HotkeyRef> X11HotkeyService::registerHotkey(quint32 keyCode, quint32 carbonModifiers,
                                                          HotkeyIdentifier identifier)
{
    if (!connection_.isConnected())
        return std::nullopt;
    std::optional<Grab> grab = makeGrab(keyCode, carbonModifiers, identifier);
    if (!grab || !tryGrab(*grab))
        return std::nullopt;
    const HotkeyRef reference = nextReference_++;
    grabs_.emplace(reference, std::move(*grab));
    return reference;
}

std::optional<X11HotkeyService::Grab> X11HotkeyService::makeGrab(quint32 keyCode,
                                                                 quint32 carbonModifiers,
                                                                 HotkeyIdentifier identifier) const
{
    const std::optional<quint32> keysym = KeySymbols::keysym(keyCode);
    if (!keysym) {
        LOG_ERROR(Log::hotkey(),
                  QStringLiteral("key code %1 is no key of this keyboard").arg(keyCode));
        return std::nullopt;
    }
    Grab grab{identifier, keyCode, carbonModifiers, {}, x11Modifiers(carbonModifiers)};
    if (xcb_keycode_t *keycodes = xcb_key_symbols_get_keycode(keySymbols_, *keysym)) {
        for (xcb_keycode_t *keycode = keycodes; *keycode != XCB_NO_SYMBOL; ++keycode)
            grab.keycodes.push_back(*keycode);
        std::free(keycodes);
    }
    if (grab.keycodes.empty()) {
        LOG_ERROR(
            Log::hotkey(),
            QStringLiteral("no key of the keyboard map produces keysym 0x%1").arg(*keysym, 0, 16));
        return std::nullopt;
    }
    return grab;
}

bool X11HotkeyService::tryGrab(const Grab &grab)
{
    // Send every grab, then collect the answers: one refusal refuses the whole combination.
    struct Request {
        xcb_keycode_t keycode;
        quint16 modifiers;
        xcb_void_cookie_t cookie;
    };
    std::vector<Request> requests;
    for (xcb_keycode_t keycode : grab.keycodes) {
        for (quint16 modifiers : lockVariants(grab.modifiers)) {
            requests.push_back(
                {keycode, modifiers,
                 xcb_grab_key_checked(connection_.xcb(), 1, connection_.root(), modifiers, keycode,
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        }
    }
    bool refused = false;
    for (const Request &request : requests) {
        if (const XcbPointer<xcb_generic_error_t> error = connection_.check(request.cookie)) {
            refused = true;
            LOG_DEBUG(Log::hotkey(),
                      QStringLiteral("grab of key %1 with modifiers 0x%2 refused (X error %3)")
                          .arg(request.keycode)
                          .arg(request.modifiers, 0, 16)
                          .arg(error->error_code));
        }
    }
    if (refused) {
        // Releasing a combination only ever releases this client's own grabs.
        ungrab(grab);
        connection_.sync();
    }
    return !refused;
}

void X11HotkeyService::handleMappingNotify(xcb_mapping_notify_event_t event)
{
    if (event.request == XCB_MAPPING_POINTER)
        return;
    xcb_refresh_keyboard_mapping(keySymbols_, &event);
    masks_ = ModifierMasks{};
    readModifierMasks();
    // A new layout or modifier map can move the keys: grab each combination where it is now.
    for (auto &[reference, grab] : grabs_) {
        ungrab(grab);
        std::optional<Grab> moved = makeGrab(grab.keyCode, grab.carbonModifiers, grab.identifier);
        if (moved && tryGrab(*moved)) {
            grab = std::move(*moved);
        } else {
            LOG_ERROR(Log::hotkey(), QStringLiteral("global hotkey with key code %1 is lost after "
                                                    "a keyboard mapping change")
                                         .arg(grab.keyCode));
            grab.keycodes.clear();
        }
    }
}

void X11HotkeyService::unregisterHotkey(HotkeyRef hotkey)
{
    const auto found = grabs_.find(hotkey);
    if (found == grabs_.end())
        return;
    ungrab(found->second);
    grabs_.erase(found);
    // Another client may take the combination as soon as this returns.
    connection_.sync();
}

void X11HotkeyService::readModifierMasks()
{
    const XcbPointer<xcb_get_modifier_mapping_reply_t> reply = connection_.reply(
        xcb_get_modifier_mapping_reply, xcb_get_modifier_mapping(connection_.xcb()));
    if (!reply)
        return;
    const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = firstModN; modifier < 8; ++modifier) {
        const quint16 mask = quint16(1u << modifier);
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode == 0)
                continue;
            for (int column = 0; column < 4; ++column) {
                const quint32 keysym = xcb_key_symbols_get_keysym(keySymbols_, keycode, column);
                if (keysym == numLockKeysym)
                    masks_.numLock = mask;
                else if (keysym == altKeysyms[0] || keysym == altKeysyms[1])
                    masks_.alt = mask;
                else if (keysym == superKeysyms[0] || keysym == superKeysyms[1])
                    masks_.super = mask;
            }
        }
    }
}

quint16 X11HotkeyService::x11Modifiers(quint32 carbonModifiers) const
{
    quint16 modifiers = 0;
    if (carbonModifiers & CarbonModifier::command)
        modifiers |= masks_.super;
    if (carbonModifiers & CarbonModifier::option)
        modifiers |= masks_.alt;
    if (carbonModifiers & CarbonModifier::control)
        modifiers |= XCB_MOD_MASK_CONTROL;
    if (carbonModifiers & CarbonModifier::shift)
        modifiers |= XCB_MOD_MASK_SHIFT;
    return modifiers;
}

std::vector<quint16> X11HotkeyService::lockVariants(quint16 modifiers) const
{
    return {modifiers, quint16(modifiers | masks_.numLock), quint16(modifiers | XCB_MOD_MASK_LOCK),
            quint16(modifiers | masks_.numLock | XCB_MOD_MASK_LOCK)};
}

void X11HotkeyService::ungrab(const Grab &grab)
{
    for (xcb_keycode_t keycode : grab.keycodes) {
        for (quint16 modifiers : lockVariants(grab.modifiers))
            xcb_ungrab_key(connection_.xcb(), keycode, connection_.root(), modifiers);
    }
}

void X11HotkeyService::handleEvent(const xcb_generic_event_t &event)
{
    switch (event.response_type & ~0x80) {
    case XCB_KEY_PRESS:
        handleKeyPress(reinterpret_cast<const xcb_key_press_event_t &>(event));
        break;
    case XCB_MAPPING_NOTIFY:
        handleMappingNotify(reinterpret_cast<const xcb_mapping_notify_event_t &>(event));
        break;
    case XCB_KEY_RELEASE: {
        const auto &release = reinterpret_cast<const xcb_key_release_event_t &>(event);
        lastReleasedKey_ = release.detail;
        lastReleaseTime_ = release.time;
        break;
    }
    default:
        break;
    }
}

void X11HotkeyService::handleKeyPress(const xcb_key_press_event_t &event)
{
    if (event.detail == lastReleasedKey_ && event.time == lastReleaseTime_)
        return;
    // Only the eight modifier bits count: pointer buttons and the locks do not.
    const quint16 modifiers = event.state & 0xff & ~(masks_.numLock | XCB_MOD_MASK_LOCK);
    for (const auto &[reference, grab] : grabs_) {
        if (grab.modifiers != modifiers)
            continue;
        for (xcb_keycode_t keycode : grab.keycodes) {
            if (keycode != event.detail)
                continue;
            // A copy: a handler may remove handlers.
            const auto handlers = handlers_;
            for (const auto &[handlerReference, handler] : handlers)
                handler(grab.identifier);
            return;
        }
    }
}

} // namespace pelorin
