// Real pointer input through the X server's test extension, bound at run
// time (the tests do not link X): the pointer moved on the screen and its
// first button pressed and let go.
#pragma once

#include <dlfcn.h>
#include <gdk/gdkx.h>

struct XTestPointer {
  using Motion = int (*)(Display*, int, int, int, unsigned long);
  using Button = int (*)(Display*, unsigned int, int, unsigned long);
  Motion motion = nullptr;
  Button button = nullptr;
  Display* display = nullptr;
  // False where the display is not X's or the extension is not there.
  bool Load() {
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return false;
    void* lib = dlopen("libXtst.so.6", RTLD_NOW);
    if (lib == nullptr) return false;
    motion = reinterpret_cast<Motion>(dlsym(lib, "XTestFakeMotionEvent"));
    button = reinterpret_cast<Button>(dlsym(lib, "XTestFakeButtonEvent"));
    display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    return motion && button && display;
  }
  void MoveTo(int x, int y) {
    motion(display, -1, x, y, 0);
    gdk_display_flush(gdk_display_get_default());
  }
  void Press(bool down) {
    button(display, 1, down, 0);
    gdk_display_flush(gdk_display_get_default());
  }
};
