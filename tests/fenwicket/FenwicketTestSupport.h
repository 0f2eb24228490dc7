// Shared by the text view tests: a shown window holding one bound text
// view, a client that records what it hears, and helpers that type, click
// and send commands the way the hosts do.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CFString.h"
#include "CGRectCompare.h"
#include "CommandEvents.h"
#include "HeadlessHost.h"
#include "MacMemory.h"
#include "MacWindows.h"
#include "ViewInternal.h"
#include "fenwicket/Fenwicket.h"
#include "WasteText.h"
#include "TextViews.h"
#include "CFStringText.h"


// Supplies the fixture and helpers shared by the text view tests. TextViewTest::SetUp registers
// the view class, then creates a shown, selected document window, adds one text view and binds an
// engine with both scroll bars. It then registers the fixture's Recorder as a callback client and
// gives the view keyboard focus; TearDown disposes the window. RecordingCallbacks builds a
// callback table whose entries cast their context back to a Recorder and append what they hear to
// its vectors and log, while the filter, input, gutter and drag answers come from the Recorder's
// fields. Other helpers replace the whole text, feed typed text, send command events to the view
// and build mouse-downs.
inline void RegisterOnce() { RegisterTextViewClassOnce(); }

inline std::string Utf8(CFStringRef s) { return CFStringText(s, "<nil>"); }

inline std::string TextOf(WEReference we) { return WasteText(we); }


// One record per call a client hears: "<client>:<slot> <details>".
struct Recorder {
  // Only the filter, flux, gutter, content and accept callbacks append here, so the log shows
  // their relative order across slots.
  std::vector<std::string> log;
  // One (offset, delta) pair per flux call; fluxPrevious holds that call's third argument at the
  // same index.
  std::vector<std::pair<SInt32, SInt32>> flux;
  std::vector<UInt8> fluxPrevious;
  std::vector<UInt8> keys;
  // Returned as is by the text filter callback.
  Boolean filterAnswer = true;
  // When false, the input callback clears the engine's flag; when true it leaves the incoming
  // value untouched.
  Boolean accept = true;
  // Only ever sets handled to true, never back to false.
  Boolean handleGutter = false;
  // Returned by the receive-drag callback; the default refuses every drag.
  OSStatus dragAnswer = dragNotAcceptedErr;
  int idle = 0;
  std::vector<SInt32> cursors;
  std::vector<std::pair<std::string, CFRange>> words;
  std::vector<CGPoint> contentClicks;
  std::vector<SInt32> gutterClicks;
  std::vector<std::pair<SInt32, CGRect>> gutterCells;
  int backgrounds = 0;
  std::vector<FlavorType> dragTypes;
  // Prefixes each log entry and makes the contextual menu item title, e.g. "Client A".
  std::string name = "A";
};

// The context must point at a Recorder that outlives its registration, since every callback
// dereferences it.
inline Recorder& R(void* context) { return *static_cast<Recorder*>(context); }

inline WasteCustomCallbacks RecordingCallbacks() {
  WasteCustomCallbacks c{};
  c.TEXTFILTER = [](UInt8 key, SInt32, UInt32, UInt32, WEReference, void* ctx) -> Boolean {
    R(ctx).keys.push_back(key);
    R(ctx).log.push_back(R(ctx).name + ":filter");
    return R(ctx).filterAnswer;
  };
  c.CONTEXTUALMENU = [](MenuRef menu, WEReference, void* ctx) {
    // The appended item carries the command 'clnt', so a presenter choosing it sends that command.
    AppendMenuItemTextWithCFString(menu, CFStringMakeConstantUTF8(("Client " + R(ctx).name).c_str()), 0, 'clnt',
                                   nullptr);
  };
  c.RECEIVEDRAG = [](const void*, FlavorType type, SInt32, DragRef, WEReference, void* ctx) -> OSStatus {
    R(ctx).dragTypes.push_back(type);
    return R(ctx).dragAnswer;
  };
  c.TRACKCURSOR = [](SInt32 anchor, WEReference, void* ctx) { R(ctx).cursors.push_back(anchor); };
  c.TRACKWORD = [](CFStringRef word, const CFRange& range, WEReference, void* ctx) {
    // A null word is stored as "<nil>" so the range is still recorded.
    R(ctx).words.emplace_back(word ? Utf8(word) : "<nil>", range);
  };
  c.USERFLUX = [](SInt32 offset, SInt32 delta, UInt8 previous, WEReference, void* ctx) {
    R(ctx).flux.emplace_back(offset, delta);
    R(ctx).fluxPrevious.push_back(previous);
    R(ctx).log.push_back(R(ctx).name + ":flux");
  };
  c.CLICKGUTTER = [](SInt32 line, Boolean& handled, WEReference, void* ctx) {
    R(ctx).gutterClicks.push_back(line);
    R(ctx).log.push_back(R(ctx).name + ":gutter");
    if (R(ctx).handleGutter) handled = true;
  };
  c.CLICKCONTENT = [](const CGPoint& p, SInt16, UInt32, WEReference, void* ctx) {
    R(ctx).contentClicks.push_back(p);
    R(ctx).log.push_back(R(ctx).name + ":content");
  };
  c.DRAWGUTTER = [](CGContextRef, SInt32 line, const CFRange&, const CGRect& cell, WEReference, void* ctx) {
    R(ctx).gutterCells.emplace_back(line, cell);
  };
  c.DRAWBACKGROUND = [](CGContextRef, const CGRect&, WEViewReference, WEReference, void* ctx) {
    R(ctx).backgrounds++;
  };
  c.IDLETYPING = [](WEReference, void* ctx) { R(ctx).idle++; };
  c.ACCEPTINPUT = [](Boolean& accept, WEReference, void* ctx) {
    R(ctx).log.push_back(R(ctx).name + ":accept");
    // Only turns acceptance off, so this client never overrides another client that already
    // refused.
    if (!R(ctx).accept) accept = false;
  };
  return c;
}

// A shown, active window with one bound text view at (10, 20), 300 x 200.
struct TextViewTest : ::testing::Test {
  WindowRef window = nullptr;
  HIViewRef view = nullptr;
  WEReference we = nullptr;
  Recorder client;

  // Origin (10, 20) in the window, 300 wide and 200 high.
  static constexpr CGRect kFrame{{10, 20}, {300, 200}};

  void SetUp() override {
    RegisterOnce();
    // Rect order is top, left, bottom, right: a window 500 wide and 400 high.
    Rect bounds = {100, 100, 500, 600};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window), noErr);
    ShowWindow(window);
    SelectWindow(window);
    view = NewTextView(window, kFrame);
    we = WasteCreateController(view, window, WasteOption(kWasteViewVerticalScrollbar) |
                                                 WasteOption(kWasteViewHorizantalScrollbar));
    ASSERT_NE(we, nullptr);
    // Registers the fixture's own client; tests change its fields to change the answers.
    WasteCallbacks(client);
    SetKeyboardFocus(window, view, kControlFocusNextPart);
  }
  void TearDown() override {
    if (window) DisposeWindow(window);
  }
  void WasteCallbacks(Recorder& r) { WasteRegisterCallbackClient(view, RecordingCallbacks(), &r); }

  void SetText(const std::string& text) {
    // Replacing the range from 0 to the current length swaps out all text, then WECalText lays the
    // lines out again.
    WEPut(0, WEGetTextLength(we), text.data(), text.size(), kCFStringEncodingUTF8, 0, 0,
          nullptr, nullptr, we);
    WECalText(we);
  }
  void Type(const std::u16string& text, UInt32 keyCode = 0, UInt32 modifiers = 0) {
    // The length passed is the count of UTF-16 units, not bytes.
    WETextInput(reinterpret_cast<const UniChar*>(text.data()), text.size(), keyCode, modifiers, we);
  }
  OSStatus Command(UInt32 id, MenuRef menu = nullptr, MenuItemIndex item = 0,
                   EventKind kind = kEventCommandProcess) {
    return SendCommandEvent(HIViewGetEventTarget(view), id, menu, item, kind);
  }
  // A mouse-down at the window point, as the hosts deliver it.
  void Click(CGPoint where, UInt16 button = 1, UInt32 modifiers = 0) {
    EventRef e = nullptr;
    // Each parameter below takes its size from the value it copies.
    CreateEvent(nullptr, kEventClassMouse, kEventMouseDown, 0, 0, &e);
    SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof where, &where);
    SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    SetEventParameter(e, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
    ViewHandleMouseDown(window, e);
    ReleaseEvent(e);
  }
  LongRect ViewRect() {
    LongRect r{};
    WEGetViewRect(&r, we);
    return r;
  }
  LongRect DestRect() {
    LongRect r{};
    WEGetDestRect(&r, we);
    return r;
  }
  ControlRef Bar(int index) {  // 1 horizontal, 2 vertical
    HIViewRef bar = nullptr;
    HIViewGetIndexedSubview(view, index, &bar);
    return bar;
  }
};
