// Type identifiers of files, with the tag class bound by name from the
// bundle's "ApplicationServices.framework".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CFString.h"
#include "CFStringText.h"
#include "Files.h"
#include "PascalCarbonCommon.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// Identifiers are compared as text; "<nil>" is passed to CFStringText for a null result.
std::string Text(CFStringRef s) { return CFStringText(s, "<nil>"); }

class TypeHelpersTest : public ScratchDirTest {
 protected:
  // The base class provides the dir member that File writes into; "types" is passed to it.
  TypeHelpersTest() : ScratchDirTest("types") {}
  // Writes a one-byte file under the given name and resolves it to an FSRef. The tests vary only
  // the name, since the content plays no part in the lookups.
  FSRef File(const std::string& name) {
    std::ofstream(dir + "/" + name) << "x";
    FSRef ref{};
    EXPECT_TRUE(FSGetPathRef(Str255(dir + "/" + name), ref)) << name;
    return ref;
  }
};

TEST_F(TypeHelpersTest, IdentifierForATagBindsTheTagClassByName) {
  CFStringRef js = CFStringCreateWithCString(nullptr, "js", kCFStringEncodingUTF8);
  // The tag class is given as the name of a framework constant, not its value. Failures to bind it
  // are reported through Err.
  CFStringRef id = UTTypeCreatePreferredIdentifierForTagCFM("kUTTagClassFilenameExtension", js, nullptr);
  EXPECT_EQ(Err, noErr);
  EXPECT_EQ(Text(id), "com.netscape.javascript-source");
  if (id) CFRelease(id);

  CFStringRef mime = CFStringCreateWithCString(nullptr, "text/html", kCFStringEncodingUTF8);
  id = UTTypeCreatePreferredIdentifierForTagCFM("kUTTagClassMIMEType", mime, nullptr);
  EXPECT_EQ(Text(id), "public.html");
  if (id) CFRelease(id);
  CFRelease(mime);

  // A constant the framework does not export, and a name that is no tag
  // class at all: nothing is bound.
  EXPECT_EQ(UTTypeCreatePreferredIdentifierForTagCFM("kUTTagClassNoSuchThing", js, nullptr), nullptr);
  // A well-formed but unexported constant name gives cfragNoSymbolErr. An exported symbol that is
  // no tag class, and an empty name, also give null.
  EXPECT_EQ(Err, cfragNoSymbolErr);
  EXPECT_EQ(UTTypeCreatePreferredIdentifierForTagCFM("UTTypeConformsTo", js, nullptr), nullptr);
  EXPECT_NE(Err, noErr);
  EXPECT_EQ(UTTypeCreatePreferredIdentifierForTagCFM("", js, nullptr), nullptr);
  CFRelease(js);
}

// INDEX.PHP maps like index.php, so extensions are matched without regard to case.
TEST_F(TypeHelpersTest, IdentifiersOfFiles) {
  struct Case {
    const char* name;
    const char* identifier;
  } cases[] = {
      {"index.php", "public.php-script"},
      {"INDEX.PHP", "public.php-script"},
      {"a.pl", "public.perl-script"},
      {"a.rb", "public.ruby-script"},
      {"a.html", "public.html"},
      {"a.xml", "public.xml"},
      {"a.css", "public.css"},
      {"a.txt", "public.plain-text"},
      {"a.js", "com.netscape.javascript-source"},
  };
  for (const Case& c : cases) {
    CFStringRef id = FSGetUTIdentifier(File(c.name), nullptr);
    EXPECT_EQ(Text(id), c.identifier) << c.name;
    if (id) CFRelease(id);
  }
  // A name with no extension has no identifier. A zero FSRef also gives null and sets Err.
  EXPECT_EQ(FSGetUTIdentifier(File("Makefile"), nullptr), nullptr);
  EXPECT_EQ(FSGetUTIdentifier(FSRef{}, nullptr), nullptr);
  EXPECT_NE(Err, noErr);
}

TEST_F(TypeHelpersTest, ConformanceOfFiles) {
  const FSRef html = File("a.html");
  const FSRef php = File("a.php");
  // Conformance follows the identifier hierarchy: html and php files both conform to public.text,
  // and php also to public.source-code, but php does not conform to public.html.
  EXPECT_TRUE(FSConformsToUTIdentifier(html, "public.html"));
  EXPECT_TRUE(FSConformsToUTIdentifier(html, "public.text"));
  EXPECT_TRUE(FSConformsToUTIdentifier(php, "public.source-code"));
  EXPECT_TRUE(FSConformsToUTIdentifier(php, "public.text"));
  EXPECT_FALSE(FSConformsToUTIdentifier(php, "public.html"));
  EXPECT_FALSE(FSConformsToUTIdentifier(File("README"), "public.text"));  // no extension
  // A zero FSRef and an empty identifier both give false rather than an error.
  EXPECT_FALSE(FSConformsToUTIdentifier(FSRef{}, "public.item"));
  EXPECT_FALSE(FSConformsToUTIdentifier(html, ""));
}

}  // namespace
