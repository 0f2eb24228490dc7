// Keyboard access to every control of a window, as GTK dialogs give it.
#pragma once

#include "MacWindows.h"

// With it, the focus moves through every control of the window (buttons,
// check boxes, radio buttons and pop-ups as well as text and lists) in
// reading order: rows from the top, left to right within a row, a tall view
// making one row with what stands beside it; Space presses a focused button
// or check box and opens a focused pop-up. Without it (the default) only
// the views that take typing take the focus, in the order of the view tree.
OSStatus HIWindowSetKeyboardReachesEveryControl(WindowRef inWindow, Boolean inEvery);
Boolean HIWindowKeyboardReachesEveryControl(WindowRef inWindow);
