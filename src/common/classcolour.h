#pragma once
// Random class colours shared by every window that colours classes, curves or
// labels at random.

#include <QColor>

namespace orvo {

// An opaque HSL colour from three rand() draws taken in the order lightness
// (% 200), saturation (% 256), hue (% 360), each its own statement.
QColor randomClassColour();

}  // namespace orvo
