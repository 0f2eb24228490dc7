// Drags into text views, the per-view tracking timer (typing pauses,
// selection changes, the status control) and delayed word tracking.
#include <cstdio>
#include <vector>

#include "CFString.h"
#include "MacMemory.h"
#include "MacWindows.h"
#include "PascalCarbonCommon.h"
#include "fenwicket/FenwicketInternal.h"

using namespace fenwicket;

namespace {

constexpr ControlID kStatusControlID = {'word', 128};

// The bound text view under the drag in the window, or nil.
WasteData* ViewUnderDrag(WindowRef window, DragRef drag) {
  Point mouse{};
  if (window == nullptr || GetDragMouse(drag, &mouse, nullptr) != noErr) return nullptr;
  // GlobalToLocal works in the current port, so the port must be set to the window beforehand.
  SetPortWindowPort(window);
  GlobalToLocal(&mouse);
  HIViewRef root = HIViewGetRoot(window);
  HIViewRef hit = nullptr;
  const CGPoint local{CGFloat(mouse.h), CGFloat(mouse.v)};
  if (root == nullptr || HIViewGetSubviewHit(root, &local, true, &hit) != noErr || hit == nullptr) return nullptr;
  // The walk goes from the hit view up to the nearest text view, which counts only when it has an
  // engine.
  WasteData* data = TextViewAtOrAbove(hit);
  return data && data->CONTROLLER ? data : nullptr;
}

// Focus is set only when the view's subtree lacks it, so repeated drag messages do not refocus the
// view.
void Focus(WasteData* data) {
  WindowRef window = HIViewGetWindow(data->VIEW);
  if (window && !HIViewSubtreeContainsFocus(data->VIEW)) SetKeyboardFocus(window, data->VIEW, kControlFocusNextPart);
}

// RANGE holds the start in location and the end in length, as UpdateWordTracking stores it. The
// word is nil when streaming fails, but the client is still notified.
void ReportWord(WasteData* data) {
  const CFRange range = data->WORDTRACKING.RANGE;
  CFStringRef word = nullptr;
  Handle h = NewHandle(0);
  if (h && WEStreamRange(SInt32(range.location), SInt32(range.length), kFlavorTypeUnicodeText, 0, h,
                         data->CONTROLLER) == noErr) {
    word = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(*h),
                                        CFIndex(GetHandleSize(h) / Size(sizeof(UniChar))));
  }
  if (h) DisposeHandle(h);
  NotifyTrackWord(data, word, range);
  if (word) CFRelease(word);
}

void ReportEnd(WasteData* data) {
  const CFRange range = data->WORDTRACKING.RANGE;
  // The end is passed one past the stored one: a RANGE of {5,9} is reported as {5,10}, with no
  // word.
  NotifyTrackWord(data, nullptr, CFRangeMake(range.location, range.length + 1));
}

// Writes the selection start into the window's status control, only when
// its text changes (the timer runs twenty times a second).
void UpdateStatusControl(SInt32 start) {
  // The status control is looked up in the active non-floating window, not in the view's own
  // window.
  WindowRef window = ActiveNonFloatingWindow();
  ControlRef status = nullptr;
  if (window == nullptr || GetControlByID(window, &kStatusControlID, &status) != noErr || status == nullptr) return;
  char text[16];
  // Sixteen bytes hold the decimal form of any int, including its sign.
  std::snprintf(text, sizeof text, "%d", int(start));
  CFStringRef value = CFStringCreateWithCString(nullptr, text, kCFStringEncodingASCII);
  CFStringRef current = HIViewCopyText(status);
  if (value && (current == nullptr || CFStringCompare(current, value, 0) != kCFCompareEqualTo))
    HIViewSetText(status, value);
  if (current) CFRelease(current);
  if (value) CFRelease(value);
}

}  // namespace

namespace fenwicket {

OSErr DragTrackingHandler(DragTrackingMessage message, WindowRef window, void*, DragRef drag) {
  WasteData* data = ViewUnderDrag(window, drag);
  if (data == nullptr) return dragNotAcceptedErr;
  // The view takes focus even when it accepts no input and the drag is then refused.
  Focus(data);
  if (!AcceptsInput(data)) return dragNotAcceptedErr;
  return OSErr(WETrackDrag(message, drag, data->CONTROLLER));
}

OSErr DragReceiveHandler(WindowRef window, void*, DragRef drag) {
  WasteData* data = ViewUnderDrag(window, drag);
  // When there is no view or the view accepts no input, -1 is returned rather than
  // dragNotAcceptedErr.
  if (data == nullptr || !AcceptsInput(data)) return -1;
  SInt32 accepted = 0;
  bool clientTook = false;
  DragForEachFlavor(drag, [&](UInt16, DragItemRef item, FlavorType type, Size size) {
    // Text flavors count as accepted even when no client takes them, because the engine reads them
    // itself.
    if (type == 'RTF ' || type == kFlavorTypeText || type == kFlavorTypeUTF8Text || type == kFlavorTypeUnicodeText)
      ++accepted;
    // The buffer is zero-filled and one byte larger than the flavor, so the data always ends in a
    // zero byte. A negative size is treated as zero.
    std::vector<UInt8> block(size_t(size > 0 ? size : 0) + 1, 0);
    if (GetFlavorData(drag, item, type, block.data(), &size, 0) == noErr &&
        AskReceiveDrag(data, block.data(), type, drag) == noErr) {
      ++accepted;
      clientTook = true;
    }
    return false;
  });
  // The drop is refused only when there is no text flavor and no client took anything.
  if (accepted == 0) return dragNotAcceptedErr;
  OSStatus status = WEReceiveDrag(drag, data->CONTROLLER);
  // What a client took is taken, even when the engine found nothing to read.
  if (status != noErr && clientTook) status = noErr;
  if (WindowRef w = HIViewGetWindow(data->VIEW)) SetKeyboardFocus(w, data->VIEW, kControlFocusNextPart);
  return OSErr(status);
}

// The hook leaves every flavor unchanged and always reports success.
OSErr TranslateDragHook(DragRef, DragItemRef, FlavorType, Handle, WEReference) { return noErr; }

void TrackingTimer(EventLoopTimerRef, void* userData) {
  auto* data = static_cast<WasteData*>(userData);
  WEReference we = data->CONTROLLER;
  // The timer does nothing while the view has no engine or the engine is inactive.
  if (we == nullptr || !WEIsActive(we)) return;

  // IDLETIME holds the tick of the last typing, and zero means no pause is pending. It is cleared
  // before the notification so each pause is reported only once.
  if (data->IDLETIME != 0 && TickCount() > data->IDLETIME + kIdleTypingDelay) {
    data->IDLETIME = 0;
    NotifyIdleTyping(data);
  }

  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  UpdateStatusControl(start);
  // LASTSELECTION stores the start in location and the end in length. The client is notified only
  // when either one changes.
  if (start != data->LASTSELECTION.location || end != data->LASTSELECTION.length) {
    data->LASTSELECTION = CFRangeMake(start, end);
    NotifyTrackCursor(data, WEGetSelectionAnchor(we));
  }

  WasteWordTracking& wt = data->WORDTRACKING;
  // DELAY is the event time of the last edit. Once USERDELAY has passed, a session starts and the
  // word is reported, and the zeroed DELAY stops the report from repeating.
  if (wt.DELAY > 0 && GetCurrentEventTime() > wt.DELAY + wt.USERDELAY) {
    wt.SESSION = true;
    wt.DELAY = 0;
    ReportWord(data);
  }
  if (wt.SESSION) {
    const SInt32 anchor = WEGetSelectionAnchor(we);
    // The length field holds the end offset, so with a RANGE of {5,9} an anchor at 9 keeps the
    // session and an anchor at 10 ends it.
    if (anchor < wt.RANGE.location || anchor > wt.RANGE.length) {
      wt.SESSION = false;
      wt.DELAY = 0;
      ReportEnd(data);
    }
  }
}

void UpdateWordTracking(WasteData* data, SInt32 offset, SInt32 delta) {
  WasteWordTracking& wt = data->WORDTRACKING;
  WEReference we = data->CONTROLLER;
  wt.DELAY = GetCurrentEventTime();
  // A negative delta moves the offset back over the change: offset 10 with delta -3 becomes 7.
  if (delta < 0) offset += delta;
  bool found = false;
  SInt32 start = 0, end = 0;
  if (offset >= 0 && offset < WEGetTextLength(we)) {
    // WEFindWord is called at offset+1 on the trailing edge to find the word containing the
    // character at offset. The character class test then rejects spaces and punctuation.
    WEFindWord(offset + 1, kTrailingEdge, &start, &end, we);
    SInt32 cls = 0;
    found = end > start && WEGetCharacterProperty(offset, weCharClassProperty, &cls, we) == noErr &&
            cls != weCharClassSpace && cls != weCharClassPunctuation;
  }
  if (found) {
    wt.RANGE = CFRangeMake(start, end);
  } else {
    // Nothing to count down for: a pause after a space must not report
    // the word typed before it.
    wt.DELAY = 0;
  }
  // An edit that lands off a word ends any running session.
  if (!found && wt.SESSION) {
    wt.SESSION = false;
    wt.DELAY = 0;
    ReportEnd(data);
  }
  // During a session every edit reports the word immediately, so the timer's delayed report is
  // cancelled.
  if (wt.SESSION) {
    ReportWord(data);
    wt.DELAY = 0;
  }
}

}  // namespace fenwicket
