// Start-up: the steps in their order, what each leaves for the next, the
// default preferences of a first run against those of a later run, and the
// two ways a run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AppShellTestSupport.h"
#include "AppleHelp.h"
#include "CFNumber.h"
#include "CFPreferences.h"
#include "HIObject.h"
#include "LSInfo.h"
#include "Menus.h"
#include "PascalCarbonCommon.h"
#include "TEditorPaneUnit.h"
#include "TEditorWindowUnit.h"
#include "TFindUnit.h"
#include "TProjectDocumentUnit.h"
#include "TProjectUnit.h"
#include "TQVEditorUnit.h"
#include "TPreferencesUnit.h"
#include "WASTE.h"
#include "CommandEvents.h"

using namespace appshell;

namespace {

// Step names handed to StartupStepRecorder, in the order they arrive. The first test compares the
// whole list, and the first-run defaults test clears it and records only ModifyDefaultPreferences.
std::vector<std::string> gSteps;
// At the moment the application object is created (menu bar, resources):
// whether the defaults were already in the preferences file.
bool gDefaultsBeforeMenuBar = false;

// Recorder for every start-up step. At "CreateApplicationObject" it also reads the preferences
// file from disk, so the test can tell whether the copied defaults reached the file before the
// application object and its menu bar were made.
void Record(const char* step) {
  gSteps.push_back(step);
  if (std::string(step) == "CreateApplicationObject") {
    CFPropertyListRef list = ReadPropertyList(PreferencesFile());
    CFStringRef key = Key("user.StylesEditorFontSize");
    // With no preferences file the list is null, and the flag stays false.
    gDefaultsBeforeMenuBar = list != nullptr && CFDictionaryContainsKey(static_cast<CFDictionaryRef>(list), key);
    // Key makes a new string, so it is released here, and the list too when one was read.
    CFRelease(key);
    if (list != nullptr) CFRelease(list);
  }
}

TEST(AppStartup, RunsItsStepsInOrderAndLeavesTheApplicationReady) {
  PrepareAppBundle();
  // The recorder is installed before StartApplication so that every step is seen. It is cleared
  // afterwards so that later start-ups in the process record nothing.
  StartupStepRecorder = Record;
  StartApplication();
  StartupStepRecorder = nullptr;
  // The full order is compared at once, so a step that is missing, added or moved fails with both
  // lists printed.
  EXPECT_EQ(gSteps, (std::vector<std::string>{"InitializeUnits", "LoadFrameworks", "LeopardGUI", "RegisterColorPicker",
                                              "RegisterHelpBook", "CreateApplication", "CreatePreferences",
                                              "CopyDefaultPreferences", "ModifyDefaultPreferences", "SetRecentItems",
                                              "CreateApplicationObject", "LoadResources", "QuorvelUpdates",
                                              "RestoreDocumentList"}));
  EXPECT_TRUE(gDefaultsBeforeMenuBar) << "the defaults are copied before the menu bar and resources are loaded";

  ASSERT_NE(MyApplication, nullptr);
  EXPECT_EQ(CurrentApplication, MyApplication);
  EXPECT_EQ(AppPrefs, MyApplication->preferences);
  // The handler's domain is "user.", which is why the keys looked up in the file elsewhere in this
  // file carry that prefix, as in "user.StylesEditorFontSize".
  EXPECT_EQ(MyApplication->preferences->fDomain.str(), "user.");
  EXPECT_EQ(ApplicationSignature, OSType('QVRL'));
  EXPECT_FALSE(LeopardGUI);
  EXPECT_EQ(AppResources, MyApplication->resources);
  // The view classes the interface files name exist.
  for (const char* id : {"com.brindlecote.splitview", "com.brindlecote.tabs", "com.brindlecote.waste",
                         "com.brindlecote.toolbar", "com.brindlecote.view.colorpicker"}) {
    // Registering a class ID that already exists fails with hiObjectClassExistsErr. That error
    // proves start-up registered each of these classes; the do-nothing handler only fills the
    // argument.
    CFStringRef classID = Key(id);
    HIObjectClassRef made = nullptr;
    EXPECT_EQ(HIObjectRegisterSubclass(classID, kHIViewClassID, 0, [](EventHandlerCallRef, EventRef, void*) {
      return OSStatus(eventNotHandledErr);
    }, 0, nullptr, nullptr, &made), hiObjectClassExistsErr) << id;
    CFRelease(classID);
  }
  // The menu bar with the recent items under item 8 of the File menu.
  MenuRef file = GetMenuRef(kApplicationFileMenuID);
  ASSERT_NE(file, nullptr);
  MenuRef recent = nullptr;
  // A hierarchical menu under File item 8 is where the recent items hang.
  EXPECT_EQ(GetMenuItemHierarchicalMenu(file, 8, &recent), noErr);
  EXPECT_NE(recent, nullptr);
  EXPECT_EQ(MyApplication->recentItems.limit, 25);
  // The help book opens its index in the browser.
  HeadlessClearLaunchRequests();
  EXPECT_EQ(AHGotoPage(nullptr, nullptr, nullptr), noErr);
  const auto launches = HeadlessCopyLaunchRequests();
  ASSERT_EQ(launches.size(), 1u);
  // The space in the book's folder name appears escaped as %20 in the launched URL.
  EXPECT_NE(launches[0].url.find("Quorvel%20Help/index.html"), std::string::npos) << launches[0].url;
}

// The program's own start-up wires every unit that is part of it: each
// hook and target is set, except those awaiting a unit, which are listed in
// one place and stay empty until that unit comes.
TEST(AppStartup, WiresEveryHookWhoseUnitIsBuilt) {
  PrepareAppBundle();
  StartApplication();
  // Each wire carries the name of one hook or target entry and whether start-up filled it.
  const std::vector<ProgramWire> wires = CopyProgramWiring();
  // A name counts as awaiting a unit only if it appears in kProgramWiresAwaitingUnits. The search
  // is linear, which is enough for a short list.
  auto awaits = [](const std::string& name) {
    return std::find(kProgramWiresAwaitingUnits.begin(), kProgramWiresAwaitingUnits.end(), name) !=
           kProgramWiresAwaitingUnits.end();
  };
  // The names are gathered into lists rather than failed one at a time, so a single run reports
  // every wrong entry.
  std::vector<std::string> missing, listedButSet, unknown;
  for (const ProgramWire& wire : wires) {
    // An empty wire is an error unless it is listed, and a filled wire is an error if it is
    // listed.
    if (!wire.set && !awaits(wire.name)) missing.push_back(wire.name);
    if (wire.set && awaits(wire.name)) listedButSet.push_back(wire.name);
  }
  // This is the reverse check: each listed name must match some wire, so a listed name that no
  // wire bears is reported as unknown.
  for (const std::string& name : kProgramWiresAwaitingUnits)
    if (std::none_of(wires.begin(), wires.end(), [&](const ProgramWire& wire) { return wire.name == name; }))
      unknown.push_back(name);
  EXPECT_TRUE(missing.empty()) << "never installed: " << ::testing::PrintToString(missing);
  EXPECT_TRUE(listedButSet.empty()) << "installed, yet listed as awaiting a unit: "
                                    << ::testing::PrintToString(listedButSet);
  EXPECT_TRUE(unknown.empty()) << "listed, but no such entry: " << ::testing::PrintToString(unknown);
}

// Each wire bears the name of its own entry: with one entry of a record set,
// that entry's name alone reads as set among the record's.
void NotNil() {}

// OnlyEntry builds one case: a value-initialised Record whose pointer fields are all null except
// the chosen one, which is set to NotNil. Running the case hands that record to the record's
// install function.
template <typename Record, typename Field>
std::pair<std::string, std::function<void()>> OnlyEntry(std::string name, Field Record::*field,
                                                        void (*install)(const Record*)) {
  return {name, [=] {
            Record record{};
            record.*field = reinterpret_cast<Field>(&NotNil);
            install(&record);
          }};
}

TEST(AppStartup, NamesEachWireAfterItsOwnEntry) {
  // A captureless lambda converts to the plain function pointer that OnlyEntry takes. It copies
  // the whole record, so each case replaces every shell target.
  void (*shell)(const ApplicationShellTargets*) = [](const ApplicationShellTargets* t) { ShellTargets = *t; };
  const std::pair<std::string, std::function<void()>> cases[] = {
      OnlyEntry("EditorWindowHooks.OpenProject", &EditorWindowHooks::OpenProject, EditorWindowSetHooks),
      OnlyEntry("EditorWindowHooks.OpenFileInfo", &EditorWindowHooks::OpenFileInfo, EditorWindowSetHooks),
      OnlyEntry("EditorWindowHooks.MakeFTPPane", &EditorWindowHooks::MakeFTPPane, EditorWindowSetHooks),
      OnlyEntry("EditorPaneHooks.CopyFileInfo", &EditorPaneHooks::CopyFileInfo, EditorPaneSetHooks),
      OnlyEntry("EditorPaneHooks.CreateScriptErrorPane", &EditorPaneHooks::CreateScriptErrorPane,
                EditorPaneSetHooks),
      OnlyEntry("ProjectDialogHooks.OpenCommandEditor", &ProjectDialogHooks::OpenCommandEditor,
                ProjectSetDialogHooks),
      OnlyEntry("ProjectDialogHooks.OpenProjectInfo", &ProjectDialogHooks::OpenProjectInfo, ProjectSetDialogHooks),
      OnlyEntry("ProjectDocumentHooks.UploadFromPane", &ProjectDocumentHooks::UploadFromPane,
                ProjectDocumentSetHooks),
      OnlyEntry("ShellTargets.OpenEditorWindowEmpty", &ApplicationShellTargets::OpenEditorWindowEmpty, shell),
      OnlyEntry("ShellTargets.SetDocumentSelection", &ApplicationShellTargets::SetDocumentSelection, shell),
      OnlyEntry("ShellTargets.LoadHTMLIcons", &ApplicationShellTargets::LoadHTMLIcons, shell),
      OnlyEntry("FindPaneHooks.GetUserSettings", &FindPaneHooks::GetUserSettings, FindSetPaneHooks),
      OnlyEntry("FindPaneHooks.HoldsFocus", &FindPaneHooks::HoldsFocus, FindSetPaneHooks),
      OnlyEntry("QVEditorFindHooks.ClearResults", &QVEditorFindHooks::ClearResults, QVEditorSetFindHooks),
      OnlyEntry("QVEditorFindHooks.DrawResults", &QVEditorFindHooks::DrawResults, QVEditorSetFindHooks),
  };
  // Each case installs its record, then collects the filled wires that share the record's prefix.
  // For example, installing only OpenProject must leave exactly {"EditorWindowHooks.OpenProject"};
  // a wire reported under another entry's name would show up here instead.
  for (const auto& [name, install] : cases) {
    install();
    // The prefix keeps the dot, as in "ShellTargets.". If a name had no dot, npos + 1 would wrap
    // to 0, and the empty prefix would match every wire.
    const std::string record = name.substr(0, name.find('.') + 1);
    std::vector<std::string> set;
    for (const ProgramWire& wire : CopyProgramWiring())
      if (wire.set && wire.name.compare(0, record.size(), record) == 0) set.push_back(wire.name);
    EXPECT_EQ(set, std::vector<std::string>{name});
  }
  // The cases overwrote the hooks with records holding one entry each. Installing the program's
  // wiring again restores what start-up set, for the tests that follow.
  InstallProgramWiring();
}

// A first run seeds the preferences from the bundle's defaults plus the
// shell's own; a later run copies nothing, even what the user removed.
TEST(AppStartup, DefaultPreferencesAreCopiedOnTheFirstRunOnly) {
  PrepareAppBundle();
  ScratchFolder bin("bin");
  // php is executable and ruby is not. Ruby must therefore be found further along PATH.
  bin.Write("php", "#!/bin/sh\n", true);
  bin.Write("ruby", "not a program\n", false);  // not executable: passed over
  // getenv may return null, so an unset PATH is saved as empty.
  const std::string savedPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  // The relative first entry is passed over, since only absolute entries are searched. The scratch
  // folder comes next, so php resolves there, while perl and ruby fall through to /usr/bin or
  // /bin.
  setenv("PATH", ("relative:" + bin.path + ":/usr/bin:/bin").c_str(), 1);
  int modified = 0;
  // A captureless lambda is needed to fit the recorder pointer. It reaches the global gSteps
  // directly and keeps only ModifyDefaultPreferences.
  StartupStepRecorder = [](const char* step) {
    if (std::string(step) == "ModifyDefaultPreferences") gSteps.push_back(step);
  };
  gSteps.clear();

  // The application and handler are made by hand, so CopyDefaultPreferences can be called directly
  // and then called again.
  auto* app = new TDemoApplication();
  auto* prefs = new TPreferenceHandlerApplication();
  prefs->SetDomain(kApplicationPreferencesDomain);
  app->preferences = prefs;
  app->CopyDefaultPreferences(kDefaultPreferencesFile);
  modified = int(gSteps.size());
  // The first copy runs ModifyDefaultPreferences exactly once.
  EXPECT_EQ(modified, 1);

  CFPropertyListRef list = ReadPropertyList(PreferencesFile());
  ASSERT_NE(list, nullptr) << "the first run writes the preferences file";
  auto stored = static_cast<CFDictionaryRef>(list);
  const CFIndex count = CFDictionaryGetCount(stored);
  std::vector<const void*> keys(count), values(count);
  CFDictionaryGetKeysAndValues(stored, keys.data(), values.data());
  // rfind with a start position of 0 is a starts-with test: every stored key must begin with
  // "user.".
  for (const void* key : keys) EXPECT_EQ(StringOf(key).rfind("user.", 0), 0u) << StringOf(key);

  EXPECT_EQ(prefs->GetStringValue("StylesTheme").str(), "Classic");
  EXPECT_EQ(prefs->GetIntegerValue("GeneralFileEncoding"), SInt32(kCFStringEncodingUTF8));
  CFTypeRef styles = prefs->GetTypeValue("SyntaxStyles.Classic");
  EXPECT_TRUE(styles != nullptr && CFGetTypeID(styles) == CFDictionaryGetTypeID());
  if (styles != nullptr) CFRelease(styles);
  // Interpreters: the first executable along the absolute entries of PATH.
  EXPECT_EQ(prefs->GetStringValue("CommandLinePHP").str(), bin.path + "/php");
  const std::string perl = prefs->GetStringValue("CommandLinePERL").str();
  const std::string ruby = prefs->GetStringValue("CommandLineRuby").str();
  EXPECT_TRUE(perl == "/usr/bin/perl" || perl == "/bin/perl") << perl;
  EXPECT_TRUE(ruby == "/usr/bin/ruby" || ruby == "/bin/ruby") << ruby;
  // The value in the defaults file wins over the shell's own.
  EXPECT_EQ(prefs->GetIntegerValue("StylesEditorFontFamily"), 156);
  EXPECT_EQ(prefs->GetIntegerValue("StylesEditorFontSize"), 12);
  CFRelease(list);

  // The user removes a key; the next run copies nothing back.
  prefs->RemoveValue("StylesTheme");
  // Synchronize writes the removal, so the file exists when the second copy runs.
  prefs->Synchronize();
  gSteps.clear();
  // With the file present, no step is recorded and the removed key is not brought back.
  app->CopyDefaultPreferences(kDefaultPreferencesFile);
  EXPECT_TRUE(gSteps.empty()) << "nothing is copied when the preferences file exists";
  EXPECT_FALSE(prefs->ContainsValue("StylesTheme"));

  StartupStepRecorder = nullptr;
  // PATH and the recorder are restored so that later tests search the usual PATH.
  setenv("PATH", savedPath.c_str(), 1);
  prefs->Release();
  delete app;
}

TEST(AppStartup, ShellDefaultsNeverReplaceTheFilesOwn) {
  // The desktop's web browser, found through its entry, becomes the preview
  // application; the entry is made before anything asks the desktop.
  const std::string data = std::getenv("XDG_DATA_HOME"), config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::create_directories(data + "/applications");
  std::ofstream(data + "/applications/qvtest-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=/bin/true %u\n"
         "MimeType=x-scheme-handler/http;text/html;\n";
  std::ofstream(config + "/mimeapps.list") << "[Default Applications]\nx-scheme-handler/http=qvtest-browser.desktop\n";
  PrepareAppBundle();
  // One application object serves both cases, since ModifyDefaultPreferences only edits the
  // dictionary it is given.
  TDemoApplication app;
  struct Case {
    const char* name;
    bool fileHasFontSize;
    SInt16 expectedFontSize;
  } cases[] = {{"file without the size", false, 12}, {"file with its own size", true, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFMutableDictionaryRef defaults =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef php = Key("user.CommandLinePHP"), mine = Key("/opt/php/bin/php");
    // A PHP path that the file already holds must not be replaced by a PATH search.
    CFDictionaryAddValue(defaults, php, mine);
    CFStringRef size = Key("user.StylesEditorFontSize");
    if (c.fileHasFontSize) {
      SInt16 fourteen = 14;
      CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt16Type, &fourteen);
      CFDictionaryAddValue(defaults, size, n);
      CFRelease(n);
    }
    app.ModifyDefaultPreferences(defaults);
    SInt16 value = 0;
    auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(defaults, size));
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(CFNumberGetValue(number, kCFNumberSInt16Type, &value));
    EXPECT_EQ(value, c.expectedFontSize);
    CFStringRef family = Key("user.StylesEditorFontFamily");
    SInt16 familyNumber = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(defaults, family)), kCFNumberSInt16Type,
                     &familyNumber);
    // The file has no family, so the shell's Verdana family number fills it.
    EXPECT_EQ(familyNumber, FMGetFontFamilyFromName(Str255("Verdana")));
    EXPECT_EQ(StringOf(CFDictionaryGetValue(defaults, php)), "/opt/php/bin/php");
    CFStringRef preview = Key("user.GeneralPreviewApplication");
    auto stored = static_cast<CFDataRef>(CFDictionaryGetValue(defaults, preview));
    ASSERT_NE(stored, nullptr);
    // The preview application is stored as raw bytes of exactly one FSRef.
    ASSERT_EQ(CFDataGetLength(stored), CFIndex(sizeof(FSRef)));
    FSRef app{};
    CFStringRef id = nullptr;
    // The stored reference is resolved back to the application, whose desktop ID must be the entry
    // written above.
    ASSERT_EQ(LSResolveStoredApplicationReference(reinterpret_cast<const FSRef*>(CFDataGetBytePtr(stored)), &app),
              noErr);
    ASSERT_EQ(LSCopyApplicationDesktopID(&app, &id), noErr);
    EXPECT_EQ(StringOf(id), "qvtest-browser.desktop");
    CFRelease(id);
    // Every string from Key is released once; the dictionary releases its own retains when it is
    // freed.
    for (CFStringRef k : {php, mine, size, family, preview}) CFRelease(k);
    CFRelease(defaults);
  }
}

// 'KILL' ends the run at once: what an orderly quit writes is not written.
TEST(AppStartup, KillEndsTheProcessWithoutSavingWhatAQuitSaves) {
  // The threadsafe style re-runs the test binary for each death test, so the child starts the
  // application from fresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool kill;
    bool markerWritten;
  } cases[] = {{"quit", false, true}, {"KILL", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its own key, so the quit case's marker cannot make the KILL case look
    // written.
    const std::string marker = std::string("EndMarker.") + c.name;
    // The marker is set in memory only. 'KILL' must end the child with code 0 inside the command.
    // A quit that returns reaches _exit(3), which skips exit handlers, so the file holds only what
    // HandleQuitCommand wrote.
    EXPECT_EXIT(
        {
          StartOnce();
          MyApplication->preferences->SetBooleanValue(marker.c_str(), true);
          if (c.kill) {
            ProcessCommandID(MyApplication, 'KILL');
          } else {
            MyApplication->HandleQuitCommand();
          }
          _exit(3);  // only the orderly quit comes back here
        },
        ::testing::ExitedWithCode(c.kill ? 0 : 3), "");
    // The parent reads the file after the child has ended; the stored key carries the "user."
    // prefix.
    CFPropertyListRef list = ReadPropertyList(PreferencesFile());
    CFStringRef key = Key(("user." + marker).c_str());
    const bool written = list != nullptr && CFDictionaryContainsKey(static_cast<CFDictionaryRef>(list), key);
    EXPECT_EQ(written, c.markerWritten);
    CFRelease(key);
    if (list != nullptr) CFRelease(list);
  }
}

}  // namespace
