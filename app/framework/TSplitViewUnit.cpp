/*
 * TSplitView holds one pane on each side of a split view control: the first side is top or left,
 * the second is bottom or right. Panes can be set, swapped or removed. A swap keeps the last pane
 * swapped out parked and hidden inside the control, so GoBack can show it again. When the control
 * is asynchronous, removal is deferred: Notification later forgets and closes the pending pane.
 * The divider position is stored in the window's preferences, restored by Create and saved on
 * request, and only when a preference key is set.
 */
#include "TSplitViewUnit.h"

#include "PascalCarbonCommon.h"
#include "TPaneUnit.h"
#include "TPreferencesUnit.h"
#include "TWindowUnit.h"
#include "plinthora/Plinthora.h"

namespace {

// Any side value that is neither first nor second matches both helpers as false, so slot lookups
// below give nullptr.
bool FirstSide(SInt16 side) { return side == kSplitViewTopPane || side == kSplitViewLeftPane; }
bool SecondSide(SInt16 side) { return side == kSplitViewBottomPane || side == kSplitViewRightPane; }
ControlRef ViewOf(TPane* pane) { return pane != nullptr ? pane->paneView : nullptr; }

}  // namespace

// Panes assigned before Create get their owner here; the position is restored last, once the
// control and both pane views are in place.
void TSplitView::Create(ControlRef inControl) {
  TControl::Create(inControl);
  SetClassString("TSplitView");
  if (firstPane != nullptr) firstPane->SetOwner(this);
  if (secondPane != nullptr) secondPane->SetOwner(this);
  SplitViewSetNotificationCallback(control, Notification, this);
  SplitViewSetupPanes(control, ViewOf(firstPane), ViewOf(secondPane));
  RestorePreferences();
}

void TSplitView::SetPreferenceKey(const Str63& key) { preferenceKey = key; }

void TSplitView::SavePreferences() {
  if (!preferenceKey.empty()) SavePosition();
}

void TSplitView::RestorePreferences() {
  if (!preferenceKey.empty()) RestorePosition();
}

// With window key "Main" and preference key "Sidebar" this gives
// "Main.TSplitViewPosition.Sidebar"; with no window the key begins with ".".
Str255 TSplitView::PositionKey() {
  const Str63 windowKey = window != nullptr ? window->preferenceKey : Str63();
  return windowKey + "." + "TSplitViewPosition" + "." + preferenceKey;
}

void TSplitView::SavePosition() {
  if (window == nullptr || window->preferences == nullptr || control == nullptr) return;
  const SInt16 position = SplitViewGetPosition(control);
  // A collapsed side has no position: the one it had stays stored.
  if (position < 0) return;
  window->preferences->SetIntegerValue(PositionKey(), position);
  window->preferences->Synchronize();
}

void TSplitView::RestorePosition() {
  // Stored and read under the same whole key, however long it is.
  if (window == nullptr || window->preferences == nullptr || control == nullptr) return;
  const Str255 key = PositionKey();
  if (!window->preferences->ContainsValue(key)) return;
  SplitViewSetPosition(control, SInt16(window->preferences->GetIntegerValue(key)));
}

// Keeps the pane's view inside the split view but hidden, adding it as a subview only when it
// lives elsewhere, so GoBack can show it without rebuilding it.
void TSplitView::Park(TPane* pane) {
  ControlRef view = ViewOf(pane);
  if (view == nullptr || control == nullptr) return;
  if (HIViewGetSuperview(view) != control) Err = HIViewAddSubview(control, view);
  Err = HIViewSetVisible(view, false);
}

// Clears the side only while it still shows this pane's view, so a pane that was already replaced
// never clears its successor.
void TSplitView::Forget(TPane* pane, SInt16 side) {
  ControlRef view = ViewOf(pane);
  if (control != nullptr && view != nullptr && SplitViewGetPane(control, side) == view)
    SplitViewSetPane(control, side, nullptr);
}

// Setting the same pane again closes nothing; the parked previous pane and a pending close are
// left for SwapPane and Notification to close.
void TSplitView::SetPane(SInt16 side, TPane* pane) {
  if (pane != nullptr) pane->SetOwner(this);
  TPane** slot = FirstSide(side) ? &firstPane : SecondSide(side) ? &secondPane : nullptr;
  TPane* old = slot != nullptr && *slot != pane ? *slot : nullptr;
  if (slot != nullptr) *slot = pane;
  // The split view lets go of the old view before it is disposed.
  if (control != nullptr) SplitViewSetPane(control, side, ViewOf(pane));
  if (old != nullptr && old != previousPane && old != closingPane) old->Close();
}

void TSplitView::SetPaneWithHIView(SInt16 side, ControlRef view) {
  if (control != nullptr) SplitViewSetPane(control, side, view);
}

// Trace: with A on top, SwapPane(top, B) parks A as previous; SwapPane(top, C) then makes B
// previous and drops A, which is forgotten and closed unless still shown or pending close.
void TSplitView::SwapPane(SInt16 side, TPane* pane) {
  if (pane != nullptr) pane->SetOwner(this);
  swapSide = side;
  TPane** slot = FirstSide(side) ? &firstPane : SecondSide(side) ? &secondPane : nullptr;
  TPane* dropped = nullptr;
  if (slot != nullptr && *slot != pane) {
    // Only the last pane swapped out can come back: the one before it goes.
    if (previousPane != *slot) dropped = previousPane;
    previousPane = *slot;
    *slot = pane;
  }
  if (control != nullptr) SplitViewSetPane(control, side, ViewOf(pane));
  Park(previousPane);
  if (dropped != nullptr && dropped != pane && dropped != firstPane && dropped != secondPane &&
      dropped != closingPane) {
    Forget(dropped, side);
    dropped->Close();
  }
}

// Only the control changes: the slot still holds the swapped-in pane, so GetPane returns it and it
// is parked, while previousPane stays set.
void TSplitView::GoBack() {
  if (previousPane == nullptr || control == nullptr) return;
  SplitViewSetPane(control, swapSide, ViewOf(previousPane));
  Park(GetPane(swapSide));
}

// An asynchronous control may still be animating the pane, so its close waits for the next
// notification.
void TSplitView::RemovePane(SInt16 side) {
  TPane** slot = FirstSide(side) ? &firstPane : SecondSide(side) ? &secondPane : nullptr;
  if (slot == nullptr) return;
  TPane* pane = *slot;
  *slot = nullptr;
  if (pane != nullptr) {
    if (control != nullptr && SplitViewGetAsynchronous(control)) {
      closingPane = pane;
      closingSide = side;
    } else {
      Forget(pane, side);
      pane->Close();
    }
  }
  // The other side is shown, named as the split view's orientation names it
  // (a side-by-side view has no top and bottom to show).
  SInt16 shown = FirstSide(side) ? kSplitViewBottomPane : kSplitViewTopPane;
  // A nonzero index from the control replaces the default name of the other side.
  if (control != nullptr)
    if (const SInt16 other = SplitViewGetPaneIndex(control, SplitViewGetPane(control, shown))) shown = other;
  SetVisible(shown);
}

void TSplitView::SetVisible(SInt16 side) { SplitViewSetVisible(control, side); }
void TSplitView::SetLimit(CFRange limit) { SplitViewSetLimit(control, limit); }
void TSplitView::SetPosition(SInt16 position) { SplitViewSetPosition(control, position); }
void TSplitView::SetKind(const Str255& kind) { SplitViewSetKind(control, kind); }
SInt16 TSplitView::GetPosition() { return SplitViewGetPosition(control); }

TPane* TSplitView::GetPane(SInt16 side) {
  if (FirstSide(side)) return firstPane;
  if (SecondSide(side)) return secondPane;
  return nullptr;
}

// context is the TSplitView registered in Create. closingPane is cleared before Close runs, so the
// pending pane is closed only once; previousPane is cleared too, so GoBack cannot show a closed
// pane.
void TSplitView::Notification(SInt16 message, ControlRef pane, ControlRef, void* context) {
  auto* self = static_cast<TSplitView*>(context);
  if (self == nullptr) return;
  self->HandleNotification(message, pane);
  if (TPane* closing = self->closingPane) {
    self->closingPane = nullptr;
    if (closing == self->previousPane) self->previousPane = nullptr;
    self->Forget(closing, self->closingSide);
    closing->Close();
  }
}
