// TNoticeBarUnit: a bar above a view, inside its window, that tells the user
// something about what the view shows (a file read with bytes of another
// encoding) without asking anything: a line of text beside a sign, and a
// button that hides the bar. Never a dialog, so the window and its text are
// there and usable at once, whichever way the file was opened.
#pragma once

#include "HIView.h"
#include "PascalCarbonCommon.h"

// The bar's height; the view it stands above gives up that much of its top.
constexpr CGFloat kNoticeBarHeight = 28;
// The command of the bar's hide button (sent to the window after the bar hid).
constexpr UInt32 kNoticeBarHideCommand = 'ntHd';

// Shows the message in a bar above the view, which moves down to make room;
// a bar already above it takes the new message. False when the view is in
// no superview (there is no place for a bar).
Boolean ShowNoticeBar(HIViewRef view, const Str255& message);
// Hides the bar above the view and gives the view its room back; nothing
// when no bar shows.
void HideNoticeBar(HIViewRef view);
// The message of the bar that shows above the view; empty when none shows.
Str255 NoticeBarMessage(HIViewRef view);
// The bar that shows above the view, nil when none shows.
HIViewRef NoticeBarOf(HIViewRef view);
