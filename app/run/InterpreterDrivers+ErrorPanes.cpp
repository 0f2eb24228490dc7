// The error panes: their toolbars and browsers, what a row shows and where
// choosing it leads, the PHP debug log read into a tree, and its windows.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ApplicationFramework.h"
#include "CFXMLNode.h"
#include "CFXMLParser.h"
#include "Icons.h"
#include "InterpreterDrivers.h"
#include "MacWindows.h"
#include "PascalCarbonCommon.h"
#include "TDocumentUnit.h"
#include "brackenrow/Brackenrow.h"
#include "fenwicket/Fenwicket.h"
#include "plinthora/Plinthora.h"

// Nib of the four log windows TPHPPane::Create makes, one each for Stack Trace, Locals, Classes
// and Class Tree.
const char kErrorLogWindowNibName[] = "Error Log Window";

// Only elements with these exact names become tree nodes; an element not listed makes no node, and
// its kept descendants attach to the nearest kept ancestor.
const char* const kPHPLogElements[11] = {
    "debugtrace",        "entry",      "element",        "constants",      "localstack",         "stacktrace",
    "class_description", "class_node", "class_ancestry", "class_methods", "class_instance_vars"};

namespace {

constexpr OSType kSystemCreator = 'macs';
constexpr SInt16 kIconRefKind = 6;
constexpr SInt16 kPlacardButtonKind = 3;
constexpr DataBrowserPropertyID kLogColumn = 'TEXT';
// Both the log windows' row height and the unit PHPErrorLogWindowHeight multiplies by.
constexpr UInt16 kLogRowHeight = 16;

// A registered icon; nil when its type is not registered.
IconRef Icon(OSType creator, OSType type) {
  IconRef icon = nullptr;
  // A zero type is never looked up; any lookup error also answers nil.
  if (type == 0 || GetIconRef(kOnSystemDisk, creator, type, &icon) != noErr) icon = nullptr;
  return icon;
}

// The panes' icons from the bundle's own pictures, for every type the
// application has not registered itself.
void RegisterErrorPaneIcons() {
  // Runs once per run: later calls return at once, even if an earlier registration failed.
  static bool done = false;
  if (done) return;
  done = true;
  const OSType app = ApplicationCreator();
  const struct {
    OSType creator, type;
    const char* file;
  } icons[] = {
      {app, kErrorWarningIcon, "Warning.png"},        {app, kErrorNoticeIcon, "Notice.png"},
      {app, kErrorUserIcon, "User Error.png"},        {app, kErrorFatalIcon, "Fatal Error.png"},
      {app, kErrorOtherIcon, "Error.png"},            {app, kErrorStackTraceIcon, "Stack Trace.png"},
      {app, kErrorLocalsIcon, "Locals.png"},          {app, kErrorClassesIcon, "Classes.png"},
      {app, kErrorClassTreeIcon, "Class Tree.png"},   {kSystemCreator, kErrorFunctionIcon, "Function.png"},
      {kSystemCreator, kErrorCloseIcon, "Close.png"},
  };
  // A type nobody registered answers the generic document's icon.
  IconRef generic = Icon(kSystemCreator, kGenericDocumentIcon);
  for (const auto& icon : icons) {
    IconRef known = Icon(icon.creator, icon.type);
    // A lookup that answers the generic document icon counts as unregistered, so the bundle's
    // picture is registered for that type.
    const bool registered = known != nullptr && known != generic;
    if (known != nullptr) ReleaseIconRef(known);
    if (registered) continue;
    if (IconRef made = RegisterIconRef(icon.creator, icon.type, icon.file, "Images/Error Pane")) ReleaseIconRef(made);
  }
  if (generic != nullptr) ReleaseIconRef(generic);
}

// A browser goes with its list view; one whose view is still there is let
// go here.
template <class Browser>
void ReleaseBrowser(Browser*& browser) {
  // The pointer is cleared whether or not the browser was still live, so a second call does
  // nothing.
  if (browser != nullptr && TBrowser::IsLive(browser)) browser->Release();
  browser = nullptr;
}

CFStringRef NewString(const Str255& text) {
  // Pascal strings are read as MacRoman.
  return CFStringCreateWithPascalString(nullptr, text.data(), kCFStringEncodingMacRoman);
}

// Parses leading decimal digits: "12" gives 12, "12abc" gives 12, and empty or non-numeric text
// gives 0, which ShowScriptErrorLine and ItemChosen treat as no line.
SInt32 Number(const Str255& digits) { return SInt32(std::strtol(digits.str().c_str(), nullptr, 10)); }

Str63 FileName(const Str255& path) { return Str63(GetNameOnly(path.str())); }

// The file name of the document the pane's run ran.
Str63 DocumentName(TScriptPane* pane) {
  // A pane without a script gives an empty name, so an error without a file still counts as the
  // pane's own document.
  if (pane == nullptr || pane->script == nullptr) return Str63();
  return FileName(pane->script->path);
}

ControlRef FindView(HIViewRef root, OSType signature) {
  HIViewRef view = nullptr;
  // Every pane view is looked up by its signature together with the shared kErrorPaneViewID.
  if (root != nullptr) HIViewFindByID(root, HIViewID{signature, kErrorPaneViewID}, &view);
  return view;
}

// The pane's toolbar with its option and no items yet.
ControlRef MakeToolbar(TScriptPane* pane) {
  pane->toolbar = FindView(pane->paneView, kErrorPaneToolbarSignature);
  if (pane->toolbar != nullptr) ToolbarSetOptions(pane->toolbar, ToolbarOption(kToolbarOptionHideSeparators));
  return pane->toolbar;
}

void AddCloseButton(ControlRef toolbar) {
  // Anchored at the right end; a click sends kHICommandClosePane.
  ToolbarAddButton(toolbar, "", Icon(kSystemCreator, kErrorCloseIcon), kIconRefKind, nullptr, kHICommandClosePane,
                   ToolbarOption(kToolbarItemAnchoredRight), nullptr);
}

// A title button (item 1) and the close button.
void MakeTitledToolbar(TScriptPane* pane) {
  ControlRef toolbar = MakeToolbar(pane);
  if (toolbar == nullptr) return;
  // The title button has no icon and command 0; it only shows the pane's title.
  ToolbarAddButton(toolbar, pane->title, nullptr, 0, nullptr, 0, ToolbarOption(kToolbarItemDefaultOptions), nullptr);
  AddCloseButton(toolbar);
}

template <class Browser>
Browser* MakeBrowser(TScriptPane* pane, BrackenrowOptions options) {
  ControlRef view = FindView(pane->paneView, kErrorPaneBrowserSignature);
  // A nib without the browser view leaves the pane with no browser; every pane method checks for
  // nil.
  if (view == nullptr) return nullptr;
  auto* browser = new Browser();
  browser->pane = pane;
  browser->SetOptions(options);
  browser->Create(view);
  // Follows clicks only after Create, since FollowClicks needs the list's view.
  browser->FollowClicks();
  return browser;
}

TScriptPane* MakePane(TScriptPane* pane, const char* nibName, TScript* script) {
  // Icons are registered before the pane's toolbar asks for them; the script is tied to the pane
  // last.
  RegisterErrorPaneIcons();
  pane->Create(nibName, ApplicationNib);
  script->SetPane(pane);
  return pane;
}

// --- The PHP log as a tree ------------------------------------------------------------------

void ReleaseLogNode(void* data, UInt32, void*) {
  // Frees only the attributes dictionary and clears the field, so a second call finds nil and does
  // nothing.
  auto* node = static_cast<PHPLogNode*>(data);
  if (node != nullptr && node->attributes != nullptr) CFRelease(node->attributes);
  if (node != nullptr) node->attributes = nullptr;
}

// A node of the log's tree: its record's item ID is unique in the tree.
CFTreeRef NewLogNode(const Str63& name, SInt32 index) {
  // NewPtrClear zero-fills the payload, so its fields start empty until set below.
  auto* payload = reinterpret_cast<PHPLogNode*>(NewPtrClear(sizeof(PHPLogNode)));
  if (payload == nullptr) return nullptr;
  payload->name = name;
  payload->attributes = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                  &kCFTypeDictionaryValueCallBacks);
  // The index becomes the record's item ID, and the parent starts at 0; LogCreateStructure sets
  // the real parent.
  NodeInfoPtr record = BrackenrowNewNode(payload, SInt32(sizeof(PHPLogNode)), kScriptErrorDataType, index, 0, false);
  if (record == nullptr) {
    // On failure, the dictionary is released and the payload freed, so nothing leaks.
    ReleaseLogNode(payload, 0, nullptr);
    DisposePtr(reinterpret_cast<Ptr>(payload));
    return nullptr;
  }
  // With this callback, the node's attributes are freed together with its record.
  record->RELEASE = ReleaseLogNode;
  CFTreeRef tree = BrackenrowCreateTree(record);
  return tree;
}

void SetAttribute(CFTreeRef node, const char* key, const Str255& value) {
  PHPLogNode* payload = PHPLogNodeOf(node);
  if (payload == nullptr) return;
  CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFStringRef v = NewString(value);
  // A key already present is replaced.
  CFDictionarySetValue(payload->attributes, k, v);
  CFRelease(k);
  CFRelease(v);
}

// Shared by the parser callbacks through the context's info pointer; counter numbers the kept
// nodes from 1.
struct LogReader {
  CFTreeRef root = nullptr;
  SInt32 counter = 0;
  // For every open element: the node it made, nil for one not kept.
  std::vector<CFTreeRef> open;

  // Walks open elements from the innermost outward: in debugtrace > foo > entry, where foo is not
  // kept, an entry's parent is the debugtrace node; with no kept element open, it is the root.
  CFTreeRef Parent() const {
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      if (*it != nullptr) return *it;
    return root;
  }
};

// Compares names case-sensitively (options 0), so "Entry" is not kept.
bool Kept(CFStringRef name) {
  for (const char* element : kPHPLogElements) {
    CFStringRef e = CFStringCreateWithCString(nullptr, element, kCFStringEncodingUTF8);
    const bool same = CFStringCompare(e, name, 0) == kCFCompareEqualTo;
    CFRelease(e);
    if (same) return true;
  }
  return false;
}

// Elements come as the structure of their start; others (text, comments) as
// nil, so nothing is added for them.
void* LogCreateStructure(CFXMLParserRef, CFXMLNodeRef node, void* info) {
  auto* reader = static_cast<LogReader*>(info);
  const CFXMLNodeTypeCode type = CFXMLNodeGetTypeCode(node);
  // The document node answers the reader itself, which LogEndStructure recognises so it pops
  // nothing for it.
  if (type == kCFXMLNodeTypeDocument) return reader;
  if (type != kCFXMLNodeTypeElement) return nullptr;
  CFStringRef name = CFXMLNodeGetString(node);
  CFTreeRef made = nullptr;
  if (name != nullptr && Kept(name)) {
    // Pre-increment gives the first node item ID 1, and every later node a larger one.
    made = NewLogNode(PCFSTR(name), ++reader->counter);
    if (made != nullptr) {
      auto* element = static_cast<const CFXMLElementInfo*>(CFXMLNodeGetInfoPtr(node));
      PHPLogNode* payload = PHPLogNodeOf(made);
      if (element != nullptr && element->attributes != nullptr) {
        const CFIndex count = CFDictionaryGetCount(element->attributes);
        std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
        CFDictionaryGetKeysAndValues(element->attributes, keys.data(), values.data());
        // The XML attributes are copied, with the dictionary's retain callbacks, into the node's
        // own dictionary.
        for (CFIndex i = 0; i < count; ++i) CFDictionarySetValue(payload->attributes, keys[size_t(i)], values[size_t(i)]);
      }
      CFTreeRef parent = reader->Parent();
      // A parent that gets a child is marked a container so the list can disclose it.
      if (NodeInfoPtr parentRecord = BrackenrowGetNode(parent)) parentRecord->CONTAINER = true;
      // The root has no record, so top-level nodes get parent 0.
      BrackenrowGetNode(made)->PARENT = BrackenrowGetNode(parent) != nullptr ? BrackenrowGetNode(parent)->INDEX : 0;
      CFTreeAppendChild(parent, made);
      // CFTreeAppendChild retains the child, so the creation reference is given up here.
      CFRelease(made);
    }
  }
  // Every element is pushed, kept or not, so each end in LogEndStructure pops its own entry.
  reader->open.push_back(made);
  return reader->open.empty() ? nullptr : reinterpret_cast<void*>(&reader->open.back());
}

// Nothing is done here: children are linked when they are created.
void LogAddChild(CFXMLParserRef, void*, void*, void*) {}

void LogEndStructure(CFXMLParserRef, void* structure, void* info) {
  auto* reader = static_cast<LogReader*>(info);
  if (structure == reader) return;
  if (!reader->open.empty()) reader->open.pop_back();
}

// Depth-first search for the child whose record holds this payload pointer; the root itself is
// never matched.
CFTreeRef FindNodeOfData(CFTreeRef tree, const void* data) {
  if (tree == nullptr) return nullptr;
  for (CFTreeRef child = CFTreeGetFirstChild(tree); child != nullptr; child = CFTreeGetNextSibling(child)) {
    if (BrackenrowGetNodeData(child) == data) return child;
    if (CFTreeRef found = FindNodeOfData(child, data)) return found;
  }
  return nullptr;
}

Str255 Field(const void* data, const char* key) {
  auto* node = static_cast<const PHPLogNode*>(data);
  if (node == nullptr || node->attributes == nullptr) return Str255();
  CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFTypeRef value = CFDictionaryGetValue(node->attributes, k);
  CFRelease(k);
  // A missing key or a value that is not a string gives an empty result.
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return Str255();
  return PCFSTR(CFStringRef(value));
}

bool Named(const void* data, const char* name) {
  auto* node = static_cast<const PHPLogNode*>(data);
  return node != nullptr && node->name == name;
}

}  // namespace

// --- The log ------------------------------------------------------------------------------

PHPLogNode* PHPLogNodeOf(CFTreeRef node) { return static_cast<PHPLogNode*>(BrackenrowGetNodeData(node)); }

Str255 GetErrorFieldValue(CFTreeRef node, const char* key) { return Field(PHPLogNodeOf(node), key); }

CFTreeRef ReadPHPErrorLog(const FSRef& file) {
  CFURLRef url = CFURLCreateFromFSRef(nullptr, &file);
  if (url == nullptr) return nullptr;
  LogReader reader;
  // The root has no record of its own; its children are the log's top-level elements.
  reader.root = BrackenrowCreateTree(nullptr);
  CFXMLParserCallBacks callbacks{0, LogCreateStructure, LogAddChild, LogEndStructure, nullptr, nullptr};
  CFXMLParserContext context{0, &reader, nullptr, nullptr, nullptr};
  CFXMLParserRef parser = CFXMLParserCreateWithDataFromURL(nullptr, url, kCFXMLParserSkipWhitespace,
                                                           kCFXMLNodeCurrentVersion, &callbacks, &context);
  CFRelease(url);
  if (parser != nullptr) {
    // A log cut short (the script died while it was written) keeps what came.
    CFXMLParserParse(parser);
    CFRelease(parser);
  }
  // A log with no kept elements answers nil, and its empty root is released.
  if (CFTreeGetChildCount(reader.root) == 0) {
    CFRelease(reader.root);
    return nullptr;
  }
  return reader.root;
}

void ShowScriptErrorLine(TScriptPane* pane, const Str63& file, SInt32 line) {
  if (pane == nullptr) return;
  if (file.empty() || file == DocumentName(pane)) {
    if (pane->text == nullptr || line < 1) return;
    SInt32 start = 0, end = 0;
    WEGetLineRange(line - 1, &start, &end, pane->text);
    WESetSelection(start, end, pane->text);
    return;
  }
  // An error in another file opens that file through the open command, at the line.
  ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions();
  options.fileName = file;
  options.defaultLine = SInt16(line);
  SendOpenDocumentCommandWithOptions(options);
}

// --- Browsers -----------------------------------------------------------------------------

void TScriptErrorBrowser::SetItemData(void* data, UInt32, DataBrowserItemID, DataBrowserPropertyID property,
                                      DataBrowserItemDataRef itemData) {
  // Only the columns: the list's own questions have small property numbers.
  if (data == nullptr || property < 1024) return;
  const ErrorRowDisplay display = ItemDisplay(data);
  CFStringRef text = NewString(display.text);
  Err = SetDataBrowserItemDataText(itemData, text);
  CFRelease(text);
  // Rows of an unregistered icon type show text only.
  if (IconRef icon = Icon(display.creator, display.type)) {
    Err = SetDataBrowserItemDataIcon(itemData, icon);
    ReleaseIconRef(icon);
  }
}

void TScriptErrorBrowser::DrawItem(void* data, UInt32, Boolean container, DataBrowserItemID item,
                                   DataBrowserPropertyID property, DataBrowserItemState state, CGRect bounds,
                                   CGContextRef context) {
  if (data == nullptr) return;
  const ErrorRowDisplay display = ItemDisplay(data);
  CFStringRef text = NewString(display.text);
  IconRef icon = Icon(display.creator, display.type);
  StandardTextPropertyDrawHandler(icon, text, container, property, item, state, bounds, context, VIEW);
  if (icon != nullptr) ReleaseIconRef(icon);
  CFRelease(text);
}

void TScriptErrorBrowser::ItemNotification(void* data, UInt32, DataBrowserItemID,
                                           DataBrowserItemNotification message) {
  // Selected by a click, the keys or the pane; a double-click and Return choose the row again.
  if ((message == kDataBrowserItemSelected || message == kDataBrowserItemDoubleClicked) && data != nullptr) {
    // The flag tells ErrorListClicked that this click already chose a row.
    chosenByList = true;
    ItemChosen(data);
  }
  // Opened (a double-click, Return): the keys go to the text, to mend the line.
  if (message == kDataBrowserItemDoubleClicked && pane != nullptr && pane->text != nullptr)
    if (HIViewRef view = WasteGetControllerView(pane->text))
      Err = SetKeyboardFocus(HIViewGetWindow(view), view, kControlFocusNextPart);
}

namespace {

// After the list has handled a click: a click that chose nothing new (on the
// row already selected) chooses that row again.
OSStatus ErrorListClicked(EventHandlerCallRef next, EventRef event, void* userData) {
  auto* browser = static_cast<TScriptErrorBrowser*>(userData);
  if (!TBrowser::IsLive(browser)) return eventNotHandledErr;
  // Cleared before the list handles the click; if it stays false, the click selected nothing new.
  browser->chosenByList = false;
  const OSStatus status = CallNextEventHandler(next, event);
  // Checked again because the list's handling can release the browser.
  if (!TBrowser::IsLive(browser) || browser->chosenByList || browser->VIEW == nullptr) return status;
  DataBrowserItemID first = kDataBrowserNoItem, last = kDataBrowserNoItem;
  // The anchor's first item is the selected row to choose again; no selection leaves things as
  // they are.
  if (GetDataBrowserSelectionAnchor(browser->VIEW, &first, &last) != noErr || first == kDataBrowserNoItem)
    return status;
  NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32(first), browser->VIEW);
  if (node != nullptr && node->DATA != nullptr) browser->ItemChosen(node->DATA);
  return status;
}

}  // namespace

void TScriptErrorBrowser::FollowClicks() {
  if (VIEW == nullptr) return;
  static const EventTypeSpec kClick[] = {{kEventClassControl, kEventControlClick}};
  // The browser itself is the handler's user data, which is why ErrorListClicked checks it is
  // still live.
  Err = InstallEventHandler(GetControlEventTarget(VIEW), NewEventHandlerUPP(ErrorListClicked), 1, kClick, this, nullptr);
}

// Maps a table row to its item ID and then to the node's data; a negative row, an error or no item
// gives nil.
void* TScriptErrorBrowser::RowData(SInt16 row) {
  DataBrowserItemID item = kDataBrowserNoItem;
  if (VIEW == nullptr || row < 0 ||
      GetDataBrowserTableViewItemID(VIEW, DataBrowserTableViewRowIndex(row), &item) != noErr ||
      item == kDataBrowserNoItem)
    return nullptr;
  NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32(item), VIEW);
  return node != nullptr ? node->DATA : nullptr;
}

ErrorRowDisplay TPERLErrorBrowser::ItemDisplay(void* data) {
  auto* error = static_cast<PerlError*>(data);
  ErrorRowDisplay display;
  display.creator = ApplicationCreator();
  display.type = kErrorWarningIcon;
  display.text = error->message;
  // " in file" is added only when the error lies in a file other than the run's document.
  if (!error->file.empty() && error->file != DocumentName(pane)) display.text = error->message + " in " + error->file;
  return display;
}

ErrorRowDisplay TRubyErrorBrowser::ItemDisplay(void* data) {
  auto* error = static_cast<RubyError*>(data);
  ErrorRowDisplay display;
  display.creator = ApplicationCreator();
  // A row with a message is an error; one without shows the method with the locals icon.
  if (!error->message.empty()) {
    display.type = kErrorWarningIcon;
    display.text = error->message;
  } else {
    display.type = kErrorLocalsIcon;
    display.text = error->method;
  }
  return display;
}

ErrorRowDisplay TPHPErrorBrowser::ItemDisplay(void* data) {
  ErrorRowDisplay display;
  display.creator = ApplicationCreator();
  const Str255 type = Field(data, "type");
  // "Warning" and "Notice" get the notice icon, user errors and notices the user icon, "Fatal
  // Error" and "Parse Error" the fatal icon, any other type the general error icon.
  if (type == "Warning" || type == "Notice")
    display.type = kErrorNoticeIcon;
  else if (type == "User Error" || type == "User Notice")
    display.type = kErrorUserIcon;
  else if (type == "Fatal Error" || type == "Parse Error")
    display.type = kErrorFatalIcon;
  else
    display.type = kErrorOtherIcon;
  display.text = Field(data, "message");
  return display;
}

void TPHPErrorBrowser::ItemChosen(void* data) {
  auto* php = dynamic_cast<TPHPPane*>(pane);
  if (php == nullptr) return;
  // A row found in the pane's log also fills the Stack Trace and Locals windows with that frame
  // before the line is shown.
  if (CFTreeRef frame = FindNodeOfData(php->log, data)) php->ApplyStackFrame(frame);
  ShowScriptErrorLine(pane, FileName(Field(data, "file")), Number(Field(data, "line")));
}

ErrorRowDisplay TPHPErrorLogBrowser::ItemDisplay(void* data) {
  ErrorRowDisplay display;
  // A row whose name matches none of these keeps ErrorRowDisplay's defaults.
  if (Named(data, "entry")) {
    display.creator = kSystemCreator;
    display.type = kErrorFunctionIcon;
    display.text = Field(data, "function");
  } else if (Named(data, "class_methods")) {
    display.text = "Methods";
  } else if (Named(data, "class_instance_vars")) {
    display.text = "Instance Variables";
  } else if (Named(data, "class_ancestry")) {
    display.text = "Ancestry";
  } else if (Named(data, "class_node") || Named(data, "class_description")) {
    display.creator = kSystemCreator;
    display.type = kErrorFunctionIcon;
    display.text = Field(data, "name");
  } else if (Named(data, "element")) {
    // With name "x" and value "1" this shows $x = "1".
    display.text = "$" + Field(data, "name") + " = \"" + Field(data, "value") + "\"";
  }
  return display;
}

void TPHPErrorLogBrowser::ItemChosen(void* data) {
  // Only function entries move the selection, and only in the pane's own text.
  if (!Named(data, "entry") || pane == nullptr || pane->text == nullptr) return;
  const SInt32 line = Number(Field(data, "line"));
  if (line < 1) return;
  SInt32 start = 0, end = 0;
  WEGetLineRange(line - 1, &start, &end, pane->text);
  WESetSelection(start, end, pane->text);
}

// --- Log windows --------------------------------------------------------------------------

SInt16 PHPErrorLogWindowHeight(UInt32 rows) {
  // 16 pixels a row, kept between 144 and 384: 5 rows give 80, raised to 144; 12 rows give 192; 30
  // rows give 480, cut to 384.
  const UInt32 height = std::min<UInt32>(rows * kLogRowHeight, 384);
  return SInt16(std::max<UInt32>(height, 144));
}

void TPHPErrorLogWindow::Create(const Str63& name, IBNibRef inNib) {
  TWindow::Create(name, inNib);
  SetClassString("TPHPErrorLogWindow");
  if (window == nullptr) return;
  HIViewRef root = HIViewGetRoot(window);
  ControlRef view = FindView(root, kErrorLogBrowserSignature);
  // A nib without the list view leaves the window without a browser; FitHeight and the pane check
  // for that.
  if (view == nullptr) return;
  browser = new TPHPErrorLogBrowser();
  browser->SetOptions(kBrackenrowDefaultOptions);
  browser->Create(view);
  Err = SetDataBrowserTableViewRowHeight(view, kLogRowHeight);
  // The log column carries the disclosure triangles, so nested nodes can be opened.
  browser->SetDisclosureColumn(kLogColumn);
}

void TPHPErrorLogWindow::Release() {
  ReleaseBrowser(browser);
  TWindow::Release();
}

SInt32 TPHPErrorLogWindow::Closing(EventRef) {
  // Closing only hides the window so the pane can show it again; TPHPPane::Release closes it for
  // good.
  Hide();
  return noErr;
}

void TPHPErrorLogWindow::FitHeight() {
  if (window == nullptr || browser == nullptr) return;
  Rect bounds{};
  if (GetWindowBounds(window, kWindowStructureRgn, &bounds) != noErr) return;
  // The top edge stays; only the bottom moves to fit the browser's item count.
  bounds.bottom = SInt16(bounds.top + PHPErrorLogWindowHeight(browser->CountItems(0, false)));
  Err = SetWindowBounds(window, kWindowStructureRgn, &bounds);
}

// --- Panes --------------------------------------------------------------------------------

template <class Browser>
void TErrorListPane<Browser>::CreateListed(const Str63& name, IBNibRef nib, const char* className,
                                           const char* paneTitle) {
  TScriptPane::Create(name, nib);
  SetClassString(className);
  title = paneTitle;
  // Listed panes let the browser allocate its own tree, with alternating row colours.
  browser = MakeBrowser<Browser>(this, kBrackenrowAllocateTree | kBrackenrowAlternatingRowColors);
  MakeTitledToolbar(this);
}

template <class Browser>
void TErrorListPane<Browser>::Release() {
  ReleaseBrowser(browser);
  TScriptPane::Release();
}

template <class Browser>
void TErrorListPane<Browser>::Finished() {
  // When a run ends, its first error is selected, and so chosen.
  if (browser != nullptr) browser->SelectRow(0);
}

template <class Browser>
void TErrorListPane<Browser>::Clear() {
  if (browser != nullptr) browser->Clear();
}

// Instantiates the template's members for the Perl and Ruby browsers here, where they are defined.
template class TErrorListPane<TPERLErrorBrowser>;
template class TErrorListPane<TRubyErrorBrowser>;

void TPERLPane::Create(const Str63& name, IBNibRef nib) { CreateListed(name, nib, "TPERLPane", "PERL"); }

void TPERLPane::Finished() {
  // A near text still open when the output ended is shown as it came.
  if (continuing) {
    // Cleared before Report so a later Finished does not report the same error twice.
    continuing = false;
    Report(pending);
  }
  TErrorListPane::Finished();
}

void TPERLPane::Clear() {
  TErrorListPane::Clear();
  continuing = false;
  shown = false;
  // Resets the Perl pane's parsing state along with the list, so the next run starts fresh.
  pending = PerlError{};
}

void TRubyPane::Create(const Str63& name, IBNibRef nib) { CreateListed(name, nib, "TRubyPane", "Ruby"); }

void TRubyPane::Clear() {
  TErrorListPane::Clear();
  // The Ruby pane's item counter restarts with an empty list.
  currentItem = 0;
}

void THTMLPane::Create(const Str63& name, IBNibRef nib) { CreateListed(name, nib, "THTMLPane", "HTML"); }

void TPHPPane::Create(const Str63& name, IBNibRef nib) {
  TScriptPane::Create(name, nib);
  SetClassString("TPHPPane");
  // The count of errors and a space, the same form SetLog gives the title later.
  title = "0 ";
  if (ControlRef placard = FindView(paneView, kErrorPanePlacardSignature))
    HICustomButtonCreate(kPlacardButtonKind, placard);
  // No tree is allocated: the list shows nodes of the log SetLog installs.
  browser = MakeBrowser<TPHPErrorBrowser>(this, kBrackenrowAlternatingRowColors);
  static const char* const kTitles[4] = {"Stack Trace", "Locals", "Classes", "Class Tree"};
  static const OSType kIcons[4] = {kErrorStackTraceIcon, kErrorLocalsIcon, kErrorClassesIcon, kErrorClassTreeIcon};
  // Windows 0 and 1 (Stack Trace, Locals) are filled by ApplyStackFrame; 2 and 3 (Classes, Class
  // Tree) by ApplyErrorLog.
  for (int i = 0; i < 4; ++i) {
    auto* window = new TPHPErrorLogWindow();
    window->Create(kErrorLogWindowNibName, nib);
    if (window->window != nullptr) {
      CFStringRef windowTitle = CFStringCreateWithCString(nullptr, kTitles[i], kCFStringEncodingUTF8);
      SetWindowTitleWithCFString(window->window, windowTitle);
      CFRelease(windowTitle);
    }
    // Each window's browser points back at this pane, so a chosen entry selects its line in the
    // pane's text.
    if (window->browser != nullptr) window->browser->pane = this;
    logWindows[i] = window;
  }
  ControlRef bar = MakeToolbar(this);
  if (bar == nullptr) return;
  // The count button gets the title and the warning icon, with command 0.
  ToolbarAddButton(bar, title, Icon(ApplicationCreator(), kErrorWarningIcon), kIconRefKind, nullptr, 0,
                   ToolbarOption(kToolbarItemDefaultOptions), nullptr);
  // Each log button carries its window and kHICommandPrint.
  for (int i = 0; i < 4; ++i)
    ToolbarAddButton(bar, kTitles[i], Icon(ApplicationCreator(), kIcons[i]), kIconRefKind, logWindows[i]->window,
                     kHICommandPrint, ToolbarOption(kToolbarItemDefaultOptions), nullptr);
  AddCloseButton(bar);
}

void TPHPPane::Release() {
  ReleaseBrowser(browser);
  for (TPHPErrorLogWindow*& window : logWindows) {
    if (window == nullptr) continue;
    SInt32 status = noErr;
    // Close disposes of the window; the slot is cleared so no stale pointer stays.
    window->Close(status);
    window = nullptr;
  }
  // The log tree is released after the browsers and windows that showed it are gone.
  if (log != nullptr) CFRelease(log);
  log = nullptr;
  TScriptPane::Release();
}

void TPHPPane::HandleErrorLog() {
  if (script == nullptr) return;
  FSRef file{};
  if (GetSystemLogFile(script->logName, file) != noErr) return;
  CFTreeRef tree = ReadPHPErrorLog(file);
  // A missing or unreadable log leaves the list as it was.
  if (tree != nullptr) SetLog(tree);
}

void TPHPPane::SetLog(CFTreeRef tree) {
  if (tree == nullptr) return;
  CFTreeRef old = log;
  log = tree;
  // The new tree is applied before the old one is released, so no browser still shows a freed
  // tree.
  ApplyErrorLog(tree);
  if (old != nullptr) CFRelease(old);
  if (browser == nullptr) return;
  const UInt32 count = browser->CountItems(0, false);
  // Selects the newest error, the last row; an empty list selects nothing, and the title still
  // shows the count.
  if (count > 0) browser->SelectRow(SInt16(count - 1));
  SetTitle(Str255(std::to_string(count)) + " ");
}

void TPHPPane::ApplyErrorLog(CFTreeRef tree) {
  // The pane's list and the Classes and Class Tree windows' lists, matched by position to kShown.
  TScriptErrorBrowser* browsers[3] = {browser, logWindows[2] != nullptr ? logWindows[2]->browser : nullptr,
                                      logWindows[3] != nullptr ? logWindows[3]->browser : nullptr};
  static const char* const kShown[3] = {"debugtrace", "class_description", "class_node"};
  for (TScriptErrorBrowser* b : browsers) {
    if (b == nullptr) continue;
    b->SetTree(tree);
    BrackenrowRemoveAll(b->VIEW);
  }
  for (CFTreeRef child = CFTreeGetFirstChild(tree); child != nullptr; child = CFTreeGetNextSibling(child)) {
    NodeInfoPtr record = BrackenrowGetNode(child);
    if (record == nullptr) continue;
    for (int i = 0; i < 3; ++i)
      if (browsers[i] != nullptr && Named(record->DATA, kShown[i])) browsers[i]->NewAlias(record->INDEX, 0, tree);
  }
  for (int i = 2; i < 4; ++i)
    if (logWindows[i] != nullptr) logWindows[i]->FitHeight();
}

void TPHPPane::ApplyStackFrame(CFTreeRef tree) {
  static const char* const kShown[2] = {"stacktrace", "localstack"};
  for (int i = 0; i < 2; ++i) {
    TPHPErrorLogWindow* window = logWindows[i];
    if (window == nullptr || window->browser == nullptr) continue;
    window->browser->SetTree(tree);
    BrackenrowRemoveAll(window->browser->VIEW);
    for (CFTreeRef child = CFTreeGetFirstChild(tree); child != nullptr; child = CFTreeGetNextSibling(child))
      if (Named(BrackenrowGetNodeData(child), kShown[i])) window->browser->AppendChildren(child, 0);
    window->FitHeight();
  }
}

void TPHPPane::AddCheckError(const Str255& message, const Str255& file, SInt32 line) {
  // The check's error becomes a node of a log of this run's own.
  CFTreeRef tree = BrackenrowCreateTree(nullptr);
  // Named "debugtrace" so ApplyErrorLog lists it; type "Parse Error" gives it the fatal icon.
  CFTreeRef node = NewLogNode("debugtrace", 1);
  if (node == nullptr) {
    CFRelease(tree);
    return;
  }
  SetAttribute(node, "type", "Parse Error");
  SetAttribute(node, "message", message);
  SetAttribute(node, "file", file);
  SetAttribute(node, "line", Str255(std::to_string(line)));
  CFTreeAppendChild(tree, node);
  CFRelease(node);
  // The script's error count goes up before SetLog shows the new list.
  if (script != nullptr) script->IncrementErrorCount();
  // The new one-node log replaces whatever log the pane held.
  SetLog(tree);
}

void TPHPPane::Finished() {
  // When the run ends, the first row is selected, after SetLog had selected the last.
  if (browser != nullptr) browser->SelectRow(0);
}

void TPHPPane::Clear() {
  // Empties only the list; the log tree and the windows' contents stay until the next SetLog.
  if (browser != nullptr) BrackenrowRemoveAll(browser->VIEW);
}

// --- Factories ----------------------------------------------------------------------------

TScriptPane* CreatePHPPane() { return MakePane(new TPHPPane(), "Error Pane (PHP)", CreatePHPScript()); }
// Each factory makes a pane from its own nib and ties it to a new script of the same language.
TScriptPane* CreatePERLPane() { return MakePane(new TPERLPane(), "Error Pane (PERL)", CreatePERLScript()); }
TScriptPane* CreateRubyPane() { return MakePane(new TRubyPane(), "Error Pane (Ruby)", CreateRubyScript()); }
TScriptPane* CreateHTMLPane() { return MakePane(new THTMLPane(), "Error Pane (HTML)", CreateHTMLScript()); }
