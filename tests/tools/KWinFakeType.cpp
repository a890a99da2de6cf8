// kwin-fake-type TEXT | --key Return|Escape | --combo ctrl+alt+space
// Types into a KWin session through its fake-input interface, which KWin offers a test client
// when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1: the keyboard of KWin's end-to-end
// tests, where no virtual keyboard of wlroots' kind exists. Lower-case letters, digits and space;
// a combination holds its modifiers (ctrl, alt, shift, meta) down around one such key.
#include "fake-input-client-protocol.h"

#include <cstdio>
#include <cstring>
#include <linux/input-event-codes.h>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <wayland-client.h>

namespace {

org_kde_kwin_fake_input *fakeInput = nullptr;

void announced(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        fakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
void removed(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener{announced, removed};

// One key pressed and released while the modifiers are held.
struct Stroke {
    std::vector<uint32_t> modifiers;
    uint32_t key = 0;
};

std::optional<uint32_t> keyOf(char character)
{
    static const std::map<char, uint32_t> keys{
        {'a', KEY_A},    {'b', KEY_B}, {'c', KEY_C}, {'d', KEY_D}, {'e', KEY_E}, {'f', KEY_F},
        {'g', KEY_G},    {'h', KEY_H}, {'i', KEY_I}, {'j', KEY_J}, {'k', KEY_K}, {'l', KEY_L},
        {'m', KEY_M},    {'n', KEY_N}, {'o', KEY_O}, {'p', KEY_P}, {'q', KEY_Q}, {'r', KEY_R},
        {'s', KEY_S},    {'t', KEY_T}, {'u', KEY_U}, {'v', KEY_V}, {'w', KEY_W}, {'x', KEY_X},
        {'y', KEY_Y},    {'z', KEY_Z}, {'0', KEY_0}, {'1', KEY_1}, {'2', KEY_2}, {'3', KEY_3},
        {'4', KEY_4},    {'5', KEY_5}, {'6', KEY_6}, {'7', KEY_7}, {'8', KEY_8}, {'9', KEY_9},
        {' ', KEY_SPACE}};
    const auto found = keys.find(character);
    return found == keys.end() ? std::nullopt : std::optional(found->second);
}

std::optional<uint32_t> namedKey(const std::string &name)
{
    static const std::map<std::string, uint32_t> keys{
        {"Return", KEY_ENTER}, {"Escape", KEY_ESC}, {"space", KEY_SPACE}};
    const auto found = keys.find(name);
    if (found != keys.end())
        return found->second;
    return name.size() == 1 ? keyOf(name[0]) : std::nullopt;
}

// "ctrl+alt+space": the modifiers, then the key.
std::optional<Stroke> combination(const std::string &text)
{
    static const std::map<std::string, uint32_t> modifiers{{"ctrl", KEY_LEFTCTRL},
                                                           {"alt", KEY_LEFTALT},
                                                           {"shift", KEY_LEFTSHIFT},
                                                           {"meta", KEY_LEFTMETA}};
    Stroke stroke;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type plus = text.find('+', start);
        const std::string part = text.substr(start, plus - start);
        if (plus == std::string::npos) {
            const std::optional<uint32_t> key = namedKey(part);
            if (!key)
                return std::nullopt;
            stroke.key = *key;
            return stroke;
        }
        const auto modifier = modifiers.find(part);
        if (modifier == modifiers.end())
            return std::nullopt;
        stroke.modifiers.push_back(modifier->second);
        start = plus + 1;
    }
}

std::optional<std::vector<Stroke>> strokesOf(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--key") == 0) {
        const std::string name = argv[2];
        if (name != "Return" && name != "Escape")
            return std::nullopt;
        return std::vector<Stroke>{{{}, *namedKey(name)}};
    }
    if (argc == 3 && std::strcmp(argv[1], "--combo") == 0) {
        const std::optional<Stroke> stroke = combination(argv[2]);
        if (!stroke)
            return std::nullopt;
        return std::vector<Stroke>{*stroke};
    }
    if (argc != 2 || !*argv[1])
        return std::nullopt;
    std::vector<Stroke> strokes;
    for (const char *character = argv[1]; *character; ++character) {
        const std::optional<uint32_t> key = keyOf(*character);
        if (!key) {
            std::fprintf(stderr, "kwin-fake-type: cannot type '%c'\n", *character);
            return std::nullopt;
        }
        strokes.push_back({{}, *key});
    }
    return strokes;
}

void send(wl_display *display, uint32_t key, wl_keyboard_key_state state)
{
    org_kde_kwin_fake_input_keyboard_key(fakeInput, key, state);
    // One key at a time reaches the compositor, and the focused client, in order.
    wl_display_roundtrip(display);
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<std::vector<Stroke>> strokes = strokesOf(argc, argv);
    if (!strokes) {
        std::fprintf(stderr,
                     "usage: kwin-fake-type TEXT | --key Return|Escape | --combo ctrl+alt+space\n");
        return 2;
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kwin-fake-type: no Wayland display\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!fakeInput) {
        std::fprintf(stderr, "kwin-fake-type: the compositor offers no fake input\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "pelorin tests", "typing in tests");
    for (const Stroke &stroke : *strokes) {
        for (const uint32_t modifier : stroke.modifiers)
            send(display, modifier, WL_KEYBOARD_KEY_STATE_PRESSED);
        send(display, stroke.key, WL_KEYBOARD_KEY_STATE_PRESSED);
        send(display, stroke.key, WL_KEYBOARD_KEY_STATE_RELEASED);
        for (auto modifier = stroke.modifiers.rbegin(); modifier != stroke.modifiers.rend();
             ++modifier)
            send(display, *modifier, WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    org_kde_kwin_fake_input_destroy(fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
