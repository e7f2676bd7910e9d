/*
 * Draws a random opaque HSL colour for a class, with lightness below 200.
 */
#include "common/classcolour.h"

#include <cstdlib>

namespace orvo {

QColor randomClassColour() {
  const int lightness = std::rand() % 200;
  const int saturation = std::rand() % 256;
  const int hue = std::rand() % 360;
  return QColor::fromHsl(hue, saturation, lightness);
}

}  // namespace orvo
