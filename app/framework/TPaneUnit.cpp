/*
 * Hosts a view loaded from a nib as a pane that can be shown in a window or a container and is
 * released together with its view. Create builds the nib window, finds the pane view and installs
 * a handler on it. That handler follows the view into new windows and releases the pane when the
 * view is disposed. Publish records the pane as its window's pane property and detaches any
 * previous pane, while Detach and Unpublish undo this. A process-wide set tracks constructed panes
 * so that TPaneIsLive can tell a freed pointer from a live one.
 */
#include "TPaneUnit.h"

#include "ApplicationFramework.h"
#include "PascalCarbonCommon.h"
#include "TPreferencesUnit.h"

#include <unordered_set>

namespace {

// A static local, so the set exists before any pane's constructor inserts into it.
std::unordered_set<const TPane*>& LivePanes() {
  static std::unordered_set<const TPane*> panes;
  return panes;
}

OSStatus PaneEventHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto* pane = static_cast<TPane*>(userData);
  switch (GetEventKind(event)) {
    case kEventControlOwningWindowChanged: {
      WindowRef window = NewOwningWindow(event);
      pane->destination = window;
      pane->PrepareDestination(window);
      break;
    }
    case kEventControlDispose:
      // Set before Release so that Release does not dispose a view that is already being disposed.
      pane->disposing = true;
      pane->Release();
      break;
  }
  // Reported as not handled, so the usual dispose and window-change handling still runs after the
  // pane has reacted.
  return eventNotHandledErr;
}

}  // namespace

TPane::TPane() { LivePanes().insert(this); }

TPane::~TPane() { LivePanes().erase(this); }

// True only for the address of a pane that has been constructed and not yet destroyed; a null pane
// is never live.
Boolean TPaneIsLive(const TPane* pane) { return pane != nullptr && LivePanes().count(pane) != 0; }

void TPane::Create(const Str63& name, IBNibRef nib) {
  Err = CreateWindowFromNib(nib, CFSTR(name), &nibWindow);
  paneView = HIViewFind(kTPaneViewID, kTPaneViewSignature, nibWindow);
  if (commandTarget != nullptr) InstallCommandHandler(commandTarget);
  SetViewObject(reinterpret_cast<HIObjectRef>(paneView));
  SetClassString("TPane");
  // Without the pane view no handler is installed, so the pane neither follows window changes nor
  // is released by a dispose.
  if (paneView == nullptr) return;
  static const EventTypeSpec kPaneEvents[] = {{kEventClassControl, kEventControlDispose},
                                              {kEventClassControl, kEventControlOwningWindowChanged}};
  Err = InstallEventHandler(GetControlEventTarget(paneView), PaneEventHandler, 2, kPaneEvents, this, &paneHandler);
}

void TPane::SetPreferences(TPreferenceHandler* handler) { preferences = handler; }
void TPane::SetOwner(TView* view) { owner = view; }
void TPane::SetCommandHandlerTarget(WindowRef window) { commandTarget = window; }
void TPane::PrepareDestination(WindowRef window) { destination = window; }

void TPane::Close() {
  Detach();
  ReleaseViewObject();
}

void TPane::ReleaseViewObject() { DisposeControl(paneView); }

void TPane::Unpublish(WindowRef window) {
  if (window != nullptr && IsValidWindowPtr(window) && TWindowGetPane(window) == this)
    TWindowRemoveProperty(kTWindowPaneTag, window);
}

void TPane::Detach() {
  // A pane with no owner was never published, so there is nothing to undo.
  if (owner == nullptr) return;
  // A window must not name a pane that is no longer in it.
  Unpublish(destination);
  Err = HIViewRemoveFromSuperview(paneView);
  Err = HIViewSetVisible(paneView, false);
}

void TPane::Publish(WindowRef window) {
  owner = static_cast<TView*>(TWindowGetObject(window));
  // A window has one published pane: the previous pane is detached before this one takes the
  // property.
  if (auto* previous = static_cast<TPane*>(TWindowGetPane(window)); previous != nullptr && previous != this)
    previous->Detach();
  TWindowSetProperty(kTWindowPaneTag, this, kObjectReferenceSize, window);
  PrepareDestination(window);
}

void TPane::FillWindow(WindowRef window) {
  HIViewRef root = HIViewGetRoot(window);
  HIRect bounds{};
  Err = HIViewGetBounds(root, &bounds);
  Err = HIViewSetFrame(paneView, &bounds);
  Err = HIViewAddSubview(root, paneView);
  Err = HIViewSetVisible(paneView, true);
}

void TPane::Attach(WindowRef window) {
  Publish(window);
  FillWindow(window);
}

void TPane::AddSubview(ControlRef container) {
  // A container shows one pane at a time.
  if (HIViewCountSubviews(container) == 1) {
    HIViewRef shown = nullptr;
    // Only a single other subview is removed; a container with two or more subviews keeps all of
    // them.
    if (HIViewGetIndexedSubview(container, 1, &shown) == noErr && shown != paneView)
      Err = HIViewRemoveFromSuperview(shown);
  }
  Err = HIViewAddSubview(container, paneView);
  HIRect bounds{};
  Err = HIViewGetBounds(container, &bounds);
  Err = HIViewSetFrame(paneView, &bounds);
  Err = HIViewSetVisible(paneView, true);
}

WindowRef TPane::GetWindow() { return owner != nullptr ? owner->GetViewOwner() : nibWindow; }

void TPane::ProcessCommand(const HICommand& command, EventRef, SInt32& result) {
  if (command.commandID == kHICommandClosePane && closable) {
    Close();
    result = noErr;
  }
}

void TPane::Release() {
  HIViewRef view = paneView;
  const Boolean viewGoing = disposing;
  Unpublish(destination);
  TView::Release();
  if (paneHandler != nullptr) Err = RemoveEventHandler(paneHandler);
  paneHandler = nullptr;
  if (view != nullptr) {
    Err = HIViewRemoveFromSuperview(view);
    // Released while its view lives on: the view goes too, so neither its
    // controls nor their objects are left without an owner.
    if (!viewGoing) DisposeControl(view);
  }
  if (nibWindow != nullptr) Err = ReleaseWindow(nibWindow);
  nibWindow = nullptr;
  if (preferences != nullptr) preferences->Synchronize();
  Free();
}
