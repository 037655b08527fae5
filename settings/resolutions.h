// The display sizes the settings can ask for: the dialog lists their text in
// Combo1 and a saved ResolutionIndex is a position in this list; the renderer
// switches the display to the size at that position. Portable.
#pragma once

#include <array>
#include <string_view>

namespace kivo::settings {

struct Resolution {
    int width, height;       // pixels
    std::wstring_view text;  // as the list shows it
};

inline constexpr std::array<Resolution, 5> kResolutions = {{
    {640, 480, L"640x480"},
    {800, 600, L"800x600"},
    {1024, 768, L"1024x768"},
    {1280, 1024, L"1280x1024"},
    {1600, 1200, L"1600x1200"},
}};

namespace detail {
// True when `text` is `width` "x" `height` in decimal digits.
constexpr bool SpellsSize(std::wstring_view text, int width, int height) {
    auto takeNumber = [&text](int value) {
        wchar_t digits[12] = {};
        int n = 0;
        do {
            digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        } while (value > 0);
        for (; n > 0; --n, text.remove_prefix(1)) {
            if (text.empty() || text.front() != digits[n - 1]) return false;
        }
        return true;
    };
    if (!takeNumber(width) || text.empty() || text.front() != L'x') return false;
    text.remove_prefix(1);
    return takeNumber(height) && text.empty();
}
}  // namespace detail

// What the list shows is the size the renderer switches to.
static_assert([] {
    for (const Resolution& r : kResolutions) {
        if (!detail::SpellsSize(r.text, r.width, r.height)) return false;
    }
    return true;
}());

}  // namespace kivo::settings
