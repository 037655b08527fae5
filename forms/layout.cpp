/*
 * A linear scan returns the first control whose name and array index both match, else nullptr.
 */
#include "forms/layout.h"

namespace kivo::forms {

const ControlSpec* FindControl(std::span<const ControlSpec> controls, std::string_view name,
                               int index) {
    for (const ControlSpec& c : controls) {
        if (c.name == name && c.index == index) return &c;
    }
    return nullptr;
}

}  // namespace kivo::forms
