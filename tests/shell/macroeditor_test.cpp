// The macro editor over the shipped libraries, the command editor over a
// project's own library, and the macro error list under an editor. The
// windows and panes come from the bundle's interface files; what is saved
// is read back from disk by a library loaded afresh.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../run/RunTestSupport.h"
#include "ApplicationResources.h"
#include "CFURL.h"
#include "HeadlessHost.h"
#include "IBCarbonRuntime.h"
#include "TCodeSenseLibraryUnit.h"
#include "TDemoApplicationUnit.h"
#include "TDocumentListUnit.h"
#include "TEditorPaneUnit.h"
#include "TFileSystemUnit.h"
#include "TFindUnit.h"
#include "PreferenceUtilities.h"
#include "TMacroEditorUnit.h"
#include "TPreferencesUnit.h"
#include "TProjectUnit.h"
#include "TQVEditorUnit.h"
#include "TSplitViewUnit.h"
#include "TSyntaxCollectionUnit.h"
#include "TWASTEDocumentUnit.h"
#include "TWASTEViewUnit.h"
#include "TWindowUnit.h"
#include "fenwicket/Fenwicket.h"
#include "plinthora/Plinthora.h"
#include "TestNib.h"
#include "EditorPaneWindow.h"
#include "WasteText.h"
#include "TextViews.h"
#include "CFStringText.h"
#include "CommandEvents.h"
#include "AlertLog.h"

namespace {

// The program's own interface file, where the error panes are.
IBNibRef ShippedNib() {
  // Created once, on the first call. A failed creation is reported once, and every later call
  // returns null.
  static IBNibRef nib = [] {
    IBNibRef made = nullptr;
    EXPECT_EQ(CreateNibReference(CFSTR("main"), &made), noErr);
    return made;
  }();
  return nib;
}

std::string TextOf(WEReference we) { return WasteText(we); }

std::string StringOf(CFDictionaryRef dictionary, const char* key) {
  if (dictionary == nullptr) return "<none>";
  CFStringRef k = NewString(key);
  CFTypeRef value = CFDictionaryGetValue(dictionary, k);
  CFRelease(k);
  return value != nullptr && CFGetTypeID(value) == CFStringGetTypeID() ? Text(CFStringRef(value)) : "<none>";
}

// Typing into a text field, as the keyboard does: the old text goes first.
void Type(ControlRef field, const std::string& text) {
  ASSERT_NE(field, nullptr);
  // Focus comes first so the field is where text input goes; the old text is then cleared
  // directly.
  SetKeyboardFocus(HIViewGetWindow(field), field, kControlFocusNextPart);
  HIViewSetText(field, CFSTR(""));
  CFStringRef string = NewString(text);
  // The text is sent as UTF-16: "date" is 4 UniChars, so 8 bytes go in the event parameter.
  std::u16string characters(size_t(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRangeMake(0, CFIndex(characters.size())),
                        reinterpret_cast<UniChar*>(characters.data()));
  CFRelease(string);
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassTextInput, kEventTextInputUnicodeForKeyEvent, 0, 0, &e);
  SetEventParameter(e, kEventParamTextInputSendText, typeUnicodeText, characters.size() * 2, characters.data());
  // Sent as a text-input event rather than set, so the field's own handlers see the change as they
  // would from the keyboard.
  SendEventToEventTarget(e, GetControlEventTarget(field));
  ReleaseEvent(e);
}

std::string FieldOf(ControlRef field) { return ViewTextOf(field, "<nil>"); }

// The user's edit of the command's text: everything replaced, as a paste does.
void Edit(TMacroEditorPane* pane, const std::string& text) {
  ASSERT_NE(pane->textView, nullptr);
  CFStringRef string = NewString(text);
  // Replaces the whole text through the text view, with no key events.
  pane->textView->SetText(string);
  CFRelease(string);
}

void PressDelete(ControlRef list) {
  // The key reaches the list only once the list has focus.
  SetKeyboardFocus(HIViewGetWindow(list), list, kControlFocusNextPart);
  SendRawKeyDown(GetControlEventTarget(list), 51);  // delete
}

void SendCommand(TWindow* window, UInt32 id) {
  ProcessCommandID(window, id);
}

// A text engine in a window of its own, as an editor has.
struct TextEngine {
  WindowRef window = nullptr;
  WEReference we = nullptr;
  TextEngine() {
    // Rect fields are top, left, bottom, right, so the window is 400 wide and 300 high.
    Rect bounds = {100, 100, 400, 500};
    CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window);
    we = WasteCreateController(NewTextView(window, {{0, 0}, {300, 200}}, false), window, 0);
  }
  ~TextEngine() { DisposeWindow(window); }
  // The text, Tab pressed at its end: what the inline command leaves.
  std::string TabAtEnd(TCodeSenseLibrary* library, const std::string& text) {
    // WEPut over 0 to the text length replaces whatever the engine held, so each call starts from
    // TEXT alone.
    WEPut(0, WEGetTextLength(we), text.data(), text.size(), kCFStringEncodingUTF8, 0, 0, nullptr, nullptr, we);
    Boolean handled = true;
    // The library acts on this engine; handled starts true and is passed by reference.
    library->SetController(we);
    // The offset is the end of the text, where the Tab would be typed: 8 for "x [name]".
    library->ProcessCommands(WEGetTextLength(we), handled);
    return TextOf(we);
  }
};

struct MacroLibraryTest : ::testing::Test {
  // A scratch folder made for each test; the user's copies of the libraries land there.
  ScratchFolder data{"macro data"};
  TCodeSenseLibrary* library = nullptr;

  static void SetUpTestSuite() {
    HeadlessUseVirtualClock(true);
    RegisterWasteClass();
    RegisterToolbarViewClass();
    RegisterSplitViewClass();
  }
  void SetUp() override {
    // The user's copies of the libraries land here, and nowhere else.
    setenv("XDG_DATA_HOME", data.path.c_str(), 1);
    // Cleared so that Alerts() holds only this test's messages.
    HeadlessClearAlertLog();
    library = LoadCodeSenseLibrary();
  }
  void TearDown() override {
    // A macro editor left open by a test is closed, so the next test's Open starts fresh.
    if (TMacroEditorWindow* open = FrontMacroEditor()) {
      SInt32 status = 0;
      open->Close(status);
    }
    library->Free();
  }
  // A library read afresh from the disk.
  TCodeSenseLibrary* Reloaded() { return LoadCodeSenseLibrary(); }
  // The path under the scratch data folder where the user's copy of a library is expected.
  std::string UserFile(const std::string& name) { return data.path + "/Quorvel/Code Sense/" + name; }

  TMacroEditorWindow* Open() {
    TMacroEditorWindow* editor = OpenMacroEditor(library);
    EXPECT_NE(editor, nullptr);
    return editor;
  }
  // Selects the row of the command, as a click does.
  MacroDataPtr Select(TMacroEditorWindow* editor, const std::string& name) {
    // The command is found by its name first, then its row, by scanning the table for the row
    // whose node holds that same macro.
    for (MacroDataPtr macro : editor->macroBrowser->Macros()) {
      if (macro->commandName.str() != name) continue;
      const DataBrowserItemID item = DataBrowserItemID(
          [&] {
            UInt32 count = 0;
            GetDataBrowserItemCount(editor->macroBrowser->VIEW, 0, false, kDataBrowserItemAnyState, &count);
            // Rows are read by index from 0. A row whose node is missing or holds another macro is
            // passed over, and no match gives item 0.
            for (UInt32 row = 0; row < count; ++row) {
              DataBrowserItemID id = 0;
              GetDataBrowserTableViewItemID(editor->macroBrowser->VIEW, row, &id);
              NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32(id), editor->macroBrowser->VIEW);
              if (node != nullptr && node->DATA == macro) return SInt32(id);
            }
            return SInt32(0);
          }());
      // Assigning the selection is what a click does, and the editor must then show that macro as
      // current.
      SetDataBrowserSelectedItems(editor->macroBrowser->VIEW, 1, &item, kDataBrowserItemsAssign);
      EXPECT_EQ(editor->current, macro);
      return macro;
    }
    ADD_FAILURE() << "no row for " << name;
    return nullptr;
  }
  std::vector<std::string> Names(TMacroEditorWindow* editor) {
    std::vector<std::string> names;
    for (MacroDataPtr macro : editor->macroBrowser->Macros()) names.push_back(macro->commandName.str());
    return names;
  }
};

TEST_F(MacroLibraryTest, AChangedCommandIsSavedAndExpandsAfterAReload) {
  TMacroEditorWindow* editor = Open();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->ChosenLibrary().str(), "common");
  // The rows are the library's commands, sorted by their titles.
  std::vector<std::string> titles;
  for (MacroDataPtr macro : editor->macroBrowser->Macros()) titles.push_back(macro->publicName.str());
  // The shipped common library has 11 commands; the order check ignores case.
  EXPECT_EQ(titles.size(), 11u);
  EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }));

  MacroDataPtr macro = Select(editor, "name");
  ASSERT_NE(macro, nullptr);
  EXPECT_EQ(FieldOf(editor->pane->titleField), "Insert Document Name");
  EXPECT_EQ(FieldOf(editor->pane->commandField), "name");
  EXPECT_EQ(TextOf(editor->pane->textView->controller), "$FILE");
  Edit(editor->pane, "By $AUTHOR, $1{nobody}");
  Type(editor->pane->titleField, "Insert Author");
  // The save command writes the library before the reload below reads it back from disk.
  SendCommand(editor, 'save');

  TCodeSenseLibrary* fresh = Reloaded();
  CFDictionaryRef command = fresh->FindCommand("name");
  EXPECT_EQ(StringOf(command, "text"), "By $AUTHOR, $1{nobody}");
  EXPECT_EQ(StringOf(command, "public-name"), "Insert Author");
  EXPECT_EQ(StringOf(command, "action"), "macro");
  EXPECT_EQ(StringOf(fresh->FindCommand("date"), "action"), "shell") << "the other commands stay";
  TextEngine text;
  // $AUTHOR comes from the library's variables, and $1 takes its default, "nobody", since nothing
  // follows the name.
  EXPECT_EQ(text.TabAtEnd(fresh, "x [name]"), "x By Your Name, nobody");
  fresh->Free();
  // Only the changed library gets a copy of the user's.
  EXPECT_TRUE(Exists(UserFile("common.macros.plist")));
  EXPECT_FALSE(Exists(UserFile("php.macros.plist")));
}

TEST_F(MacroLibraryTest, TheActionAndOutputPopupsAndDeletedRowsReachTheFile) {
  TMacroEditorWindow* editor = Open();
  ASSERT_NE(editor, nullptr);
  Select(editor, "name");
  // Pop-up values count from 1.
  SetControl32BitValue(editor->pane->actionPopup, 2);  // "Shell"
  // Setting the value alone does not change the macro; the command sent after it carries the
  // choice over.
  SendCommand(editor, kHICommandChooseAction);
  SetControl32BitValue(editor->pane->outputPopup, 6);  // "Error List"
  SendCommand(editor, kHICommandChooseOutput);
  Select(editor, "date");
  SendCommand(editor, kHICommandDeleteMacro);
  EXPECT_EQ(editor->current, nullptr);
  // The Delete key in a list removes its selected row too.
  Select(editor, "lorem");
  PressDelete(editor->macroBrowser->VIEW);
  EXPECT_EQ(editor->current, nullptr);
  // The variable list's selection is cleared first, so the Delete key below removes only the one
  // row assigned next.
  SetDataBrowserSelectedItems(editor->variableBrowser->VIEW, 0, nullptr, kDataBrowserItemsAssign);
  const DataBrowserItemID first = [&] {
    DataBrowserItemID id = 0;
    // Table rows count from 0, so row 1 is the second variable.
    GetDataBrowserTableViewItemID(editor->variableBrowser->VIEW, 1, &id);  // EMAIL
    return id;
  }();
  SetDataBrowserSelectedItems(editor->variableBrowser->VIEW, 1, &first, kDataBrowserItemsAssign);
  PressDelete(editor->variableBrowser->VIEW);
  // Closing saves.
  SInt32 status = 0;
  editor->Close(status);
  TCodeSenseLibrary* fresh = Reloaded();
  EXPECT_EQ(StringOf(fresh->FindCommand("name"), "action"), "shell");
  EXPECT_EQ(StringOf(fresh->FindCommand("name"), "output"), "error list");
  EXPECT_EQ(fresh->FindCommand("date"), nullptr);
  EXPECT_EQ(fresh->FindCommand("lorem"), nullptr);
  // 'time' is never touched, so it must survive the deletions.
  EXPECT_NE(fresh->FindCommand("time"), nullptr);
  EXPECT_EQ(StringOf(fresh->variables, "EMAIL"), "<none>");
  EXPECT_EQ(StringOf(fresh->variables, "AUTHOR"), "Your Name");
  fresh->Free();
}

TEST_F(MacroLibraryTest, ADuplicateGetsANameOfItsOwnAndBothAreSaved) {
  TMacroEditorWindow* editor = Open();
  ASSERT_NE(editor, nullptr);
  Select(editor, "name");
  SendCommand(editor, kHICommandDuplicateMacro);
  // Two duplicates of the same row: the first takes the base name, and the second gets "_1" after
  // it because the base is taken.
  SendCommand(editor, kHICommandDuplicateMacro);
  ASSERT_NE(editor->current, nullptr);
  // The copy is the selected row, with the original's text.
  EXPECT_EQ(editor->current->commandName.str(), "????_1");
  EXPECT_EQ(Text(editor->current->text), "$FILE");
  std::vector<std::string> names = Names(editor);
  std::sort(names.begin(), names.end());
  // After sorting, adjacent equal names would mean two rows share a name.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "no two rows share a name";
  // Only the second duplicate, still selected, gets new text.
  Edit(editor->pane, "copy");
  SendCommand(editor, 'save');
  TCodeSenseLibrary* fresh = Reloaded();
  EXPECT_EQ(StringOf(fresh->FindCommand("name"), "text"), "$FILE");
  EXPECT_EQ(StringOf(fresh->FindCommand("????"), "text"), "$FILE");
  EXPECT_EQ(StringOf(fresh->FindCommand("????_1"), "text"), "copy");
  // The copy keeps the original's title.
  EXPECT_EQ(StringOf(fresh->FindCommand("????_1"), "public-name"), "Insert Document Name");
  fresh->Free();
}

TEST_F(MacroLibraryTest, ARenameTakesTheNewNameAndOneOntoAnotherCommandsIsRefused) {
  TMacroEditorWindow* editor = Open();
  ASSERT_NE(editor, nullptr);
  MacroDataPtr macro = Select(editor, "name");
  // On the way to "dates" the name passes "date", which another has: no
  // word while typing.
  Type(editor->pane->commandField, "date");
  // Typing "date", a name another command has, raises no alert yet, and the macro keeps its old
  // name.
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(macro->commandName.str(), "name");
  // Leaving the row with that name refuses it.
  Select(editor, "time");
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], kMacroNameTakenMessage);
  EXPECT_EQ(macro->commandName.str(), "name");

  Select(editor, "name");
  // Back on the row, the field shows the kept name again, not the refused one.
  EXPECT_EQ(FieldOf(editor->pane->commandField), "name");
  Type(editor->pane->commandField, "docname");
  SendCommand(editor, 'save');
  TCodeSenseLibrary* fresh = Reloaded();
  EXPECT_EQ(fresh->FindCommand("name"), nullptr) << "the old name is gone";
  EXPECT_EQ(StringOf(fresh->FindCommand("docname"), "text"), "$FILE");
  EXPECT_EQ(StringOf(fresh->FindCommand("date"), "action"), "shell");
  fresh->Free();
}

TEST_F(MacroLibraryTest, ChoosingAnotherLibrarySavesTheEditsFirst) {
  TMacroEditorWindow* editor = Open();
  ASSERT_NE(editor, nullptr);
  Select(editor, "name");
  Edit(editor->pane, "edited");
  ControlRef popup = nullptr;
  HIViewFindByID(HIViewGetRoot(editor->window), HIViewID{kMacroLibraryPopupSignature, 128}, &popup);
  ASSERT_NE(popup, nullptr);
  // Item 4 of the library pop-up is PHP.
  SetControl32BitValue(popup, 4);  // "PHP"
  SendCommand(editor, kHICommandChooseLibrary);
  EXPECT_EQ(editor->ChosenLibrary().str(), "php");
  EXPECT_EQ(editor->current, nullptr);
  // The list is rebuilt for the new library with nothing selected.
  EXPECT_EQ(BrackenrowGetSelection(editor->macroBrowser->VIEW), nullptr);
  const std::vector<std::string> names = Names(editor);
  EXPECT_NE(std::find(names.begin(), names.end(), "lint"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "name"), names.end());
  TCodeSenseLibrary* fresh = Reloaded();
  // The reload shows that the common library's edit was saved before the switch.
  EXPECT_EQ(StringOf(fresh->FindCommand("name"), "text"), "edited");
  fresh->Free();
}

TEST_F(MacroLibraryTest, NoCommandIsAddedToAProjectLibraryThatIsNotOpen) {
  TMacroEditorWindow* editor = Open();
  ASSERT_NE(editor, nullptr);
  ControlRef popup = nullptr;
  HIViewFindByID(HIViewGetRoot(editor->window), HIViewID{kMacroLibraryPopupSignature, 128}, &popup);
  SetControl32BitValue(popup, 9);  // "Project", with no project open
  SendCommand(editor, kHICommandChooseLibrary);
  // With no project open the list stays empty, and a new macro is refused with one alert.
  EXPECT_TRUE(Names(editor).empty());
  SendCommand(editor, kHICommandNewMacro);
  EXPECT_TRUE(Names(editor).empty());
  EXPECT_EQ(Alerts(), std::vector<std::string>{kMacroLibraryNotOpenMessage});
}

TEST_F(MacroLibraryTest, NewRowsAndVariablesAreSaved) {
  TMacroEditorWindow* editor = Open();
  ASSERT_NE(editor, nullptr);
  SendCommand(editor, kHICommandNewMacro);
  ASSERT_NE(editor->current, nullptr);
  EXPECT_EQ(editor->current->publicName.str(), "untitled");
  EXPECT_EQ(editor->current->commandName.str(), "????");
  Edit(editor->pane, "new text");
  SendCommand(editor, kHICommandNewVariable);
  std::vector<VariableData> variables = editor->variableBrowser->Variables();
  ASSERT_FALSE(variables.empty());
  EXPECT_EQ(variables.back().name.str(), "untitled");
  EXPECT_EQ(variables.back().value.str(), "empty");
  // The new row's name cell is open for typing; then its value's.
  ControlRef list = editor->variableBrowser->VIEW;
  DataBrowserItemID item = 0;
  DataBrowserPropertyID column = 0;
  // After New Variable, the list is editing the new row's name cell.
  GetDataBrowserEditItem(list, &item, &column);
  ASSERT_NE(item, 0u);
  EXPECT_EQ(column, DataBrowserPropertyID(kVariableNameColumn));
  SetDataBrowserEditText(list, CFSTR("TEAM"));
  // Moving the edit to the value column commits the typed name; ending the edit with no item
  // commits the value.
  SetDataBrowserEditItem(list, item, kVariableValueColumn);
  SetDataBrowserEditText(list, CFSTR("Blue"));
  SetDataBrowserEditItem(list, kDataBrowserNoItem, 0);
  SendCommand(editor, 'save');
  TCodeSenseLibrary* fresh = Reloaded();
  EXPECT_EQ(StringOf(fresh->FindCommand("????"), "text"), "new text");
  // The output of a new row is saved as "default", though it was never chosen.
  EXPECT_EQ(StringOf(fresh->FindCommand("????"), "output"), "default");
  EXPECT_EQ(StringOf(fresh->variables, "TEAM"), "Blue");
  EXPECT_EQ(StringOf(fresh->variables, "AUTHOR"), "Your Name");
  EXPECT_EQ(fresh->variables != nullptr ? CFDictionaryGetCount(fresh->variables) : 0, 5);
  fresh->Free();
}

// ---------------------------------------------------------------------------
// The command editor

struct CommandEditorTest : MacroLibraryTest {
  ScratchFolder project{"command project"};
  std::vector<CommandData> stored;

  void SetUp() override {
    MacroLibraryTest::SetUp();
    // A project library holding one command, greet, titled Greeting with the text Hello, written
    // before the library loads it.
    project.Write("project.macros.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>greet</key><dict><key>action</key><string>macro</string><key>output</key>"
                  "<string>default</string><key>public-name</key><string>Greeting</string><key>text</key>"
                  "<string>Hello</string></dict></dict></plist>\n");
    FSRef file{};
    const std::string path = project.File("project.macros.plist");
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &file, nullptr), noErr);
    library->LoadLibrary(file);
  }
  // Receives the command the editor closes with; context is the fixture.
  static void Store(const CommandData& command, void* context) {
    static_cast<CommandEditorTest*>(context)->stored.push_back(command);
  }
  // The editor opens on a project command known by its title and name, and Store receives the
  // result.
  TCommandEditor* Open(const char* title, const char* name) {
    CommandData command;
    command.title = title;
    command.command = name;
    return OpenCommandEditor(command, library, nullptr, Store, this);
  }
  void Close(TCommandEditor* editor) {
    SInt32 status = 0;
    editor->Close(status);
  }
  // The project library as the file now holds it.
  CFDictionaryRef ProjectFile() {
    // Reads the file straight from disk, not through the library, so the test sees what was
    // written. Returns null when the file cannot be read; the caller releases a non-null result.
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(project.File("project.macros.plist").c_str()),
        CFIndex(project.File("project.macros.plist").size()), false);
    CFDataRef bytes = nullptr;
    SInt32 error = 0;
    CFURLCreateDataAndPropertiesFromResource(nullptr, url, &bytes, nullptr, nullptr, &error);
    CFRelease(url);
    if (bytes == nullptr) return nullptr;
    auto list = static_cast<CFDictionaryRef>(CFPropertyListCreateFromXMLData(nullptr, bytes, 0, nullptr));
    CFRelease(bytes);
    return list;
  }
};

TEST_F(CommandEditorTest, ClosingMovesTheCommandToItsNewNameAndGivesTheProjectItsTitle) {
  TCommandEditor* editor = Open("Greeting", "greet");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(FieldOf(editor->pane->titleField), "Greeting");
  EXPECT_EQ(TextOf(editor->pane->textView->controller), "Hello");
  Edit(editor->pane, "Hello, $1{world}");
  Type(editor->pane->titleField, "Say Hello");
  Type(editor->pane->commandField, "hello");
  // Closing both stores the command through the callback and writes the file.
  Close(editor);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].title.str(), "Say Hello");
  EXPECT_EQ(stored[0].command.str(), "hello");
  CFDictionaryRef file = ProjectFile();
  ASSERT_NE(file, nullptr);
  // The renamed command replaces greet rather than sitting beside it.
  EXPECT_EQ(CFDictionaryGetCount(file), 1) << "the old name is gone";
  auto command = static_cast<CFDictionaryRef>(CFDictionaryGetValue(file, CFSTR("hello")));
  EXPECT_EQ(StringOf(command, "text"), "Hello, $1{world}");
  EXPECT_EQ(StringOf(command, "public-name"), "Say Hello");
  CFRelease(file);
}

TEST_F(CommandEditorTest, ANameLongerThanTheCommandHoldsIsRefusedAndTheOldOneKept) {
  TCommandEditor* editor = Open("Greeting", "greet");
  ASSERT_NE(editor, nullptr);
  Edit(editor->pane, "kept");
  // 32 characters is one more than the command holds; 31 is shown to fit below.
  Type(editor->pane->commandField, std::string(32, 'n'));
  Close(editor);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], kProjectCommandNameTooLongMessage);
  ASSERT_EQ(stored.size(), 1u);
  // The refused name leaves greet as the stored name, while the edited text is still saved under
  // it.
  EXPECT_EQ(stored[0].command.str(), "greet");
  CFDictionaryRef file = ProjectFile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(StringOf(static_cast<CFDictionaryRef>(CFDictionaryGetValue(file, CFSTR("greet"))), "text"), "kept");
  CFRelease(file);
  // A name of exactly 31 characters fits.
  editor = Open("Greeting", "greet");
  ASSERT_NE(editor, nullptr);
  Type(editor->pane->commandField, std::string(31, 'n'));
  Close(editor);
  EXPECT_EQ(stored.back().command.str(), std::string(31, 'n'));
}

TEST_F(CommandEditorTest, ACommandTheLibraryLacksStartsWithTheProjectCommandsTitle) {
  TCommandEditor* editor = Open("Build Page", "????");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(FieldOf(editor->pane->titleField), "Build Page");
  EXPECT_EQ(FieldOf(editor->pane->commandField), "????");
  // The library has no entry, so the text starts empty.
  EXPECT_EQ(TextOf(editor->pane->textView->controller), "");
  Edit(editor->pane, "<b>$1</b>");
  Close(editor);
  CFDictionaryRef file = ProjectFile();
  ASSERT_NE(file, nullptr);
  auto command = static_cast<CFDictionaryRef>(CFDictionaryGetValue(file, CFSTR("????")));
  EXPECT_EQ(StringOf(command, "text"), "<b>$1</b>");
  EXPECT_EQ(StringOf(command, "action"), "macro");
  // greet plus the new command.
  EXPECT_EQ(CFDictionaryGetCount(file), 2);
  CFRelease(file);
}

TEST_F(CommandEditorTest, AnOpenMacroEditorShowsWhatTheCommandEditorSavedAndKeepsIt) {
  TMacroEditorWindow* macros = MacroLibraryTest::Open();
  ASSERT_NE(macros, nullptr);
  ControlRef popup = nullptr;
  HIViewFindByID(HIViewGetRoot(macros->window), HIViewID{kMacroLibraryPopupSignature, 128}, &popup);
  // Item 9 of the library pop-up is the project library.
  SetControl32BitValue(popup, 9);  // "Project"
  SendCommand(macros, kHICommandChooseLibrary);
  Select(macros, "greet");
  EXPECT_EQ(TextOf(macros->pane->textView->controller), "Hello");

  TCommandEditor* editor = Open("Greeting", "greet");
  ASSERT_NE(editor, nullptr);
  Edit(editor->pane, "Hello again");
  Close(editor);
  // Back in the macro editor: the row shows the command as saved, and
  // saving the macro editor's lists does not bring the old text back.
  SelectWindow(macros->window);
  ASSERT_NE(macros->current, nullptr);
  EXPECT_EQ(macros->current->commandName.str(), "greet");
  // The macro editor's row now shows the text the command editor saved.
  EXPECT_EQ(TextOf(macros->pane->textView->controller), "Hello again");
  Edit(macros->pane, "Hello again!");
  // Saving the macro editor must write its own newest text, not the copy it held before the
  // command editor saved.
  SendCommand(macros, 'save');
  CFDictionaryRef file = ProjectFile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(StringOf(static_cast<CFDictionaryRef>(CFDictionaryGetValue(file, CFSTR("greet"))), "text"), "Hello again!");
  CFRelease(file);
}

// A project's command item: its Info opens the command editor on the
// project's own library, which is made when the project has none yet; the
// item takes the title and name the editor closes with.
TEST_F(MacroLibraryTest, AProjectCommandItemIsEditedInTheProjectsLibrary) {
  ScratchFolder folder{"command item"};
  const std::string bundle = folder.path + "/Site.qvproj";
  // The project bundle gets Preferences and Data folders under Contents/Resources; the library
  // file is read back from Data below.
  ASSERT_EQ(std::system(("mkdir -p '" + bundle + "/Contents/Resources/Preferences' '" + bundle +
                         "/Contents/Resources/Data'").c_str()),
            0);
  const std::string prefs = folder.Write("app.plist", "");
  FSRef ref{};
  FSPathMakeRef(reinterpret_cast<const UInt8*>(prefs.c_str()), &ref, nullptr);
  // An empty preferences file backs the application preferences for this test; the global is
  // swapped here and restored at the end.
  auto* application = new TPreferenceHandlerFile();
  application->SetFile(ref);
  TPreferenceHandler* savedAppPrefs = AppPrefs;
  AppPrefs = application;
  // Static, so the global keeps pointing at live storage; it hands the fixture's library to the
  // code that opens the command editor.
  static ApplicationResourceInfo resources;
  ApplicationResourceInfo* saved = AppResources;
  AppResources = &resources;
  resources.CodeSense = library;
  ProjectDialogHooks hooks = ProjectGetDialogHooks();
  // The project's Info is wired to the real command editor opener.
  hooks.OpenCommandEditor = ProjectOpenCommandEditor;
  ProjectSetDialogHooks(&hooks);

  FSPathMakeRef(reinterpret_cast<const UInt8*>(bundle.c_str()), &ref, nullptr);
  TProject* project = CreateProjectPane(ref);
  ASSERT_NE(project, nullptr);
  HICommand command{};
  command.commandID = 'ACOM';
  SInt32 result = eventNotHandledErr;
  project->ProcessCommand(command, nullptr, result);
  TProjectGroup* commands = project->FindGroupByType(kProjectCommandType);
  ASSERT_EQ(commands->Items().size(), 1u);
  NodeInfoPtr item = commands->Items()[0];
  EXPECT_EQ(DecodeCommandData(static_cast<UInt8*>(item->DATA), item->DATALENGTH).command.str(), "????");

  command.commandID = 'gINF';
  // 'gINF' sent to the group for that item opens the editor, which is then the front window.
  commands->ProcessCommand(item->DATA, kProjectCommandType, command);
  auto* editor = dynamic_cast<TCommandEditor*>(GetWindowObject(FrontWindow()));
  ASSERT_NE(editor, nullptr) << "the item's Info opens the command editor";
  EXPECT_EQ(FieldOf(editor->pane->titleField), "untitled");
  Type(editor->pane->titleField, "Tidy Page");
  Type(editor->pane->commandField, "tidy");
  Edit(editor->pane, "tidy -q \"$PATH\"");
  SInt32 status = 0;
  editor->Close(status);

  // Read again from the group, since closing stores new data in the item.
  item = commands->Items()[0];
  const CommandData stored = DecodeCommandData(static_cast<UInt8*>(item->DATA), item->DATALENGTH);
  EXPECT_EQ(stored.title.str(), "Tidy Page");
  EXPECT_EQ(stored.command.str(), "tidy");
  const std::string file = ReadFile(bundle + "/Contents/Resources/Data/project.macros.plist");
  EXPECT_NE(file.find("<key>tidy</key>"), std::string::npos) << file;
  EXPECT_NE(file.find("<string>tidy -q \"$PATH\"</string>"), std::string::npos) << file;
  EXPECT_EQ(file.find("????"), std::string::npos) << file;

  project->Release();
  // The swapped globals are put back.
  AppResources = saved;
  AppPrefs = savedAppPrefs;
  application->Release();
}

// ---------------------------------------------------------------------------
// The error list

TEST(MacroErrorsTest, LinesWithABarGiveRows) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;  // message|line|column|file
  };
  // A line without a bar gives no row; a missing or non-numeric line or column reads 0, a missing
  // file is empty, a trailing CR is dropped, a fifth field is ignored, and a last line needs no
  // newline.
  const Case cases[] = {
      {"no bar here\n", {}},
      {"", {}},
      {"oops|12||self\n", {"oops|12|0|self"}},
      {"a|3|7|other.php\nplain\nb|x\n", {"a|3|7|other.php", "b|0|0|"}},
      {"last line|4", {"last line|4|0|"}},
      {"crlf|2|1|self\r\n", {"crlf|2|1|self"}},
      {"|5|\n", {"|5|0|"}},
      {"m|1|2|f|extra\n", {"m|1|2|f"}},
      {"caf\xC3\xA9 \xE2\x86\x92 q|9\n", {"caf\xC3\xA9 ? q|9|0|"}},
  };
  for (const Case& c : cases) {
    CFStringRef text = NewString(c.text);
    std::vector<std::string> rows;
    for (const MacroErrorData& row : ParseMacroErrors(text)) {
      // The message is a Pascal string read as MacRoman, so a character it cannot hold comes back
      // as "?", while the other non-ASCII character in the last case survives.
      CFStringRef message = CFStringCreateWithPascalString(nullptr, row.message.data(), kCFStringEncodingMacRoman);
      rows.push_back(Text(message) + "|" + std::to_string(row.line) + "|" + std::to_string(row.column) + "|" +
                     row.file.str());
      CFRelease(message);
    }
    CFRelease(text);
    EXPECT_EQ(rows, c.rows) << c.text;
  }
}

TSyntaxCollection* Languages() {
  // Loaded once for all tests, with PHP only.
  static TSyntaxCollection* collection = LoadLanguages({"php"});
  return collection;
}

IBNibRef WindowNib() { return TestNib("shell/fixtures", "PaneMain"); }

// Combines a test with the editor pane window helper, whose pane each test drives.
struct MacroErrorPaneTest : ::testing::Test, EditorPaneWindow {
  ScratchFolder folder{"macro errors"};

  static void SetUpTestSuite() {
    RegisterPaneClasses();
    UsePrivateStateFolder();
    static ApplicationResourceInfo resources;
    AppResources = &resources;
    InstallProgramWiring();
  }
  void SetUp() override {
    // Set before the pane opens, so lower panes such as the error list come from the shipped
    // interface file.
    ApplicationNib = ShippedNib();
    ASSERT_NO_FATAL_FAILURE(OpenWindow(folder.path, Languages(), WindowNib()));
    std::string text;
    for (int line = 1; line <= 15; ++line) text += "line " + std::to_string(line) + "\n";
    TWASTEDocument* opened = new TWASTEDocument();
    opened->Create(RefOf(folder.Write("page.php", text)));
    ASSERT_NO_FATAL_FAILURE(OpenPane(opened, ShippedNib()));
    // Advances the virtual clock 200 times by 1 ms, so timers the pane starts can fire before the
    // test begins.
    for (int i = 0; i < 200; ++i) HeadlessAdvanceClock(0.001);
  }
  void TearDown() override { CloseWindow(); }
  // Null when there is no lower pane or it is of another kind.
  TMacroErrorPane* Lower() { return dynamic_cast<TMacroErrorPane*>(pane->LowerPane()); }
};

TEST_F(MacroErrorPaneTest, TheErrorsComeUpUnderTheEditorAndARowShowsItsLine) {
  // Two lines have bars and the third does not, so two rows are expected.
  CFStringRef text = NewString("Unexpected end|12||self\nElsewhere|3|1|other.php\nnot an error\n");
  pane->ShowMacroErrors("Check Syntax", text);
  CFRelease(text);
  TMacroErrorPane* errors = Lower();
  ASSERT_NE(errors, nullptr) << "the list comes up under the editor";
  EXPECT_EQ(ToolbarGetItemText(errors->toolbar, 1), Str255("Check Syntax"));
  ASSERT_NE(errors->browser, nullptr);
  EXPECT_EQ(errors->browser->CountItems(0, true), 2u);

  WEReference we = pane->editor->GetWE();
  // The caret goes to the start first, so the selection afterwards comes from the row.
  WESetSelection(0, 0, we);
  errors->browser->SelectRow(0);
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  EXPECT_EQ(WasteRange(we, start, end).substr(0, 7), "line 12");

  // A second report of errors goes into the same list, under its title.
  text = NewString("Other|2||page.php\n");
  pane->ShowMacroErrors("Lint", text);
  CFRelease(text);
  EXPECT_EQ(Lower(), errors);
  EXPECT_EQ(ToolbarGetItemText(errors->toolbar, 1), Str255("Lint"));
  EXPECT_EQ(errors->browser->CountItems(0, true), 1u);
  errors->browser->SelectRow(0);
  WEGetSelection(&start, &end, we);
  EXPECT_EQ(start, 7) << "the document's own name selects in it too";

  // The close reports eventNotHandledErr, yet the error list is gone afterwards.
  EXPECT_EQ(pane->CloseActivePane(), eventNotHandledErr);
  EXPECT_EQ(pane->LowerPane(), nullptr);
}

}  // namespace
