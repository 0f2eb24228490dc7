// The review of unsaved files when no interface file holds its sheet: a
// plain alert asks instead, and a quit never goes on unasked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FrameworkFixtures.h"
#include "TApplicationUnit.h"
#include "TDocumentListUnit.h"
#include "TDocumentUnit.h"
#include "TReviewFilesWindowUnit.h"
#include "TWindowUnit.h"

namespace {

// The program's bundle is not this test's: neither the application's
// interface file nor the sheet's own can be found.
const bool kNoBundle = [] {
  // This runs during static initialization, before any test, so no bundle path is set. SetUp
  // asserts the flag.
  unsetenv("QUORVEL_BUNDLE");
  return true;
}();

// Records each save and each window close, in the order they happen.
std::vector<std::string> gLog;

class TLoggedDocument : public TDocument {
 public:
  SInt32 Save() override {
    gLog.push_back("save " + name.str());
    return TDocument::Save();
  }
};

class TOwnerWindow : public TWindow {
 public:
  void Closed() override { gLog.push_back("closed"); }
};

class TReviewAlertTest : public testing::Test {
 protected:
  ScratchFolder folder;
  TApplication* app = nullptr;

  // Resets the quitting flag, the alert log and any queued alert answers, then creates and
  // registers the application that handles the quit.
  void SetUp() override {
    ASSERT_TRUE(kNoBundle);
    gLog.clear();
    ApplicationQuitting = false;
    HeadlessClearAlertLog();
    HeadlessClearAlertAnswers();
    app = new TApplication();
    SetCurrentApplication(app);
    app->Create('Qvel');
  }
  void TearDown() override {
    DisposeAllWindows();
    ApplicationQuitting = false;
    HeadlessClearAlertAnswers();
    delete app;
  }
  // Writes a file for each name and opens a document on it, marks the document modified, and marks
  // and shows the window.
  TOwnerWindow* Window(const std::vector<std::string>& names) {
    auto* w = new TOwnerWindow();
    w->Create("Document", FixtureNib());
    for (const std::string& name : names) {
      auto* d = new TLoggedDocument();
      folder.Write(name, "text of " + name);
      d->Create(folder.Ref(name));
      d->name = name.c_str();
      w->AppendDocument(d);
      d->modified = true;
    }
    SetWindowModified(w->window, true);
    w->Show();
    return w;
  }
};

TEST_F(TReviewAlertTest, QuittingWithoutTheSheetAsksWithAPlainAlert) {
  struct Case {
    SInt16 answer;
    std::vector<std::string> log;
    bool quitting;
  } cases[] = {
      {kAlertStdAlertCancelButton, {}, false},
      {kAlertStdAlertOtherButton, {"closed"}, true},
      {kAlertStdAlertOKButton, {"save a.php", "save b.php", "closed"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    gLog.clear();
    HeadlessClearAlertLog();
    TOwnerWindow* w = Window({"a.php", "b.php"});
    SelectWindow(w->window);
    // The answer is queued before the quit command, and running the event loop once lets the alert
    // take it.
    HeadlessQueueAlertAnswer(c.answer);
    app->HandleQuitCommand();
    RunCurrentEventLoop(0);
    const auto alerts = HeadlessCopyAlertLog();
    ASSERT_EQ(alerts.size(), 1u);
    // The question counts both modified documents of the window.
    EXPECT_EQ(alerts[0].error, "Do you want to save the changes to 2 documents?");
    EXPECT_EQ(alerts[0].okText, "Save All");
    EXPECT_EQ(alerts[0].otherText, "Don't Save");
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(ApplicationQuitting, c.quitting);
    if (c.answer == kAlertStdAlertCancelButton) EXPECT_EQ(w->documents->GetCount(), 2);
    // Each case starts with no windows and no quit in progress.
    DisposeAllWindows();
    ApplicationQuitting = false;
  }
}

}  // namespace
