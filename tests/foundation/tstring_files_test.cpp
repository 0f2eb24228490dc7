/*
 * Exercises TString's file loading and saving against real files in a per-process scratch
 * directory. Write puts exact bytes on disk and returns the FSRef that CreateWithFile reads and
 * Save writes. Results are checked through the global Err and by reading the file back with Read.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "CFString.h"
#include "Files.h"
#include "PascalCarbonCommon.h"
#include "TStringUnit.h"
#include "CFStringText.h"

namespace {

std::string Utf8(CFStringRef s) { return CFStringText(s); }

class TStringFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps each test process in its own directory; TMPDIR is used when it is set.
    dir_ = std::string(tmp ? tmp : "/tmp") + "/tstring-files-" + std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const char* name) { return dir_ + "/" + name; }
  // The temporary ofstream is flushed and closed at the end of its statement, so the file exists
  // with its final bytes before FSPathMakeRef resolves it.
  FSRef Write(const char* name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(Path(name).c_str()), &ref, nullptr), noErr);
    return ref;
  }
  std::string Read(const char* name) {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
};

// A zero-byte file reads without error but leaves fText null rather than an empty string.
TEST_F(TStringFilesTest, EmptyFileLeavesNoText) {
  TString* t = new TString();
  t->CreateWithFile(Write("empty.txt", ""));
  EXPECT_EQ(Err, noErr);
  EXPECT_EQ(t->fText, nullptr);
  EXPECT_EQ(t->GetLength(), 0);
  t->Release();
}

TEST_F(TStringFilesTest, SavesBackInTheEncodingItRead) {
  struct Case {
    std::string bytes;
    const char* text;
    std::string saved;  // after appending "!"
  } cases[] = {
      {"caf\xC3\xA9\n\xE2\x82\xAC", "caf\xC3\xA9\n\xE2\x82\xAC", "caf\xC3\xA9\n\xE2\x82\xAC!"},
      {"caf\x8E\r\xDB", "caf\xC3\xA9\r\xE2\x82\xAC", "caf\x8E\r\xDB!"},
  };
  // Every case reuses doc.txt; Write truncates it so no bytes of the earlier case remain.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FSRef file = Write("doc.txt", c.bytes);
    TString* t = new TString();
    t->CreateWithFile(file);
    EXPECT_EQ(Utf8(t->fText), c.text);
    t->AppendLine("!");
    // The saved bytes then end in just "!", whatever line ending AppendLine used.
    t->Delete(t->GetLength() - 1, t->GetLength());  // drop the line ending again
    t->Save(file);
    EXPECT_EQ(Err, noErr);
    // The Mac Roman case comes back as Mac Roman bytes, so Save writes in the encoding found when
    // reading.
    EXPECT_EQ(Read("doc.txt"), c.saved);
    t->Release();
  }
}

TEST_F(TStringFilesTest, TextTheFileCannotHoldLeavesTheFileAlone) {
  const std::string original = "caf\x8E and more text that must not be cut";
  FSRef file = Write("roman.txt", original);
  TString* t = new TString();
  t->CreateWithFile(file);
  CFStringRef cjk = CFStringCreateWithCString(nullptr, "\xE4\xB8\xAD", kCFStringEncodingUTF8);
  t->ReplaceLong(0, 1, cjk);
  CFRelease(cjk);
  t->Save(file);
  EXPECT_EQ(Err, kTECUnmappableElementErr);
  EXPECT_EQ(Read("roman.txt"), original);
  t->Release();
}

// The 100-byte file ends up holding only the new bytes, so Save replaces the contents instead of
// overwriting a prefix.
TEST_F(TStringFilesTest, NewTextIsSavedAsUTF8AndReplacesTheFile) {
  FSRef file = Write("new.txt", std::string(100, 'x'));
  TString* t = new TString();
  t->CreateWithString("na\x8Fve");  // Mac Roman e-grave
  t->Save(file);
  EXPECT_EQ(Err, noErr);
  EXPECT_EQ(Read("new.txt"), "na\xC3\xA8ve");
  t->Release();
}

// The FSRef outlives its file. Reading it sets Err, but the object stays editable and has 12
// characters after the append.
TEST_F(TStringFilesTest, MissingFileLeavesNoTextAndAStatus) {
  FSRef file = Write("gone.txt", "x");
  ASSERT_EQ(FSDeleteObject(&file), noErr);
  TString* t = new TString();
  t->CreateWithFile(file);
  EXPECT_NE(Err, noErr);
  EXPECT_EQ(t->fText, nullptr);
  t->Append(CFSTR("still usable"));
  EXPECT_EQ(t->GetLength(), 12);
  t->Release();
}

}  // namespace
