// Points between views, windows and the screen: every space goes through the
// global one (the window's content origin plus the root-view point).
#include "HIView.h"
#include "MacWindows.h"
#include "WindowInternal.h"

namespace {

// Where the space's origin lies in global coordinates and, for a view's
// space, the view; false when the space's object is missing.
bool SpaceOrigin(HICoordinateSpace space, void* object, HIPoint* origin, HIViewRef* view) {
  *origin = HIPoint{0, 0};
  *view = nullptr;
  switch (space) {
    case kHICoordSpace72DPIGlobal:
    case kHICoordSpaceScreenPixel:
      return true;
    case kHICoordSpaceWindow: {
      auto window = static_cast<WindowRef>(object);
      if (!WindowIsLive(window)) return false;
      Rect structure{};
      GetWindowBounds(window, kWindowStructureRgn, &structure);
      *origin = HIPoint{CGFloat(structure.left), CGFloat(structure.top)};
      return true;
    }
    case kHICoordSpaceView: {
      auto v = static_cast<HIViewRef>(object);
      WindowRef window = v != nullptr ? HIViewGetWindow(v) : nullptr;
      if (!WindowIsLive(window)) return false;
      *origin = WindowContentBounds(window).origin;
      *view = v;
      return true;
    }
  }
  return false;
}

// The point in global coordinates; false when the space's object is missing.
bool ToGlobal(HIPoint* p, HICoordinateSpace space, void* object) {
  HIPoint origin;
  HIViewRef view;
  if (!SpaceOrigin(space, object, &origin, &view)) return false;
  if (view != nullptr && HIViewConvertPoint(p, view, nullptr) != noErr) return false;
  p->x += origin.x;
  p->y += origin.y;
  return true;
}

bool FromGlobal(HIPoint* p, HICoordinateSpace space, void* object) {
  HIPoint origin;
  HIViewRef view;
  if (!SpaceOrigin(space, object, &origin, &view)) return false;
  HIPoint local{p->x - origin.x, p->y - origin.y};
  if (view != nullptr && HIViewConvertPoint(&local, nullptr, view) != noErr) return false;
  *p = local;
  return true;
}

}  // namespace

void HIPointConvert(HIPoint* ioPoint, HICoordinateSpace inSourceSpace, void* inSourceObject,
                    HICoordinateSpace inDestinationSpace, void* inDestinationObject) {
  if (ioPoint == nullptr) return;
  HIPoint p = *ioPoint;
  if (!ToGlobal(&p, inSourceSpace, inSourceObject)) return;
  if (!FromGlobal(&p, inDestinationSpace, inDestinationObject)) return;
  *ioPoint = p;
}
