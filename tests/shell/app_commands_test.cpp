// The commands no window handles: what each does, the status it leaves for
// the system's handler, the menu items of parts not there yet, and new files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShellTestSupport.h"
#include "CFString.h"
#include "MacWindows.h"
#include "Menus.h"
#include "PascalCarbonCommon.h"
#include "TDocumentUnit.h"
#include "CommandEvents.h"

using namespace appshell;

namespace {

// Each recorder below appends one entry here, and each case clears it first, so an expected list
// holds only what that one command did.
std::vector<std::string> gLog;

// The shell targets become loggers instead of windows. The find, batch find and macro editor
// loggers also check that the shell passed the application's own Find nib or code sense library,
// and log a different text when it did not.
ApplicationShellTargets Recorders() {
  ApplicationShellTargets t;
  t.OpenFindWindow = [](IBNibRef nib) {
    gLog.push_back(nib != nullptr && nib == AppResources->FindNib ? "find window" : "find window without Find");
  };
  t.OpenBatchFindWindow = [](IBNibRef nib) {
    gLog.push_back(nib != nullptr && nib == AppResources->FindNib ? "batch find" : "batch find without Find");
  };
  t.OpenMacroEditor = [](TCodeSenseLibrary* library) {
    gLog.push_back(library != nullptr && library == AppResources->CodeSense ? "macro editor" : "macro editor?");
  };
  t.OpenApplicationPreferences = [] { gLog.push_back("preferences"); };
  t.HandleNewProjectCommand = [](const Str255& templateName, Boolean blank) -> SInt32 {
    gLog.push_back("new project '" + templateName.str() + "'" + (blank ? " blank" : ""));
    // The number returned here becomes the command's status. The table expects 5 for 'newP' and 6
    // for 'nwPB', so the status can be traced to this return.
    return blank ? 6 : 5;
  };
  t.OpenEditorWindowEmpty = [](const ApplicationOpenCommandOptions&) { gLog.push_back("empty window"); };
  t.OpenEditorWindowWithFileRef = [](const FSRef& file, const ApplicationOpenCommandOptions&) {
    gLog.push_back("new window " + NameOf(file));
  };
  t.OpenEditorWindowWithDocument = [](TDocument* document, const ApplicationOpenCommandOptions&) {
    gLog.push_back("window for " + document->name.str());
  };
  return t;
}

// The shell is started once per process and shared by every test. Each test swaps the recorders
// into ShellTargets and puts the saved targets back in TearDown, so later tests see the real
// targets again.
class AppCommands : public ::testing::Test {
 protected:
  ApplicationShellTargets saved;
  void SetUp() override {
    StartOnce();
    saved = ShellTargets;
    ShellTargets = Recorders();
    gLog.clear();
    // The headless logs of dialogs, launch requests and alerts are process-wide, so they are
    // cleared here for counts to start at zero.
    HeadlessClearNavLog();
    HeadlessClearLaunchRequests();
    HeadlessClearAlertLog();
  }
  void TearDown() override { ShellTargets = saved; }

  // The status starts as eventNotHandledErr and is returned as ProcessCommand leaves it. A command
  // that does not write the status therefore reads as not handled.
  SInt32 Process(UInt32 id, EventRef event = nullptr) {
    HICommand command{};
    command.commandID = id;
    SInt32 result = eventNotHandledErr;
    MyApplication->ProcessCommand(command, event, result);
    return result;
  }
  // Only the kind of each dialog the headless host recorded is kept. The table expects "putfile"
  // for 'new ' and "getfile" for 'open'.
  std::vector<std::string> NavKinds() {
    std::vector<std::string> kinds;
    for (const auto& record : HeadlessCopyNavLog()) kinds.push_back(record.kind);
    return kinds;
  }
};

TEST_F(AppCommands, EachCommandDoesItsWorkAndLeavesTheStatusAsItShould) {
  struct Case {
    UInt32 command;
    SInt32 result;
    std::vector<std::string> log;
    std::vector<std::string> dialogs;
  } cases[] = {
      {'FIND', eventNotHandledErr, {"find window"}, {}},
      {'FNDP', eventNotHandledErr, {"batch find"}, {}},
      {'MACR', eventNotHandledErr, {"macro editor"}, {}},
      {'pref', eventNotHandledErr, {"preferences"}, {}},
      {'newF', eventNotHandledErr, {"empty window"}, {}},
      {'newW', eventNotHandledErr, {"empty window"}, {}},
      {'newP', 5, {"new project '(project template)'"}, {}},
      {'nwPB', 6, {"new project '' blank"}, {}},
      {'new ', noErr, {}, {"putfile"}},
      {'open', eventNotHandledErr, {}, {"getfile"}},
      {'vsws', eventNotHandledErr, {}, {}},
      {'opFT', eventNotHandledErr, {}, {}},  // no document in the event: nothing
      {'zzzz', eventNotHandledErr, {}, {}},
  };
  for (const Case& c : cases) {
    // The four-character code is unpacked high byte first, so the trace names the case by the same
    // letters as the table, e.g. "FIND".
    const std::string name{char(c.command >> 24), char(c.command >> 16), char(c.command >> 8), char(c.command)};
    SCOPED_TRACE(name);
    gLog.clear();
    HeadlessClearNavLog();
    EXPECT_EQ(Process(c.command), c.result);
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(NavKinds(), c.dialogs);
  }
  // Launch requests are not cleared between cases. The single request checked here comes from the
  // whole table, and it must be the product home page.
  const auto launches = HeadlessCopyLaunchRequests();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].url, kProductHomePage);
}

// Returning noErr marks 'abou' as handled here, so the system's own handler is not asked. The
// front window is then the program's about window.
TEST_F(AppCommands, AboutShowsTheAboutWindowAndKeepsTheSystemsBoxAway) {
  EXPECT_EQ(Process('abou'), noErr);
  WindowRef front = FrontNonFloatingWindow();
  ASSERT_NE(front, nullptr);
  CFStringRef title = nullptr;
  CopyWindowTitleAsCFString(front, &title);
  EXPECT_EQ(StringOf(title), "About Quorvel");
  if (title != nullptr) CFRelease(title);
  EXPECT_TRUE(IsWindowVisible(front));
}

// The document pointer travels in the event as a 'TDOC' parameter of typeVoidPtr. Without that
// parameter, as in the table's 'opFT' case, nothing is opened.
TEST_F(AppCommands, AnFTPDocumentGetsAnEditorWindow) {
  auto* document = new TDocument();
  document->CreateEmpty();
  document->name = "remote.php";
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, kEventAttributeNone, &event);
  SetEventParameter(event, 'TDOC', typeVoidPtr, sizeof document, &document);
  EXPECT_EQ(Process('opFT', event), eventNotHandledErr);
  EXPECT_EQ(gLog, std::vector<std::string>{"window for remote.php"});
  ReleaseEvent(event);
  document->Release();
}

// Commands whose window is not part of the program yet show disabled; the
// others are left as they are.
TEST_F(AppCommands, CommandsWithoutTheirWindowShowDisabled) {
  // The menu gets one item per id, in this order. Item i carries ids[i - 1].
  const UInt32 ids[] = {'FIND', 'FNDP', 'MACR', 'pref', 'newP', 'nwPB', 'newF', 'newW', 'opFT', 'abou', 'open', 'new '};
  // These commands depend on a shell target. 'abou', 'open' and 'new ' are not listed, so they
  // must stay enabled even with empty targets.
  const std::vector<UInt32> needWork = {'FIND', 'FNDP', 'MACR', 'pref', 'newP', 'nwPB', 'newF', 'newW', 'opFT'};
  for (bool present : {true, false}) {
    SCOPED_TRACE(present ? "present" : "missing");
    // An empty ApplicationShellTargets stands for a program whose windows are all missing.
    ShellTargets = present ? Recorders() : ApplicationShellTargets{};
    MenuRef menu = nullptr;
    ASSERT_EQ(CreateNewMenu(900, 0, &menu), noErr);
    for (UInt32 id : ids) AppendMenuItemTextWithCFString(menu, CFStringMakeConstantUTF8("item"), 0, id, nullptr);
    for (MenuItemIndex i = 1; i <= sizeof ids / sizeof ids[0]; ++i) {
      const HICommand command = MenuItemCommand(ids[i - 1], menu, i);
      SInt32 result = eventNotHandledErr;
      MyApplication->UpdateCommandStatus(command, nullptr, result);
      // UpdateCommandStatus only sets the item's state and never claims the command. The status
      // stays eventNotHandledErr so the system's handler still runs.
      EXPECT_EQ(result, eventNotHandledErr);
      const bool shouldBeEnabled = present || std::find(needWork.begin(), needWork.end(), ids[i - 1]) == needWork.end();
      EXPECT_EQ(bool(IsMenuItemEnabled(menu, i)), shouldBeEnabled) << i;
    }
    DisposeMenu(menu);
  }
}

// A new file: an empty file made in the folder chosen, then opened as any
// file is; a failure is told, with its number.
TEST_F(AppCommands, NewFilesAreMadeEmptyAndOpened) {
  // The folder is removed and made again in the constructor, so files from an earlier run do not
  // satisfy the stat checks.
  ScratchFolder folder("newfile");
  // The name as typed, in any script and beyond 63 characters.
  const std::string names[] = {"fresh.php", "\u041f\u0440\u0438\u0432\u0435\u0442.php",
                               std::string(70, 'n') + ".php"};
  // A save answer is queued before each command, naming the folder and the typed name. The second
  // name is in Cyrillic script, and the third is 74 characters long, beyond 63.
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    gLog.clear();
    HeadlessNavAnswer answer;
    answer.action = kNavUserActionSaveAs;
    answer.paths = {folder.path};
    answer.saveName = name;
    HeadlessQueueNavAnswer(answer);
    EXPECT_EQ(Process('new '), noErr);
    struct stat st {};
    ASSERT_EQ(stat((folder.path + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(gLog, std::vector<std::string>{"new window " + name});
  }
  struct stat marks {};
  // If a name were squeezed into a narrow encoding, its Cyrillic letters could come out as '?'
  // marks. This checks that no such file was made.
  EXPECT_NE(stat((folder.path + "/??????.php").c_str(), &marks), 0);  // no file under a '?' name

  gLog.clear();
  const std::string notAFolder = folder.Write("plain", "x");
  // A plain file is passed where a folder is expected, so creating "inside.php" fails. The test
  // then expects no window and exactly one alert that carries the error number.
  TNewFileDialog dialog;
  dialog.HandleNewFile(folder.Ref("plain"), "inside.php");
  EXPECT_TRUE(gLog.empty());
  const auto alerts = HeadlessCopyAlertLog();
  ASSERT_EQ(alerts.size(), 1u);
  const std::string& text = alerts[0].explanation;
  EXPECT_EQ(text.rfind("There was a file system error -", 0), 0u) << text;
  EXPECT_NE(text.find(" while creating the new file"), std::string::npos) << text;
}

}  // namespace
