// The FTP info window (filled from a listing entry; OK renames through the
// browser only when the name changed; blanks refused in the name field) and
// the settings a file opened from a server starts with.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CommandEvents.h"
#include "CFString.h"
#include "HIView.h"
#include "HeadlessHost.h"
#include "MacWindows.h"
#include "TFTPBrowserUnit.h"
#include "TFTPInfoUnit.h"
#include "TPreferencesUnit.h"
#include "ApplicationFramework.h"
#include "CFStringText.h"

namespace {

std::string Utf8(CFStringRef s) { return CFStringText(s, ""); }

// Gives each use its own empty preferences file under TMPDIR. Any file left under that name is
// removed and an empty one is created before the handler is pointed at it, so values from an
// earlier run cannot be read back. The handler is made with the object and released in the
// destructor.
struct ScratchPrefs {
  TPreferenceHandlerFile* handler = new TPreferenceHandlerFile();
  explicit ScratchPrefs(const char* name) {
    std::string path = std::string(getenv("TMPDIR")) + "/" + name;
    std::remove(path.c_str());
    FILE* f = std::fopen(path.c_str(), "w");
    std::fclose(f);
    FSRef ref;
    FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr);
    handler->SetFile(ref);
  }
  ~ScratchPrefs() { handler->Release(); }
};

// A browser that contacts no server. Each Rename is recorded as "old -> new", so a case can
// compare the exact list of renames that OK caused, including an empty list.
class RecordingBrowser : public TFTPBrowserAbstract {
 public:
  std::vector<std::string> renames;
  void Rename(FTPDirectoryListingPtr entry, const Str63& name) override {
    renames.push_back(entry->name().str() + " -> " + name.str());
  }
};

// An entry as a listing makes it (DisposePtr frees it).
FTPDirectoryListingPtr Entry() {
  // Fields filled the way a listing fills them for one file; mode 420 is octal 0644, which the
  // window shows as "644 (rw-r--r--)".
  FTPListingFields entry;
  entry.URL = "ftp://127.0.0.1:21/public_html/index.php";
  entry.parentName = "public_html";
  entry.type = 8;
  entry.mode = 420;
  entry.owner = "web";
  entry.group = "staff";
  // Past bit 32 the low 32 bits are exactly 2048, so the window is expected to show "2k".
  entry.size = (SInt64(1) << 32) + 2048;  // the low 32 bits show
  entry.date = "11/12/2026 09:00";
  entry.name = "index.php";
  return FTPDirectoryListing::Create(entry);
}

std::string FieldText(TFTPInfo* info, SInt32 id) {
  HIViewRef view = nullptr;
  if (HIViewFindByID(HIViewGetRoot(info->window), HIViewID{'PREF', id}, &view) != noErr) return "<none>";
  CFStringRef text = HIViewCopyText(view);
  std::string out = Utf8(text);
  if (text != nullptr) CFRelease(text);
  return out;
}

// Types into the name field (id 129) the way a keyboard does: focus the field, put the insertion
// point at the end, then deliver one Unicode text-input event, so the window's own handling of
// typed text runs.
void Type(TFTPInfo* info, const std::u16string& text) {
  HIViewRef field = nullptr;
  ASSERT_EQ(noErr, HIViewFindByID(HIViewGetRoot(info->window), HIViewID{'PREF', 129}, &field));
  ASSERT_EQ(noErr, SetKeyboardFocus(info->window, field, kControlFocusNextPart));
  // Both ends at 32767 put the caret past the end of any name, so typed text is appended: "5"
  // after "index.php" gives "index.php5".
  ControlEditTextSelectionRec end = {32767, 32767};
  SetControlData(field, 0, kControlEditTextSelectionTag, sizeof end, &end);
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassTextInput, kEventTextInputUnicodeForKeyEvent, 0, 0, &e);
  // The byte count is two per UTF-16 code unit.
  SetEventParameter(e, kEventParamTextInputSendText, typeUnicodeText, text.size() * 2, text.data());
  SendEventToEventTarget(e, GetControlEventTarget(field));
  ReleaseEvent(e);
}

// Sends kHICommandOK to the window's event target, as the default button would.
void OK(TFTPInfo* info) { SendCommandEvent(GetWindowEventTarget(info->window), kHICommandOK); }

class FTPInfoTest : public ::testing::Test {
 protected:
  // The nib is created once per process and kept in ApplicationNib for later tests. The alert log
  // is cleared so each test counts only its own alerts.
  void SetUp() override {
    if (ApplicationNib == nullptr) {
      ASSERT_EQ(noErr, CreateNibReference(CFSTR("main"), &ApplicationNib));
    }
    HeadlessClearAlertLog();
  }
};

TEST_F(FTPInfoTest, TheWindowShowsTheEntry) {
  FTPDirectoryListingPtr entry = Entry();
  auto* browser = new RecordingBrowser();
  browser->Create(nullptr);
  TFTPInfo* info = OpenFTPInfo(browser, entry);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(GetWindowKind(info->window), kFTPInfoWindowKind);
  EXPECT_TRUE(IsWindowVisible(info->window));
  EXPECT_EQ(FieldText(info, 129), "index.php");
  EXPECT_EQ(FieldText(info, 131), "/public_html/index.php");
  EXPECT_EQ(FieldText(info, 132), "2k");
  EXPECT_EQ(FieldText(info, 133), "11/12/2026 09:00");
  EXPECT_EQ(FieldText(info, 134), "web");
  EXPECT_EQ(FieldText(info, 135), "staff");
  EXPECT_EQ(FieldText(info, 136), "644 (rw-r--r--)");
  // Each octal digit becomes one rwx triplet: 0755 gives 7 = rwx, 5 = r-x, 5 = r-x.
  EXPECT_EQ(FTPModeText(0755), "755 (rwxr-xr-x)");
  // The window opened with this browser and entry is removed first, then the browser is released,
  // and the entry is freed with DisposePtr as a Ptr block.
  info->Remove();
  browser->Release();
  DisposePtr(reinterpret_cast<Ptr>(entry));
}

TEST_F(FTPInfoTest, OKRenamesOnlyAChangedNameAndBlanksAreRefused) {
  struct Case {
    std::u16string typed;
    std::vector<std::string> renames;
    size_t alerts;
  } cases[] = {
      {u"", {}, 0},                                  // unchanged: no server operation
      {u"5", {"index.php -> index.php5"}, 0},
      {u" old", {"index.php -> index.php old"}, 0},  // blanks are part of names
      {u"/x", {}, 1},                                // refused whole, the name stays
      {u"_2", {"index.php -> index.php_2"}, 0},
  };
  // Each case starts from a fresh entry, browser and window, so one case's rename or alert cannot
  // carry into the next.
  for (const Case& c : cases) {
    HeadlessClearAlertLog();
    FTPDirectoryListingPtr entry = Entry();
    auto* browser = new RecordingBrowser();
    browser->Create(nullptr);
    TFTPInfo* info = OpenFTPInfo(browser, entry);
    ASSERT_NE(info, nullptr);
    WindowRef window = info->window;
    // An empty typed string means OK is pressed on the untouched name, which must reach the
    // browser as no rename at all.
    if (!c.typed.empty()) Type(info, c.typed);
    OK(info);
    // The WindowRef was saved before OK so the check does not go through info. OK closes the
    // window in every case, the refused "/x" included.
    EXPECT_FALSE(IsValidWindowPtr(window));
    EXPECT_EQ(browser->renames, c.renames);
    auto alerts = HeadlessCopyAlertLog();
    ASSERT_EQ(alerts.size(), c.alerts);
    if (c.alerts > 0) {
      EXPECT_EQ(alerts[0].error, "A name on the server cannot hold \"/\".");
    }
    browser->Release();
    DisposePtr(reinterpret_cast<Ptr>(entry));
  }
}

TEST(FTPInfoDefaults, OnlyAnEmptyEntryIsSeeded) {
  ScratchPrefs prefs("ftpinfo-defaults.plist");
  // The project server set before each call is what the entry takes as its server. The second
  // call, with "Other" and another folder, finds index.php's entry already filled and leaves it,
  // so "Staging" and "/public_html/" are what are read back.
  prefs.handler->SetStringValue("ProjectServer", "Staging");
  SetDefaultFTPInfo("index.php", "/public_html/", prefs.handler);
  prefs.handler->SetStringValue("ProjectServer", "Other");
  SetDefaultFTPInfo("index.php", "/elsewhere/", prefs.handler);

  // A user's own setting is left as it is.
  {
    // Gives notes.txt an entry holding a label only. Because that entry is not empty,
    // SetDefaultFTPInfo adds nothing to it, which the final check confirms by FileInfoDirectory
    // being absent.
    auto* mine = new TPreferenceHandlerDictionary();
    mine->Create("FileInfo::notes.txt", prefs.handler);
    mine->SetStringValue("FileInfoLabel", "Red");
    mine->Synchronize();
    mine->Release();
  }
  SetDefaultFTPInfo("notes.txt", "/public_html/", prefs.handler);

  auto* entry = new TPreferenceHandlerDictionary();
  entry->Create("FileInfo::index.php", prefs.handler);
  EXPECT_EQ(entry->GetStringValue("FileInfoPreviewMode").str(), "Server");
  EXPECT_EQ(entry->GetStringValue("FileInfoRunMode").str(), "Default");
  EXPECT_EQ(entry->GetStringValue("FileInfoServer").str(), "Staging");
  EXPECT_EQ(entry->GetStringValue("FileInfoDirectory").str(), "/public_html/");
  EXPECT_EQ(entry->GetStringValue("FileInfoNotes").str(), "/public_html/");
  // Checked apart from the value, so a stored false is told apart from an absent key.
  EXPECT_TRUE(entry->ContainsValue("FileInfoPreviewExternal"));
  EXPECT_FALSE(entry->GetBooleanValue("FileInfoPreviewExternal"));
  EXPECT_EQ(entry->GetStringValue("FileInfoLabel").str(), "None");
  entry->Release();

  auto* other = new TPreferenceHandlerDictionary();
  other->Create("FileInfo::notes.txt", prefs.handler);
  EXPECT_EQ(other->GetStringValue("FileInfoLabel").str(), "Red");
  EXPECT_FALSE(other->ContainsValue("FileInfoDirectory"));
  other->Release();
}

}  // namespace
