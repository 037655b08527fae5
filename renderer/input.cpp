/*
 * Turns each user input into the reason the show ends. Keys, buttons, losing the activation,
 * suspend and close end it at once; a pointer move ends it only once it passes a DPI-scaled
 * threshold from the first position seen. The DPI overload of Decide refreshes the threshold and
 * then applies the same rule.
 */
#include "renderer/input.h"

namespace kivo::renderer {
namespace {

// Widened to 64 bits so that the difference of two extreme int32 positions cannot overflow.
int64_t Distance(int32_t a, int32_t b) {
    const int64_t d = static_cast<int64_t>(a) - b;
    return d < 0 ? -d : d;
}

}  // namespace

std::string_view EndReasonName(EndReason reason) {
    switch (reason) {
        case EndReason::None:
            return "";
        case EndReason::Key:
            return "key";
        case EndReason::MouseButton:
            return "mouse_button";
        case EndReason::MouseMove:
            return "mouse_move";
        case EndReason::Deactivated:
            return "deactivated";
        case EndReason::Suspend:
            return "suspend";
        case EndReason::Close:
            return "close";
        case EndReason::Quit:
            return "quit";
    }
    return "";
}

int MoveThreshold(int dpi) {
    // As MulDiv(5, dpi, 96) rounds.
    const int64_t scaled = int64_t{kMoveThresholdAt96Dpi} * dpi;
    // Adding 48 (half of 96) before dividing rounds halves away from zero, and negative products
    // are mirrored so they round the same way; e.g. 144 DPI gives 720, and (720 + 48) / 96 = 8.
    const int64_t rounded = scaled >= 0 ? (scaled + 48) / 96 : -((-scaled + 48) / 96);
    return static_cast<int>(rounded);
}

EndReason EndOnInput::Decide(Input input, int32_t x, int32_t y, int dpi) {
    threshold_ = MoveThreshold(dpi);
    return Decide(input, x, y);
}

EndReason EndOnInput::Decide(Input input, int32_t x, int32_t y) {
    switch (input) {
        case Input::Key:
            return EndReason::Key;
        case Input::MouseButton:
            return EndReason::MouseButton;
        case Input::Deactivated:
            return EndReason::Deactivated;
        case Input::Suspend:
            return EndReason::Suspend;
        case Input::Close:
            return EndReason::Close;
        case Input::MouseMove:
            break;
    }
    if (!haveReference_) {
        haveReference_ = true;
        referenceX_ = x;
        referenceY_ = y;
        return EndReason::None;
    }
    if (Distance(x, referenceX_) > threshold_ || Distance(y, referenceY_) > threshold_) {
        return EndReason::MouseMove;
    }
    return EndReason::None;
}

}  // namespace kivo::renderer
