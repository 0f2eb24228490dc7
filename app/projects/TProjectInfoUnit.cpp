/*
 * Builds and drives the project settings window, and supplies helpers that the file information
 * window shares. OpenProjectInfo keeps at most one TProjectInfo in gProjectInfo. It brings that
 * window to the front for the same bundle and handler; otherwise it closes the window and builds a
 * new one with three panes. SetupPane fills each pane and creates the path-list browsers held in
 * userPaths and previewPaths. ProcessCommand routes the list buttons to those browsers, and
 * SetValue resynchronises them when their key is stored. Release and the close functions clear
 * gProjectInfo so it does not outlive its window.
 */
#include "TProjectInfoUnit.h"

#include <map>
#include <string>

#include "ApplicationFramework.h"
#include "ApplicationResources.h"
#include "HIView.h"
#include "Icons.h"
#include "LSInfo.h"
#include "Menus.h"
#include "PascalCarbonCommon.h"
#include "PreferenceUtilities.h"
#include "ProjectRecords.h"
#include "TApplicationUnit.h"
#include "TFileInfoUnit.h"
#include "TPaneUnit.h"
#include "TPreferencesUnit.h"
#include "TUserPathsBrowserUnit.h"
#include "brackenrow/Brackenrow.h"
#include "plinthora/Plinthora.h"

namespace {

TProjectInfo* gProjectInfo = nullptr;  // at most one settings window

constexpr OSType kSystemIconCreator = 'macs';
constexpr SInt16 kBevelToolbarKind = 4;

}  // namespace

// ---------------------------------------------------------------------------
// Pieces the settings and file information windows share

// The application's reference once its resources are loaded; a program
// without them (tools, tests) opens the file itself, once.
IBNibRef ProjectSettingsInterfaceFile(const char* name, IBNibRef loaded) {
  if (loaded != nullptr) return loaded;
  // One reference per name for the life of the program. A failed creation leaves the entry nil, so
  // the next call with that name tries again.
  static std::map<std::string, IBNibRef> own;
  IBNibRef& ref = own[name];
  if (ref == nullptr && CreateNibReference(CFSTR(name), &ref) != noErr) ref = nullptr;
  return ref;
}

IBNibRef ProjectInfoInterfaceFile() {
  return ProjectSettingsInterfaceFile("ProjectInfo", AppResources ? AppResources->ProjectInfoNib : nullptr);
}

IBNibRef FileInfoInterfaceFile() {
  return ProjectSettingsInterfaceFile("FileInfo", AppResources ? AppResources->FileInfoNib : nullptr);
}

HIViewRef FindPaneView(TPane* pane, OSType signature, SInt32 id) {
  if (pane == nullptr || pane->paneView == nullptr) return nullptr;
  HIViewRef view = nullptr;
  if (HIViewFindByID(pane->paneView, HIViewID{signature, id}, &view) != noErr) return nullptr;
  return view;
}

void SetPaneIconWell(HIViewRef well, IconRef icon) {
  if (well == nullptr || icon == nullptr) return;
  ControlButtonContentInfo content{};
  content.contentType = kControlContentIconRef;
  content.u.iconRef = icon;
  Err = SetControlData(well, kControlEntireControl, kControlImageWellContentTag, sizeof content, &content);
}

void SetPaneText(HIViewRef view, CFStringRef text) {
  if (view == nullptr || text == nullptr) return;
  Err = HIViewSetText(view, text);
}

void SetPaneFile(TPane* pane, const FSRef& file) {
  // The icon reference from FSGetIcon is released once the well has been given it.
  if (IconRef icon = FSGetIcon(file)) {
    SetPaneIconWell(FindPaneView(pane, 'PREF', 128), icon);
    ReleaseIconRef(icon);
  }
  CFStringRef name = nullptr;
  if (LSCopyDisplayNameForRef(&file, &name) == noErr && name != nullptr) {
    SetPaneText(FindPaneView(pane, 'PREF', 129), name);
    CFRelease(name);
  }
}

void SetPopupItemIcons(HIViewRef popup, MenuItemIndex first, std::initializer_list<OSType> types) {
  MenuRef menu = popup != nullptr ? HIViewGetMenu(popup) : nullptr;
  if (menu == nullptr) return;
  MenuItemIndex item = first;
  for (OSType type : types) {
    IconRef icon = nullptr;
    // Types past the menu's last item are skipped, but the index still advances. With first 1 and
    // four types on a three-item menu, items 1 to 3 get icons and the fourth type is ignored.
    if (item <= CountMenuItems(menu) && GetIconRef(kOnSystemDisk, ApplicationSignature, type, &icon) == noErr &&
        icon != nullptr) {
      SetMenuItemIconHandle(menu, item, kMenuIconRefType, reinterpret_cast<Handle>(icon));
      ReleaseIconRef(icon);  // the item keeps its own reference
    }
    ++item;
  }
}

void MakeListButton(TPane* pane, OSType signature, OSType iconType) {
  if (HIViewRef button = FindPaneView(pane, signature, 128))
    HICustomButtonCreateBevel(kBevelToolbarKind, button, kSystemIconCreator, iconType);
}

// ---------------------------------------------------------------------------

void TProjectInfo::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  TPreferenceWindow::ProcessCommand(command, event, result);
  // The base class has closed and released this object, so nothing below may touch userPaths or
  // previewPaths.
  if (command.commandID == kHICommandTWindowClose) return;  // the window is gone, and this object
  // Only the Paths list gets an add action, which inserts "/" as a Project path. The Preview
  // buttons pass none.
  const auto addProjectPath = [](TUserPathsBrowser* paths) { paths->AddPath("/", kUserPathProject); };
  // The command counts as handled only when one of the four button IDs matched a list.
  if (PathListButton(userPaths, command.commandID, '+PAT', '-PAT', addProjectPath) ||
      PathListButton(previewPaths, command.commandID, '+PPT', '-PPT'))
    result = noErr;
}

void TProjectInfo::SetupPane(const Str63& paneName, TPane* pane) {
  if (paneName == "General") {
    SetPaneFile(pane, bundle);
    SetPopupItemIcons(FindPaneView(pane, 'MODE', 129), 1, {'exeD', 'exep', 'exeT', 'EXCS'});
    SetPopupItemIcons(FindPaneView(pane, 'MODE', 128), 1, {'prvD', 'prvS', 'prvL'});
    if (HIViewRef servers = FindPaneView(pane, 'SERV', 128))
      CreateServerMenu(servers, Str63(preferences != nullptr ? preferences->GetStringValue("ProjectServer") : Str255()));
  } else if (paneName == "Paths") {
    // Reset first, so a pane without a list view leaves no pointer to a browser from an earlier
    // showing.
    userPaths = nullptr;
    if (HIViewRef list = FindPaneView(pane, 'PATH', 128)) {
      userPaths = CreateUserPathsBrowser(list, "UserPaths", preferences);
      // Project paths are relative to the folder that holds the bundle.
      userPaths->BaseFile = bundle;
      // Every path option except URL is offered for project search paths.
      userPaths->SetPathOptions(UserPathOptions(kUserPathAllOptions & ~UserPathOption(kUserPathURL)));
    }
    MakeListButton(pane, '+PAT', 'GADD');
    MakeListButton(pane, '-PAT', 'GREM');
  } else if (paneName == "Preview") {
    previewPaths = nullptr;
    if (HIViewRef list = FindPaneView(pane, 'PATH', 128)) {
      previewPaths = CreateUserPathsBrowser(list, "ProjectPreviewPaths", preferences);
      previewPaths->BaseFile = bundle;
      previewPaths->SetPathOptions(kUserPathAllOptions);
    }
    MakeListButton(pane, '+PPT', 'GADD');
    MakeListButton(pane, '-PPT', 'GREM');
  }
}

void TProjectInfo::SetValue(ControlRef control, TPreferenceHandler* prefs, const Str255& key) {
  TPreferenceWindow::SetValue(control, prefs, key);
  // IsLive keeps a browser whose view has gone from being synchronised.
  if (key == "UserPaths" && TBrowser::IsLive(userPaths)) userPaths->Synchronize();
  if (key == "ProjectPreviewPaths" && TBrowser::IsLive(previewPaths)) previewPaths->Synchronize();
}

void TProjectInfo::Release() {
  // Cleared only when the pointer is this window, so releasing an older window cannot forget a
  // newer one.
  if (gProjectInfo == this) gProjectInfo = nullptr;
  // The pane shown still stores its list as it goes; the lists go with
  // their views.
  TPreferenceWindow::Release();
}

TProjectInfo* GetProjectInfoWindow() { return gProjectInfo; }

void OpenProjectInfo(const FSRef& bundle, TPreferenceHandler* prefs) {
  if (prefs == nullptr) return;
  if (TProjectInfo* open = gProjectInfo) {
    // The settings of this project: to the front. Another project's window
    // stores its values and goes, so nobody edits one project thinking it
    // is another.
    if (open->preferences == prefs && FSCompareFSRefs(&open->bundle, &bundle) == noErr) {
      if (open->window != nullptr) SelectWindow(open->window);
      return;
    }
    SInt32 status = 0;
    // Closing stores the old window's values into its handler before the new window is built.
    open->Close(status);
    gProjectInfo = nullptr;
  }
  auto* info = new TProjectInfo();
  // Recorded before the panes, preferences and window are set up on it.
  gProjectInfo = info;
  info->bundle = bundle;
  info->SetToolbarIdentifier("project prefs");
  info->AddPane(ApplicationSignature, 'prfG', 'GENE', "General", "General");
  info->AddPane(ApplicationSignature, 'prfP', 'PATH', "Paths", "Paths");
  info->AddPane(ApplicationSignature, 'pPRV', 'PREV', "Preview", "Preview");
  info->SetPreferences(prefs);
  info->CreateOfKind("MainWindow", ProjectInfoInterfaceFile(), kProjectInfoWindowKind);
}

void CloseProjectInfoWindows(TPreferenceHandler* projectPrefs) {
  if (projectPrefs == nullptr) return;
  if (TProjectInfo* open = gProjectInfo; open != nullptr && open->preferences == projectPrefs) {
    SInt32 status = 0;
    open->Close(status);
    gProjectInfo = nullptr;
  }
  // The file information window of this project is closed even when no settings window was open.
  CloseFileInfoWindow(projectPrefs);
}
