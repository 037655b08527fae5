// When the show ends on the user. Any key, mouse button or wheel, losing the
// activation, a suspend or a request to close ends it at once; a mouse move
// ends it only once the pointer has gone further than a few pixels from where
// it was first seen, so that a nudge of the desk does not. Portable: the
// Win32 shell turns messages into inputs, and the rule is tested natively.
#pragma once

#include <cstdint>
#include <string_view>

namespace kivo::renderer {

enum class Input {
    Key,          // a key went down (system keys too)
    MouseButton,  // any button went down, or a wheel turned
    MouseMove,    // the pointer is at a position, in screen pixels
    Deactivated,  // another program took the activation
    Suspend,      // the machine is going to sleep
    Close,        // the window was asked to close
};

// Why the show ended, as the diagnostic file names it.
enum class EndReason {
    None,         // it has not
    Key,          // "key"
    MouseButton,  // "mouse_button"
    MouseMove,    // "mouse_move"
    Deactivated,  // "deactivated"
    Suspend,      // "suspend"
    Close,        // "close"
    Quit,         // "quit": WM_QUIT reached the loop
};
std::string_view EndReasonName(EndReason reason);

// How far (in pixels, on either axis) the pointer may go without ending the
// show: 5 at 96 DPI, scaled to the monitor's DPI and rounded to the nearest
// pixel, half away from zero.
constexpr int kMoveThresholdAt96Dpi = 5;
int MoveThreshold(int dpi);

class EndOnInput {
public:
    explicit EndOnInput(int dpi = 96) : threshold_(MoveThreshold(dpi)) {}
    void SetDpi(int dpi) { threshold_ = MoveThreshold(dpi); }

    // The reason `input` ends the show, or EndReason::None. (x, y) is the
    // pointer's position for a mouse move. The first position seen is the
    // reference: a window that appears under the pointer is sent a move
    // without any movement.
    EndReason Decide(Input input, int32_t x = 0, int32_t y = 0);
    // The same, with the threshold of `dpi`: the DPI of the window the
    // pointer moved over (each monitor has its own).
    EndReason Decide(Input input, int32_t x, int32_t y, int dpi);
    // The pointer is at (x, y) by no doing of the user's (a display mode
    // switch moved it): the new reference.
    void Rebase(int32_t x, int32_t y) {
        haveReference_ = true;
        referenceX_ = x;
        referenceY_ = y;
    }

private:
    int threshold_;
    bool haveReference_ = false;
    int32_t referenceX_ = 0;
    int32_t referenceY_ = 0;
};

}  // namespace kivo::renderer
