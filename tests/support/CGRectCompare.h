// Rectangles compared and printed in checks: (x, y, width, height).
#pragma once

#include <ostream>

#include "CGGeometry.h"

inline bool operator==(const CGRect& a, const CGRect& b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}
inline std::ostream& operator<<(std::ostream& out, const CGRect& r) {
  return out << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}
