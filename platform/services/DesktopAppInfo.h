// Internal to the platform library: GIO, with its desktop application entries
// where this GIO offers them (QUORVEL_HAVE_DESKTOP_APP_INFO is then 1).
#pragma once

#include <gio/gio.h>
#if __has_include(<gio/gdesktopappinfo.h>)
#include <gio/gdesktopappinfo.h>
#define QUORVEL_HAVE_DESKTOP_APP_INFO 1
#elif __has_include(<gio-unix-2.0/gio/gdesktopappinfo.h>)
#include <gio-unix-2.0/gio/gdesktopappinfo.h>
#define QUORVEL_HAVE_DESKTOP_APP_INFO 1
#endif

#include "CFURL.h"

// True for a CFURL (and not nil).
inline bool LSIsURL(CFTypeRef cf) { return cf != nullptr && CFGetTypeID(cf) == CFURLGetTypeID(); }
