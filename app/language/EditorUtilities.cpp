/*
 * Builds the editor toolbar's preview and run pop-up menus, creates the segmented view that
 * switches the side pane, and turns a file path into a local web server address. Both menu setups
 * go through PrepareModeMenu, which sets the contextual font, gives listed items their icons and
 * leaves a single check mark; ItemOf maps the project's mode string to that item's 1-based index.
 * FormatLocalhostURL splits the path with PathComponents and escapes blanks with ReplaceCharacter.
 * FindPreviewEditor walks the window list from the front.
 */
#include "EditorUtilities.h"

#include <vector>

#include "CFString.h"
#include "Folders.h"
#include "Icons.h"
#include "LSInfo.h"
#include "PascalCarbonCommon.h"
#include "PreferenceUtilities.h"
#include "TEditorTabsUnit.h"

namespace {

// An item number past the menu's count is skipped, and a failed icon lookup leaves the item's icon
// as it was.
void SetItemIcon(MenuRef menu, MenuItemIndex item, OSType creator, OSType type) {
  if (item > CountMenuItems(menu)) return;
  IconRef icon = nullptr;
  if (GetIconRef(kOnSystemDisk, creator, type, &icon) != noErr || icon == nullptr) return;
  SetMenuItemIconHandle(menu, item, kMenuIconRefType, reinterpret_cast<Handle>(icon));
  ReleaseIconRef(icon);  // the item keeps its own reference
}

// Sets the check state of items 1 through last, stopping early at the menu's own item count. A
// checked of 0 matches no item, so every mode item ends up unchecked.
void CheckOnly(MenuRef menu, MenuItemIndex checked, MenuItemIndex last) {
  for (UInt32 item = 1; item <= last && item <= CountMenuItems(menu); ++item)
    CheckMenuItem(menu, MenuItemIndex(item), item == checked);
}

struct ItemIcon {
  MenuItemIndex item;
  OSType creator;
  OSType type;
};

// The menu in the contextual font with its items' icons; of its first
// `modes` items, only `checked` is checked.
void PrepareModeMenu(MenuRef menu, std::initializer_list<ItemIcon> icons, MenuItemIndex checked, MenuItemIndex modes) {
  SetContextualMenuFont(menu);
  for (const ItemIcon& icon : icons) SetItemIcon(menu, icon.item, icon.creator, icon.type);
  CheckOnly(menu, checked, modes);
}

// The 1-based position of the first name equal to value; 0 when none matches. For example,
// "Server" in {"Disk", "Server", "Localhost"} gives 2.
MenuItemIndex ItemOf(const Str255& value, std::initializer_list<const char*> names) {
  MenuItemIndex item = 1;
  for (const char* name : names) {
    if (value == name) return item;
    ++item;
  }
  return 0;
}

}  // namespace

MenuItemIndex PreviewModeMenuItem(const Str255& projectMode) {
  return ItemOf(projectMode, {"Disk", "Server", "Localhost"});
}

MenuItemIndex RunModeMenuItem(const Str255& projectRunMode) {
  return ItemOf(projectRunMode, {"Run & Debug", "Run & Preview", "Run in Terminal Mode", "Check Syntax"});
}

void SetupPreviewMenu(MenuRef menu, const Str255* projectMode, const FSRef& previewApplication) {
  if (menu == nullptr) return;
  // Only items 1 to 3 are modes and take part in the check mark; items 5, 6 and 8 just get icons.
  PrepareModeMenu(menu,
                  {{1, kEditorApplicationCreator, 'prvD'},
                   {2, kEditorApplicationCreator, 'prvS'},
                   {3, kEditorApplicationCreator, 'prvL'},
                   {5, kSystemIconsCreator, 'APPL'},
                   {6, kSystemIconsCreator, 'gwin'},
                   {8, kSystemIconsCreator, 'webs'}},
                  projectMode ? PreviewModeMenuItem(*projectMode) : 0, 3);

  MenuRef applications = nullptr;
  // The applications are listed only when item 8 has a submenu.
  if (GetMenuItemHierarchicalMenu(menu, 8, &applications) == noErr && applications != nullptr) {
    SetContextualMenuFont(applications);
    PopulatePreviewApplicationMenu(applications, nullptr, previewApplication);
  }
  // Item 5 is retitled only when the menu has it. Without a display name for the application, item
  // 5 keeps its text and icon.
  if (CountMenuItems(menu) < 5) return;
  CFStringRef name = nullptr;
  if (LSCopyDisplayNameForRef(&previewApplication, &name) == noErr && name != nullptr) {
    CFMutableStringRef title = CFStringCreateMutable(nullptr, 0);
    CFStringAppend(title, CFSTR("Preview in "));
    CFStringAppend(title, name);
    SetMenuItemTextWithCFString(menu, 5, title);
    CFRelease(title);
    CFRelease(name);
    IconRef icon = nullptr;
    // As with SetItemIcon, the icon is released right after the item is given it.
    if (GetIconRefFromFileInfo(&previewApplication, 0, nullptr, 0, nullptr, 0, &icon, nullptr) == noErr && icon) {
      SetMenuItemIconHandle(menu, 5, kMenuIconRefType, reinterpret_cast<Handle>(icon));
      ReleaseIconRef(icon);
    }
  }
}

void SetupRunMenu(MenuRef menu, const Str255* projectRunMode) {
  if (menu == nullptr) return;
  PrepareModeMenu(menu,
                  {{1, kEditorApplicationCreator, 'exeD'},
                   {2, kEditorApplicationCreator, 'exep'},
                   {3, kEditorApplicationCreator, 'exeT'},
                   {4, kEditorApplicationCreator, 'EXCS'}},
                  projectRunMode ? RunModeMenuItem(*projectRunMode) : 0, 4);
}

HIViewRef CreateModeSegmentView() {
  struct Segment {
    OSType icon;
    UInt32 command;
  };
  // Three segments, or four when the books switch is on; they are numbered from 1 in this order.
  std::vector<Segment> segments = {
      {'MPrj', kModeProjectCommand}, {'MFTP', kModeFTPCommand}, {'MSYM', kModeSymbolsCommand}};
  if (kDevelopmentFeatureBooks) segments.push_back({'MREF', kModeBooksCommand});
  const HIRect bounds{{0, 0}, {0, 0}};
  HIViewRef view = nullptr;
  Err = HISegmentedViewCreate(&bounds, &view);
  // Err keeps the creation result for the caller; on failure no view is returned.
  if (Err != noErr || view == nullptr) return nullptr;
  HISegmentedViewSetSegmentCount(view, UInt32(segments.size()));
  // Content width 16 on system versions up to 4, otherwise 17.
  const float width = MacOSVersion() <= 4 ? 16.0f : 17.0f;
  for (UInt32 i = 0; i < segments.size(); ++i) {
    const UInt32 segment = i + 1;
    HISegmentedViewSetSegmentBehavior(view, segment, kHISegmentBehaviorRadio);
    HISegmentedViewSetSegmentContentWidth(view, segment, false, width);
    HISegmentedViewSetSegmentCommand(view, segment, segments[i].command);
    // The segment keeps the icon without retaining it: this reference is
    // the segment's for as long as the program runs.
    IconRef icon = nullptr;
    // A segment whose icon cannot be found keeps its behaviour and command but shows no image.
    if (GetIconRef(kOnSystemDisk, kEditorApplicationCreator, segments[i].icon, &icon) == noErr && icon) {
      ControlButtonContentInfo content{};
      content.contentType = kControlContentIconRef;
      content.u.iconRef = icon;
      HISegmentedViewSetSegmentImage(view, segment, &content);
    }
  }
  return view;
}

HIViewRef MakeModeSegments(THIToolbarSegmentView*) {
  HIViewRef view = CreateModeSegmentView();
  if (view != nullptr) {
    // 27 points per segment plus 2, 24 high: three segments give an 83 by 24 frame.
    const HIRect frame{{0, 0}, {CGFloat(HISegmentedViewGetSegmentCount(view)) * 27 + 2, 24}};
    Err = HIViewSetFrame(view, &frame);
  }
  return view;
}

std::vector<std::string> PathComponents(std::string_view path) {
  std::vector<std::string> components;
  // Running to at == size takes in the text after the last slash; an empty name between slashes is
  // skipped. Traced on "/a//b/": "a" at 1, nothing at 3, "b" at 4, nothing at 6, and the loop ends
  // at 7, giving {"a", "b"}.
  for (size_t at = 0; at <= path.size();) {
    const size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) components.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return components;
}

std::string ReplaceCharacter(std::string_view text, char character, std::string_view replacement) {
  std::string replaced;
  for (char c : text) {
    if (c == character)
      replaced += replacement;
    else
      replaced += c;
  }
  return replaced;
}

std::string FormatLocalhostURL(std::string_view path) {
  const std::vector<std::string> components = PathComponents(path);
  std::string result(path);
  // With fewer than two components the path is kept and only its blanks are escaped.
  if (components.size() >= 2) {
    std::string_view user;
    size_t start = 0;  // 1-based; 0: no web folder
    // The whole path is scanned, so the last home folder and the last web folder in it win.
    for (size_t i = 0; i < components.size(); ++i) {
      // The home folders and per-user web folders of both layouts.
      if (components[i] == "Users" || components[i] == "home")
        user = i + 1 < components.size() ? components[i + 1] : std::string_view();
      if (components[i] == "Sites" || components[i] == "public_html") start = i + 2;
    }
    // No web folder: the empty string, returned before any escaping.
    if (start == 0) return std::string();
    std::string rest;
    for (size_t i = start; i <= components.size(); ++i) rest.append("/").append(components[i - 1]);
    // An empty rest or user leaves result as the unchanged path.
    if (!user.empty() && !rest.empty()) result = "http://localhost/~" + std::string(user) + rest;
  }
  return ReplaceCharacter(result, ' ', "%20");
}

TEditorWindowAbstract* FindPreviewEditor() {
  // Invisible windows and windows whose object is not an editor window are skipped.
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) {
    if (!IsWindowVisible(w)) continue;
    if (auto* editor = dynamic_cast<TEditorWindowAbstract*>(GetWindowObject(w)))
      if (editor->NoToolbar) return editor;
  }
  return nullptr;
}
