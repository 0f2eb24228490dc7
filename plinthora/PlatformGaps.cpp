#include "plinthora/PlatformGaps.h"

#include <algorithm>

UInt16 PlinthoraMenuHeight(MenuRef menu) {
  constexpr UInt16 kRowHeight = 19, kMenuPadding = 8;
  if (!IsValidMenu(menu)) return 0;
  // A menu of thousands of items is as tall as the largest height, not a wrapped one.
  const UInt32 height = UInt32(CountMenuItems(menu)) * kRowHeight + kMenuPadding;
  return UInt16(std::min<UInt32>(height, 0xFFFF));
}
