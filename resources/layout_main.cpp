/*
 * Declares the main form: borderless, with a timer that fires every kCursorWatchIntervalMs and a
 * picture box that starts hidden; the timer is given no place or size, only its interval.
 */
#include "resources/layouts.h"

namespace kivo::layouts {
namespace {

using forms::ControlSpec;
using forms::Kind;

constexpr ControlSpec kMainControls[] = {
    {.name = "Timer1", .kind = Kind::Timer, .timer = {.intervalMs = kCursorWatchIntervalMs}},
    {.name = "Picture1",
     .kind = Kind::PictureBox,
     .width = 1215,
     .height = 495,
     .tabIndex = 0,
     .flags = forms::kHidden},
};

}  // namespace

const forms::FormSpec kMainForm{
    .caption = L"Form1",
    .style = forms::FormStyle::Borderless,
    .clientWidth = 4680,
    .clientHeight = 3195,
    .controls = kMainControls,
};

}  // namespace kivo::layouts
