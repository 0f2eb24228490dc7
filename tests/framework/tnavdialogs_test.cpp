// File dialogs and the save-changes sheet: what each answer does to the
// document, its window and a quit under way; Save As over an existing file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FrameworkFixtures.h"
#include "TDocumentListUnit.h"
#include "TDocumentUnit.h"
#include "TNavDialogsUnit.h"
#include "TWindowUnit.h"
#include "PathFiles.h"

namespace {

// Ordered log of document and dialog callbacks. It is cleared in SetUp and again before each phase
// that checks it.
std::vector<std::string> gLog;

// Gives the path of a ref, used both in log lines and to write the document's file.
std::string PathOf(const FSRef& ref) { return RefPath(ref); }

// A document that writes its text to its file, or fails with saveStatus.
class TTextDocument : public TDocument {
 public:
  // Starts as an empty document with no file, so saving it needs a Save As to name it.
  explicit TTextDocument(const char* label, const std::string& text) : text(text) {
    CreateEmpty();
    name = label;
  }
  // Logs every attempt first, so failed saves also appear in the log. With saveStatus set, it
  // returns that status before writing anything. Otherwise it writes the text to the document's
  // file as it stands at the call and lets TDocument::Save finish.
  SInt32 Save() override {
    gLog.push_back("save " + name.str());
    if (saveStatus != noErr) return saveStatus;
    std::ofstream(PathOf(file), std::ios::binary) << text;
    return TDocument::Save();
  }
  void SavedAs() override { gLog.push_back("saved as"); }
  void Release() override {
    gLog.push_back("release " + name.str());
    TDocument::Release();
  }
  std::string text;
  SInt32 saveStatus = noErr;
};

// Records its results instead of opening anything.
class TRecordingDialogs : public TCloneable<TRecordingDialogs, TNavDialogs> {
 public:
  // These overrides log what they would open, choose or create, so the tests can check the order
  // and the paths.
  void HandleSingleResult(const FSRef& file) override { gLog.push_back("open " + PathOf(file)); }
  void HandleChooseResult(const FSRef& file) override { gLog.push_back("choose " + PathOf(file)); }
  void HandleNewFile(const FSRef& folder, const std::string& name) override {
    gLog.push_back("new " + PathOf(folder) + " " + name);
  }
};

// The quits among the commands that reached the application.
std::vector<std::string> Quits(const AppCommands& app) {
  // Keeps only the "quit" commands the application received, so a test can count quits and ignore
  // other commands.
  std::vector<std::string> quits;
  for (const std::string& c : app.Commands())
    if (c == "quit") quits.push_back(c);
  return quits;
}

class TNavDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is cleared before each test so the expected logs start empty.
    gLog.clear();
    ForgetDialogs();
  }
  void TearDown() override {
    // Resets the quitting flag and the headless answer queues and logs, so nothing left by one
    // test reaches the next.
    ApplicationQuitting = false;
    HeadlessClearNavAnswers();
    HeadlessClearNavLog();
    DisposeAllWindows();
  }
  // Makes a shown document window that serves as the parent of the sheets.
  TWindow* MakeWindow() {
    auto* w = new TWindow();
    w->Create("Document", FixtureNib());
    ShowWindow(w->window);
    return w;
  }
  ScratchFolder folder;
};

TEST_F(TNavDialogsTest, SaveAsOverAnExistingFileReplacesItOnlyOnceTheNewTextIsWritten) {
  // The existing file that the Save As will target, with the text that must survive a failed save.
  folder.Write("index.php", "old text");
  TWindow* w = MakeWindow();
  auto* d = new TTextDocument("untitled", "new text");
  d->fileType = 'TEXT';
  w->AppendDocument(d);
  // Marking the document modified gives the later checks meaning: a failed save must leave it
  // modified, and a successful one must clear it.
  d->SetModifiedState(true);

  // A failed write leaves the old file whole and the document as it was.
  d->saveStatus = dskFulErr;
  // Answers the Save As sheet with the folder and the name of the existing file.
  HeadlessQueueNavAnswer({kNavUserActionSaveAs, {folder.path}, "index.php"});
  auto* failing = new TRecordingDialogs();
  failing->SetParent(w->window);
  failing->SaveAsDialog(d);
  // One pass of the event loop handles the queued answer and runs the save.
  RunCurrentEventLoop(0);
  EXPECT_EQ(ReadFile(folder.path + "/index.php"), "old text");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"index.php"});  // no temporary file left
  // After the failed save the document is still not attached to any file.
  EXPECT_FALSE(FSValidFSRef(d->file));
  EXPECT_TRUE(d->modified);
  EXPECT_EQ(d->name, Str63("untitled"));
  // Exactly one alert is shown, and for dskFulErr its explanation contains "The disk is full.".
  ASSERT_EQ(HeadlessCopyAlertLog().size(), 1u);
  EXPECT_NE(HeadlessCopyAlertLog()[0].explanation.find("The disk is full."), std::string::npos);
  EXPECT_EQ(gLog, std::vector<std::string>{"save untitled"});  // neither SavedAs nor HandleNewFile

  // Written in full, it takes the old file's place.
  gLog.clear();
  d->saveStatus = noErr;
  // The same answer again, this time with a save that succeeds.
  HeadlessQueueNavAnswer({kNavUserActionSaveAs, {folder.path}, "index.php"});
  auto* saving = new TRecordingDialogs();
  saving->SetParent(w->window);
  saving->SaveAsDialog(d);
  RunCurrentEventLoop(0);
  auto sheets = HeadlessCopyNavLog();
  // The nav log still holds the first sheet, so this Save As is entry 1. Its suggested name is the
  // document's current name.
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[1].kind, "putfile");
  EXPECT_EQ(sheets[1].title, "Save As");
  EXPECT_EQ(sheets[1].saveFileName, "untitled");
  EXPECT_EQ(ReadFile(folder.path + "/index.php"), "new text");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"index.php"});
  // The document now refers to the replaced index.php.
  EXPECT_EQ(FSCompareFSRefs(&d->file, &static_cast<const FSRef&>(folder.Ref("index.php"))), noErr);
  EXPECT_FALSE(d->modified);
  EXPECT_EQ(d->name, Str63("index.php"));
  // On success the calls come in this order: Save, then SavedAs, then HandleNewFile with the
  // folder and the chosen name.
  EXPECT_EQ(gLog, (std::vector<std::string>{"save untitled", "saved as", "new " + folder.path + " index.php"}));
  EXPECT_TRUE(IsValidWindowPtr(w->window));  // a plain Save As closes nothing
  // The window is still open after the Save As, so the test removes it itself.
  w->Remove();
}

// Save As over a file keeps what the file was: its mode (a script stays
// executable, a page readable by the web server) and a link stays a link.
// A new file gets the usual mode, 0666 less the umask.
TEST_F(TNavDialogsTest, SaveAsKeepsTheModeOfTheFileItReplacesAndWritesThroughALink) {
  folder.Write("run.pl", "old script");
  chmod((folder.path + "/run.pl").c_str(), 0755);
  folder.Write("page.html", "old page");
  chmod((folder.path + "/page.html").c_str(), 0644);
  // link.html points to page.html by relative name. Saving to link.html must write page.html and
  // keep the link.
  ASSERT_EQ(symlink("page.html", (folder.path + "/link.html").c_str()), 0);
  struct Case {
    const char* name;
    const char* file;  // what is written
    mode_t mode;
  } cases[] = {
      {"run.pl", "run.pl", 0755},
      {"page.html", "page.html", 0644},
      {"link.html", "page.html", 0644},
      {"new.php", "new.php", 0640},
  };
  // With umask 027, a new file gets 0666 & ~027 = 0640, which is the new.php case. The previous
  // mask is restored after the loop.
  const mode_t mask = umask(027);
  TWindow* w = MakeWindow();
  // Each case uses a fresh document in the same window and a Save As into the folder under the
  // case's name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* d = new TTextDocument("untitled", std::string("text of ") + c.name);
    w->AppendDocument(d);
    d->SetModifiedState(true);
    HeadlessQueueNavAnswer({kNavUserActionSaveAs, {folder.path}, c.name});
    auto* dialogs = new TRecordingDialogs();
    dialogs->SetParent(w->window);
    dialogs->SaveAsDialog(d);
    RunCurrentEventLoop(0);
    EXPECT_FALSE(d->modified);
    // The text is read from c.file, so in the link case it must have landed in page.html.
    EXPECT_EQ(ReadFile(folder.path + "/" + c.file), std::string("text of ") + c.name);
    struct stat st {};
    ASSERT_EQ(stat((folder.path + "/" + c.file).c_str(), &st), 0);
    // Masking with 07777 compares only the permission bits, not the file type.
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  umask(mask);
  // lstat examines the entry itself, so this checks that link.html is still a link after being
  // saved through.
  struct stat link {};
  ASSERT_EQ(lstat((folder.path + "/link.html").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  std::vector<std::string> names = folder.Names();
  std::sort(names.begin(), names.end());
  // Exactly four names after sorting, so no temporary file was left and no extra file was created.
  EXPECT_EQ(names, (std::vector<std::string>{"link.html", "new.php", "page.html", "run.pl"}));
  w->Remove();
}

TEST_F(TNavDialogsTest, AnUntitledDocumentIsNamedAfterSaveAndTheQuitGoesOnOnlyOnce) {
  TWindow* w = MakeWindow();
  WindowRef window = w->window;
  auto* d = new TTextDocument("notes", "text");
  w->AppendDocument(d);
  d->SetModifiedState(true);
  AppCommands app;
  // Pretends a quit is under way, as a quit-all-windows flow would.
  ApplicationQuitting = true;
  // Only one answer is queued. "Save" on a document without a file leads to a Save As sheet, which
  // then finds the queue empty and is cancelled.
  HeadlessQueueNavAnswer({kNavUserActionSaveChanges, {}, ""});
  auto* dialogs = new TNavDialogs();
  dialogs->SetParent(window);
  dialogs->SetAction(kTNavActionQuit);
  dialogs->SaveDialog(d);
  // The first pass handles the save-changes answer and puts up the Save As sheet.
  RunCurrentEventLoop(0);
  // The Save As sheet is up: no second quit meanwhile.
  EXPECT_TRUE(Quits(app).empty());
  // The second pass runs the Save As sheet, which is cancelled.
  RunCurrentEventLoop(0);
  auto sheets = HeadlessCopyNavLog();
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].kind, "asksavechanges");
  EXPECT_EQ(sheets[1].kind, "putfile");  // cancelled: the queue was empty
  EXPECT_TRUE(Quits(app).empty());
  EXPECT_FALSE(ApplicationQuitting);  // its Cancel stopped the quit
  // Nothing was saved, so the document stays modified.
  EXPECT_TRUE(d->modified);

  // Answered, it saves and the quit goes on once.
  HeadlessClearNavLog();
  ApplicationQuitting = true;
  HeadlessQueueNavAnswer({kNavUserActionSaveChanges, {}, ""});
  // Two answers in order: save changes, then the name for the Save As sheet.
  HeadlessQueueNavAnswer({kNavUserActionSaveAs, {folder.path}, "notes.txt"});
  dialogs = new TNavDialogs();
  dialogs->SetParent(window);
  dialogs->SetAction(kTNavActionQuit);
  dialogs->SaveDialog(d);
  // Two passes, one for each sheet.
  RunCurrentEventLoop(0);
  RunCurrentEventLoop(0);
  EXPECT_EQ(HeadlessCopyNavLog().size(), 2u);
  EXPECT_EQ(ReadFile(folder.path + "/notes.txt"), "text");
  EXPECT_FALSE(d->modified);
  // The two-step path ends in exactly one quit.
  EXPECT_EQ(Quits(app), std::vector<std::string>{"quit"});
  ApplicationQuitting = false;
  w->Remove();
}

TEST_F(TNavDialogsTest, TheAnswersToTheSaveChangesSheet) {
  // Each case gives the answer, the action, whether a quit was under way, whether the window
  // should close, and the expected document log and quit commands.
  struct Case {
    const char* name;
    NavUserAction answer;
    UInt32 action;
    bool quitting;
    bool windowCloses;
    std::vector<std::string> log;
    std::vector<std::string> commands;
  } cases[] = {
      {"cancel while quitting", kNavUserActionCancel, kTNavActionQuit, true, false, {}, {}},
      {"don't save while quitting", kNavUserActionDontSaveChanges, kTNavActionQuit, true, true,
       {"release a"}, {"quit", "quit"}},
      {"don't save, close", kNavUserActionDontSaveChanges, kTNavActionClose, false, true, {"release a"}, {}},
      {"save, close event", kNavUserActionSaveChanges, kTNavActionCloseEvent, false, true,
       {"save a", "release a"}, {}},
  };
  // Each case uses a fresh window and a document with a real file, so "save" writes in place
  // without a Save As sheet.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    TWindow* w = MakeWindow();
    WindowRef window = w->window;
    auto* d = new TTextDocument("a", "text");
    folder.Write("a", "");
    w->AppendDocument(d);
    d->file = folder.Ref("a");
    d->SetModifiedState(true);
    AppCommands app;
    ApplicationQuitting = c.quitting;
    HeadlessQueueNavAnswer({c.answer, {}, ""});
    auto* dialogs = new TNavDialogs();
    dialogs->SetParent(window);
    dialogs->SetAction(c.action);
    dialogs->SaveDialog(d);
    RunCurrentEventLoop(0);
    // A Cancel keeps the window open; every other answer here closes it.
    EXPECT_EQ(IsValidWindowPtr(window), !c.windowCloses);
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(Quits(app), c.commands);
    // The quitting flag survives every answer except Cancel, and it is never raised when no quit
    // was under way.
    EXPECT_EQ(ApplicationQuitting, c.quitting && c.answer != kNavUserActionCancel);
    // A window left open gets its document marked unmodified before the window is removed.
    if (IsValidWindowPtr(window)) {
      d->modified = false;
      w->Remove();
    }
    ApplicationQuitting = false;
  }
}

TEST_F(TNavDialogsTest, OpenAndChooseHandEachItemInOrderAndALocationMustBeAFolder) {
  folder.Write("a.php", "");
  folder.Write("b.css", "");
  folder.Write("c.js", "");
  // The paths are in non-alphabetical order, and the log shows each one handed over in that same
  // order.
  HeadlessQueueNavAnswer(
      {kNavUserActionOpen, {folder.path + "/c.js", folder.path + "/a.php", folder.path + "/b.css"}, ""});
  auto* open = new TRecordingDialogs();
  // Giving the folder itself as the default location shows up as the Open sheet's location below.
  open->SetDefaultLocation(folder.Ref("."));
  open->OpenDialog();
  EXPECT_EQ(gLog, (std::vector<std::string>{"open " + folder.path + "/c.js", "open " + folder.path + "/a.php",
                                            "open " + folder.path + "/b.css"}));
  gLog.clear();
  HeadlessQueueNavAnswer({kNavUserActionChoose, {folder.path}, ""});
  auto* choose = new TRecordingDialogs();
  choose->SetDefaultLocation(folder.Ref("a.php"));  // not a folder: left alone
  choose->ChooseFolderDialog();
  EXPECT_EQ(gLog, std::vector<std::string>{"choose " + folder.path});
  auto sheets = HeadlessCopyNavLog();
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].title, "Open");
  EXPECT_EQ(sheets[0].preferenceKey, 3u);
  EXPECT_EQ(sheets[0].modality, kWindowModalityAppModal);
  EXPECT_EQ(sheets[0].optionFlags, 0x11F4u);
  EXPECT_EQ(sheets[0].location, folder.path);
  EXPECT_EQ(sheets[1].title, "Choose Folder");
  // The file given as the default location is not used as the Choose Folder sheet's location.
  EXPECT_NE(sheets[1].location, folder.path + "/a.php");
}

TEST_F(TNavDialogsTest, TheActionFollowsTheEventThatAsked) {
  struct Case {
    UInt32 eventClass, kind;
    int quitFlag;  // -1 none
    UInt32 action;
  } cases[] = {
      {kEventClassWindow, kEventWindowClose, -1, kTNavActionCloseEvent},
      {kEventClassWindow, kEventWindowClose, 1, kTNavActionQuit},
      {kEventClassWindow, kEventWindowClose, 0, kTNavActionCloseEvent},
      {kEventClassCommand, kEventCommandProcess, -1, kTNavActionClose},
  };
  for (const Case& c : cases) {
    EventRef event = nullptr;
    CreateEvent(nullptr, c.eventClass, c.kind, 0, kEventAttributeNone, &event);
    // The close-all flag is added only when quitFlag is not -1. A window close with the flag true
    // selects the quit action, while false or absent selects close-event. A command event selects
    // close.
    if (c.quitFlag >= 0) {
      Boolean flag = c.quitFlag != 0;
      SetEventParameter(event, kEventParamCloseAllWindows, typeBoolean, sizeof flag, &flag);
    }
    // A plain stack object, because only the action derived from the event is checked.
    TNavDialogs dialogs;
    dialogs.SetActionWithEvent(event);
    EXPECT_EQ(dialogs.action, c.action);
    ReleaseEvent(event);
  }
}

}  // namespace
