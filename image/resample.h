// Resizing a picture by area averaging: each new pixel is the mean of the old
// pixels under it, weighted by how much of each it covers. Used to fit a
// picture to a control once, instead of stretching it on every paint.
// Portable.
#pragma once

#include "image/pixel_buffer.h"

namespace kivo::image {

// Fills `dst` with `src` resized to dst's size (any sizes of at least 1x1 and
// at most kMaxBmpDimension a side; nothing happens otherwise). Red, green and
// blue are averaged each on its own and rounded to the nearest value; alpha is
// written as 0xFF.
void ResampleArea(ConstPixelBuffer src, PixelBuffer dst);

}  // namespace kivo::image
