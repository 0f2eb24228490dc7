// The macro editor window, the pane that edits one command, and the command
// editor of a project command.
#include "TMacroEditorUnit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ApplicationResources.h"
#include "CFPascal.h"
#include "Folders.h"
#include "HICommonThemes.h"
#include "HITheme.h"
#include "HIView.h"
#include "Icons.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "TEditorTabsUnit.h"
#include "TProjectDialogsUnit.h"
#include "TProjectUnit.h"
#include "TWASTEViewUnit.h"
#include "brackenrow/Brackenrow.h"
#include "fenwicket/Fenwicket.h"

const char kMacroEditorNibName[] = "MacroEditor";
const char kMacroEditorWindowName[] = "MainWindow";
const char kCommandEditorWindowName[] = "Command Editor";
const char kMacroPaneName[] = "Macro Pane";
const char kMacroErrorPaneName[] = "Error Pane (Macro)";
const char kProjectLibraryName[] = "project";
const char kMacroNameTakenMessage[] =
    "Another command of this library has that name. Choose a name no other command uses.";
const char kMacroLibraryNotOpenMessage[] =
    "The project's commands can be edited while a window of the project is open.";
const char kProjectCommandNameTooLongMessage[] =
    "A project command's name holds at most 31 characters. The command keeps its old name.";

namespace {

const char kMacroTextFont[] = "Andale Mono";
constexpr SInt16 kMacroTextSize = 12;
constexpr OSType kSystemCreator = 'macs';

// --- Strings ------------------------------------------------------------------------------

CFStringRef NewString(const Str255& text) {
  return CFStringCreateWithPascalString(nullptr, text.data(), kCFStringEncodingMacRoman);
}

// The string as Mac Roman, whole: false when it is longer than limit or
// holds a character Mac Roman lacks (a cut or blanked text would be another
// one).
Boolean ShortText(CFStringRef text, CFIndex limit, Str255& value) {
  // A null text counts as empty and usable. A conversion that loses characters is caught because
  // the converted length differs from the character count. Example: with a limit of 31, a
  // 40-character text gives false.
  value = Str255();
  if (text == nullptr) return true;
  const CFIndex length = CFStringGetLength(text);
  if (length > limit || length > 255) return false;
  value = CFStringToPascal(text);
  return value.len() == length;
}

void SetFieldText(ControlRef field, const Str255& text) {
  if (field == nullptr) return;
  CFStringRef string = NewString(text);
  if (string == nullptr) return;
  Err = HIViewSetText(field, string);
  CFRelease(string);
}

CFStringRef CopyFieldText(ControlRef field) { return field != nullptr ? HIViewCopyText(field) : nullptr; }

Str255 Lower(const Str255& text) {
  Str255 lower = text;
  for (int i = 1; i <= lower.len(); ++i)
    if (lower[i] >= 'A' && lower[i] <= 'Z') lower[i] = static_cast<unsigned char>(lower[i] + ('a' - 'A'));
  return lower;
}

// The text of the pop-up's item in lower case; empty for no item.
Str255 PopupItemText(ControlRef popup, MenuItemIndex item) {
  MenuRef menu = popup != nullptr ? HIViewGetMenu(popup) : nullptr;
  // Menu items count from 1, so 0 or a value past the last item gives empty text.
  if (menu == nullptr || item < 1 || item > CountMenuItems(menu)) return Str255();
  CFStringRef text = nullptr;
  if (CopyMenuItemTextAsCFString(menu, item, &text) != noErr || text == nullptr) return Str255();
  const Str255 value = PCFSTR(text);
  CFRelease(text);
  return Lower(value);
}

Str255 PopupText(ControlRef popup) {
  return popup != nullptr ? PopupItemText(popup, MenuItemIndex(GetControl32BitValue(popup))) : Str255();
}

// Shows the item whose text is the value (any case): false when none is.
Boolean SelectPopupText(ControlRef popup, const Str255& value) {
  MenuRef menu = popup != nullptr ? HIViewGetMenu(popup) : nullptr;
  if (menu == nullptr) return false;
  const Str255 wanted = Lower(value);
  for (MenuItemIndex item = 1; item <= CountMenuItems(menu); ++item) {
    if (PopupItemText(popup, item) == wanted) {
      SetControl32BitValue(popup, SInt32(item));
      return true;
    }
  }
  // With no match the first item is shown. Callers use the false result to keep the record's own
  // value rather than the one shown.
  SetControl32BitValue(popup, 1);
  return false;
}

ControlRef FindIn(HIViewRef root, OSType signature, SInt32 id) {
  HIViewRef view = nullptr;
  if (root != nullptr) HIViewFindByID(root, HIViewID{signature, id}, &view);
  return view;
}

ControlRef FindInWindow(WindowRef window, OSType signature, SInt32 id) {
  return window != nullptr ? FindIn(HIViewGetRoot(window), signature, id) : nullptr;
}

// --- Records --------------------------------------------------------------------------------

// A copy of the record with its own copy of the text.
MacroData CopyMacro(const MacroData& macro) {
  MacroData copy = macro;
  // The copy gets a new mutable string, so the copy and the original can be changed and released
  // apart; a record with no text gets an empty one.
  copy.text = macro.text != nullptr ? CFStringCreateMutableCopy(nullptr, 0, macro.text) : CFStringCreateMutable(nullptr, 0);
  return copy;
}

CFStringRef StringValue(CFDictionaryRef dictionary, const char* key) {
  // The string is returned without being retained, and any value that is not a string gives
  // nullptr.
  CFTypeRef value = CFDictionaryGetValue(dictionary, CFStringMakeConstantUTF8(key));
  return value != nullptr && CFGetTypeID(value) == CFStringGetTypeID() ? static_cast<CFStringRef>(value) : nullptr;
}

Boolean IsDictionary(CFTypeRef value) { return value != nullptr && CFGetTypeID(value) == CFDictionaryGetTypeID(); }

// Every row's record of a browser, in row order.
template <typename Record>
std::vector<Record*> RowRecords(ControlRef view, UInt32 type) {
  std::vector<Record*> records;
  if (view == nullptr) return records;
  UInt32 count = 0;
  // Rows are read in table order through each row's item ID. Only nodes of the wanted type that
  // hold data are returned, as pointers into the rows' own records.
  if (GetDataBrowserItemCount(view, kDataBrowserNoItem, false, kDataBrowserItemAnyState, &count) != noErr) return records;
  for (UInt32 row = 0; row < count; ++row) {
    DataBrowserItemID item = kDataBrowserNoItem;
    if (GetDataBrowserTableViewItemID(view, DataBrowserTableViewRowIndex(row), &item) != noErr) continue;
    NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32(item), view);
    if (node != nullptr && node->DATATYPE == type && node->DATA != nullptr)
      records.push_back(static_cast<Record*>(node->DATA));
  }
  return records;
}

// The selected items, from the top down.
std::vector<SInt32> SelectedItems(ControlRef view) {
  std::vector<SInt32> items;
  SInt16 count = 0;
  ItemArrayHandle selected = view != nullptr ? GetSelectedBrowserItems(view, count) : nullptr;
  for (SInt16 i = 0; selected != nullptr && i < count; ++i) items.push_back(SInt32((*selected)[i]));
  if (selected != nullptr) DisposeHandle(reinterpret_cast<Handle>(selected));
  return items;
}

SInt32 ItemOfRecord(ControlRef view, const void* record) {
  if (view == nullptr || record == nullptr) return 0;
  UInt32 count = 0;
  // A linear search that compares record pointers; 0 means the record has no row.
  GetDataBrowserItemCount(view, kDataBrowserNoItem, false, kDataBrowserItemAnyState, &count);
  for (UInt32 row = 0; row < count; ++row) {
    DataBrowserItemID item = kDataBrowserNoItem;
    if (GetDataBrowserTableViewItemID(view, DataBrowserTableViewRowIndex(row), &item) != noErr) continue;
    NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32(item), view);
    if (node != nullptr && node->DATA == record) return SInt32(item);
  }
  return 0;
}

void SelectItem(ControlRef view, SInt32 item) {
  if (view == nullptr || item == 0) return;
  const DataBrowserItemID id = DataBrowserItemID(item);
  Err = SetDataBrowserSelectedItems(view, 1, &id, kDataBrowserItemsAssign);
  Err = RevealDataBrowserItem(view, id, kDataBrowserNoItem, kDataBrowserRevealOnly);
}

// A browser goes with its list view; one whose view is still there is let
// go here.
template <class Browser>
void ReleaseBrowser(Browser*& browser) {
  if (browser != nullptr && TBrowser::IsLive(browser)) browser->Release();
  browser = nullptr;
}

void PaneTextChanged(SInt32, SInt32, UInt8, WEReference, void* context) {
  auto* pane = static_cast<TMacroEditorPane*>(context);
  // WASTE or a text field may call back after the pane is gone, so its liveness is checked before
  // Changed.
  if (pane != nullptr && TPaneIsLive(pane)) pane->Changed();
}

OSStatus PaneFieldChanged(EventHandlerCallRef, EventRef, void* userData) {
  auto* pane = static_cast<TMacroEditorPane*>(userData);
  if (pane != nullptr && TPaneIsLive(pane)) pane->Changed();
  // Returns eventNotHandledErr so the text field's own handling goes on.
  return eventNotHandledErr;
}

// The macro pane of the interface file inside the window's container.
TMacroEditorPane* MakeMacroPane(TWindow* window, void (*changed)(void*), void* context) {
  // The pane's view is placed into a container found in the window by signature; without that
  // container no pane is made.
  ControlRef container = FindInWindow(window->window, kMacroPaneContainerSignature, kMacroPaneContainerID);
  if (container == nullptr) return nullptr;
  auto* pane = new TMacroEditorPane();
  pane->changed = changed;
  pane->changedContext = context;
  pane->SetOwner(window);
  pane->Create(kMacroPaneName, window->nib);
  if (pane->paneView == nullptr) {
    pane->Release();
    return nullptr;
  }
  pane->AddSubview(container);
  return pane;
}

TMacroEditorWindow* gMacroEditor = nullptr;

// Where the changed libraries go, named for the user.
Str255 SaveFailedMessage() {
  // The path names the user's Application Support folder when it can be found; otherwise only the
  // relative folder is named.
  std::string folder = "Quorvel/Code Sense";
  FSRef support{};
  UInt8 path[1024] = {0};
  if (FSFindFolder(kUserDomain, kApplicationSupportFolderType, kDontCreateFolder, &support) == noErr &&
      FSRefMakePath(&support, path, sizeof path) == noErr)
    folder = std::string(reinterpret_cast<char*>(path)) + "/" + folder;
  return Str255("The macros could not be saved: the folder \"" + folder +
                "\" (or the project's Data folder) cannot be written.");
}

void MacroEditorChanged(void* context) {
  auto* editor = static_cast<TMacroEditorWindow*>(context);
  if (editor == nullptr) return;
  // Every edit in the pane marks the window modified and copies the pane's fields into the current
  // record at once.
  editor->SetModified();
  editor->Update();
}

// The command editor reads its pane only when it is deactivated or closed, so edits need no action
// here.
void CommandEditorChanged(void*) {}

IBNibRef MacroEditorNib() {
  // The nib held by the application's resources comes first. Otherwise the named nib is opened
  // once and kept for later calls; a failed open leaves own null, so the next call tries again.
  if (AppResources != nullptr && AppResources->MacroEditorNib != nullptr) return AppResources->MacroEditorNib;
  static IBNibRef own = nullptr;
  if (own == nullptr) Err = CreateNibReference(CFSTR(kMacroEditorNibName), &own);
  return own;
}

}  // namespace

// ---------------------------------------------------------------------------
// The pane

void TMacroEditorPane::Create(const Str63& name, IBNibRef nib) {
  TPane::Create(name, nib);
  SetClassString("TMacroEditorPane");
  if (paneView == nullptr) return;
  // Each control is found by its signature and a shared ID. A missing control stays null, and
  // every use below checks for that.
  titleField = FindIn(paneView, kMacroTitleSignature, kMacroFieldID);
  commandField = FindIn(paneView, kMacroCommandSignature, kMacroFieldID);
  actionPopup = FindIn(paneView, kMacroActionSignature, kMacroFieldID);
  outputPopup = FindIn(paneView, kMacroOutputSignature, kMacroFieldID);
  textControl = FindIn(paneView, kMacroTextSignature, kMacroTextID);
  static const EventTypeSpec kFieldEvents[] = {{kEventClassTextField, kEventTextDidChange}};
  for (ControlRef field : {titleField, commandField})
    if (field != nullptr) Err = InstallEventHandler(GetControlEventTarget(field), PaneFieldChanged, 1, kFieldEvents, this, nullptr);
  if (textControl != nullptr) {
    textView = new TWASTEView();
    textView->options = WasteOption(kWasteViewDrawFrame) | WasteOption(kWasteViewVerticalScrollbar) |
                        WasteOption(kWasteViewHorizantalScrollbar);
    // The text view draws into the owner's view window, or into the nib's window when the pane has
    // no owner.
    textView->viewWindow = owner != nullptr ? owner->GetViewOwner() : nibWindow;
    textView->Create(textControl);
    textView->SetStyle(kMacroTextFont, kMacroTextSize);
    WasteCustomCallbacks callbacks{};
    callbacks.USERFLUX = PaneTextChanged;
    // Edits of the text body reach Changed through PaneTextChanged.
    WasteRegisterCallbackClient(textControl, callbacks, this);
  }
  // Starts with no record: the fields are empty and the controls disabled.
  ShowMacro(nullptr);
}

void TMacroEditorPane::Release() {
  // The text view's object ends with its view, which the pane's view takes.
  textView = nullptr;
  TPane::Release();
}

void TMacroEditorPane::SetEnabled(Boolean enabled) {
  for (ControlRef control : {titleField, commandField, actionPopup, outputPopup, textControl})
    if (control != nullptr) Err = HIViewSetEnabled(control, enabled);
}

void TMacroEditorPane::ShowMacro(MacroDataPtr macro) {
  // While loading is set, Changed does nothing, so filling the fields does not count as an edit;
  // WASTE's flux callbacks are off for the same span.
  loading = true;
  if (textControl != nullptr) WasteSetFluxState(textControl, false);
  SetFieldText(titleField, macro != nullptr ? Str255(macro->publicName) : Str255());
  SetFieldText(commandField, macro != nullptr ? Str255(macro->commandName) : Str255());
  // Both sides are compared in lower case, so a stored action "Run" selects the "run" item. An
  // action with no item shows the first item and sets keepAction, so UpdateMacro leaves the stored
  // action alone until the user picks one.
  keepAction = !SelectPopupText(actionPopup, macro != nullptr ? Str255(macro->action) : Str255("macro"));
  keepOutput = !SelectPopupText(outputPopup, macro != nullptr ? Str255(macro->output) : Str255("default"));
  if (textView != nullptr) {
    // The text view breaks lines with CR; commands keep LF.
    CFMutableStringRef text = CFStringCreateMutable(nullptr, 0);
    if (macro != nullptr && macro->text != nullptr) CFStringAppend(text, macro->text);
    CFStringFindAndReplace(text, CFSTR("\n"), CFSTR("\r"), CFRangeMake(0, CFStringGetLength(text)), 0);
    textView->SetText(text);
    CFRelease(text);
    if (textView->controller != nullptr) {
      WESetSelection(0, 0, textView->controller);
      // Resetting the modification count lets UpdateMacro tell text the user edited from text that
      // was only loaded.
      WEResetModCount(textView->controller);
    }
  }
  if (textControl != nullptr) WasteSetFluxState(textControl, true);
  SetEnabled(macro != nullptr);
  loading = false;
}

void TMacroEditorPane::UpdateMacro(MacroDataPtr macro) {
  if (macro == nullptr) return;
  Str255 title;
  CFStringRef typed = CopyFieldText(titleField);
  // A title the record cannot hold, or none, leaves the one it has.
  if (typed != nullptr && ShortText(typed, 63, title) && !title.empty()) macro->publicName = Str63(title);
  if (typed != nullptr) CFRelease(typed);
  if (!keepAction && actionPopup != nullptr) macro->action = Str31(PopupText(actionPopup));
  if (!keepOutput && outputPopup != nullptr) macro->output = Str31(PopupText(outputPopup));
  // The text only when it was edited: one read back unchanged stays as it
  // was stored, line breaks and all.
  if (textView != nullptr && textView->GetModified()) {
    // The text copied from the view replaces the record's text inside the same mutable string, and
    // each CR becomes an LF again.
    CFStringRef text = textView->CopyRange(CFRangeMake(0, 0));
    if (text != nullptr) {
      if (macro->text == nullptr) macro->text = CFStringCreateMutable(nullptr, 0);
      CFStringReplaceAll(macro->text, text);
      CFStringFindAndReplace(macro->text, CFSTR("\r"), CFSTR("\n"), CFRangeMake(0, CFStringGetLength(macro->text)), 0);
      CFRelease(text);
    }
  }
}

Boolean TMacroEditorPane::TypedCommandName(Str63& name) {
  CFStringRef typed = CopyFieldText(commandField);
  Str255 value;
  // An empty name, one longer than commandLimit, or one outside Mac Roman leaves name untouched
  // and gives false.
  const Boolean usable = typed != nullptr && ShortText(typed, commandLimit, value) && !value.empty();
  if (typed != nullptr) CFRelease(typed);
  if (usable) name = Str63(value);
  return usable;
}

void TMacroEditorPane::PopupChosen(UInt32 command) {
  // Choosing from a pop-up clears its keep flag, so the chosen item is written back even when it
  // is the item already shown.
  if (command == kHICommandChooseAction) keepAction = false;
  if (command == kHICommandChooseOutput) keepOutput = false;
  Changed();
}

void TMacroEditorPane::Changed() {
  if (loading || changed == nullptr) return;
  changed(changedContext);
}

// ---------------------------------------------------------------------------
// The command list

SInt32 TMacroBrowser::AddMacro(const MacroData& macro) {
  // If the allocation fails, the record's text is released, since no row will own it. Otherwise
  // the row takes the record, text and all, and ReleaseItem frees the text later.
  Ptr block = NewPtr(sizeof(MacroData));
  if (block == nullptr) {
    if (macro.text != nullptr) CFRelease(macro.text);
    return 0;
  }
  std::memcpy(block, &macro, sizeof macro);
  return NewItem(block, SInt32(sizeof(MacroData)), kMacroRowType, 0);
}

std::vector<MacroDataPtr> TMacroBrowser::Macros() { return RowRecords<MacroData>(VIEW, kMacroRowType); }

void TMacroBrowser::Populate() {
  // The rows and their records go: a library shown again is read afresh.
  Clear();
  if (editor == nullptr || editor->library == nullptr || editor->library->commands == nullptr) return;
  // Commands are looked up under the library pop-up's text in lower case.
  CFStringRef name = NewString(editor->ChosenLibrary());
  CFTypeRef commands = name != nullptr ? CFDictionaryGetValue(editor->library->commands, name) : nullptr;
  if (name != nullptr) CFRelease(name);
  if (!IsDictionary(commands)) return;
  auto dictionary = static_cast<CFDictionaryRef>(commands);
  const CFIndex count = CFDictionaryGetCount(dictionary);
  std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
  for (CFIndex i = 0; i < count; ++i) {
    // Entries whose value is not a dictionary, or whose key is not a string, are skipped.
    if (!IsDictionary(values[size_t(i)]) || CFGetTypeID(keys[size_t(i)]) != CFStringGetTypeID()) continue;
    auto command = static_cast<CFDictionaryRef>(values[size_t(i)]);
    MacroData macro{};
    macro.commandName = Str63(PCFSTR(static_cast<CFStringRef>(keys[size_t(i)])));
    if (macro.commandName.empty()) continue;  // a name this editor cannot hold stays as it is
    CFStringRef title = StringValue(command, "public-name");
    // Without a public-name the command name serves as the title; a missing action or output stays
    // empty.
    macro.publicName = title != nullptr ? Str63(PCFSTR(title)) : macro.commandName;
    if (CFStringRef action = StringValue(command, "action")) macro.action = Str31(PCFSTR(action));
    if (CFStringRef output = StringValue(command, "output")) macro.output = Str31(PCFSTR(output));
    CFStringRef text = StringValue(command, "text");
    macro.text = text != nullptr ? CFStringCreateMutableCopy(nullptr, 0, text) : CFStringCreateMutable(nullptr, 0);
    AddMacro(macro);
  }
}

void TMacroBrowser::ItemNotification(void* data, UInt32 dataType, DataBrowserItemID,
                                     DataBrowserItemNotification message) {
  if (editor == nullptr || dataType != kMacroRowType) return;
  // Selecting a row hands its record to the window, which first commits the name typed for the
  // previous record.
  if (message == kDataBrowserItemSelected) editor->ShowMacro(static_cast<MacroDataPtr>(data));
}

void TMacroBrowser::SetItemData(void* data, UInt32 dataType, DataBrowserItemID, DataBrowserPropertyID property,
                                DataBrowserItemDataRef itemData) {
  if (data == nullptr || dataType != kMacroRowType) return;
  auto* macro = static_cast<MacroDataPtr>(data);
  if (property == kMacroTitleColumn) {
    CFStringRef title = NewString(macro->publicName);
    Err = SetDataBrowserItemDataText(itemData, title);
    CFRelease(title);
    IconRef icon = nullptr;
    if (GetIconRef(kOnSystemDisk, kSystemCreator, kMacroRowIcon, &icon) == noErr && icon != nullptr) {
      Err = SetDataBrowserItemDataIcon(itemData, icon);
      ReleaseIconRef(icon);
    }
  }
}

void TMacroBrowser::DrawItem(void* data, UInt32 dataType, Boolean container, DataBrowserItemID item,
                             DataBrowserPropertyID property, DataBrowserItemState state, CGRect bounds,
                             CGContextRef context) {
  if (data == nullptr || dataType != kMacroRowType) return;
  auto* macro = static_cast<MacroDataPtr>(data);
  const Str31 name(macro->commandName);
  // The title keeps clear of the label.
  HIThemeTextInfo info{};
  info.state = kThemeStateActive;
  info.fontID = kThemeSmallSystemFont;
  CFStringRef label = NewString(name);
  CGFloat width = 0;
  Err = HIThemeGetTextDimensions(label, 0, &info, &width, nullptr, nullptr);
  if (label != nullptr) CFRelease(label);
  CGRect view{};
  Err = HIViewGetBounds(VIEW, &view);
  CGRect titleBounds = bounds;
  // The label ends 4 points in from the view's right edge and is the text width plus 12 and 18
  // points wide. Example: a 60-point name in a 300-point view starts the label at 300 - 90 - 4 =
  // 206, so a title running past 206 is narrowed to end there.
  const CGFloat labelLeft = view.size.width - (width + 12.0 + 18.0) - 4.0;
  if (titleBounds.origin.x + titleBounds.size.width > labelLeft)
    titleBounds.size.width = std::max<CGFloat>(0, labelLeft - titleBounds.origin.x);
  IconRef icon = nullptr;
  if (GetIconRef(kOnSystemDisk, kSystemCreator, kMacroRowIcon, &icon) != noErr) icon = nullptr;
  CFStringRef title = NewString(macro->publicName);
  // The row's background and selection run under the label too.
  if (titleBounds.size.width < bounds.size.width)
    StandardTextPropertyDrawHandler(nullptr, CFSTR(""), container, property, item, state, bounds, context, VIEW);
  // A long title is cut at the label rather than drawn under it.
  CGContextSaveGState(context);
  CGContextClipToRect(context, titleBounds);
  StandardTextPropertyDrawHandler(icon, title, container, property, item, state, titleBounds, context, VIEW);
  CGContextRestoreGState(context);
  if (title != nullptr) CFRelease(title);
  if (icon != nullptr) ReleaseIconRef(icon);
  // The label is drawn over the whole row with the command name, passing 1 for a selected row and
  // 2 otherwise.
  HIThemeDrawLabel(kThemeSmallSystemFont, name, (state & kDataBrowserItemIsSelected) ? 1 : 2, bounds, VIEW, context);
}

void TMacroBrowser::SetItemText(void* data, DataBrowserItemID, DataBrowserPropertyID property, CFStringRef text) {
  if (data == nullptr || property != kMacroTitleColumn || editor == nullptr) return;
  auto* macro = static_cast<MacroDataPtr>(data);
  Str255 title;
  // A title longer than 63 characters, or one outside Mac Roman, is refused and the cell keeps the
  // old title.
  if (!ShortText(text, 63, title)) return;
  macro->publicName = Str63(title);
  editor->SetModified();
  // When the edited row is the one shown, the pane's title field follows it; loading is set so
  // this update is not reported back as an edit.
  if (macro == editor->current && editor->pane != nullptr) {
    editor->pane->loading = true;
    SetFieldText(editor->pane->titleField, title);
    editor->pane->loading = false;
  }
}

Boolean TMacroBrowser::CompareItem(NodeInfoPtr one, NodeInfoPtr two, DataBrowserPropertyID) {
  if (one == nullptr || two == nullptr || one->DATA == nullptr || two->DATA == nullptr) return false;
  const auto* a = static_cast<const MacroData*>(one->DATA);
  const auto* b = static_cast<const MacroData*>(two->DATA);
  // Rows sort by title in lower case, and ties are broken by the command names compared with case.
  const std::string x = Lower(a->publicName).str(), y = Lower(b->publicName).str();
  if (x != y) return x < y;
  return a->commandName.str() < b->commandName.str();
}

Boolean TMacroBrowser::RemoveItem(void* data, UInt32 dataType, DataBrowserItemID) {
  if (editor == nullptr || dataType != kMacroRowType) return false;
  // Removing the shown record first empties the pane, so it no longer shows a record that is going
  // away.
  if (data == editor->current) {
    editor->current = nullptr;
    if (editor->pane != nullptr) editor->pane->ShowMacro(nullptr);
  }
  editor->SetModified();
  return true;
}

void TMacroBrowser::ReleaseItem(void* data, UInt32 dataType) {
  if (data == nullptr || dataType != kMacroRowType) return;
  auto* macro = static_cast<MacroDataPtr>(data);
  // Only the record's text is released here; the record block itself is not freed in this method.
  if (editor != nullptr && editor->current == macro) editor->current = nullptr;
  if (macro->text != nullptr) CFRelease(macro->text);
  macro->text = nullptr;
}

// The browser is no longer told of its rows once it is being released, so
// the texts its rows hold go first.
void TMacroBrowser::Release() {
  if (VIEW != nullptr)
    for (MacroDataPtr macro : Macros()) ReleaseItem(macro, kMacroRowType);
  TBrowser::Release();
}

// ---------------------------------------------------------------------------
// The variable list

SInt32 TVariableBrowser::AddVariable(const VariableData& variable) {
  // Variable rows hold plain values with no references, so nothing needs releasing when an
  // allocation fails or a row goes.
  Ptr block = NewPtrClear(sizeof(VariableData));
  if (block == nullptr) return 0;
  std::memcpy(block, &variable, sizeof variable);
  return NewItem(block, SInt32(sizeof(VariableData)), kVariableRowType, 0);
}

std::vector<VariableData> TVariableBrowser::Variables() {
  std::vector<VariableData> variables;
  // Returns copies, so callers can keep reading them after the rows change.
  for (VariableData* row : RowRecords<VariableData>(VIEW, kVariableRowType)) variables.push_back(*row);
  return variables;
}

void TVariableBrowser::Populate() {
  Clear();
  CFDictionaryRef variables = editor != nullptr && editor->library != nullptr ? editor->library->variables : nullptr;
  if (variables == nullptr) return;
  const CFIndex count = CFDictionaryGetCount(variables);
  std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(variables, keys.data(), values.data());
  for (CFIndex i = 0; i < count; ++i) {
    if (CFGetTypeID(keys[size_t(i)]) != CFStringGetTypeID()) continue;
    VariableData variable{};
    variable.name = Str63(PCFSTR(static_cast<CFStringRef>(keys[size_t(i)])));
    // A value that is not a string leaves the variable's value empty.
    if (values[size_t(i)] != nullptr && CFGetTypeID(values[size_t(i)]) == CFStringGetTypeID())
      variable.value = Str63(PCFSTR(static_cast<CFStringRef>(values[size_t(i)])));
    AddVariable(variable);
  }
}

void TVariableBrowser::ItemNotification(void*, UInt32 dataType, DataBrowserItemID item,
                                        DataBrowserItemNotification message) {
  // Only a double-click on a variable row starts an edit.
  if (dataType != kVariableRowType || message != kDataBrowserItemDoubleClicked || VIEW == nullptr) return;
  // The cell under the click opens: the name's column or the value's.
  Rect name{};
  DataBrowserPropertyID column = kVariableValueColumn;
  // lastClick is the point VariableListClick stored. A click left of the name cell's right edge
  // edits the name; any other click edits the value.
  if (GetDataBrowserItemPartBounds(VIEW, item, kVariableNameColumn, kDataBrowserPropertyContentPart, &name) == noErr &&
      lastClick.x < name.right)
    column = kVariableNameColumn;
  Err = SetDataBrowserEditItem(VIEW, item, column);
}

Boolean TVariableBrowser::RemoveItem(void*, UInt32 dataType, DataBrowserItemID) {
  if (editor == nullptr || dataType != kVariableRowType) return false;
  editor->SetModified();
  return true;
}

void TVariableBrowser::SetItemData(void* data, UInt32 dataType, DataBrowserItemID, DataBrowserPropertyID property,
                                   DataBrowserItemDataRef itemData) {
  if (data == nullptr || dataType != kVariableRowType) return;
  auto* variable = static_cast<VariableData*>(data);
  if (property != kVariableNameColumn && property != kVariableValueColumn) return;
  CFStringRef text = NewString(property == kVariableNameColumn ? Str255(variable->name) : Str255(variable->value));
  Err = SetDataBrowserItemDataText(itemData, text);
  CFRelease(text);
}

void TVariableBrowser::SetItemText(void* data, DataBrowserItemID, DataBrowserPropertyID property, CFStringRef text) {
  if (data == nullptr) return;
  auto* variable = static_cast<VariableData*>(data);
  Str255 value;
  // What a row cannot hold leaves the cell as it was.
  if (!ShortText(text, 63, value)) return;
  if (property == kVariableNameColumn) {
    // An empty name is refused, while an empty value is accepted.
    if (value.empty()) return;
    variable->name = Str63(value);
  } else if (property == kVariableValueColumn) {
    variable->value = Str63(value);
  } else {
    return;
  }
  if (editor != nullptr) editor->SetModified();
}

// ---------------------------------------------------------------------------
// The macro editor window

namespace {

OSStatus VariableListClick(EventHandlerCallRef, EventRef event, void* userData) {
  auto* browser = static_cast<TVariableBrowser*>(userData);
  // The handler sees every mouse-down in the window and only records where it happened; returning
  // eventNotHandledErr lets the list handle the click itself.
  if (browser == nullptr || !TBrowser::IsLive(browser)) return eventNotHandledErr;
  HIPoint where{};
  if (GetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, &where) ==
      noErr)
    browser->lastClick = where;
  return eventNotHandledErr;
}

// Makes the window from the macro editor's interface file and brings it to
// the front; false, with the window freed, when it cannot be made.
Boolean CreateInFront(TWindow* editor, const char* name) {
  editor->Create(name, MacroEditorNib());
  if (editor->window == nullptr) {
    editor->Free();
    return false;
  }
  editor->Show();
  SelectWindow(editor->window);
  return true;
}

}  // namespace

TMacroEditorWindow* FrontMacroEditor() { return gMacroEditor; }

TMacroEditorWindow* OpenMacroEditor(TCodeSenseLibrary* library) {
  // Only one macro editor exists: an open one is brought to the front and the library argument is
  // ignored.
  if (gMacroEditor != nullptr && gMacroEditor->window != nullptr) {
    gMacroEditor->Show();
    SelectWindow(gMacroEditor->window);
    return gMacroEditor;
  }
  if (library == nullptr) return nullptr;
  auto* editor = new TMacroEditorWindow();
  editor->library = library;
  // A window that cannot be made gives nullptr, and CreateInFront has already freed it.
  return CreateInFront(editor, kMacroEditorWindowName) ? editor : nullptr;
}

void TMacroEditorWindow::Create(const Str63& name, IBNibRef inNib) {
  TWindow::Create(name, inNib);
  SetClassString("TMacroEditorWindow");
  if (window == nullptr) return;
  // gMacroEditor is set only once the window exists, and Release clears it.
  gMacroEditor = this;
  // Deactivation saves and activation reloads, both through HandleEvent.
  AddEventType(kEventClassWindow, kEventWindowDeactivated);
  AddEventType(kEventClassWindow, kEventWindowActivated);
  pane = MakeMacroPane(this, MacroEditorChanged, this);
  if (ControlRef list = FindInWindow(window, kMacroListSignature, kMacroCommandListID)) {
    macroBrowser = new TMacroBrowser();
    macroBrowser->editor = this;
    macroBrowser->SetOptions(kBrackenrowAllocateTree | kBrackenrowSortRows | kBrackenrowKeyboardRemove);
    macroBrowser->Create(list);
  }
  if (ControlRef list = FindInWindow(window, kMacroListSignature, kMacroVariableListID)) {
    variableBrowser = new TVariableBrowser();
    variableBrowser->editor = this;
    // Unlike the command list, the variable list is not sorted.
    variableBrowser->SetOptions(kBrackenrowAllocateTree | kBrackenrowKeyboardRemove);
    variableBrowser->Create(list);
    static const EventTypeSpec kClick[] = {{kEventClassMouse, kEventMouseDown}};
    Err = InstallWindowEventHandler(window, VariableListClick, 1, kClick, variableBrowser, nullptr);
  }
  // The library name is read before the lists are filled, since Populate looks the commands up by
  // it.
  libraryName = PopupText(FindInWindow(window, kMacroLibraryPopupSignature, 128));
  if (macroBrowser != nullptr) macroBrowser->Populate();
  if (variableBrowser != nullptr) variableBrowser->Populate();
  // Filling the lists must not count as an edit, so modified is cleared afterwards.
  modified = false;
}

void TMacroEditorWindow::Release() {
  if (gMacroEditor == this) gMacroEditor = nullptr;
  current = nullptr;
  ReleaseBrowser(macroBrowser);
  ReleaseBrowser(variableBrowser);
  pane = nullptr;  // ends with its view
  TWindow::Release();
}

void TMacroEditorWindow::Close(SInt32& status) {
  // Closing saves first, including any cell edit still under way.
  Save();
  TWindow::Close(status);
}

SInt32 TMacroEditorWindow::HandleEvent(EventRef event) {
  if (GetEventClass(event) != kEventClassWindow) return eventNotHandledErr;
  if (GetEventKind(event) == kEventWindowDeactivated) Save();
  if (GetEventKind(event) == kEventWindowActivated) Refresh();
  return eventNotHandledErr;
}

void TMacroEditorWindow::Refresh() {
  // Saved when the window was left: what the library holds now is newer
  // (a command editor's change, another project's library in its place).
  if (modified || macroBrowser == nullptr) return;
  // The shown command is remembered by name, since Populate replaces every record. After the
  // reload, the row of that name is selected again; otherwise the pane is emptied.
  const Str63 shown = current != nullptr ? current->commandName : Str63();
  current = nullptr;
  macroBrowser->Populate();
  if (variableBrowser != nullptr) variableBrowser->Populate();
  MacroDataPtr again = nullptr;
  for (MacroDataPtr macro : macroBrowser->Macros())
    if (!shown.empty() && macro->commandName == shown) again = macro;
  if (again != nullptr)
    SelectItem(macroBrowser->VIEW, ItemOfRecord(macroBrowser->VIEW, again));
  else if (pane != nullptr)
    pane->ShowMacro(nullptr);
  modified = false;
  if (window != nullptr) Err = SetWindowModified(window, false);
}

void TMacroEditorWindow::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  switch (command.commandID) {
    case kHICommandNewMacro: NewMacro(); break;
    case kHICommandDuplicateMacro: DuplicateMacro(); break;
    case kHICommandNewVariable: NewVariable(); break;
    case kHICommandDeleteMacro: DeleteMacros(); break;
    case kHICommandDeleteVariable: DeleteVariables(); break;
    case kHICommandChooseLibrary: ChooseLibrary(); break;
    case kHICommandChooseAction:
    case kHICommandChooseOutput:
      if (pane != nullptr) pane->PopupChosen(command.commandID);
      break;
    case kHICommandTWindowSave:
      Save();
      break;
    default:
      TWindow::ProcessCommand(command, event, result);
      return;
  }
  // Every command handled here reports noErr; the others go to TWindow, which sets the result.
  result = noErr;
}

Str63 TMacroEditorWindow::ChosenLibrary() { return Str63(Lower(libraryName)); }

// The window shows it, and File > Save is there while it lasts.
void TMacroEditorWindow::SetModified() {
  modified = true;
  if (window != nullptr) Err = SetWindowModified(window, true);
}

// except lets a record be checked against all the others when it is renamed.
Boolean TMacroEditorWindow::RowHasCommandName(const Str63& name, MacroDataPtr except) {
  if (macroBrowser == nullptr) return false;
  for (MacroDataPtr macro : macroBrowser->Macros())
    if (macro != except && macro->commandName == name) return true;
  return false;
}

Str63 TMacroEditorWindow::UniqueCommandName() {
  // The library's own choice, unless a row not saved yet has it; then the
  // next number that neither a row nor a loaded library uses.
  auto libraryUses = [&](const Str63& name) {
    // A name counts as used when the command dictionary of any loaded library holds it, not only
    // the chosen library's.
    if (library == nullptr || library->commands == nullptr) return false;
    CFStringRef key = NewString(name);
    const CFIndex count = CFDictionaryGetCount(library->commands);
    std::vector<const void*> values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(library->commands, nullptr, values.data());
    bool used = false;
    for (const void* commands : values)
      used = used || (IsDictionary(commands) && CFDictionaryContainsKey(static_cast<CFDictionaryRef>(commands), key));
    CFRelease(key);
    return used;
  };
  Str63 name = library != nullptr ? Str63(library->GetUniqueCommand()) : Str63("????");
  for (SInt32 n = 1; RowHasCommandName(name, nullptr) || libraryUses(name); ++n)
    name = Str63(Str255("????_") + NStr(n));
  return name;
}

Boolean TMacroEditorWindow::LibraryLoaded() {
  if (library == nullptr || library->commands == nullptr) return false;
  CFStringRef name = NewString(ChosenLibrary());
  const Boolean loaded = name != nullptr && CFDictionaryContainsKey(library->commands, name);
  if (name != nullptr) CFRelease(name);
  return loaded;
}

namespace {

// The project's library: loaded when its window has not, made when the
// project has none yet, so that its commands have somewhere to go. False
// when the project's bundle cannot hold it.
Boolean PrepareProjectLibrary(TProject* project, TCodeSenseLibrary* library) {
  FSRef file{};
  // The project's macros live in project.macros.plist inside its bundle; when that file cannot be
  // located, the result is false.
  if (project == nullptr || library == nullptr ||
      GetProjectResourceFile(project->bundle, "project.macros.plist", file) != noErr)
    return false;
  // Loading another project's file first unloads the library named "project", so only one project
  // library is loaded at a time.
  if (!library->ContainsLibrary(file)) {
    library->UnloadLibraryWithName(kProjectLibraryName);
    library->LoadLibrary(file);
  }
  // If the file gave no "project" commands, an empty dictionary takes their place so rows can be
  // saved into it.
  if (library->commands != nullptr && !CFDictionaryContainsKey(library->commands, CFSTR(kProjectLibraryName))) {
    CFMutableDictionaryRef empty =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(library->commands, CFSTR(kProjectLibraryName), empty);
    CFRelease(empty);
  }
  return library->commands != nullptr && CFDictionaryContainsKey(library->commands, CFSTR(kProjectLibraryName));
}

}  // namespace

Boolean TMacroEditorWindow::CanAddTo() {
  if (LibraryLoaded()) return true;
  // The project in front that has no commands yet gets its library now.
  if (ChosenLibrary() == Str63(kProjectLibraryName)) {
    TEditorWindowAbstract* front = FrontEditorWindow();
    if (front != nullptr && PrepareProjectLibrary(front->Project, library) && LibraryLoaded()) return true;
  }
  // Rows for a library that is not there would be lost at the next save.
  UserNotificationDialog(kMacroLibraryNotOpenMessage);
  return false;
}

void TMacroEditorWindow::EditNewRow(ControlRef view, SInt32 item, DataBrowserPropertyID column) {
  // Marks the window modified, selects the new row and opens its cell for editing; an item of 0 is
  // neither selected nor edited.
  SetModified();
  SelectItem(view, item);
  if (item != 0) Err = SetDataBrowserEditItem(view, DataBrowserItemID(item), column);
}

void TMacroEditorWindow::NewMacro() {
  if (macroBrowser == nullptr || !CanAddTo()) return;
  // The pane's edits go into the current record before the new row is added, since selecting the
  // new row switches records.
  Update();
  MacroData macro{};
  macro.publicName = "untitled";
  macro.action = "macro";
  macro.output = "default";
  macro.commandName = UniqueCommandName();
  macro.text = CFStringCreateMutable(nullptr, 0);
  const SInt32 item = macroBrowser->AddMacro(macro);
  EditNewRow(macroBrowser->VIEW, item, kMacroTitleColumn);
}

void TMacroEditorWindow::DuplicateMacro() {
  if (macroBrowser == nullptr || BrackenrowGetSelection(macroBrowser->VIEW) == nullptr || !CanAddTo()) return;
  Update();
  // The selection is read again after Update, which can re-sort the list.
  NodeInfoPtr selected = BrackenrowGetSelection(macroBrowser->VIEW);
  if (selected == nullptr || selected->DATA == nullptr || selected->DATATYPE != kMacroRowType) return;
  MacroData copy = CopyMacro(*static_cast<MacroDataPtr>(selected->DATA));
  // The copy gets a name of its own: two rows of one name would save as one.
  copy.commandName = UniqueCommandName();
  const SInt32 item = macroBrowser->AddMacro(copy);
  EditNewRow(macroBrowser->VIEW, item, kMacroTitleColumn);
}

void TMacroEditorWindow::NewVariable() {
  if (variableBrowser == nullptr) return;
  VariableData variable{};
  variable.name = "untitled";
  variable.value = "empty";
  const SInt32 item = variableBrowser->AddVariable(variable);
  EditNewRow(variableBrowser->VIEW, item, kVariableNameColumn);
}

void TMacroEditorWindow::DeleteMacros() {
  if (macroBrowser == nullptr) return;
  // The pane is emptied before rows go, so no removed record stays shown; each removal passes
  // through RemoveItem, which marks the window modified.
  current = nullptr;
  if (pane != nullptr) pane->ShowMacro(nullptr);
  const std::vector<SInt32> items = SelectedItems(macroBrowser->VIEW);
  for (SInt32 item : items) BrackenrowRemoveItem(macroBrowser->VIEW, item);
  if (!items.empty()) SetModified();
}

void TMacroEditorWindow::DeleteVariables() {
  if (variableBrowser == nullptr) return;
  const std::vector<SInt32> items = SelectedItems(variableBrowser->VIEW);
  for (SInt32 item : items) BrackenrowRemoveItem(variableBrowser->VIEW, item);
  if (!items.empty()) SetModified();
}

Boolean TMacroEditorWindow::RenameMacro(MacroDataPtr macro, const Str63& name) {
  if (macro == nullptr) return false;
  // Renaming to the same name succeeds at once. A name that another row holds is refused with a
  // notice, and the record keeps its name.
  if (macro->commandName == name) return true;
  if (RowHasCommandName(name, macro)) {
    UserNotificationDialog(kMacroNameTakenMessage);
    return false;
  }
  macro->commandName = name;
  return true;
}

void TMacroEditorWindow::Update() {
  if (current == nullptr || pane == nullptr) return;
  pane->UpdateMacro(current);
  // While the user types, a name another row has is only not taken yet: it
  // is refused when the edit ends (CommitCommandName).
  Str63 name;
  if (pane->TypedCommandName(name) && name != current->commandName && !RowHasCommandName(name, current))
    current->commandName = name;
  if (macroBrowser == nullptr || macroBrowser->VIEW == nullptr) return;
  const SInt32 item = ItemOfRecord(macroBrowser->VIEW, current);
  if (item != 0) {
    const DataBrowserItemID id = DataBrowserItemID(item);
    Err = UpdateDataBrowserItems(macroBrowser->VIEW, kDataBrowserNoItem, 1, &id, kDataBrowserItemNoProperty,
                                 kDataBrowserNoItem);
  }
  // The list is re-sorted after the row is redrawn, since a changed title can move it.
  Err = SortDataBrowserContainer(macroBrowser->VIEW, kDataBrowserNoItem, false);
}

void TMacroEditorWindow::CommitCommandName() {
  if (current == nullptr || pane == nullptr) return;
  Update();
  Str63 name;
  // An empty name, or one a command cannot keep, goes back to the name the
  // command keeps.
  if (!pane->TypedCommandName(name)) {
    ResetCommandField();
    return;
  }
  if (name != current->commandName && !RenameMacro(current, name)) ResetCommandField();
}

void TMacroEditorWindow::ResetCommandField() {
  if (pane == nullptr || current == nullptr) return;
  pane->loading = true;
  SetFieldText(pane->commandField, current->commandName);
  pane->loading = false;
}

void TMacroEditorWindow::ShowMacro(MacroDataPtr macro) {
  // Choosing the row already shown does nothing. Otherwise the name typed for the old record is
  // committed before the pane switches.
  if (macro == current) return;
  CommitCommandName();
  current = macro;
  if (pane != nullptr) pane->ShowMacro(macro);
}

void TMacroEditorWindow::ChooseLibrary() {
  // The rows of the library shown are saved before the pop-up is read, since Populate discards
  // them.
  Save();
  current = nullptr;
  if (pane != nullptr) pane->ShowMacro(nullptr);
  libraryName = PopupText(FindInWindow(window, kMacroLibraryPopupSignature, 128));
  if (macroBrowser != nullptr) {
    macroBrowser->Populate();
    // The selection is cleared, so no row of the new library shows until the user picks one.
    Err = SetDataBrowserSelectedItems(macroBrowser->VIEW, 0, nullptr, kDataBrowserItemsAssign);
  }
}

void TMacroEditorWindow::Save() {
  // The edit of a cell under way counts too.
  for (TBrowser* browser : {static_cast<TBrowser*>(macroBrowser), static_cast<TBrowser*>(variableBrowser)}) {
    DataBrowserItemID item = kDataBrowserNoItem;
    DataBrowserPropertyID property = 0;
    if (browser != nullptr && browser->VIEW != nullptr &&
        GetDataBrowserEditItem(browser->VIEW, &item, &property) == noErr && item != kDataBrowserNoItem)
      Err = SetDataBrowserEditItem(browser->VIEW, kDataBrowserNoItem, 0);
  }
  CommitCommandName();
  // Nothing is written unless the window is marked modified or there is no library.
  if (!modified || library == nullptr) return;
  if (library->commands != nullptr && macroBrowser != nullptr) {
    // A new dictionary is built from the rows, so commands deleted from the list vanish from the
    // library when it replaces the old one.
    CFMutableDictionaryRef commands =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (MacroDataPtr macro : macroBrowser->Macros()) {
      CFStringRef key = NewString(macro->commandName);
      // Two rows of one name: the first row wins.
      if (key == nullptr || CFDictionaryContainsKey(commands, key)) {
        if (key != nullptr) CFRelease(key);
        continue;
      }
      CFMutableDictionaryRef entry =
          CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
      CFStringRef title = NewString(macro->publicName);
      // Action and output are stored in lower case.
      CFStringRef action = NewString(Lower(macro->action));
      CFStringRef output = NewString(Lower(macro->output));
      CFStringRef text = macro->text != nullptr ? CFStringCreateCopy(nullptr, macro->text) : NewString(Str255());
      CFDictionarySetValue(entry, CFSTR("text"), text);
      CFDictionarySetValue(entry, CFSTR("public-name"), title);
      CFDictionarySetValue(entry, CFSTR("action"), action);
      CFDictionarySetValue(entry, CFSTR("output"), output);
      for (CFStringRef made : {title, action, output, text}) CFRelease(made);
      CFDictionarySetValue(commands, key, entry);
      CFRelease(entry);
      CFRelease(key);
    }
    CFStringRef name = NewString(ChosenLibrary());
    // Only a library that is loaded takes the rows: another has no file.
    if (name != nullptr && CFDictionaryContainsKey(library->commands, name))
      CFDictionarySetValue(library->commands, name, commands);
    if (name != nullptr) CFRelease(name);
    CFRelease(commands);
  }
  // Variables made where the library had none get a set of their own.
  if (library->variables == nullptr && variableBrowser != nullptr && !variableBrowser->Variables().empty())
    library->variables =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (library->variables != nullptr && variableBrowser != nullptr) {
    // The old variables are set aside before the library's set is emptied, so unchanged long
    // values can be carried over.
    CFMutableDictionaryRef old = CFDictionaryCreateMutableCopy(nullptr, 0, library->variables);
    CFDictionaryRemoveAllValues(library->variables);
    for (const VariableData& variable : variableBrowser->Variables()) {
      CFStringRef name = NewString(variable.name);
      CFStringRef value = NewString(variable.value);
      // A value the row shows cut keeps its whole text while it is unchanged.
      CFTypeRef stored = name != nullptr ? CFDictionaryGetValue(old, name) : nullptr;
      // Example: a stored value of 80 characters shows cut to 63. While the row still equals that
      // cut text, the stored 80-character string is kept instead.
      if (stored != nullptr && CFGetTypeID(stored) == CFStringGetTypeID() &&
          Str63(PCFSTR(CFStringRef(stored))) == variable.value) {
        CFRelease(value);
        value = CFStringRef(CFRetain(stored));
      }
      if (name != nullptr && value != nullptr) CFDictionarySetValue(library->variables, name, value);
      if (name != nullptr) CFRelease(name);
      if (value != nullptr) CFRelease(value);
    }
    CFRelease(old);
  }
  library->Save();
  // Err is read right after library->Save, before SetWindowModified overwrites it. The window is
  // marked unmodified even when the save failed, and the user is told which folder could not be
  // written.
  const OSStatus status = Err;
  modified = false;
  if (window != nullptr) Err = SetWindowModified(window, false);
  if (status != noErr) UserNotificationDialog(SaveFailedMessage());
}

// ---------------------------------------------------------------------------
// The command editor

TCommandEditor* OpenCommandEditor(const CommandData& command, TCodeSenseLibrary* library, WindowRef parent,
                                  void (*store)(const CommandData&, void*), void* context) {
  if (library == nullptr) return nullptr;
  auto* editor = new TCommandEditor();
  editor->command = command;
  editor->library = library;
  editor->store = store;
  editor->storeContext = context;
  editor->SetParent(parent);
  return CreateInFront(editor, kCommandEditorWindowName) ? editor : nullptr;
}

void TCommandEditor::Create(const Str63& name, IBNibRef inNib) {
  // A window of its own beside the parent, not a sheet: the project stays
  // in reach while a command is edited.
  WindowRef over = parent;
  parent = nullptr;
  TWindow::Create(name, inNib);
  parent = over;
  SetClassString("TCommandEditor");
  if (window == nullptr) return;
  AddEventType(kEventClassWindow, kEventWindowDeactivated);
  // An existing command of this name is edited. Otherwise a new record is made with the project
  // command's title and the default action and output.
  macro = library->GetCommandData(Str63(command.command));
  if (macro == nullptr) {
    macro = ::NewMacro(Str63(command.command));
    macro->publicName = command.title;
    macro->action = "macro";
    macro->output = "default";
  }
  pane = MakeMacroPane(this, CommandEditorChanged, this);
  if (pane != nullptr) {
    // The project command keeps the name in 31 characters.
    pane->commandLimit = 31;
    pane->ShowMacro(macro);
  }
}

void TCommandEditor::Release() {
  pane = nullptr;  // ends with its view
  ReleaseMacro(macro);
  TWindow::Release();
}

Boolean TCommandEditor::CopyBack() {
  // Without a pane or a record there is nothing to copy, which counts as success. A name the pane
  // cannot accept gives false and leaves the record's name unchanged.
  if (pane == nullptr || macro == nullptr) return true;
  pane->UpdateMacro(macro);
  Str63 name;
  if (!pane->TypedCommandName(name)) return false;
  macro->commandName = name;
  return true;
}

void TCommandEditor::SaveCommand() {
  // Saves under the record's current command name in the "project" library.
  if (macro != nullptr && library != nullptr) library->SaveCommand(macro, kProjectLibraryName);
}

SInt32 TCommandEditor::HandleEvent(EventRef event) {
  if (GetEventClass(event) == kEventClassWindow && GetEventKind(event) == kEventWindowDeactivated && macro != nullptr &&
      window != nullptr) {
    // Kept under the name it has: the move to a new name is the close's.
    const Str63 name = macro->commandName;
    // The result is not checked here. The typed name is put back after the save so that Close
    // still sees it and renames the command then.
    CopyBack();
    const Str63 typed = macro->commandName;
    macro->commandName = name;
    SaveCommand();
    macro->commandName = typed;
  }
  return eventNotHandledErr;
}

void TCommandEditor::Close(SInt32& status) {
  if (macro != nullptr && window != nullptr && library != nullptr) {
    const Str63 original(command.command);
    if (!CopyBack()) {
      // A name the record cannot hold: the command keeps the one it had.
      UserNotificationDialog(kProjectCommandNameTooLongMessage);
      macro->commandName = original;
    }
    // The command is removed under the name it was opened with and saved under the record's name,
    // which renames it when the user typed a new one.
    library->RemoveCommand(original, kProjectLibraryName);
    SaveCommand();
    command.title = macro->publicName;
    // The name is narrowed to Str31; commandLimit of 31 keeps typed names within it.
    command.command = Str31(macro->commandName);
    // The store callback gets the updated command; StoreProjectCommand also deletes its context.
    if (store != nullptr) store(command, storeContext);
  }
  TWindow::Close(status);
}

// ---------------------------------------------------------------------------
// The project's command items

namespace {

struct CommandItem {
  TProject* project;
  SInt32 item;
};

// The item's record takes the command, when the project and the item are
// still there.
void StoreProjectCommand(const CommandData& command, void* context) {
  auto* where = static_cast<CommandItem*>(context);
  if (where == nullptr) return;
  // The project may have closed while the editor was open, so its liveness and its browser are
  // checked before the node is found by the saved item index.
  if (TPaneIsLive(where->project) && where->project->browserControl != nullptr) {
    ControlRef view = where->project->browserControl;
    NodeInfoPtr node = BrackenrowGetNodeAtIndex(where->item, view);
    // The command is encoded into kCommandDataSize bytes and copied over the node's data in place,
    // and then the row is redrawn.
    if (node != nullptr && node->DATATYPE == kProjectCommandType && MakeProjectRecordWhole(node)) {
      UInt8 bytes[kCommandDataSize];
      EncodeCommandData(command, bytes);
      std::memcpy(node->DATA, bytes, sizeof bytes);
      BrackenrowUpdateItem(where->item, view);
    }
  }
  // The context is deleted on every call, so each context serves a single store.
  delete where;
}

}  // namespace

void ProjectOpenCommandEditor(TProject* project, void* data) {
  TCodeSenseLibrary* library = AppResources != nullptr ? AppResources->CodeSense : nullptr;
  if (project == nullptr || data == nullptr || library == nullptr || project->browserControl == nullptr) return;
  SInt32 item = 0;
  // Every node is scanned for the one whose data is the given pointer; an item of 0 means none
  // matched, and nothing opens.
  if (CFArrayRef nodes = BrackenrowCopyNodes(project->browserControl)) {
    for (CFIndex i = 0; i < CFArrayGetCount(nodes) && item == 0; ++i) {
      auto* node = static_cast<NodeInfoPtr>(const_cast<void*>(CFArrayGetValueAtIndex(nodes, i)));
      if (node != nullptr && node->DATA == data) item = node->INDEX;
    }
    CFRelease(nodes);
  }
  NodeInfoPtr node = item != 0 ? BrackenrowGetNodeAtIndex(item, project->browserControl) : nullptr;
  if (node == nullptr || !MakeProjectRecordWhole(node)) return;
  // The project library is loaded or made before the editor opens, so the command can be found and
  // saved there; the result is not checked.
  PrepareProjectLibrary(project, library);
  const CommandData command = DecodeCommandData(static_cast<const UInt8*>(node->DATA), kCommandDataSize);
  auto* where = new CommandItem{project, item};
  // If the editor cannot be made, the context is deleted here, since StoreProjectCommand will
  // never run.
  if (OpenCommandEditor(command, library, project->GetWindow(), StoreProjectCommand, where) == nullptr) delete where;
}
