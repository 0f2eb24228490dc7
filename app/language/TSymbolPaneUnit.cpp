/*
 * Two symbol lists built on a tree-backed data browser. TSymbolPane shows one document's symbol
 * table: Load hands the descriptor's table tree to its browser, Populate appends the top shown
 * rows and opens every row that has shown children, and each opened row then swaps its hidden
 * children for the shown symbols below them. TSymbolBrowserPane lists, across every file of an
 * index, the symbols of the kind picked in its toolbar filter menu, as copies the browser owns;
 * AddFiles parses more files into that index in a batch whose end reloads the list. Selecting a
 * row reveals the symbol in the linked editor, or else opens its file with the symbol's source as
 * query.
 */
#include "TSymbolPaneUnit.h"

#include <cstring>
#include <string>
#include <vector>

#include "ApplicationFramework.h"
#include "CFBundle.h"
#include "CFString.h"
#include "HICommonThemes.h"
#include "HIView.h"
#include "Icons.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "PascalStringUtilities.h"
#include "TSourceEditorUnit.h"
#include "brackenrow/Brackenrow.h"
#include "plinthora/Plinthora.h"

// The factories build both pane classes from this one interface resource name.
const Str63 kSymbolBrowserPaneResource = "Symbol Browser Pane";
// The interface file that CreateSymbolPane opens once and keeps.
const Str63 kSymbolPaneNibName = "FileSystemBrowser";
const Str63 kSymbolActionMenuResource = "Actions Menu (Symbols)";

namespace {

constexpr OSType kSymbolBrowserSignature = 'BROW';
constexpr SInt32 kSymbolPaneBrowserID = 129;
constexpr SInt32 kSymbolBrowserPaneBrowserID = 128;
constexpr OSType kSymbolToolbarSignature = 'TOOL';
constexpr SInt32 kSymbolToolbarID = 129;
constexpr DataBrowserPropertyID kSymbolColumn = 'SYMB';
constexpr UInt16 kSymbolRowHeight = 19;
constexpr OSType kSystemCreator = 'macs';
constexpr OSType kApplicationCreator = 'QVRL';

// Set by SymbolPaneSetSelectionImage. TSymbolBrowser::Create reads it once, so only browsers
// created after the call get the image.
CGImageRef gSelectionImage = nullptr;

// One entry per filter menu item, in menu order: item n is kFilterItems[n - 1]. Load maps the
// selected item's title back to its kind.
struct FilterItem {
  const char* title;
  OSType kind;
};
constexpr FilterItem kFilterItems[] = {{"Functions", kSymbolKindFunction},
                                       {"Methods", kSymbolKindMethod},
                                       {"Classes", kSymbolKindClass},
                                       {"Constants", kSymbolKindConstant},
                                       {"Globals", kSymbolKindGlobal}};

// The Pascal string is read as MacRoman. The caller releases the result, and it may be null.
CFStringRef NewMacRomanString(ConstStringPtr text) {
  return CFStringCreateWithPascalString(nullptr, text, kCFStringEncodingMacRoman);
}

// A private copy of a symbol record for a row the browser owns.
SymbolInfoPtr CopySymbol(const SymbolInfo& info) {
  // A zeroed block that gets a flat byte copy of the record. The result is null when allocation
  // fails, and every caller then skips the row.
  auto copy = reinterpret_cast<SymbolInfoPtr>(NewPtrClear(sizeof(SymbolInfo)));
  if (copy != nullptr) std::memcpy(copy, &info, sizeof(SymbolInfo));
  return copy;
}

void CopyMenuFont(MenuRef menu) {
  // The toolbar's menus use the theme toolbar font: the host's default menu
  // font stands for it, as no other font is registered for toolbars.
  SetMenuFont(menu, 0, 0);
}

}  // namespace

// Browsers that already exist keep the image they had.
void SymbolPaneSetSelectionImage(CGImageRef image) { gSelectionImage = image; }

// Packs the first four characters of the definition's icon name into an OSType, high byte first,
// padding with spaces. For a two-character name "ab" the result is 'a'<<24 | 'b'<<16 | ' '<<8 | '
// '. A symbol with no definition gives 0, which no filter kind equals.
OSType GetSymbolKind(SymbolInfoPtr symbol) {
  SyntaxStandardDataPtr definition = symbol != nullptr ? GetSymbolDefinition(symbol) : nullptr;
  if (definition == nullptr) return 0;
  const Str63& icon = definition->icon;
  OSType code = 0;
  for (int i = 1; i <= 4; ++i) code = (code << 8) | (i <= icon.len() ? icon[i] : ' ');
  return code;
}

// ---------------------------------------------------------------------------
// TSymbolBrowser

void TSymbolBrowser::Create(ControlRef browser) {
  // The base class is created first so that VIEW exists before the row height and image are set.
  // Without a view the browser is left unstyled.
  TBrowser::Create(browser);
  SetClassString("TSymbolBrowser");
  if (VIEW == nullptr) return;
  Err = SetDataBrowserTableViewRowHeight(VIEW, kSymbolRowHeight);
  if (gSelectionImage != nullptr) BrackenrowSetSelectionImage(VIEW, gSelectionImage);
}

namespace {

// True only for the five filter kinds, and false for a definition named "global variable" even
// when its kind is global.
bool ShownInSymbolPane(SymbolInfoPtr info) {
  SyntaxStandardDataPtr definition = info != nullptr ? GetSymbolDefinition(info) : nullptr;
  if (definition == nullptr) return false;
  if (definition->definitionName.view() == "global variable") return false;
  const OSType kind = GetSymbolKind(info);
  return kind == kSymbolKindGlobal || kind == kSymbolKindClass || kind == kSymbolKindConstant ||
         kind == kSymbolKindFunction || kind == kSymbolKindMethod;
}

// The shown symbols whose nearest shown ancestor is the node (or, for the
// root, that have none): its shown children, and those of any child the
// list leaves out, so that a symbol never goes with a parent of a kind the
// list does not show.
void ShownChildren(CFTreeRef node, std::vector<CFTreeRef>& out) {
  // A hidden child is never listed itself, but its shown descendants are lifted to this node's
  // level by the recursion.
  for (CFTreeRef child = CFTreeGetFirstChild(node); child != nullptr; child = CFTreeGetNextSibling(child)) {
    NodeInfoPtr record = BrackenrowGetNode(child);
    if (record != nullptr && ShownInSymbolPane(static_cast<SymbolInfoPtr>(record->DATA)))
      out.push_back(child);
    else
      ShownChildren(child, out);
  }
}

// The shown symbols, each before the ones listed under it.
void WalkShownParentsFirst(CFTreeRef node, std::vector<CFTreeRef>& out) {
  // Pre-order traversal: each shown node comes right before the shown nodes that ShownChildren
  // places under it.
  std::vector<CFTreeRef> shown;
  ShownChildren(node, shown);
  for (CFTreeRef child : shown) {
    out.push_back(child);
    WalkShownParentsFirst(child, out);
  }
}

}  // namespace

// The rows are rebuilt from TREE. Only the top shown symbols are appended directly; deeper rows
// appear as their containers open.
void TSymbolBrowser::Populate() {
  TBrowser::Populate();
  if (VIEW == nullptr || TREE == nullptr) return;
  CFTreeRef root = TREE;
  std::vector<CFTreeRef> top;
  ShownChildren(root, top);
  for (CFTreeRef node : top) BrackenrowAppendReference(BrackenrowGetNode(node)->INDEX, 0, root, VIEW);
  // Every row that lists others is open; opening one lists its children
  // from the tree, which ListShownChildren then brings to the shown ones.
  std::vector<CFTreeRef> nodes;
  // Parents come first because a row exists only after its parent has opened and listed it, so
  // opening a child before its parent would find no row.
  WalkShownParentsFirst(root, nodes);
  for (CFTreeRef node : nodes) {
    std::vector<CFTreeRef> inside;
    ShownChildren(node, inside);
    // Opening a row sends kDataBrowserContainerOpened, which ItemNotification turns into
    // ListShownChildren for that row.
    if (!inside.empty()) Err = OpenDataBrowserContainer(VIEW, DataBrowserItemID(BrackenrowGetNode(node)->INDEX));
  }
  // kDataBrowserNoItem opens the root container itself.
  Err = OpenDataBrowserContainer(VIEW, kDataBrowserNoItem);
  Draw1Control(VIEW);
}

// Brings one opened row's children in line with the pane. It removes the rows of hidden direct
// children and adds rows for shown symbols reached through them. For example, opening class C
// whose hidden child H holds method m removes H's row and adds m's row under C.
void TSymbolBrowser::ListShownChildren(DataBrowserItemID item) {
  if (VIEW == nullptr || TREE == nullptr) return;
  CFTreeRef node = CFTreeRecurseGetChildAtIndex(TREE, SInt32(item));
  // Item IDs are node indexes in TREE. An unknown index or the root itself is ignored.
  if (node == nullptr || node == TREE) return;
  std::vector<DataBrowserItemID> hidden;
  for (CFTreeRef child = CFTreeGetFirstChild(node); child != nullptr; child = CFTreeGetNextSibling(child)) {
    NodeInfoPtr record = BrackenrowGetNode(child);
    if (record != nullptr && !ShownInSymbolPane(static_cast<SymbolInfoPtr>(record->DATA)))
      hidden.push_back(DataBrowserItemID(record->INDEX));
  }
  if (!hidden.empty()) RemoveDataBrowserItems(VIEW, item, UInt32(hidden.size()), hidden.data(), 0);
  std::vector<CFTreeRef> shown;
  ShownChildren(node, shown);
  std::vector<DataBrowserItemID> promoted;
  for (CFTreeRef child : shown)
    if (CFTreeGetParent(child) != node) promoted.push_back(DataBrowserItemID(BrackenrowGetNode(child)->INDEX));
  if (!promoted.empty()) AddDataBrowserItems(VIEW, item, UInt32(promoted.size()), promoted.data(), 0);
}

void TSymbolBrowser::ItemNotification(void* data, UInt32, DataBrowserItemID item,
                                      DataBrowserItemNotification message) {
  // A row opened (by the list or by a click) lists what the pane shows.
  if (message == kDataBrowserContainerOpened) {
    // Only document lists filter opened rows. TSymbolBrowserPane builds its rows itself and leaves
    // them as they are.
    if (listsDocument) ListShownChildren(item);
    return;
  }
  if (message != kDataBrowserItemSelected && message != kDataBrowserSelectionSetChanged) return;
  auto* info = static_cast<SymbolInfoPtr>(data);
  // For a change of the selection set, the item's data is not used: the current selection is read
  // from the browser, and an empty selection does nothing.
  if (message == kDataBrowserSelectionSetChanged) {
    NodeInfoPtr node = VIEW != nullptr ? BrackenrowGetSelection(VIEW) : nullptr;
    info = node != nullptr ? static_cast<SymbolInfoPtr>(node->DATA) : nullptr;
  }
  if (info == nullptr) return;
  if (editor != nullptr) {
    editor->RevealSymbol(*info);
    return;
  }
  // Without an editor, the symbol's file is opened through the application's open command, with
  // the symbol's source text as the query.
  ApplicationOpenCommandOptions options{};
  options.fileName = info->fileName;
  options.queryString = Str255(info->source.view());
  SendOpenDocumentCommandWithOptions(options);
}

void TSymbolBrowser::DrawItem(void* data, UInt32, Boolean container, DataBrowserItemID item,
                              DataBrowserPropertyID property, DataBrowserItemState state, CGRect bounds,
                              CGContextRef context) {
  auto* info = static_cast<SymbolInfoPtr>(data);
  if (info == nullptr) return;
  // The editor's GetSymbolIcon is used when there is one, so a subclass can supply its own icons.
  // Both the icon and the text are released after drawing.
  IconRef icon = editor != nullptr ? editor->GetSymbolIcon(info) : SourceEditorGetSymbolIcon(info);
  CFStringRef text = NewMacRomanString(info->symbolName);
  StandardTextPropertyDrawHandler(icon, text, container, property, item, state, bounds, context, VIEW);
  if (text != nullptr) CFRelease(text);
  if (icon != nullptr) ReleaseIconRef(icon);
  // A row with children shows how many in a badge.
  NodeInfoPtr record = VIEW != nullptr ? BrackenrowGetNodeAtIndex(SInt32(item), VIEW) : nullptr;
  if (record == nullptr) return;
  CFIndex children = 0;
  // The badge counts the node's direct children in TREE, whether or not the pane shows them, and
  // is drawn only when that count is above zero.
  if (TREE != nullptr)
    if (CFTreeRef node = CFTreeRecurseGetChildAtIndex(TREE, record->INDEX); node != nullptr && node != TREE)
      children = CFTreeGetChildCount(node);
  if (children > 0) HIThemeDrawLabel(kThemeSmallSystemFont, Str31(std::to_string(children)), 2, bounds, VIEW, context);
}

// Drags the symbol's name as a 'utxt' UTF-16 flavor. Returns true only when the flavor was added.
Boolean TSymbolBrowser::AddDragItem(void* data, UInt32, DataBrowserItemID, DragRef drag, DragItemRef dragItem) {
  auto* info = static_cast<SymbolInfoPtr>(data);
  if (info == nullptr) return false;
  CFStringRef text = NewMacRomanString(info->symbolName);
  if (text == nullptr) return false;
  const CFIndex length = CFStringGetLength(text);
  // At least one element, so data() is valid for an empty name; the flavor size still uses the
  // real length.
  std::vector<UniChar> units(size_t(length > 0 ? length : 1));
  CFStringGetCharacters(text, CFRangeMake(0, length), units.data());
  CFRelease(text);
  return AddDragItemFlavor(drag, dragItem, 'utxt', units.data(), Size(length * sizeof(UniChar)), 0) == noErr;
}

// Sorting order: a row without a symbol comes before one with a symbol, and two such rows compare
// false. Otherwise names are compared alphabetically by CompareStringAlphaOrder.
Boolean TSymbolBrowser::CompareItem(NodeInfoPtr node1, NodeInfoPtr node2, DataBrowserPropertyID) {
  auto* a = node1 != nullptr ? static_cast<SymbolInfoPtr>(node1->DATA) : nullptr;
  auto* b = node2 != nullptr ? static_cast<SymbolInfoPtr>(node2->DATA) : nullptr;
  if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
  return CompareStringAlphaOrder(Str255(a->symbolName.view()), Str255(b->symbolName.view()));
}

// ---------------------------------------------------------------------------
// TSymbolPane

void TSymbolPane::Create(const Str63& name, IBNibRef nib) {
  TPane::Create(name, nib);
  SetClassString("TSymbolPane");
  if (paneView == nullptr) return;
  // listsDocument marks this as a per-document list. No tree is allocated, because Load uses the
  // symbol table's own tree.
  browser = new TSymbolBrowser();
  browser->listsDocument = true;
  browser->SetOptions(kBrackenrowSortRows | kBrackenrowColorBackground);
  browser->Create(HIViewFind(kSymbolPaneBrowserID, kSymbolBrowserSignature, nibWindow));
}

void TSymbolPane::Release() {
  // Torn down with its window, the list's control went first and took its
  // browser object with it.
  if (browser != nullptr && TBrowser::IsLive(browser)) browser->Release();
  browser = nullptr;
  TPane::Release();
}

void TSymbolPane::Load(FileDescriptorPtr descriptor, TSourceEditor* editor) {
  if (browser == nullptr) return;
  // The same document's symbols again (they follow its text): the list stays
  // where it was scrolled to. Another document's start at the top.
  const bool again = descriptor != nullptr && descriptor == browser->descriptor && editor == browser->editor;
  // Zero by default, so a different document is scrolled back to the top.
  UInt32 top = 0, left = 0;
  if (again && browser->VIEW != nullptr) GetDataBrowserScrollPosition(browser->VIEW, &top, &left);
  browser->descriptor = descriptor;
  browser->editor = editor;
  // With no descriptor or no table, the rows stay as they were, but descriptor and editor are
  // still updated, so a later call for them counts as the same document again.
  if (descriptor != nullptr && descriptor->symbolTable != nullptr) {
    browser->SetTree(descriptor->symbolTable->GetTable());
    browser->Populate();
  }
  if (browser->VIEW != nullptr) SetDataBrowserScrollPosition(browser->VIEW, top, left);
}

void TSymbolPane::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  switch (command.commandID) {
    case kSymbolCommandFilter:
      // Rebuilds the rows from the current tree.
      if (browser != nullptr) browser->Populate();
      break;
    case kSymbolCommandClear:
      if (browser != nullptr) {
        // Drops the tree before clearing, so a later Populate has nothing to list until Load is
        // called again.
        browser->SetTree(nullptr);
        browser->Clear();
      }
      break;
    default:
      TPane::ProcessCommand(command, event, result);
      break;
  }
}

// ---------------------------------------------------------------------------
// TSymbolBrowserPane

void SelectSymbolFilterMenu(MenuRef menu, SInt16 item, void* pane) {
  ToggleMenuItem(MenuItemIndex(item), menu);
  if (pane != nullptr) static_cast<TSymbolBrowserPane*>(pane)->Load();
}

void TSymbolBrowserPane::Create(const Str63& name, IBNibRef nib) {
  TModePane::Create(name, nib);
  SetClassString("TSymbolBrowserPane");
  if (paneView == nullptr) return;
  browser = new TSymbolBrowser();
  // Unlike the document pane, this browser allocates its own tree, since LoadSymbol adds every row
  // with NewItem or NewContainer.
  browser->SetOptions(kBrackenrowAllocateTree | kBrackenrowSortRows | kBrackenrowColorBackground |
                      kBrackenrowLinearAutoIncrement);
  browser->Create(HIViewFind(kSymbolBrowserPaneBrowserID, kSymbolBrowserSignature, nibWindow));

  toolbar = HIViewFind(kSymbolToolbarID, kSymbolToolbarSignature, nibWindow);
  Err = CreateNewMenu(0, 0, &filterMenu);
  // Each filter item gets the system icon registered for its kind, so the menu shows the same
  // icons as the rows.
  for (const FilterItem& f : kFilterItems) {
    MenuItemIndex index = 0;
    CFStringRef title = CFStringCreateWithCString(nullptr, f.title, kCFStringEncodingUTF8);
    Err = AppendMenuItemTextWithCFString(filterMenu, title, 0, 0, &index);
    CFRelease(title);
    SetMenuItemIconRef(filterMenu, index, kSystemCreator, f.kind);
  }
  CopyMenuFont(filterMenu);
  Err = CreateNewMenu(0, 0, &filesMenu);
  CopyMenuFont(filesMenu);
  // Without a toolbar the menus exist but are never shown.
  if (toolbar == nullptr) return;
  ToolbarSetOptions(toolbar, ToolbarOption(kToolbarOptionHideSeparators));
  ToolbarCallbacks callbacks{};
  callbacks.SELECTMENU = SelectSymbolFilterMenu;
  ToolbarSetCallbacks(toolbar, callbacks, this);
  IconRef icon = nullptr;
  GetIconRef(kOnSystemDisk, kApplicationCreator, 'SYFL', &icon);
  // Both buttons open a menu. The files button is anchored to the right edge of the toolbar.
  ToolbarAddButton(toolbar, "<Symbols>", icon, kMenuIconRefType, filterMenu, 0, kToolbarItemDefaultOptions, this);
  icon = nullptr;
  GetIconRef(kOnSystemDisk, kApplicationCreator, 'pFLD', &icon);
  ToolbarAddButton(toolbar, "Files", icon, kMenuIconRefType, filesMenu, 0,
                   ToolbarOption(kToolbarItemAnchoredRight), this);
}

void TSymbolBrowserPane::Release() {
  // A batch that is still running is stopped before the parser is freed.
  if (compiler != nullptr) {
    compiler->Terminate();
    compiler->Free();
  }
  compiler = nullptr;
  if (browser != nullptr && TBrowser::IsLive(browser)) browser->Release();
  browser = nullptr;
  if (filterMenu != nullptr) ReleaseMenu(filterMenu);
  if (filesMenu != nullptr) ReleaseMenu(filesMenu);
  filterMenu = filesMenu = nullptr;
  TModePane::Release();
}

// The menu comes from the application's interface file. The caller owns it; on failure it is null
// and Err is set.
MenuRef TSymbolBrowserPane::CreateActionMenu() {
  MenuRef menu = nullptr;
  CFStringRef name = NewMacRomanString(kSymbolActionMenuResource);
  Err = CreateMenuFromNib(ApplicationNib, name, &menu);
  CFRelease(name);
  return menu;
}

void TSymbolBrowserPane::ModeChanged() {
  // The change is sent as a command to the pane's window, when the pane has one.
  if (WindowRef window = GetWindow()) SendHICommand(GetWindowEventTarget(window), kSymbolCommandModeChanged);
}

void TSymbolBrowserPane::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  switch (command.commandID) {
    case kSymbolCommandAddFiles:
      AddFiles();
      break;
    case kSymbolCommandRefresh:
    // Clearing and refreshing both rebuild the list from the index.
    case kSymbolCommandClear:
      Load();
      break;
    default:
      TModePane::ProcessCommand(command, event, result);
      break;
  }
}

// The list is rebuilt at once from the new index.
void TSymbolBrowserPane::SetFileSystem(TFileSystem* index) {
  fileSystem = index;
  Load();
}

namespace {

struct LoadContext {
  TSymbolBrowser* browser;
  OSType kind;  // the filter's kind
};

// Called for each symbol of a file's table together with its tree node. Only symbols of the
// filter's kind are added, each as a copy the browser owns. Functions, globals and constants
// become plain rows. Methods become top-level rows named by their display name.
void LoadSymbol(SymbolInfoPtr info, CFTreeRef node, void* context) {
  auto* c = static_cast<LoadContext*>(context);
  if (info == nullptr || GetSymbolDefinition(info) == nullptr) return;
  const OSType kind = GetSymbolKind(info);
  if (kind != c->kind) return;
  TSymbolBrowser* browser = c->browser;
  switch (kind) {
    case kSymbolKindFunction:
    case kSymbolKindGlobal:
    case kSymbolKindConstant:
      if (SymbolInfoPtr copy = CopySymbol(*info)) browser->NewItem(copy, sizeof(SymbolInfo), kSymbolNodeType, 0);
      break;
    case kSymbolKindClass: {
      SymbolInfoPtr copy = CopySymbol(*info);
      if (copy == nullptr) break;
      // A class becomes a container holding copies of its direct method children; other members
      // are skipped.
      const SInt32 container = browser->NewContainer(copy, sizeof(SymbolInfo), kSymbolNodeType, 0);
      SInt32 methods = 0;
      for (CFTreeRef child = CFTreeGetFirstChild(node); child != nullptr; child = CFTreeGetNextSibling(child)) {
        NodeInfoPtr record = BrackenrowGetNode(child);
        auto* member = record != nullptr ? static_cast<SymbolInfoPtr>(record->DATA) : nullptr;
        if (member == nullptr || GetSymbolKind(member) != kSymbolKindMethod) continue;
        if (SymbolInfoPtr memberCopy = CopySymbol(*member)) {
          browser->NewItem(memberCopy, sizeof(SymbolInfo), kSymbolNodeType, container);
          ++methods;
        }
      }
      if (browser->VIEW != nullptr) {
        // Classes start closed, so the list shows one row per class.
        Err = CloseDataBrowserContainer(browser->VIEW, DataBrowserItemID(container));
        // A class without methods shows no disclosure triangle.
        if (methods == 0)
          if (NodeInfoPtr record = BrackenrowGetNodeAtIndex(container, browser->VIEW)) record->CONTAINER = false;
      }
      break;
    }
    case kSymbolKindMethod:
      if (SymbolInfoPtr copy = CopySymbol(*info)) {
        copy->symbolName = GetSymbolDisplayName(info);
        browser->NewItem(copy, sizeof(SymbolInfo), kSymbolNodeType, 0);
      }
      break;
    default:
      break;
  }
}

void LoadFile(FileDescriptorPtr descriptor, void* context) {
  if (descriptor == nullptr || descriptor->symbolTable == nullptr) return;
  // Runs LoadSymbol over every symbol in this file's table, passing the same context on to it.
  descriptor->symbolTable->ApplyFunction(LoadSymbol, context);
}

}  // namespace

// Rebuilds the rows from every file of the index. Needs an index, a browser and its view;
// otherwise it does nothing.
void TSymbolBrowserPane::Load() {
  if (fileSystem == nullptr || browser == nullptr || browser->VIEW == nullptr) return;
  browser->Clear();
  const Str255 filter = filterMenu != nullptr ? GetSelectedMenuItemText(filterMenu) : Str255();
  LoadContext context{browser, 0};
  for (const FilterItem& f : kFilterItems)
    if (filter.view() == f.title) context.kind = f.kind;
  // Only the class list has disclosure triangles.
  browser->SetDisclosureColumn(context.kind == kSymbolKindClass ? kSymbolColumn : kDataBrowserItemNoProperty);
  // Drawing is off during the fill, so adding many rows does not redraw the view once per row.
  Err = HIViewSetDrawingEnabled(browser->VIEW, false);
  fileSystem->ExamineFiles(LoadFile, &context);
  Err = HIViewSetDrawingEnabled(browser->VIEW, true);
  Draw1Control(browser->VIEW);
  UpdateFilesMenu();
}

void TSymbolBrowserPane::UpdateFilesMenu() {
  if (filesMenu == nullptr) return;
  // The menu is emptied and refilled each time, so its files follow the index.
  if (UInt16 count = CountMenuItems(filesMenu); count > 0) Err = DeleteMenuItems(filesMenu, 1, count);
  if (fileSystem != nullptr) {
    fileSystem->ExamineFiles(
        [](FileDescriptorPtr descriptor, void* context) {
          auto menu = static_cast<MenuRef>(context);
          if (descriptor == nullptr || descriptor->fileName.empty()) return;
          CFStringRef title = NewMacRomanString(descriptor->fileName);
          MenuItemIndex index = 0;
          // Each item carries its open options as a menu item property, so the open-document
          // command knows which file the item names.
          Err = AppendMenuItemTextWithCFString(menu, title, 0, kHICommandOpenDocument, &index);
          if (title != nullptr) CFRelease(title);
          SetMenuItemIconRef(menu, index, kSystemCreator, 'docu');
          ApplicationOpenCommandOptions options{};
          options.fileName = descriptor->fileName;
          Err = SetMenuItemProperty(menu, index, kEventParamOpenOptions, 'void', sizeof options, &options);
        },
        filesMenu);
  }
  if (toolbar != nullptr) Draw1Control(toolbar);
}

// The load runs later through the task's remote call. Start reports a failure through Err, and the
// task is then released at once.
void TSymbolBrowserPane::LoadAsynch() {
  auto* task = new TSymbolBrowserTask();
  task->pane = this;
  task->Start();
  if (Err != noErr) task->Release();
}

void TSymbolBrowserTask::Run() { CallRemote(1); }

void TSymbolBrowserTask::RemoteProcedure(SInt16) {
  if (pane != nullptr) pane->Load();
}

namespace {

// The batch has ended: the list shows what it added.
void CompileNotification(FileDescriptorPtr, const SyntaxParserSource&, SInt16 kind, void*, void* userData) {
  // Only the batch's release notification reloads, so the list is rebuilt once per batch rather
  // than once per file.
  if (kind == kSyntaxParserNotifyReleased && userData != nullptr) static_cast<TSymbolBrowserPane*>(userData)->Load();
}

}  // namespace

// Lets the user pick files and parses them into the index. A running batch blocks a new one; an
// idle earlier parser is freed and replaced.
void TSymbolBrowserPane::AddFiles() {
  if (fileSystem == nullptr) return;
  if (compiler != nullptr) {
    if (compiler->busy) return;  // one batch at a time
    compiler->Free();
  }
  compiler = new TSyntaxParser();
  SyntaxParserDestination destination;
  destination.fileSystem = fileSystem;
  // The parsed symbols go into this index and its collection, and CompileNotification with this
  // pane as user data gets told when the batch ends.
  destination.collection = fileSystem->collection;
  destination.notification = CompileNotification;
  destination.userData = this;
  compiler->SetDestination(destination);
  auto* dialog = new TCompileDialog();
  dialog->parser = compiler;
  // A sheet on the pane's own hidden interface window would never be seen.
  if (owner != nullptr) dialog->SetParent(GetWindow());
  dialog->OpenDialog();
}

// A picked file is only queued here; parsing starts when the dialog is released.
void TCompileDialog::HandleSingleResult(const FSRef& file) {
  if (parser == nullptr) return;
  SyntaxParserSource source{};
  source.file = file;
  parser->AppendFile(source);
}

void TCompileDialog::Release() {
  // The queued files are parsed as one asynchronous compile batch. The parser itself stays with
  // the pane, which frees it on Release or on the next AddFiles.
  if (parser != nullptr && parser->GetQueueCount() > 0)
    parser->ParseBatch(kSyntaxParserAsynchMode | kSyntaxParserCompileMode);
  parser = nullptr;
  TNavDialogs::Release();
}

// ---------------------------------------------------------------------------
// Factories

TSymbolPane* CreateSymbolPaneFromNib(WindowRef window, IBNibRef nib) {
  auto* pane = new TSymbolPane();
  pane->Create(kSymbolBrowserPaneResource, nib);
  if (window != nullptr) pane->SetOwner(static_cast<TView*>(TWindowGetObject(window)));
  return pane;
}

TSymbolBrowserPane* CreateSymbolBrowserPaneFromNib(WindowRef window, IBNibRef nib) {
  auto* pane = new TSymbolBrowserPane();
  pane->Create(kSymbolBrowserPaneResource, nib);
  if (window != nullptr) pane->SetOwner(static_cast<TView*>(TWindowGetObject(window)));
  // The first filter item is selected, so the first Load has a kind to list.
  if (pane->filterMenu != nullptr) ToggleMenuItem(1, pane->filterMenu);
  return pane;
}

TSymbolPane* CreateSymbolPane(WindowRef window) {
  // The interface file is opened once and kept for later panes.
  static IBNibRef nib = [] {
    IBNibRef made = nullptr;
    CFStringRef name = NewMacRomanString(kSymbolPaneNibName);
    Err = CreateNibReference(name, &made);
    CFRelease(name);
    return made;
  }();
  return CreateSymbolPaneFromNib(window, nib);
}

TSymbolBrowserPane* CreateSymbolBrowserPane(WindowRef window) {
  return CreateSymbolBrowserPaneFromNib(window, ApplicationNib);
}

// A pane whose interface could not be built has no view to end it with its
// window: it goes at once, and the window goes without it.
TModePane* MakeSymbolBrowserPane(WindowRef window, TFileSystem* index) {
  TSymbolBrowserPane* pane = CreateSymbolBrowserPane(window);
  if (pane->paneView == nullptr) {
    pane->Release();
    return nullptr;
  }
  if (index != nullptr) pane->SetFileSystem(index);
  return pane;
}

TPane* MakeSymbolPane(WindowRef window) {
  TSymbolPane* pane = CreateSymbolPane(window);
  if (pane->paneView == nullptr) {
    pane->Release();
    return nullptr;
  }
  return pane;
}

void ShowDocumentSymbols(TPane* symbolPane, TFileSystem* index, const FSRef& file, TSourceEditor* editor) {
  // Panes of any other class are ignored.
  auto* pane = dynamic_cast<TSymbolPane*>(symbolPane);
  if (pane == nullptr || index == nullptr) return;
  const Str63 key = index->GetFileKey(file);
  // A file the index does not know yet keeps the rows it had until it is parsed.
  if (FileDescriptorPtr descriptor = key.empty() ? nullptr : index->GetDescriptor(key))
    pane->Load(descriptor, editor);
}
