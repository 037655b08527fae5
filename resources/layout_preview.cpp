/*
 * Declares the borderless preview form, whose only control is an image loaded from the IDB_PREVIEW
 * resource and stretched to the control's own 2350 x 1935 size.
 */
#include "resources/layouts.h"
#include "resources/resource_ids.h"

namespace kivo::layouts {
namespace {

using forms::ControlSpec;
using forms::Kind;

constexpr ControlSpec kPreviewControls[] = {
    // The picture, stretched to the control.
    {.name = "Image1",
     .kind = Kind::Image,
     .width = 2350,
     .height = 1935,
     .resourceId = IDB_PREVIEW},
};

}  // namespace

const forms::FormSpec kPreviewForm{
    .caption = L"Form1",
    .style = forms::FormStyle::Borderless,
    .clientWidth = 2505,
    .clientHeight = 1890,
    .controls = kPreviewControls,
};

}  // namespace kivo::layouts
