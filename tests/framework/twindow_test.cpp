// Windows: binding, sheets, layouts, the close, save and revert commands,
// the questions about unsaved documents on every close path, and the quit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CFData.h"
#include "FrameworkFixtures.h"
#include "TDocumentListUnit.h"
#include "TDocumentUnit.h"
#include "TPreferencesUnit.h"
#include "TWindowUnit.h"

namespace {

// Each test compares this against the sequence it expects: saves, opens and releases by document
// label, "closed" from the window, and commands as "code for label". SetUp clears it, so entry
// order is call order.
std::vector<std::string> gLog;

// Passes every save, open and release through to TDocument after logging it under its label. A
// saveStatus other than noErr makes Save fail without reaching TDocument::Save.
class TTestDocument : public TDocument {
 public:
  explicit TTestDocument(const char* label, bool dirty = false, SInt32 saveStatus = noErr)
      : label(label), saveStatus(saveStatus) {
    // The label becomes the document's name, so the questions and alerts in these tests name the
    // document by it, e.g. "notes.txt".
    CreateEmpty();
    name = label;
    modified = dirty;
  }
  SInt32 Save() override {
    // Logged before the status is checked, so a save made to fail still shows as "a save".
    gLog.push_back(label + " save");
    // The base save is skipped here, so the document's modified mark stays as it was; the tests
    // rely on this to show a failed save keeps it.
    if (saveStatus != noErr) return saveStatus;
    return TDocument::Save();
  }
  SInt32 Open() override {
    gLog.push_back(label + " open");
    return TDocument::Open();
  }
  void Release() override {
    gLog.push_back(label + " release");
    TDocument::Release();
  }
  std::string label;
  SInt32 saveStatus;
};

class TTestWindow : public TWindow {
 public:
  // Logs once per window removal; the close tests use where "closed" falls among the releases to
  // check the order of steps.
  void Closed() override { gLog.push_back("closed"); }
  // Logs the command's four-character code with the document's label, e.g. 'exec' for b gives
  // "exec for b", and answers noErr. The cast holds only because every document these windows hold
  // is a TTestDocument.
  void ProcessDocumentCommand(const HICommand& command, EventRef, TDocument* document, SInt32& result) override {
    gLog.push_back(FourCC(command.commandID) + " for " + static_cast<TTestDocument*>(document)->label);
    result = noErr;
  }
};

TTestWindow* MakeWindow() {
  auto* w = new TTestWindow();
  w->Create("Document", FixtureNib());
  return w;
}

// A document the window holds: its pane is the window itself.
TTestDocument* Add(TWindow* w, const char* label, bool dirty = false, SInt32 saveStatus = noErr) {
  // Appended documents go to the end of the list, and the last one added is the active one in the
  // tests below.
  auto* d = new TTestDocument(label, dirty, saveStatus);
  w->AppendDocument(d);
  return d;
}

// Builds a window close event with the window as direct object. With quitting set it also carries
// kEventParamCloseAllWindows as true, the form a close takes during a quit. Answers the status of
// sending it to the window.
OSStatus SendClose(WindowRef window, bool quitting = false) {
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, 0, kEventAttributeNone, &event);
  SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
  if (quitting) {
    Boolean yes = true;
    SetEventParameter(event, kEventParamCloseAllWindows, typeBoolean, sizeof yes, &yes);
  }
  OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(window));
  ReleaseEvent(event);
  return status;
}

// Only commandID is filled in. Without a document, the window acts on its active one: 'exec' alone
// logs "exec for b", the last added. A document, when given, travels as a raw pointer in
// kEventParamDocument.
OSStatus SendCommand(WindowRef window, UInt32 commandID, TDocument* document = nullptr) {
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, kEventAttributeNone, &event);
  HICommand command{};
  command.commandID = commandID;
  SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
  if (document != nullptr) SetEventParameter(event, kEventParamDocument, typeVoidPtr, sizeof document, &document);
  OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(window));
  ReleaseEvent(event);
  return status;
}

// Keys are kept under the "windowtest." domain; the caller releases the handler.
TPreferenceHandler* NewPreferences() {
  auto* prefs = new TPreferenceHandlerApplication();
  prefs->SetDomain("windowtest.");
  return prefs;
}

class TWindowTest : public ::testing::Test {
 protected:
  // Alert and navigation answers queued but never used are cleared, so a leftover answer cannot
  // reply to a later test's question.
  void SetUp() override {
    gLog.clear();
    ApplicationQuitting = false;
    HeadlessClearAlertLog();
    HeadlessClearAlertAnswers();
    HeadlessClearNavLog();
    HeadlessClearNavAnswers();
  }
  void TearDown() override {
    // Reset before disposing the windows left open, so their removal is not taken as part of a
    // quit.
    ApplicationQuitting = false;
    DisposeAllWindows();
  }
};

TEST_F(TWindowTest, CreateBindsTheWindowAndItsDocumentList) {
  TTestWindow* w = MakeWindow();
  WindowRef window = w->window;
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetWindowObject(window), w);
  EXPECT_EQ(TWindowGetObject(window), w);
  EXPECT_EQ(w->GetClassString(), Str255("TWindow"));
  EXPECT_EQ(w->priority, 10);
  EXPECT_EQ(GetWindowDocumentList(window), w->documents);
  EXPECT_FALSE(IsWindowModified(window));
  // Preset to a non-null value so the check shows GetProperty writes nullptr for a tag never set.
  void* value = reinterpret_cast<void*>(1);
  w->GetProperty('none', value);
  EXPECT_EQ(value, nullptr);
  w->SetProperty('mine', w, sizeof(void*));
  w->GetProperty('mine', value);
  EXPECT_EQ(value, w);
  // A window that is no framework window has no object.
  SetWRefCon(window, -5);
  EXPECT_EQ(TWindowGetObject(window), nullptr);
  SetWRefCon(window, SRefCon(w));
  w->Remove();
  EXPECT_FALSE(IsValidWindowPtr(window));
  EXPECT_EQ(gLog, (std::vector<std::string>{"closed"}));
}

TEST_F(TWindowTest, AWindowWithAParentIsASheet) {
  TTestWindow* owner = MakeWindow();
  owner->Show();
  auto* sheet = new TTestWindow();
  // The parent is set before Create, which is what makes Create build a sheet-class window without
  // a title bar.
  sheet->SetParent(owner->window);
  sheet->SetTransitionEffect(kWindowFadeTransitionEffect);  // sheets ignore it
  sheet->Create("Sheet", FixtureNib());
  WindowClass windowClass = 0;
  GetWindowClass(sheet->window, &windowClass);
  EXPECT_EQ(windowClass, kSheetWindowClass);
  WindowAttributes attributes = 0;
  GetWindowAttributes(sheet->window, &attributes);
  EXPECT_TRUE(attributes & kWindowNoTitleBarAttribute);
  sheet->Show();
  EXPECT_TRUE(IsWindowVisible(sheet->window));
  sheet->Hide();
  EXPECT_FALSE(IsWindowVisible(sheet->window));
  sheet->Remove();
  owner->Remove();
}

TEST_F(TWindowTest, LayoutIsStoredAndRestoredUnlessItsTopIsNotPositive) {
  TPreferenceHandler* prefs = NewPreferences();
  struct Case {
    const char* name;
    SInt16 storedTop;
    bool restored;
  } cases[] = {{"stored", 120, true}, {"top zero", 0, false}, {"top negative", -4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prefs->RemoveValue("TWindowLayout.layout");
    // The fields are top, left, bottom, right and two zeros: for the stored case 120, 300, 370,
    // 700.
    WindowLayoutInfo info{c.storedTop, 300, SInt16(c.storedTop + 250), 700, 0, 0};
    prefs->SetDataValue("TWindowLayout.layout", &info, sizeof info);
    auto* w = new TTestWindow();
    w->SetPreferences(prefs);
    w->SetPreferenceKey("layout");
    w->Create("Document", FixtureNib());
    Rect bounds{};
    GetWindowBounds(w->window, kWindowStructureRgn, &bounds);
    if (c.restored) {
      EXPECT_EQ(bounds.top, 120);
      EXPECT_EQ(bounds.left, 300);
      EXPECT_EQ(bounds.right, 700);
    } else {
      // Unrestored: left is checked against 300, the stored value, since the interface file's own
      // place is not known here.
      EXPECT_NE(bounds.left, 300);
    }
    // Closing stores the window's bounds: 10 bytes, the byte 8 zero.
    MoveWindow(w->window, 50, 60, false);
    GetWindowBounds(w->window, kWindowStructureRgn, &bounds);
    w->Remove();
    WindowLayoutInfo saved{};
    ASSERT_TRUE(prefs->CopyDataValue("TWindowLayout.layout", &saved, sizeof saved));
    EXPECT_EQ(saved.top, bounds.top);
    EXPECT_EQ(saved.left, bounds.left);
    EXPECT_EQ(saved.bottom, bounds.bottom);
    EXPECT_EQ(saved.right, bounds.right);
    EXPECT_EQ(saved.unused, 0);
  }
  // The key is dropped so the shared domain carries nothing into later runs.
  prefs->RemoveValue("TWindowLayout.layout");
  prefs->Release();
}

TEST_F(TWindowTest, SizeAndLocationOverrideTheInterfaceFile) {
  auto* w = new TTestWindow();
  // Set before Create, these replace the interface file's bounds: left 40, top 50, 300 by 200, so
  // right 340 and bottom 250.
  w->SetLocation(40, 50);
  w->SetSize(300, 200);
  w->Create("Document", FixtureNib());
  Rect bounds{};
  GetWindowBounds(w->window, kWindowStructureRgn, &bounds);
  EXPECT_EQ(bounds.left, 40);
  EXPECT_EQ(bounds.top, 50);
  EXPECT_EQ(bounds.right, 340);
  EXPECT_EQ(bounds.bottom, 250);
  w->Remove();
}

// What closing does, by the documents the window holds and the answer to
// the question (0: no question expected).
TEST_F(TWindowTest, EveryClosePathAsksAboutModifiedDocuments) {
  enum Path { kCloseEvent, kCloseCommand };
  struct Case {
    const char* name;
    Path path;
    std::vector<bool> dirty;  // the documents in order; the last is active
    bool activeRemoved;       // the active one left the list before closing
    NavUserAction answer;     // the answer to the save-changes sheet; 0 no sheet
    bool review;              // the application is asked to review
    bool windowCloses;
    // The expected log also fixes the order: a clean close logs "closed" before the release, an
    // answered one after it.
    std::vector<std::string> log;
  } cases[] = {
      {"clean", kCloseEvent, {false}, false, 0, false, true, {"closed", "a release"}},
      {"clean, command", kCloseCommand, {false}, false, 0, false, true, {"closed", "a release"}},
      {"dirty, cancel", kCloseEvent, {true}, false, kNavUserActionCancel, false, false, {}},
      {"dirty, don't save", kCloseEvent, {true}, false, kNavUserActionDontSaveChanges, false, true,
       {"a release", "closed"}},
      {"dirty, save", kCloseEvent, {true}, false, kNavUserActionSaveChanges, false, true,
       {"a save", "a release", "closed"}},
      {"dirty, save, command", kCloseCommand, {true}, false, kNavUserActionSaveChanges, false, true,
       {"a save", "a release", "closed"}},
      {"two dirty", kCloseEvent, {true, true}, false, 0, true, false, {}},
      // The close command asks about the active document first.
      {"two dirty, command", kCloseCommand, {true, true}, false, kNavUserActionCancel, false, false, {}},
      // Without an active document, or with a clean active one, the
      // modified one is still asked about.
      {"no active", kCloseEvent, {true, false}, true, kNavUserActionCancel, false, false, {}},
      {"no active, command", kCloseCommand, {true, false}, true, kNavUserActionCancel, false, false, {}},
      {"clean active, command", kCloseCommand, {true, false}, false, kNavUserActionDontSaveChanges, false, true,
       {"a release", "closed", "b release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    HeadlessClearNavLog();
    TTestWindow* w = MakeWindow();
    WindowRef window = w->window;
    ShowWindow(window);
    std::vector<TTestDocument*> docs;
    const char* labels[] = {"a", "b"};
    // Labels are "a" then "b"; only "a" gets a file, so only a save of "a" can be asked for.
    for (size_t i = 0; i < c.dirty.size(); ++i) {
      docs.push_back(Add(w, labels[i], c.dirty[i]));
      // The file to save to.
      if (i == 0) docs[0]->file = ScratchFolder().Ref(".");
    }
    // The active document leaves the list and is released; the log is cleared so its "b release"
    // is not counted against the close.
    if (c.activeRemoved) {
      w->documents->Remove(docs.back());
      docs.back()->Release();
      docs.pop_back();
      gLog.clear();
    }
    // An answer is queued only when a sheet is expected; the nav log size below then checks
    // exactly one question, or none, was asked.
    if (c.answer != 0) HeadlessQueueNavAnswer({c.answer, {}, ""});
    AppCommands app;
    OSStatus status = c.path == kCloseEvent ? SendClose(window) : SendCommand(window, kHICommandTWindowClose);
    EXPECT_EQ(status, noErr);
    // Lets the queued answer reach the sheet; the close finishes only after it.
    RunCurrentEventLoop(0);  // the sheet answers
    EXPECT_EQ(HeadlessCopyNavLog().size(), c.answer != 0 ? 1u : 0u);
    // With two modified documents and a close event the window asks nothing itself: it sends the
    // application one review command covering both (reviewCount 2), with the event attached only
    // when the close came as an event.
    const bool reviewed = app.entries.size() == 1 && app.entries[0].command == kHICommandReviewDocuments;
    EXPECT_EQ(reviewed, c.review);
    if (reviewed) {
      EXPECT_EQ(app.entries[0].reviewCount, 2);
      EXPECT_EQ(app.entries[0].reviewWindow, w);
      EXPECT_EQ(app.entries[0].hasReviewEvent, c.path == kCloseEvent);
    }
    EXPECT_EQ(IsValidWindowPtr(window), !c.windowCloses);
    EXPECT_EQ(gLog, c.log);
    // A window still open has its documents marked clean first, so Remove closes it without asking
    // again.
    if (IsValidWindowPtr(window)) {
      for (TTestDocument* d : docs) d->modified = false;
      gLog.clear();
      GetWindowObject(window)->Remove();
    }
    HeadlessClearNavAnswers();
  }
}

TEST_F(TWindowTest, TheQuestionNamesTheDocument) {
  TTestWindow* w = MakeWindow();
  Add(w, "notes.txt", true);
  HeadlessQueueNavAnswer({kNavUserActionCancel, {}, ""});
  SendClose(w->window);
  RunCurrentEventLoop(0);
  auto sheets = HeadlessCopyNavLog();
  ASSERT_EQ(sheets.size(), 1u);
  // The sheet is window-modal on the document's window and carries the document's name and
  // preference key 5.
  EXPECT_EQ(sheets[0].kind, "asksavechanges");
  EXPECT_EQ(sheets[0].title, "Save");
  EXPECT_EQ(sheets[0].saveFileName, "notes.txt");
  EXPECT_EQ(sheets[0].parent, w->window);
  EXPECT_EQ(sheets[0].modality, kWindowModalityWindowModal);
  EXPECT_EQ(sheets[0].preferenceKey, 5u);
  // Marked clean so Remove closes without a second question.
  w->documents->GetActive()->modified = false;
  w->Remove();
}

TEST_F(TWindowTest, ClosingWhileQuittingHidesThenAsksTheApplicationToGoOn) {
  TTestWindow* w = MakeWindow();
  WindowRef window = w->window;
  w->SetTransitionEffect(kWindowFadeTransitionEffect);
  ShowWindow(window);
  AppCommands app;
  app.watched = window;
  // Set before the close so the window takes the quit path: it is gone at once, and the
  // application then gets "quit" with the window already removed.
  ApplicationQuitting = true;
  EXPECT_EQ(SendClose(window, true), noErr);
  EXPECT_FALSE(IsValidWindowPtr(window));
  ASSERT_EQ(app.Commands(), (std::vector<std::string>{"quit"}));
  EXPECT_FALSE(app.entries[0].windowAliveAtQuit);
}

// Every reason a save fails reads as a sentence a user can act on; none is
// an error number.
TEST(SaveFailureReasonTable, EachFailureIsASentenceWithoutANumber) {
  const struct {
    SInt32 status;
    const char* sentence;
  } cases[] = {
      {dskFulErr, "The disk is full."},
      {permErr, "You do not have permission to write in this folder."},
      {wrPermErr, "You do not have permission to change the file."},
      {wPrErr, "The disk is read-only."},
      {dirNFErr, "The file or its folder could not be found."},
      {bdNamErr, "The name is too long or not allowed in this folder."},
      {ioErr, "The disk could not be written."},
      {-12345, "The disk could not be written."},
  };
  for (const auto& c : cases) {
    const std::string text = SaveFailureReason(c.status).str();
    EXPECT_EQ(text, c.sentence) << c.status;
    // No digit at all may appear, so no status number leaks into the text.
    EXPECT_EQ(text.find_first_of("0123456789"), std::string::npos) << text;
  }
}

// A file another program changed since it was read is not written over
// unasked: Overwrite saves, Cancel leaves both as they are, and a document
// without changes of its own may read the file again instead.
TEST_F(TWindowTest, SavingOverAFileChangedOnDiskAsksFirst) {
  struct Case {
    const char* name;
    bool modified;
    // An empty string leaves the file untouched, so the save goes ahead unasked; a deleted file is
    // not asked about either.
    const char* change;  // written by "another program"; nil: the file is gone
    SInt16 answer;       // 0: no question expected
    std::vector<std::string> log;
    bool stillModified;
  } cases[] = {
      {"overwrite", true, "theirs", kAlertStdAlertOKButton, {"a save"}, false},
      {"cancel", true, "theirs", kAlertStdAlertCancelButton, {}, true},
      {"reload", false, "theirs", kAlertStdAlertOtherButton, {"a open"}, false},
      {"unchanged", true, "", 0, {"a save"}, false},
      {"deleted", true, nullptr, 0, {"a save"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessClearAlertLog();
    TTestWindow* w = MakeWindow();
    ScratchFolder folder;
    folder.Write("a.txt", "mine");
    TTestDocument* d = Add(w, "a");
    d->file = folder.Ref("a.txt");
    // The document reads its file, taking the file as it is now as its own; the log is then
    // cleared so only the save command's effects are checked.
    d->Open();
    d->SetModifiedState(c.modified);
    gLog.clear();
    if (c.change == nullptr)
      std::remove((folder.path + "/a.txt").c_str());
    else if (*c.change != '\0')
      folder.Write("a.txt", c.change);
    if (c.answer != 0) HeadlessQueueAlertAnswer(c.answer);
    SendCommand(w->window, kHICommandTWindowSave);
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(d->modified, c.stillModified);
    auto alerts = HeadlessCopyAlertLog();
    if (c.answer == 0) {
      EXPECT_TRUE(alerts.empty());
    } else {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_NE(alerts[0].error.find("\"a.txt\" has been changed by another program"), std::string::npos);
      EXPECT_EQ(alerts[0].okText, "Overwrite");
      EXPECT_EQ(alerts[0].cancelText, "Cancel");
      // Reload is offered only to a document with no changes of its own, as reading would lose
      // them; Cancel is the default button.
      EXPECT_EQ(alerts[0].otherText, c.modified ? "" : "Reload");
      EXPECT_EQ(alerts[0].defaultButton, kAlertStdAlertCancelButton);
    }
    // Once saved or read again, the file is the document's own: no question.
    if (!c.stillModified) {
      gLog.clear();
      HeadlessClearAlertLog();
      d->SetModifiedState(true);
      SendCommand(w->window, kHICommandTWindowSave);
      EXPECT_EQ(gLog, std::vector<std::string>{"a save"});
      EXPECT_TRUE(HeadlessCopyAlertLog().empty());
    }
    // Cleared so Remove closes without a question.
    d->modified = false;
    w->Remove();
  }
}

// The files a round of saving could not write are told once, each named,
// with the first failure's reason; a lone failure has its own alert, and a
// success or a cancel none.
TEST_F(TWindowTest, FilesNotSavedAreNamedInOneAlertPerRound) {
  HeadlessClearAlertLog();
  // Outside a round, noErr and a user cancel report nothing; any other failure is told at once in
  // its own alert.
  ReportFileNotSaved("sources.plist", noErr);
  ReportFileNotSaved("sources.plist", userCanceledErr);
  EXPECT_TRUE(HeadlessCopyAlertLog().empty());

  ReportFileNotSaved("project.plist", wPrErr);
  auto alerts = HeadlessCopyAlertLog();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].explanation, "The file \"project.plist\" could not be saved. The disk is read-only.");

  HeadlessClearAlertLog();
  BeginFileSaveReport();
  ReportFileNotSaved("sources.plist", dskFulErr);
  // The inner End does not report; the outer End tells all three files once, sources.plist a
  // single time though it failed twice, in order of first failure, with the first reason (disk
  // full) though bookmarks.plist failed with permErr.
  BeginFileSaveReport();  // a nested round joins the outer one
  ReportFileNotSaved("bookmarks.plist", permErr);
  ReportFileNotSaved("sources.plist", dskFulErr);
  EndFileSaveReport();
  ReportFileNotSaved("FileSystem.plist", dskFulErr);
  EXPECT_TRUE(HeadlessCopyAlertLog().empty());
  EndFileSaveReport();
  alerts = HeadlessCopyAlertLog();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].explanation,
            "The files \"sources.plist\", \"bookmarks.plist\" and \"FileSystem.plist\" could not be saved. "
            "The disk is full.");
  // The next round starts empty.
  HeadlessClearAlertLog();
  // A round with no failures ends without an alert.
  BeginFileSaveReport();
  EndFileSaveReport();
  EXPECT_TRUE(HeadlessCopyAlertLog().empty());
}

TEST_F(TWindowTest, AFailedSaveKeepsTheDocumentModifiedAndSaysWhy) {
  TTestWindow* w = MakeWindow();
  ScratchFolder folder;
  folder.Write("a.txt", "x");
  TTestDocument* d = Add(w, "a.txt", true, dskFulErr);
  d->file = folder.Ref("a.txt");
  // Brings the window's modified mark in line with the document marked dirty at creation.
  w->UpdateModifiedState();
  EXPECT_TRUE(IsWindowModified(w->window));
  EXPECT_EQ(SendCommand(w->window, kHICommandTWindowSave), noErr);
  EXPECT_TRUE(d->modified);
  EXPECT_TRUE(IsWindowModified(w->window));
  auto alerts = HeadlessCopyAlertLog();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].explanation.find("\"a.txt\" could not be saved"), std::string::npos);
  EXPECT_NE(alerts[0].explanation.find("The disk is full."), std::string::npos);
  // Saved: the mark goes.
  HeadlessClearAlertLog();
  d->saveStatus = noErr;
  // Set before a save that succeeds, to show a completed save resets it to 0.
  d->saveOption = 7;
  SendCommand(w->window, kHICommandTWindowSave);
  EXPECT_EQ(d->saveOption, 0u);
  EXPECT_FALSE(d->modified);
  EXPECT_FALSE(IsWindowModified(w->window));
  EXPECT_TRUE(HeadlessCopyAlertLog().empty());
  // A failed save from the close question keeps the window open.
  d->modified = true;
  d->saveStatus = permErr;
  HeadlessQueueNavAnswer({kNavUserActionSaveChanges, {}, ""});
  WindowRef window = w->window;
  // A quit in progress: the Save answer leads to a save failing with permErr, the window stays
  // open, one alert tells why, and ApplicationQuitting is cleared so the quit goes no further.
  ApplicationQuitting = true;
  SendClose(window, true);
  RunCurrentEventLoop(0);
  EXPECT_TRUE(IsValidWindowPtr(window));
  EXPECT_TRUE(d->modified);
  // It says so, and the quit it interrupted stops there.
  ASSERT_EQ(HeadlessCopyAlertLog().size(), 1u);
  EXPECT_NE(HeadlessCopyAlertLog()[0].explanation.find("You do not have permission"), std::string::npos);
  EXPECT_FALSE(ApplicationQuitting);
  d->modified = false;
  w->Remove();
}

TEST_F(TWindowTest, CommandsForDocumentsAndRevert) {
  TTestWindow* w = MakeWindow();
  TTestDocument* a = Add(w, "a");
  TTestDocument* b = Add(w, "b");
  SendCommand(w->window, 'exec');
  SendCommand(w->window, 'exec', a);
  // Revert needs a file.
  EXPECT_EQ(SendCommand(w->window, kHICommandTWindowRevert), eventNotHandledErr);
  ScratchFolder folder;
  folder.Write("b.txt", "b");
  b->file = folder.Ref("b.txt");
  b->modified = true;
  // Unsaved changes: asked first; Cancel keeps them.
  HeadlessQueueAlertAnswer(kAlertStdAlertCancelButton);
  // With unsaved changes the revert asks first; Cancel keeps both the text and the mark.
  EXPECT_EQ(SendCommand(w->window, kHICommandTWindowRevert), noErr);
  EXPECT_TRUE(b->modified);
  ASSERT_EQ(HeadlessCopyAlertLog().size(), 1u);
  EXPECT_EQ(HeadlessCopyAlertLog()[0].error, "Revert \"b.txt\" to the saved version?");
  HeadlessQueueAlertAnswer(kAlertStdAlertOKButton);
  // OK reopens the file, logged as "b open", which clears the mark.
  EXPECT_EQ(SendCommand(w->window, kHICommandTWindowRevert), noErr);
  EXPECT_FALSE(b->modified);
  EXPECT_EQ(gLog, (std::vector<std::string>{"exec for b", "exec for a", "b open"}));
  w->Remove();
}

TEST_F(TWindowTest, ModifiedMarkAndTitleFollowTheDocuments) {
  TTestWindow* w = MakeWindow();
  TTestDocument* d = Add(w, "(Untitled)");
  // The title follows the active document's name; without a file the window has no proxy icon.
  EXPECT_EQ(Title(w->window), "(Untitled)");
  FSRef proxy{};
  EXPECT_EQ(GetWindowProxyFSRef(w->window, &proxy), errWindowDoesNotHaveProxy);
  d->SetModifiedState(true);  // 'upms' to the window
  EXPECT_TRUE(IsWindowModified(w->window));
  d->SetModifiedState(false);
  EXPECT_FALSE(IsWindowModified(w->window));
  ScratchFolder folder;
  folder.Write("page.html", "");
  d->file = folder.Ref("page.html");
  // With a file, setting the document again updates the title to the file's name and gives the
  // window a proxy.
  w->SetDocument(d);
  EXPECT_EQ(Title(w->window), "page.html");
  EXPECT_EQ(GetWindowProxyFSRef(w->window, &proxy), noErr);
  w->documents->Remove(d);
  // Once the document has no owner, its modified state no longer reaches the window.
  d->SetOwner(nullptr);
  d->SetModifiedState(true);  // no owner: the window is not told
  EXPECT_FALSE(IsWindowModified(w->window));
  d->Release();
  // Once the window holds no document, its title is empty and it is unmarked.
  w->UpdateModifiedState();
  EXPECT_EQ(Title(w->window), "");
  EXPECT_FALSE(IsWindowModified(w->window));
  w->Remove();
}

TEST_F(TWindowTest, AWindowKeepsItsOwnDocumentList) {
  TPreferenceHandler* prefs = NewPreferences();
  ScratchFolder folder;
  folder.Write("one.php", "1");
  folder.Write("two.php", "2");
  auto* w = new TTestWindow();
  // With this option and key "private", removal stores the window's own list under
  // "private.DocumentList": an array of one 80-byte FSRef per document, in the order added.
  w->SetOptions(kTWindowOptionsSaveDocumentsPrivate);
  w->SetPreferences(prefs);
  w->SetPreferenceKey("private");
  w->Create("Document", FixtureNib());
  for (const char* name : {"one.php", "two.php"}) {
    TTestDocument* d = Add(w, name);
    d->file = folder.Ref(name);
  }
  w->Remove();
  CFTypeRef stored = prefs->GetTypeValue("private.DocumentList");
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(CFGetTypeID(stored), CFArrayGetTypeID());
  ASSERT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(stored)), 2);
  auto first = static_cast<CFDataRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(stored), 0));
  EXPECT_EQ(CFDataGetLength(first), 80);
  FSRef ref{};
  // The 80 stored bytes are the FSRef itself, compared against a fresh ref to one.php.
  CFDataGetBytes(first, CFRangeMake(0, 80), ref.hidden);
  FSRef one = folder.Ref("one.php");
  EXPECT_EQ(FSCompareFSRefs(&ref, &one), noErr);
  CFRelease(stored);
  // Restoring asks the application to open them, one window's worth.
  auto* again = new TTestWindow();
  again->SetOptions(kTWindowOptionsSaveDocumentsPrivate);
  again->SetPreferences(prefs);
  again->SetPreferenceKey("private");
  again->Create("Document", FixtureNib());
  AppCommands app;
  // Restoring sends the application one 'OPND' command per stored entry, here two.
  again->RestoreDocumentList();
  EXPECT_EQ(app.Commands(), (std::vector<std::string>{"OPND", "OPND"}));
  // An empty window stores an empty list.
  again->Remove();
  EXPECT_FALSE(prefs->ContainsValue("private.DocumentList"));
  prefs->Release();
}

TEST_F(TWindowTest, WindowsAreVisitedFrontToBack) {
  TTestWindow* back = MakeWindow();
  TTestWindow* front = MakeWindow();
  TTestWindow* hidden = MakeWindow();
  back->Show();
  front->Show();
  std::vector<TWindow*> seen;
  // Only the shown windows are visited, front first: "front" was shown last, so it comes before
  // "back", and "hidden" is not visited.
  ApplyFunctionToAllWindows([](TWindow* w, void* data) { static_cast<std::vector<TWindow*>*>(data)->push_back(w); },
                            &seen);
  EXPECT_EQ(seen, (std::vector<TWindow*>{front, back}));
  // Closing every window on the way is safe.
  ApplyFunctionToAllWindows([](TWindow* w, void*) { w->Remove(); }, nullptr);
  EXPECT_EQ(GetWindowObject(hidden->window), hidden);
  WindowRef plain = nullptr;
  Rect r = {50, 50, 100, 100};
  CreateNewWindow(kDocumentWindowClass, 0, &r, &plain);
  // A window with no framework object is disposed of directly.
  CloseApplicationWindow(plain);
  EXPECT_FALSE(IsValidWindowPtr(plain));
  CloseApplicationWindow(hidden->window);
}

}  // namespace
