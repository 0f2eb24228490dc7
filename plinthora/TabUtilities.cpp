// The tab view's record storage and its smaller exported functions. Tabs
// and panes are fixed records kept by value in CFData objects: reading one
// copies it out, writing one replaces the array element.
#include "plinthora/TabUtilities.h"

#include "plinthora/TabEvents.h"

namespace tabs {

// Looks up the tab view's record attached to the control under the tab view's creator tag and
// class ID. The other tab functions here treat a null result as "not a tab view" and return early.
TabData* DataOfView(ControlRef view) { return plinthora::RecordOfView<TabData>(view, kTabViewCreatorTag, kTabViewClassID); }

// A null record or a missing ITEMS array both count as zero tabs. This lets ForEachTab and
// TabViewGetPanes run on a view that has not been filled yet.
SInt16 TabCount(const TabData* d) { return d && d->ITEMS ? SInt16(CFArrayGetCount(d->ITEMS)) : 0; }

namespace {

// Copies element i out of an array of CFData records into out. The copy is changed only through
// out.
template <class T>
bool ReadRecord(CFArrayRef array, CFIndex i, T& out) {
  // Zeroes out first, so every failing path below leaves a blank record rather than stale fields
  // from the caller.
  out = T{};
  // i is 0-based here. The 1-based callers pass index-1, so an index of 0 becomes -1 and is
  // rejected.
  if (array == nullptr || i < 0 || i >= CFArrayGetCount(array)) return false;
  auto data = static_cast<CFDataRef>(CFArrayGetValueAtIndex(array, i));
  // A CFData whose length differs from sizeof(T) is refused rather than partly copied.
  if (data == nullptr || CFDataGetLength(data) != CFIndex(sizeof(T))) return false;
  CFDataGetBytes(data, CFRange{0, sizeof(T)}, reinterpret_cast<UInt8*>(&out));
  return true;
}

// Replaces element i with a fresh CFData holding a byte copy of record. An index outside the array
// is ignored, so it never appends.
template <class T>
void WriteRecord(CFMutableArrayRef array, CFIndex i, const T& record) {
  if (array == nullptr || i < 0 || i >= CFArrayGetCount(array)) return;
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(&record), sizeof(T));
  CFArraySetValueAtIndex(array, i, data);
  // Drops only the reference CFDataCreate returned; the array element keeps the data alive.
  CFRelease(data);
}

}  // namespace

// d must not be null, because ITEMS is read before any check.
bool GetTab(const TabData* d, SInt16 index, TabInfo& tab) { return ReadRecord(d->ITEMS, CFIndex(index) - 1, tab); }
void SetTab(TabData* d, SInt16 index, const TabInfo& tab) { WriteRecord(d->ITEMS, CFIndex(index) - 1, tab); }
// TabInfo holds PANE as a mutable array reference, so a TabInfo copied out by GetTab still points
// at the live pane array. SetPane on that copy therefore changes the stored tab without any
// SetTab.
SInt16 PaneCount(const TabInfo& tab) { return tab.PANE ? SInt16(CFArrayGetCount(tab.PANE)) : 0; }
bool GetPane(const TabInfo& tab, SInt16 index, TabPaneInfo& pane) {
  return ReadRecord(tab.PANE, CFIndex(index) - 1, pane);
}
void SetPane(TabInfo& tab, SInt16 index, const TabPaneInfo& pane) { WriteRecord(tab.PANE, CFIndex(index) - 1, pane); }

SInt16 ResolveTab(const TabData* d, SInt32 tab) {
  // kTabViewActive resolves to the selected tab. Other values outside 0…32767 become 0, which
  // GetTab then rejects. For example, 40000 becomes 0, then index -1, so GetTab returns false.
  if (tab == kTabViewActive) return d->ACTIVE;
  return tab < 0 || tab > 32767 ? SInt16(0) : SInt16(tab);
}
SInt16 ResolvePane(const TabInfo& tab, SInt32 pane) {
  // kTabViewActive resolves to the tab's own ACTIVE pane. Values out of range fall to 0, which
  // GetPane rejects in the same way.
  if (pane == kTabViewActive) return tab.ACTIVE;
  return pane < 0 || pane > 32767 ? SInt16(0) : SInt16(pane);
}

CFStringRef CopyPaneTitle(const TabPaneInfo& pane) {
  // A full CFString title takes precedence over the short Pascal NAME. Either branch returns a new
  // reference, which the caller must release.
  if (pane.TITLE) return CFStringCreateCopy(nullptr, pane.TITLE);
  return plinthora::CopyString(pane.NAME);
}

bool ShownPane(const TabData* d, SInt16 index, TabPaneInfo& pane) {
  TabInfo tab{};
  // The tab's ACTIVE field is used as the pane index.
  return GetTab(d, index, tab) && GetPane(tab, tab.ACTIVE, pane);
}

}  // namespace tabs

using namespace tabs;

// ---------------------------------------------------------------------------

void TabViewSetCallbacks(ControlRef inView, const TabCallbacks& inCallbacks, Ptr inContext) {
  TabData* d = DataOfView(inView);
  if (d == nullptr) return;
  d->CALLBACKS = inCallbacks;
  d->CONTEXT = inContext;
}

void TabViewSelect(ControlRef inTabs, SInt16 inIndex) {
  // SelectTab receives the raw 1-based index without resolving kTabViewActive.
  if (TabData* d = DataOfView(inTabs)) SelectTab(d, inIndex);
}

ControlRef TabViewSwapPane(ControlRef inView, SInt16 inTab, ControlRef inPane) {
  TabData* d = DataOfView(inView);
  if (d == nullptr) return nullptr;
  // inTab is an SInt16 widened to SInt32, so kTabViewActive and out-of-range handling follow
  // ResolveTab.
  const SInt16 index = ResolveTab(d, inTab);
  TabInfo tab{};
  TabPaneInfo pane{};
  // The pane replaced is always the tab's shown pane, not a chosen one.
  if (!GetTab(d, index, tab) || !GetPane(tab, tab.ACTIVE, pane)) return nullptr;
  ControlRef old = pane.VIEW;
  // When there is no old pane, the frame stays the zero rect, so the new pane starts empty-sized
  // until someone sets its frame.
  CGRect frame{};
  if (old) {
    HIViewGetFrame(old, &frame);
    HIViewSetVisible(old, false);
    HIViewRemoveFromSuperview(old);
  }
  if (inPane) {
    // The new pane is added to the tab view's superview, beside the tab bar, not inside it.
    if (HIViewRef container = HIViewGetSuperview(d->VIEW)) HIViewAddSubview(container, inPane);
    HIViewSetFrame(inPane, &frame);
    // A pane swapped into a tab that is not selected stays hidden until that tab is selected.
    HIViewSetVisible(inPane, index == d->ACTIVE);
  }
  pane.VIEW = inPane;
  // SetPane writes through the shared PANE array (see PaneCount), so no SetTab is needed. The
  // removed old view is returned to the caller.
  SetPane(tab, tab.ACTIVE, pane);
  return old;
}

namespace {

// Names the shown pane of a tab: NAME is the short form, TITLE (retained
// here, nullptr for none) the whole one the tab and its menu item show.
void SetShownTitle(ControlRef inView, SInt32 inTab, const Str63& inName, CFStringRef inTitle) {
  TabData* d = DataOfView(inView);
  if (d == nullptr) return;
  TabInfo tab{};
  TabPaneInfo pane{};
  if (!GetTab(d, ResolveTab(d, inTab), tab) || !GetPane(tab, tab.ACTIVE, pane)) return;
  // Retaining before releasing keeps the string alive when the same title is set again.
  if (inTitle) CFRetain(inTitle);
  if (pane.TITLE) CFRelease(pane.TITLE);
  pane.NAME = inName;
  pane.TITLE = inTitle;
  SetPane(tab, tab.ACTIVE, pane);
  // The pane's menu item shows the title it has now.
  if (tab.MENU && tab.ACTIVE <= CountMenuItems(tab.MENU)) {
    CFStringRef title = CopyPaneTitle(pane);
    SetMenuItemTextWithCFString(tab.MENU, MenuItemIndex(tab.ACTIVE), title);
    CFRelease(title);
  }
  HIViewSetNeedsDisplay(d->VIEW, true);
}

// The short form of a whole title: Mac Roman, '?' for a character it lacks,
// cut at 63.
Str63 ShortName(CFStringRef title) {
  // Mac Roman encodes one byte per character, so the 63-byte buffer caps the name at 63
  // characters. CFStringGetBytes stops converting when the buffer is full, and used tells how many
  // bytes were written. For example, a 100-character title keeps its first 63.
  UInt8 bytes[63];
  CFIndex used = 0;
  CFStringGetBytes(title, CFRangeMake(0, CFStringGetLength(title)), kCFStringEncodingMacRoman, '?', false, bytes,
                   sizeof bytes, &used);
  return Str63::FromBytes(bytes, size_t(used));
}

}  // namespace

void TabViewSetTitle(ControlRef inView, SInt32 inTab, const Str63& inTitle) {
  // A Pascal-only title drops any CFString title, so CopyPaneTitle falls back to NAME.
  SetShownTitle(inView, inTab, inTitle, nullptr);
}

void TabViewSetTitleWithCFString(ControlRef inView, SInt32 inTab, CFStringRef inTitle) {
  // A null title is ignored rather than clearing the current one.
  if (inTitle == nullptr) return;
  SetShownTitle(inView, inTab, ShortName(inTitle), inTitle);
}

void TabViewSetIcon(ControlRef inView, SInt32 inTab, Ptr inIcon, SInt16 inIconType) {
  TabData* d = DataOfView(inView);
  if (d == nullptr) return;
  TabInfo tab{};
  TabPaneInfo pane{};
  if (!GetTab(d, ResolveTab(d, inTab), tab) || !GetPane(tab, tab.ACTIVE, pane)) return;
  // Releases the previous icon using its own type before taking the new one.
  if (pane.ICON) ReleaseMenuIcon(pane.ICON, UInt8(pane.ICONTYPE));
  // The view takes over the caller's reference.
  pane.ICON = inIcon;
  pane.ICONTYPE = inIconType;
  SetPane(tab, tab.ACTIVE, pane);
  HIViewSetNeedsDisplay(d->VIEW, true);
}

void TabViewSetVisible(ControlRef inView, Boolean inVisible) {
  TabData* d = DataOfView(inView);
  if (d == nullptr) return;
  // Only a change acts: hiding twice must not grow the superview twice.
  if (bool(d->VISIBLE) == bool(inVisible)) return;
  d->VISIBLE = inVisible;
  HIViewSetVisible(d->VIEW, inVisible);
  // Only hiding grows the superview by the bar's height. Showing again does not shrink it back.
  if (!inVisible) {
    HIViewRef container = HIViewGetSuperview(d->VIEW);
    // Without a superview, the flag and visibility are still updated; there is just no frame to
    // grow.
    if (container == nullptr) return;
    CGRect bar{}, frame{};
    HIViewGetFrame(d->VIEW, &bar);
    HIViewGetFrame(container, &frame);
    frame.size.height += bar.size.height;
    HIViewSetFrame(container, &frame);
  }
}

void TabViewAutoReleaseContext(ControlRef inTabs, Boolean inAutoRelease) {
  // The flag is only stored here.
  if (TabData* d = DataOfView(inTabs)) d->AUTORELEASE = inAutoRelease;
}

// A view that is not a tab view reports 0 tabs.
SInt16 TabViewGetCount(ControlRef inTabs) { return TabCount(DataOfView(inTabs)); }

SInt16 TabViewGetActive(ControlRef inTabs) {
  TabData* d = DataOfView(inTabs);
  return d ? d->ACTIVE : 0;
}

Ptr TabViewGetContext(ControlRef inTabs, SInt32 inTab, SInt32 inPane, SInt16& outKind) {
  outKind = 0;
  TabData* d = DataOfView(inTabs);
  if (d == nullptr) return nullptr;
  const SInt16 index = ResolveTab(d, inTab);
  TabInfo tab{};
  TabPaneInfo pane{};
  // index <= 0 catches an unresolved or out-of-range tab before it reaches GetTab. outKind stays 0
  // on every failure path.
  if (index <= 0 || !GetTab(d, index, tab) || !GetPane(tab, ResolvePane(tab, inPane), pane)) return nullptr;
  outKind = pane.KIND;
  return static_cast<Ptr>(pane.CONTEXT);
}

Ptr TabViewGetContextAtIndex(CFArrayRef inPaneArray, SInt32 inPane, SInt16& outKind) {
  outKind = 0;
  // Wraps a bare pane array in a blank TabInfo so GetPane's 1-based bounds checks apply to it. The
  // array is only read, so the const_cast does not lead to a write.
  TabInfo holder{};
  holder.PANE = const_cast<CFMutableArrayRef>(inPaneArray);
  TabPaneInfo pane{};
  if (inPane < 1 || inPane > 32767 || !GetPane(holder, SInt16(inPane), pane)) return nullptr;
  outKind = pane.KIND;
  return static_cast<Ptr>(pane.CONTEXT);
}

ControlRef TabViewGetPane(ControlRef inTabs, SInt32 inTab, SInt32 inPane) {
  TabData* d = DataOfView(inTabs);
  if (d == nullptr) return nullptr;
  TabInfo tab{};
  TabPaneInfo pane{};
  if (!GetTab(d, ResolveTab(d, inTab), tab) || !GetPane(tab, ResolvePane(tab, inPane), pane)) return nullptr;
  return pane.VIEW;
}

CFArrayRef TabViewGetTabArray(ControlRef inTabs) {
  TabData* d = DataOfView(inTabs);
  return d ? d->ITEMS : nullptr;
}

CFArrayRef TabViewGetPanes(ControlRef inTabs, SInt32 inTab) {
  TabData* d = DataOfView(inTabs);
  // With no tabs, even kTabViewAll returns nullptr rather than an empty array.
  if (d == nullptr || TabCount(d) == 0) return nullptr;
  if (inTab == kTabViewAll) {
    // Builds a new array with every tab's panes concatenated in tab order. Tabs without a pane
    // array are skipped.
    CFMutableArrayRef all = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (SInt16 i = 1; i <= TabCount(d); ++i) {
      TabInfo tab{};
      if (!GetTab(d, i, tab) || tab.PANE == nullptr) continue;
      CFArrayAppendArray(all, tab.PANE, CFRange{0, CFArrayGetCount(tab.PANE)});
    }
    return all;
  }
  TabInfo tab{};
  if (!GetTab(d, ResolveTab(d, inTab), tab) || tab.PANE == nullptr) return nullptr;
  // Both branches hand back a reference the caller owns: the created array, or the tab's own array
  // retained.
  CFRetain(tab.PANE);
  return tab.PANE;
}

void TabViewForEachPane(ControlRef inTabs, SInt16 inFilterKind, TabViewIteratePaneCallback inCallback, Ptr inContext) {
  TabData* d = DataOfView(inTabs);
  if (d == nullptr || inCallback == nullptr) return;
  ForEachTab(d, [&](const TabInfo& tab) {
    ForEachPane(tab, [&](const TabPaneInfo& pane) {
      // kTabViewNoKind disables the filter. Any other value passes only panes of exactly that
      // kind.
      if (inFilterKind == kTabViewNoKind || pane.KIND == inFilterKind)
        inCallback(pane.KIND, pane.NAME, pane.CONTEXT, inContext);
    });
  });
}
