/*
 * Builds the gallery window the tests drive: a window toolbar, a File menu, and a split view whose
 * first pane holds toolbar strips in several styles and whose second holds document tabs.
 * GalleryOpenWindow registers the view classes, installs the menu bar once, and opens a
 * TGalleryWindow from the nib that GalleryNib loads on first use. Commands reach ProcessCommand,
 * and Open's dialog hands each chosen file back to OpenFile. TGalleryDocument re-titles its tab
 * when its modified state flips or it is saved under a new name. The gQuitOnClose flag decides
 * whether closing the window ends the event loop.
 */
#include "Gallery.h"

#include <string>

#include "CFBundle.h"
#include "CFURL.h"
#include "CGColor.h"
#include "CGContext.h"
#include "CGImage.h"
#include "HIToolbar.h"
#include "Menus.h"
#include "PascalCarbonCommon.h"
#include "TDocumentListUnit.h"
#include "THIToolbarUnit.h"
#include "TNavDialogsUnit.h"
#include "TWASTEPaneUnit.h"
#include "fenwicket/Fenwicket.h"
#include "plinthora/Plinthora.h"

namespace {

// GalleryOpenWindow sets this on each call and Closed reads it, so the latest call's value holds
// for every gallery window.
bool gQuitOnClose = false;

// Opens each chosen file in the window the dialog belongs to.
class TGalleryOpenDialog : public TCloneable<TGalleryOpenDialog, TNavDialogs> {
 public:
  void HandleSingleResult(const FSRef& file) override {
    // parent is the window passed to SetParent in ProcessCommand; if its object is not a
    // TGalleryWindow, the chosen file is dropped.
    if (TGalleryWindow* window = dynamic_cast<TGalleryWindow*>(GetWindowObject(parent))) window->OpenFile(file);
  }
};

// A small glyph for the buttons of the toolbar strip: a rounded square of
// the colour with a lighter centre.
CGImageRef Glyph(CGFloat r, CGFloat g, CGFloat b) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // Each row is 16 pixels of 4 bytes (RGBA, premultiplied alpha last), which gives 64 bytes per
  // row.
  CGContextRef c = CGBitmapContextCreate(nullptr, 16, 16, 8, 16 * 4, space, kCGImageAlphaPremultipliedLast);
  CGColorSpaceRelease(space);
  CGContextSetRGBFillColor(c, r, g, b, 1);
  CGContextFillEllipseInRect(c, CGRect{{1, 1}, {14, 14}});
  CGContextSetRGBFillColor(c, 1, 1, 1, 0.55);
  CGContextFillEllipseInRect(c, CGRect{{5, 5}, {6, 6}});
  // The context is released right after, so the caller owns the image and must release it.
  CGImageRef image = CGBitmapContextCreateImage(c);
  CGContextRelease(c);
  return image;
}

HIViewRef Find(HIViewRef root, OSType signature, SInt32 id) {
  // found starts null, so a null root or an id that is not present both give null.
  HIViewRef found = nullptr;
  if (root != nullptr) HIViewFindByID(root, HIViewID{signature, id}, &found);
  return found;
}

}  // namespace

// ---------------------------------------------------------------------------
// TGalleryDocument

void TGalleryDocument::MarkTab() {
  auto* pane = dynamic_cast<TTabPane*>(owner);
  if (pane == nullptr) return;
  // The framework marks the tab of a modified document ("*" before the name).
  const Str63 title = FSValidFSRef(file) ? FSGetDisplayName(file) : name;
  // The tab is reset only when its title differs from the computed one.
  if (title != pane->Title) pane->SetAppearance(title, nullptr, 0);
}

void TGalleryDocument::SetModifiedState(Boolean flag) {
  // This must be computed before the base call, which updates modified; comparing afterwards would
  // always find no change and never re-title the tab.
  const Boolean changed = flag != modified;
  TWASTEDocument::SetModifiedState(flag);
  if (changed) MarkTab();
}

// After Save As the file's display name changes (index.php becomes old.php), so the tab takes it.
void TGalleryDocument::SavedAs() { MarkTab(); }

void TGalleryDocument::Closed() {}

// ---------------------------------------------------------------------------
// TGalleryWindow

void TGalleryWindow::Open(IBNibRef galleryNib, TPreferenceHandler* handler) {
  SetPreferences(handler);
  SetPreferenceKey("Gallery");
  // Toolbar items are appended before Create builds the window from the nib.
  CreateToolbar("org.quorvel.gallery", 0);
  toolbar->Append(0, 'macs', 'fldr', "Open", kGalleryCommandOpen, true, false);
  toolbar->Append(0, 'macs', 'docu', "Save", kHICommandTWindowSave, true, false);
  toolbar->AppendStandard(0, kHIToolbarSeparatorIdentifier, true);
  toolbar->Append(0, 'macs', 'APPL', "Sidebar", kGalleryCommandSidebar, true, true);
  toolbar->AppendStandard(0, kHIToolbarFlexibleSpaceIdentifier, true);
  toolbar->Append(0, 'macs', 'clos', "Close", kHICommandTWindowClose, true, false);
  Create("Gallery", galleryNib);
  // Without a window, no panes are built and nothing is shown.
  if (window == nullptr) return;

  // The toolbar strip in every style, each with the same buttons.
  auto* toolbarsPane = new TPane();
  toolbarsPane->Create("Toolbars Pane", galleryNib);
  // The three glyphs are shared by every strip and released once, after the loop.
  CGImageRef glyphs[] = {Glyph(0.20, 0.55, 0.25), Glyph(0.85, 0.45, 0.10), Glyph(0.20, 0.45, 0.80)};
  for (SInt32 i = 1; i <= kToolbarStyleCount; ++i) {
    HIViewRef bar = Find(toolbarsPane->paneView, 'TBAR', i);
    // Strips are looked up by 'TBAR' ids 1 to kToolbarStyleCount; a missing one is skipped, so
    // toolbars may hold fewer views than there are styles.
    if (bar == nullptr) continue;
    toolbars.push_back(bar);
    ToolbarAddButton(bar, "Build", glyphs[0], kTTabPaneCGImage, nullptr, 'bild', 0, nullptr);
    ToolbarAddButton(bar, "Run", glyphs[1], kTTabPaneCGImage, nullptr, 'run ', 0, nullptr);
    ToolbarAddButton(bar, "Upload", glyphs[2], kTTabPaneCGImage, nullptr, 'upld',
                     ToolbarOption(kToolbarItemAnchoredRight), nullptr);
  }
  for (CGImageRef g : glyphs) CGImageRelease(g);

  // The tabs, beside the strip.
  auto* tabsPane = new TPane();
  tabsPane->Create("Tabs Pane", galleryNib);
  tabs = new TDocumentTabs();
  tabs->SetController(this);
  // The tab view is created only when the pane has a 'TABS' view with id 1.
  if (HIViewRef tabView = Find(tabsPane->paneView, 'TABS', 1)) tabs->Create(tabView);

  split = new TSplitView();
  split->SetPreferenceKey("Main");
  split->firstPane = toolbarsPane;
  split->secondPane = tabsPane;
  HIViewRef splitView = Find(HIViewGetRoot(window), 'SPLT', 1);
  split->Create(splitView);
  SplitViewSetLimit(splitView, CFRangeMake(180, 520));
  // The default of 300 applies only when the preferences hold no position under the split's key,
  // so a stored place takes precedence.
  if (!preferences->ContainsValue(split->PositionKey())) split->SetPosition(300);
  Show();
}

void TGalleryWindow::OpenFile(const FSRef& file) {
  auto* document = new TGalleryDocument();
  // The document is created first so that FindByDocument can match it against the documents
  // already open.
  document->Create(file);
  if (TDocumentPane* open = tabs->FindByDocument(document)) {
    // A file that is already open gets no second tab: the new document is released and the
    // existing tab is selected.
    document->Release();
    open->SelectViewObject();
    return;
  }
  auto* pane = new TWASTEPane();
  pane->SetResource("Text Pane", nib);
  pane->SetDocument(document);
  tabs->Append(pane);
}

void TGalleryWindow::ToggleSidebar() {
  sidebarHidden = !sidebarHidden;
  // When hidden, only the right pane (the tabs) stays visible.
  split->SetVisible(sidebarHidden ? kSplitViewRightPane : kSplitViewVisible);
}

void TGalleryWindow::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  switch (command.commandID) {
    case kGalleryCommandOpen: {
      auto* dialog = new TGalleryOpenDialog();
      // The parent is set so HandleSingleResult can find this window again.
      dialog->SetParent(window);
      dialog->OpenDialog();
      result = noErr;
      return;
    }
    case kGalleryCommandSaveAs:
      // With no active document nothing happens, but the command still counts as handled.
      if (TDocument* active = documents->GetActive()) TNavSaveDocumentAs(window, active);
      result = noErr;
      return;
    case kGalleryCommandSidebar:
      ToggleSidebar();
      result = noErr;
      return;
  }
  // Save, Close and any other command fall through to TWindow.
  TWindow::ProcessCommand(command, event, result);
}

void TGalleryWindow::UpdateCommandStatus(const HICommand& command, EventRef event, SInt32& result) {
  TWindow::UpdateCommandStatus(command, event, result);
  const Boolean hasDocument = documents != nullptr && documents->GetActive() != nullptr;
  switch (command.commandID) {
    case kHICommandTWindowSave:
    case kGalleryCommandSaveAs:
      // Only menu items are changed here. Save and Save As are enabled only while a document is
      // active.
      if (command.menu.menuRef != nullptr) {
        if (hasDocument)
          EnableMenuItem(command.menu.menuRef, command.menu.menuItemIndex);
        else
          DisableMenuItem(command.menu.menuRef, command.menu.menuItemIndex);
      }
      result = noErr;
      break;
  }
}

void TGalleryWindow::Closed() {
  if (gQuitOnClose) QuitApplicationEventLoop();
}

// ---------------------------------------------------------------------------

IBNibRef GalleryNib() {
  // The nib is created on the first call only; if creation fails, null is kept and returned on
  // every later call.
  static IBNibRef nib = [] {
    const std::string folder = QUORVEL_GALLERY_DIR "/fixtures";
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(folder.c_str()),
                                                           CFIndex(folder.size()), true);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    IBNibRef made = nullptr;
    CreateNibReferenceWithCFBundle(bundle, CFSTR("Gallery"), &made);
    return made;
  }();
  return nib;
}

void GalleryRegisterClasses() {
  RegisterWasteClass();
  RegisterSplitViewClass();
  RegisterToolbarViewClass();
  RegisterTabViewClass();
}

void GalleryInstallMenuBar() {
  static bool done = false;
  if (done) return;
  // The flag is set before building, so repeated calls add only one File menu.
  done = true;
  MenuRef file = nullptr;
  CreateNewMenu(128, 0, &file);
  SetMenuTitleWithCFString(file, CFStringMakeConstantUTF8("File"));
  struct Item {
    const char* text;
    UInt32 command;
    char key;
  } items[] = {{"Open\xE2\x80\xA6", kGalleryCommandOpen, 'O'},
               {"Save", kHICommandTWindowSave, 'S'},
               {"Save As\xE2\x80\xA6", kGalleryCommandSaveAs, 0},
               {"Close", kHICommandTWindowClose, 'W'}};
  for (const Item& item : items) {
    CFStringRef text = CFStringCreateWithCString(nullptr, item.text, kCFStringEncodingUTF8);
    MenuItemIndex index = 0;
    AppendMenuItemTextWithCFString(file, text, 0, item.command, &index);
    CFRelease(text);
    // A key of 0 means no shortcut, as for Save As.
    if (item.key != 0) SetItemCmd(file, index, item.key);
  }
  InsertMenu(file, 0);
  DrawMenuBar();
}

TGalleryWindow* GalleryOpenWindow(TPreferenceHandler* handler, bool quitOnClose) {
  gQuitOnClose = quitOnClose;
  // The view classes must be registered before Open creates the nib's views.
  GalleryRegisterClasses();
  GalleryInstallMenuBar();
  auto* window = new TGalleryWindow();
  window->Open(GalleryNib(), handler);
  return window;
}
