// The library's exported names: exactly its interface, nothing of the
// foundation copy inside it.
#include <set>
#include <string>

#include "ExportedNames.h"
#include "PlinthoraTestSupport.h"

namespace {

// Fails if the library exports any name outside this set or lacks any name in it. A newly exported
// function must be added here, and an internal helper exported by mistake shows up as an extra
// name.
TEST(PlinthoraLibrary, ExportsExactlyItsInterface) {
  // The names are grouped by component only for reading. std::set sorts them and drops duplicates,
  // so the order in which they are listed does not affect the comparison.
  const std::set<std::string> expected = {
      // split view
      "SplitViewClose", "SplitViewGetAsynchronous", "SplitViewGetPane", "SplitViewGetPaneIndex",
      "SplitViewGetPosition", "SplitViewSetCreatePaneCallback", "SplitViewSetKind", "SplitViewSetLimit",
      "SplitViewSetNotificationCallback", "SplitViewSetPane", "SplitViewSetPosition", "SplitViewSetVisible",
      "SplitViewSetupPanes", "SplitViewTrackSlider",
      // tab view
      "TabViewAppend", "TabViewAutoReleaseContext", "TabViewForEachPane", "TabViewGetActive", "TabViewGetContext",
      "TabViewGetContextAtIndex", "TabViewGetCount", "TabViewGetPane", "TabViewGetPanes", "TabViewGetTabArray",
      "TabViewRemove", "TabViewRemoveByContext", "TabViewSelect", "TabViewSetCallbacks", "TabViewSetIcon",
      "TabViewSetTitle", "TabViewSetTitleWithCFString", "TabViewSetVisible", "TabViewSwapPane",
      // toolbar
      "ToolbarAddAnimated", "ToolbarAddButton", "ToolbarAddSlider", "ToolbarAddView", "ToolbarChangeItem",
      "ToolbarGetItemMenu", "ToolbarGetItemText", "ToolbarRemoveAll", "ToolbarRemoveItem", "ToolbarSetCallbacks",
      "ToolbarSetItemHidden", "ToolbarSetItemIcon", "ToolbarSetItemMenu", "ToolbarSetItemText", "ToolbarSetOptions",
      "ToolbarSetStyle",
      // custom buttons
      "HICustomButtonCreate", "HICustomButtonCreateBevel", "HICustomButtonCreateTabTrack",
      "HICustomButtonApplyStyles", "HICustomButtonLoadImages",
      // registration
      "RegisterSplitViewClass", "RegisterTabViewClass", "RegisterToolbarViewClass"};
  // ExpectExports gets the expected names together with the address of RegisterTabViewClass, which
  // is itself one of the listed registration functions.
  ExpectExports(reinterpret_cast<void*>(&RegisterTabViewClass), expected);
}

}  // namespace
