/*
 * Each tab view callback is routed through a free function that checks the pane context against a
 * registry of live TTabPane objects. A pane joins the registry when it is constructed and leaves
 * it on Retire or Release, so a context left behind by a released pane resolves to nullptr. A
 * pane's content is built only when the tab view asks for it. Tab events record the tab's index on
 * the pane and forward close, select and remove to the pane or to its TTabs, and drags go to TTabs
 * virtuals. TTabs frees itself when its tab view is disposed, and panes find their tab by scanning
 * the tab view, since tabs are renumbered.
 */
#include "TTabsUnit.h"

#include <unordered_set>

#include "PascalCarbonCommon.h"
#include "TWindowUnit.h"
#include "plinthora/Plinthora.h"

namespace {

// Allocated once and never freed, so panes released late during program exit still find the set.
std::unordered_set<const void*>& LivePanes() {
  static auto* panes = new std::unordered_set<const void*>;
  return *panes;
}

// Only the pointer value is compared, so a stale context is never dereferenced.
TTabPane* LivePane(void* context) {
  return context != nullptr && LivePanes().count(context) ? static_cast<TTabPane*>(context) : nullptr;
}

// Builds the pane's content on demand: it prepares the destination window, creates the view from
// Resource and NibRef, and loads it when AutoLoad is set. The returned view becomes the tab's
// content; a context that is not live gives no view.
ControlRef HandleCreateTab(SInt16, const Str63&, void* paneContext, WindowRef window, WindowRef&, void*) {
  TTabPane* pane = LivePane(paneContext);
  if (pane == nullptr) return nullptr;
  pane->PrepareDestination(window);
  pane->Create(pane->Resource, pane->NibRef);
  if (pane->AutoLoad) pane->Load();
  return pane->paneView;
}

// A previous index of 0 marks the first report after Append. Appearance is applied now because
// SetAppearance stops early while TabIndex is 0. Remove is called even when the pane is no longer
// live.
void HandleTabEvent(SInt16 message, SInt16 tab, SInt16, const Str63&, void* paneContext, ControlRef, void* context) {
  auto* tabs = static_cast<TTabs*>(context);
  TTabPane* pane = LivePane(paneContext);
  if (pane != nullptr) {
    const SInt16 previous = pane->TabIndex;
    pane->TabIndex = tab;
    if (previous == 0) pane->SetAppearance(pane->Title, pane->Icon, pane->IconType);
  }
  switch (message) {
    case kEventTabClosed:
      if (pane != nullptr) pane->Close();
      break;
    case kEventTabSelected:
      if (pane != nullptr && tabs != nullptr) tabs->Select(pane);
      break;
    case kEventTabRemoved:
      if (tabs != nullptr) tabs->Remove(pane);
      break;
  }
}

Boolean HandleAcceptDrag(Ptr data, UInt32 type, DragRef drag, void* paneContext, void* context) {
  auto* tabs = static_cast<TTabs*>(context);
  return tabs != nullptr && tabs->AcceptDrag(LivePane(paneContext), data, type, drag);
}

Boolean HandleReceiveDrag(Ptr data, UInt32 type, DragRef drag, void* paneContext, void* context) {
  auto* tabs = static_cast<TTabs*>(context);
  return tabs != nullptr && tabs->ReceiveDrag(LivePane(paneContext), data, type, drag);
}

// Returns not-handled so other handlers of the dispose event still run; Release frees this TTabs.
OSStatus TabViewDisposed(EventHandlerCallRef, EventRef, void* data) {
  static_cast<TTabs*>(data)->Release();
  return eventNotHandledErr;
}

}  // namespace

Boolean TTabPaneIsLive(const void* pane) { return pane != nullptr && LivePanes().count(pane) != 0; }

// ---------------------------------------------------------------------------
// TTabs

void TTabs::Create(ControlRef view) {
  // The callbacks receive this object as context; the tab view must not free pane contexts,
  // because panes end through their own Release.
  TabView = view;
  SetViewObject(reinterpret_cast<HIObjectRef>(view));
  SetClassString("TTabs");
  InstallCommandHandler(HIViewGetWindow(view));
  static const TabCallbacks kCallbacks = {HandleCreateTab, HandleTabEvent, HandleAcceptDrag, HandleReceiveDrag};
  TabViewSetCallbacks(view, kCallbacks, reinterpret_cast<Ptr>(this));
  TabViewAutoReleaseContext(view, false);  // the panes are the framework's
  static const EventTypeSpec kDispose = {kEventClassControl, kEventControlDispose};
  Err = InstallEventHandler(GetControlEventTarget(view), TabViewDisposed, 1, &kDispose, this, &disposeHandler);
}

// TabIndex stays 0 until the tab view reports the tab through HandleTabEvent.
void TTabs::Append(TTabPane* pane) {
  if (pane == nullptr || TabView == nullptr) return;
  pane->tabs = this;
  TabViewAppend(TabView, kTabViewNewTab, pane->Kind, pane->Title, static_cast<Ptr>(pane->Icon), pane->IconType,
                reinterpret_cast<Ptr>(pane));
  // The new tab is the last; it shows the whole title when there is one.
  if (!pane->FullTitle.empty()) pane->ShowTitle(TabViewGetCount(TabView));
}

// The window's toolbar is refreshed before the pane is selected.
void TTabs::Select(TTabPane* pane) {
  if (TWindow* window = GetWindowObject(HIViewGetWindow(TabView))) window->UpdateToolbarStatus();
  if (pane != nullptr) pane->SelectViewObject();
}

TTabPane* TTabs::GetActive() {
  if (TabView == nullptr) return nullptr;
  SInt16 kind = 0;
  return LivePane(TabViewGetContext(TabView, kTabViewActive, kTabViewActive, kind));
}

// The base class and then the active pane both see the command and share one result.
void TTabs::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  TView::ProcessCommand(command, event, result);
  if (TTabPane* pane = GetActive()) pane->ProcessCommand(command, event, result);
}

// Clearing the callbacks and every pane's back pointer keeps later tab events, Close and ShowTitle
// from reaching this object after Free.
void TTabs::Release() {
  if (TabView != nullptr) {
    static const TabCallbacks kNone = {nullptr, nullptr, nullptr, nullptr};
    TabViewSetCallbacks(TabView, kNone, nullptr);
  }
  for (const void* each : LivePanes()) {
    auto* pane = static_cast<TTabPane*>(const_cast<void*>(each));
    if (pane->tabs == this) pane->tabs = nullptr;
  }
  if (disposeHandler != nullptr) RemoveEventHandler(disposeHandler);
  disposeHandler = nullptr;
  TabView = nullptr;
  TView::Release();
  Free();
}

// ---------------------------------------------------------------------------
// TTabPane

TTabPane::TTabPane() { LivePanes().insert(this); }

// Erasing an absent pointer does nothing, so calling Retire and then Release is harmless.
void TTabPane::Retire() { LivePanes().erase(this); }

void TTabPane::Release() {
  Retire();
  TPane::Release();
}

// Tabs are numbered from 1; a pane in the third of four tabs gives 3, and 2 once the first tab is
// removed.
SInt16 TTabPane::CurrentTabIndex() {
  if (tabs == nullptr || tabs->TabView == nullptr) return 0;
  const SInt16 count = TabViewGetCount(tabs->TabView);
  for (SInt16 i = 1; i <= count; ++i) {
    SInt16 kind = 0;
    if (TabViewGetContext(tabs->TabView, i, kTabViewActive, kind) == reinterpret_cast<Ptr>(this)) return i;
  }
  return 0;
}

void TTabPane::SetResource(const Str63& name, IBNibRef nib) {
  Resource = name;
  NibRef = nib;
  AutoLoad = true;
}

void TTabPane::SetAutoLoad(Boolean autoLoad) { AutoLoad = autoLoad; }

// An empty title keeps the current one, and a changed title drops FullTitle. Nothing reaches the
// tab view until the pane has a reported index and can be found among the tabs.
void TTabPane::SetAppearance(const Str63& title, void* icon, SInt16 iconType) {
  if (!title.empty() && title != Title) {
    Title = title;
    FullTitle.clear();
  }
  Kind = 1;
  Icon = icon;
  IconType = iconType;
  if (TabIndex <= 0) return;
  const SInt16 index = CurrentTabIndex();
  if (index <= 0) return;
  TabIndex = index;
  ShowTitle(index);
  // The tab view takes a reference of its own to the icon.
  if (Icon != nullptr) RetainMenuIcon(Icon, UInt8(IconType));
  TabViewSetIcon(tabs->TabView, index, static_cast<Ptr>(Icon), IconType);
}

// FullTitle is set after Title, and SetAppearance then sees the same title, so it keeps FullTitle
// instead of clearing it.
void TTabPane::SetFileAppearance(const FSRef& file) {
  Title = FSGetDisplayName(file);
  FullTitle = FSValidFSRef(file) ? FSGetFullName(file) : std::string();
  SetAppearance(Title, nullptr, 0);
}

// FullTitle is preferred, as a UTF-8 CFString with the mark; if that string cannot be made, the
// short Title is shown instead.
void TTabPane::ShowTitle(SInt16 index) {
  if (tabs == nullptr || index <= 0) return;
  CFStringRef full = nullptr;
  const std::string mark = ModifiedMark ? "*" : "";
  if (!FullTitle.empty()) {
    const std::string shown = mark + FullTitle;
    full = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(shown.data()), CFIndex(shown.size()),
                                   kCFStringEncodingUTF8, false);
  }
  if (full != nullptr) {
    TabViewSetTitleWithCFString(tabs->TabView, index, full);
    CFRelease(full);
  } else if (!Title.empty()) {
    TabViewSetTitle(tabs->TabView, index, ModifiedMark ? Str63("*" + Title.str()) : Title);
  }
}

// An unchanged mark does nothing; a pane with no tab gives index 0, and ShowTitle then returns.
void TTabPane::SetModifiedMark(Boolean modified) {
  if (ModifiedMark == modified) return;
  ModifiedMark = modified;
  if (tabs != nullptr) ShowTitle(CurrentTabIndex());
}

void TTabPane::Select() { SelectViewObject(); }

// The remembered TabIndex is refreshed whenever the pane is selected.
void TTabPane::SelectViewObject() {
  TView::SelectViewObject();
  if (tabs == nullptr) return;
  const SInt16 index = CurrentTabIndex();
  if (index > 0) {
    TabIndex = index;
    TabViewSelect(tabs->TabView, index);
  }
}

// Only a pane that is in a tab, given a non-null replacement, swaps its tab's content.
void TTabPane::SwapPane(TPane* pane) {
  const SInt16 index = CurrentTabIndex();
  if (index > 0 && pane != nullptr) TabViewSwapPane(tabs->TabView, index, pane->paneView);
}

void TTabPane::Close() {
  if (tabs != nullptr && CurrentTabIndex() > 0) {
    // The removal disposes the pane's view, which ends the pane.
    TabViewRemoveByContext(reinterpret_cast<Ptr>(this), tabs->TabView);
    return;
  }
  TPane::Close();
}

// Removing the tab disposes the view, so TPane's release is skipped here.
void TTabPane::ReleaseViewObject() {
  if (tabs != nullptr && CurrentTabIndex() > 0) {
    TabViewRemoveByContext(reinterpret_cast<Ptr>(this), tabs->TabView);
    return;
  }
  // Not in a tab: the view goes as any pane's does.
  TPane::ReleaseViewObject();
}
