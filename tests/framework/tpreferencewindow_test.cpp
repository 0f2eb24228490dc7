// The preference window over a real interface file and a real preference
// file: the toolbar's commands switch panes, each switch stores the pane
// that goes and shows the stored values in the pane that comes, the window
// takes each pane's height, and closing stores the pane shown so that the
// values are there after a restart. Then the two list editors: strings
// edited in the caller's array, and records round-tripping through a
// preference array, including the list the user emptied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CFString.h"
#include "DataBrowser.h"
#include "FrameworkFixtures.h"
#include "HIToolbar.h"
#include "MacMemory.h"
#include "TPreferenceWindowUnit.h"
#include "TPreferencesUnit.h"

namespace {

// Every test in this file loads its windows from this fixture nib.
IBNibRef PreferencesNib() { return FixtureNibNamed("Preferences"); }

// The toolbar commands of the two panes. SelectedItems reports them as the four-character strings
// "Gnrl" and "Srvr".
constexpr UInt32 kGeneral = 'Gnrl', kServers = 'Srvr';

std::string Text(HIViewRef view) { return HIViewGetText(view).str(); }

// The height of the content region. The tests expect 150 while General is shown and 260 while
// Servers is shown.
SInt16 ContentHeight(WindowRef window) {
  Rect content{};
  GetWindowBounds(window, kWindowContentRgn, &content);
  return SInt16(content.bottom - content.top);
}

// The preference file of one run: a handler bound to it, and a new one for
// the next run.
struct PreferenceFile {
  // Holds a settings file that starts as an empty plist dict. Every handler opened on it reads
  // only what has actually been written there.
  ScratchFolder folder;
  FSRef ref{};
  PreferenceFile() {
    folder.Write("Settings.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict></dict></plist>\n");
    ref = folder.Ref("Settings.plist");
  }
  // Each call makes a new handler, which the caller must release. Opening again after a release
  // stands for the next run of the program.
  TPreferenceHandlerFile* Open() const {
    auto* handler = new TPreferenceHandlerFile();
    handler->SetFile(ref);
    return handler;
  }
};

// Each hook override only appends to log. A trailing " ?" marks a call with an unexpected
// argument, such as a pane without a view or a handler other than the window's preferences, so
// exact log comparisons also check the arguments.
class TTestPreferenceWindow : public TPreferenceWindow {
 public:
  std::vector<std::string> log;
  void ClosePane(const Str255& label) override { log.push_back("close " + label.str()); }
  void SetupPane(const Str63& name, TPane* pane) override {
    log.push_back("setup " + name.str() + (pane != nullptr && pane->paneView != nullptr ? "" : " ?"));
  }
  void SetPaneValues(const Str255& label, TPreferenceHandler* handler) override {
    log.push_back("values " + label.str() + (handler == preferences ? "" : " ?"));
  }
  void SetValue(ControlRef, TPreferenceHandler* handler, const Str255& key) override {
    log.push_back("stored " + key.str() + (handler == preferences ? "" : " ?"));
  }
  void RestoreValue(ControlRef, const Str255& key) override { log.push_back("restored " + key.str()); }
  void HandleMenuPreference(const Str255& key, ControlRef) override { log.push_back("menu " + key.str()); }
  void HandleTextPreference(const Str255& key, ControlRef) override { log.push_back("text " + key.str()); }
};

// Panes are added in the order General, Servers; the Ctrl+Page test relies on that order. The
// preferences are set before Create because, as the second test's log shows, Create already
// restores the General values.
TTestPreferenceWindow* OpenWindow(TPreferenceHandler* handler) {
  auto* window = new TTestPreferenceWindow();
  window->SetToolbarIdentifier("com.brindlecote.test.settings");
  window->AddPane('macs', 'APLP', kGeneral, "General", "General");
  window->AddPane('macs', 'ilft', kServers, "Servers", "Servers");
  window->SetPreferences(handler);
  window->Create("Preferences", PreferencesNib());
  return window;
}

// Looks a control up by signature and id in the preference window's own window.
HIViewRef Find(TPreferenceWindow* window, OSType signature, SInt32 id) {
  return HIViewFind(id, signature, window->window);
}

// The command of each toolbar item that shows as chosen.
std::vector<std::string> SelectedItems(WindowRef window) {
  std::vector<std::string> out;
  HIToolbarRef toolbar = nullptr;
  GetWindowToolbar(window, &toolbar);
  CFArrayRef items = nullptr;
  if (toolbar == nullptr || HIToolbarCopyItems(toolbar, &items) != noErr) return out;
  for (CFIndex i = 0; i < CFArrayGetCount(items); ++i) {
    auto item = static_cast<HIToolbarItemRef>(const_cast<void*>(CFArrayGetValueAtIndex(items, i)));
    OptionBits attributes = 0;
    HIToolbarItemGetAttributes(item, &attributes);
    MenuCommand command = 0;
    HIToolbarItemGetCommandID(item, &command);
    // Only items carrying the selected attribute are reported. The tests expect exactly one at a
    // time.
    if (attributes & kHIToolbarItemSelected) out.push_back(FourCC(command));
  }
  CFRelease(items);
  return out;
}

class TPreferenceWindowTest : public ::testing::Test {
 protected:
  void TearDown() override { DisposeAllWindows(); }
};

TEST_F(TPreferenceWindowTest, ToolbarCommandsSwitchPanesStoringAndRestoringValuesAndResizing) {
  PreferenceFile file;
  TPreferenceHandler* prefs = file.Open();
  // The values are stored before the window opens, so the first pane must show them as soon as it
  // is created.
  prefs->SetStringValue("GeneralName", "stored name");
  prefs->SetStringValue("GeneralMode", "Passive");
  prefs->SetStringValue("ServersHost", "ftp.one.test");

  TTestPreferenceWindow* window = OpenWindow(prefs);
  ASSERT_NE(window->window, nullptr);
  WindowRef w = window->window;
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(window->GetActivePane(), Str255("General"));
  EXPECT_EQ(SelectedItems(w), std::vector<std::string>{"Gnrl"});
  EXPECT_EQ(ContentHeight(w), 150);
  EXPECT_EQ(Text(Find(window, 'GNRL', 1)), "stored name");
  // The pop-up lies inside a group box: it is bound all the same.
  EXPECT_EQ(GetControl32BitValue(Find(window, 'GNRL', 4)), 2);

  // The user's edits, then the Servers button.
  HIViewSetText(Find(window, 'GNRL', 1), CFSTR("typed"));
  // Ids 1, 2 and 4 are bound to GeneralName, GeneralWrap and GeneralMode, in the order the restore
  // log lists them. Setting the check box to 0 is stored as false.
  SetControl32BitValue(Find(window, 'GNRL', 2), 0);
  // In the pop-up, item 1 is stored as "Active" and item 2 as "Passive". The stored "Passive" is
  // therefore why item 2 was chosen above.
  SetControl32BitValue(Find(window, 'GNRL', 4), 1);
  SendHICommand(GetWindowEventTarget(w), kServers);
  EXPECT_EQ(window->GetActivePane(), Str255("Servers"));
  EXPECT_EQ(SelectedItems(w), std::vector<std::string>{"Srvr"});
  EXPECT_EQ(ContentHeight(w), 260);
  // The General pane's controls have left the window, so the switch replaced the pane rather than
  // stacking a second one.
  EXPECT_EQ(Find(window, 'GNRL', 1), nullptr);
  EXPECT_EQ(Text(Find(window, 'SRVR', 2)), "ftp.one.test");
  // The switch itself stored the edits; nothing else wrote them.
  EXPECT_EQ(prefs->GetStringValue("GeneralName"), Str255("typed"));
  EXPECT_FALSE(prefs->GetBooleanValue("GeneralWrap"));
  EXPECT_EQ(prefs->GetStringValue("GeneralMode"), Str255("Active"));

  // Back to General: the edits come back from the preferences.
  SendHICommand(GetWindowEventTarget(w), kGeneral);
  EXPECT_EQ(ContentHeight(w), 150);
  EXPECT_EQ(Text(Find(window, 'GNRL', 1)), "typed");
  EXPECT_EQ(GetControl32BitValue(Find(window, 'GNRL', 2)), 0);
  EXPECT_EQ(GetControl32BitValue(Find(window, 'GNRL', 4)), 1);

  // A command no pane has changes nothing.
  window->log.clear();
  // A command that no pane claims runs no hook at all and leaves the active pane as it was.
  SendHICommand(GetWindowEventTarget(w), 'none');
  EXPECT_TRUE(window->log.empty());
  EXPECT_EQ(window->GetActivePane(), Str255("General"));

  // The window goes first and the handler it uses is released afterwards.
  window->Remove();
  prefs->Release();
}

TEST_F(TPreferenceWindowTest, ASwitchLetsTheSubclassStoreFirstAndTheSameButtonReloadsThePane) {
  PreferenceFile file;
  TPreferenceHandler* prefs = file.Open();
  TTestPreferenceWindow* window = OpenWindow(prefs);
  // While the window is created, each bound control of the first pane is restored in order, and
  // setup runs last.
  EXPECT_EQ(window->log, (std::vector<std::string>{"restored GeneralName", "restored GeneralWrap",
                                                   "restored GeneralMode", "setup General"}));
  window->log.clear();
  SendHICommand(GetWindowEventTarget(window->window), kServers);
  // Order on a switch: the close hook and the values hook for the outgoing pane, then each of its
  // controls stored, then the incoming pane restored and set up.
  EXPECT_EQ(window->log, (std::vector<std::string>{"close General", "values General", "stored GeneralName",
                                                   "stored GeneralWrap", "stored GeneralMode",
                                                   "restored ServersHost", "setup Servers"}));
  window->log.clear();
  HIViewSetText(Find(window, 'SRVR', 2), CFSTR("ftp.two.test"));
  SendHICommand(GetWindowEventTarget(window->window), kServers);
  // Pressing the button of the pane already shown still stores before it restores, so the text
  // just typed comes back and is not lost.
  EXPECT_EQ(window->log, (std::vector<std::string>{"close Servers", "values Servers", "stored ServersHost",
                                                   "restored ServersHost", "setup Servers"}));
  EXPECT_EQ(Text(Find(window, 'SRVR', 2)), "ftp.two.test");
  window->Remove();
  prefs->Release();
}

// A key the pane did not take reaches the window: Ctrl+Page Down (Mac key
// code 121 with the command bit, which Ctrl gives) shows the next pane,
// Ctrl+Page Up (116) the one before, wrapping at either end; Tab moves the
// focus through the pane's controls as they read, a text field getting its
// text selected.
TEST_F(TPreferenceWindowTest, CtrlPageKeysStepThroughThePanesAndTabThroughTheControls) {
  PreferenceFile file;
  TPreferenceHandler* prefs = file.Open();
  TTestPreferenceWindow* window = OpenWindow(prefs);
  WindowRef w = window->window;
  // Sends a raw key-down with the given key code and modifiers straight to the window's target,
  // and returns whether that target handled it.
  auto press = [&](UInt32 code, UInt32 modifiers) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, 0, &e);
    SetEventParameter(e, kEventParamKeyCode, typeUInt32, sizeof code, &code);
    SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    const OSStatus status = SendEventToEventTarget(e, GetWindowEventTarget(w));
    ReleaseEvent(e);
    return status;
  };
  // Bit 8 is the command-key modifier, which Ctrl gives as noted above. Bit 9 is Shift.
  constexpr UInt32 kCtrl = 1u << 8, kShift = 1u << 9, kPageUp = 116, kPageDown = 121;
  struct Step {
    UInt32 code, modifiers;
    OSStatus status;
    const char* shown;
  };
  // Starting on General: Page Down shows Servers, then wraps to General; Page Up wraps to Servers,
  // then comes back to General. Without Ctrl, or with Shift added, the key is not handled and the
  // pane stays.
  const Step steps[] = {{kPageDown, kCtrl, noErr, "Servers"},     {kPageDown, kCtrl, noErr, "General"},
                        {kPageUp, kCtrl, noErr, "Servers"},       {kPageUp, kCtrl, noErr, "General"},
                        {kPageDown, 0, eventNotHandledErr, "General"}, {kPageDown, kCtrl | kShift, eventNotHandledErr, "General"}};
  for (const Step& step : steps) {
    EXPECT_EQ(step.status, press(step.code, step.modifiers)) << step.shown;
    EXPECT_EQ(window->GetActivePane(), Str255(step.shown));
  }
  // Switching by key also moves the toolbar's chosen item.
  EXPECT_EQ(SelectedItems(w), std::vector<std::string>{"Gnrl"});

  // The text field, the check box, then the pop-up in its group box, and
  // round again to the field.
  auto tab = [&]() {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassTextInput, kEventTextInputUnicodeForKeyEvent, 0, 0, &e);
    const UniChar c = '\t';
    SetEventParameter(e, kEventParamTextInputSendText, typeUnicodeText, sizeof c, &c);
    SendEventToEventTarget(e, GetUserFocusEventTarget());
    ReleaseEvent(e);
    ControlRef focus = nullptr;
    GetKeyboardFocus(w, &focus);
    return focus;
  };
  // Clearing the focus makes the first Tab land on the first control. The five-letter text gives
  // the selection range checked below.
  ClearKeyboardFocus(w);
  HIViewSetText(Find(window, 'GNRL', 1), CFSTR("typed"));
  EXPECT_EQ(Find(window, 'GNRL', 1), tab());
  EXPECT_EQ(Find(window, 'GNRL', 2), tab());
  EXPECT_EQ(Find(window, 'GNRL', 4), tab());
  EXPECT_EQ(Find(window, 'GNRL', 1), tab());
  ControlEditTextSelectionRec selection{};
  GetControlData(Find(window, 'GNRL', 1), 0, kControlEditTextSelectionTag, sizeof selection, &selection, nullptr);
  // The whole text is selected: "typed" runs from 0 to 5.
  EXPECT_EQ(0, selection.selStart);
  EXPECT_EQ(5, selection.selEnd);

  window->Remove();
  prefs->Release();
}

TEST_F(TPreferenceWindowTest, ClosingStoresThePaneShownAndTheValuesSurviveARestart) {
  PreferenceFile file;
  TPreferenceHandler* prefs = file.Open();
  TTestPreferenceWindow* window = OpenWindow(prefs);
  HIViewSetText(Find(window, 'GNRL', 1), CFSTR("kept"));
  SetControl32BitValue(Find(window, 'GNRL', 4), 2);
  // The close command stores the pane shown and disposes of the window; no window is left
  // afterwards.
  SendHICommand(GetWindowEventTarget(window->window), kHICommandTWindowClose);
  EXPECT_EQ(GetWindowList(), nullptr);
  // The handler is released before the next Open, so that Open reads only what reached the file.
  prefs->Release();

  TPreferenceHandler* next = file.Open();
  EXPECT_EQ(next->GetStringValue("GeneralName"), Str255("kept"));
  // The pop-up's item 2 was stored as "Passive".
  EXPECT_EQ(next->GetStringValue("GeneralMode"), Str255("Passive"));
  TTestPreferenceWindow* again = OpenWindow(next);
  EXPECT_EQ(Text(Find(again, 'GNRL', 1)), "kept");
  again->Remove();
  next->Release();
}

TEST_F(TPreferenceWindowTest, TrackedControlsReportMenuHitsAndAcceptedText) {
  PreferenceFile file;
  TPreferenceHandler* prefs = file.Open();
  TTestPreferenceWindow* window = OpenWindow(prefs);
  HIViewRef name = Find(window, 'GNRL', 1), mode = Find(window, 'GNRL', 4);
  window->EnableViewInputTracking(name);
  window->EnableViewInputTracking(mode);
  window->log.clear();
  // Builds an event aimed at the given control. Control hits also carry the menu part, which makes
  // them menu hits.
  auto send = [](HIViewRef control, UInt32 eventClass, UInt32 kind) {
    EventRef event = nullptr;
    CreateEvent(nullptr, eventClass, kind, 0, kEventAttributeNone, &event);
    SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof control, &control);
    if (eventClass == kEventClassControl) {
      ControlPartCode part = kControlMenuPart;
      SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
    }
    SendEventToEventTarget(event, HIViewGetEventTarget(control));
    ReleaseEvent(event);
  };
  send(mode, kEventClassControl, kEventControlHit);
  send(name, kEventClassTextField, kEventTextAccepted);
  // Each tracked control reports under the preference key it is bound to: the pop-up as a menu
  // hit, the field as accepted text.
  EXPECT_EQ(window->log, (std::vector<std::string>{"menu GeneralMode", "text GeneralName"}));
  window->Remove();
  prefs->Release();
}

// ---------------------------------------------------------------------------
// List editors

class ListEditorTest : public ::testing::Test {
 protected:
  // Loads the Servers pane's window straight from the nib, with no preference window around it,
  // and uses its list control SRVR 1.
  void SetUp() override {
    ASSERT_EQ(CreateWindowFromNib(PreferencesNib(), CFSTR("Servers"), &window), noErr);
    list = HIViewFind(1, 'SRVR', window);
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override { DisposeAllWindows(); }

  // Row ids in table order, read through the table-view index.
  std::vector<DataBrowserItemID> Rows() {
    std::vector<DataBrowserItemID> rows;
    UInt32 count = 0;
    GetDataBrowserItemCount(list, kDataBrowserNoItem, false, kDataBrowserItemAnyState, &count);
    for (UInt32 i = 0; i < count; ++i) {
      DataBrowserItemID item = 0;
      GetDataBrowserTableViewItemID(list, i, &item);
      rows.push_back(item);
    }
    return rows;
  }
  // The user types a new text into the row's cell.
  void Edit(DataBrowserItemID item, const char* text) {
    // Starts editing the NAME cell, sets the text, then ends editing by moving the edit to no
    // item, which commits the text.
    ASSERT_EQ(SetDataBrowserEditItem(list, item, 'NAME'), noErr);
    CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    SetDataBrowserEditText(list, s);
    CFRelease(s);
    SetDataBrowserEditItem(list, kDataBrowserNoItem, 0);
  }
  // The user selects every row and deletes them.
  void DeleteAll(TBrowser* browser) {
    // Every row is selected, then the selection is cleared with the delete flag, as the delete key
    // would do.
    std::vector<DataBrowserItemID> rows = Rows();
    SetDataBrowserSelectedItems(list, UInt32(rows.size()), rows.data(), kDataBrowserItemsAssign);
    BrackenrowClearSelection(true, browser->VIEW);
  }

  WindowRef window = nullptr;
  ControlRef list = nullptr;
};

std::string Utf8(CFStringRef s) {
  char buffer[256] = {0};
  CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

TEST_F(ListEditorTest, EditingAStringRowChangesTheCallersArrayInPlace) {
  // The test owns this array of mutable strings. The browser is expected to change its entries,
  // not replace the array.
  CFMutableArrayRef strings = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const char* s : {"alpha", "beta"}) {
    CFMutableStringRef m = CFStringCreateMutable(nullptr, 0);
    CFStringAppendCString(m, s, kCFStringEncodingUTF8);
    CFArrayAppendValue(strings, m);
    CFRelease(m);
  }
  auto* browser = new TCFArrayBrowser();
  browser->SetArray(strings);
  browser->Create(list);
  browser->Populate();
  ASSERT_EQ(Rows().size(), 2u);
  Edit(Rows()[1], "gamma");
  EXPECT_EQ(Utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, 0))), "alpha");
  EXPECT_EQ(Utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, 1))), "gamma");
  // The strings stay the caller's when the list goes.
  DisposeWindow(window);
  window = nullptr;
  EXPECT_EQ(CFArrayGetCount(strings), 2);
  CFRelease(strings);
}

// Four-byte records kept big-endian when stored.
class RecordBrowser : public TPreferenceArrayBrowser {
 public:
  std::vector<int> directions;
  void ByteSwapper(Ptr record, SInt16 direction) override {
    directions.push_back(direction);
    std::swap(record[0], record[3]);
    std::swap(record[1], record[2]);
  }
  void SetItemData(void* data, UInt32, DataBrowserItemID, DataBrowserPropertyID,
                   DataBrowserItemDataRef itemData) override {
    CFStringRef s = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%d"), *static_cast<SInt32*>(data));
    SetDataBrowserItemDataText(itemData, s);
    CFRelease(s);
  }
};

CFDataRef BigEndian(UInt32 value) {
  // Most significant byte first: 7 gives 0,0,0,7 and 0x01020304 gives 1,2,3,4.
  const UInt8 bytes[4] = {UInt8(value >> 24), UInt8(value >> 16), UInt8(value >> 8), UInt8(value)};
  return CFDataCreate(nullptr, bytes, 4);
}

std::vector<std::string> StoredBytes(TPreferenceHandler* prefs, const char* key) {
  std::vector<std::string> out;
  CFTypeRef value = prefs->GetTypeValue(key);
  if (value == nullptr) return {"<none>"};
  auto array = static_cast<CFArrayRef>(value);
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
    auto data = static_cast<CFDataRef>(CFArrayGetValueAtIndex(array, i));
    std::string hex;
    for (CFIndex b = 0; b < CFDataGetLength(data); ++b) hex += std::to_string(CFDataGetBytePtr(data)[b]) + ".";
    out.push_back(hex);
  }
  CFRelease(value);
  return out;
}

TEST_F(ListEditorTest, RecordsRoundTripThroughThePreferenceArrayAndAnEmptiedListStaysEmpty) {
  PreferenceFile file;
  TPreferenceHandler* prefs = file.Open();
  CFDataRef items[] = {BigEndian(7), BigEndian(0x01020304)};
  // The array callbacks retain each data object, so the local references are released straight
  // after.
  CFArrayRef stored = CFArrayCreate(nullptr, reinterpret_cast<const void**>(items), 2, &kCFTypeArrayCallBacks);
  prefs->SetTypeValue("Records", stored);
  CFRelease(stored);
  for (CFDataRef d : items) CFRelease(d);

  auto* browser = new RecordBrowser();
  browser->SetPreferences(prefs, "Records");
  browser->SetOptions(kBrackenrowAllocateTree);
  browser->Create(list);
  browser->Populate();
  // Filling the list a second time must not add rows: there are still two.
  browser->Populate();  // filled again: the same two rows
  // Read into the host's order.
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(*static_cast<SInt32*>(BrackenrowGetNodeAtIndex(SInt32(Rows()[0]), list)->DATA), 7);
  EXPECT_EQ(*static_cast<SInt32*>(BrackenrowGetNodeAtIndex(SInt32(Rows()[1]), list)->DATA), 0x01020304);
  // Stored in order, back in the stored order, leaving the rows as they are.
  browser->directions.clear();
  browser->Synchronize();
  // Synchronize swaps each of the two records once, in direction 1. The row below still reads 7
  // afterwards, so storing does not leave the rows swapped.
  EXPECT_EQ(browser->directions, (std::vector<int>{1, 1}));
  EXPECT_EQ(StoredBytes(prefs, "Records"), (std::vector<std::string>{"0.0.0.7.", "1.2.3.4."}));
  EXPECT_EQ(*static_cast<SInt32*>(BrackenrowGetNodeAtIndex(SInt32(Rows()[0]), list)->DATA), 7);

  // The user deletes every row: after a restart the list is empty.
  DeleteAll(browser);
  EXPECT_TRUE(Rows().empty());
  browser->Synchronize();
  // The handler is synchronized before it is released, so the emptied list reaches the file the
  // next handler reads.
  prefs->Synchronize();
  prefs->Release();
  TPreferenceHandler* next = file.Open();
  EXPECT_EQ(StoredBytes(next, "Records"), std::vector<std::string>{});
  next->Release();
}

}  // namespace
