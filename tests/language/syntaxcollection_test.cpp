// The syntax collection: reading language specifications into libraries,
// style tables and themes, file names to languages, word characters and sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "CFBundle.h"
#include "CFData.h"
#include "CFDictionary.h"
#include "CFSet.h"
#include "CFString.h"
#include "CFURL.h"
#include "PascalCarbonCommon.h"
#include "TSyntaxCollectionUnit.h"
#include "../support/CFRef.h"

namespace fs = std::filesystem;

namespace {

// A specification that exercises every class the loader knows, and several values it must convert
// or drop. Each "class: X" dictionary holds "define: name" dictionaries. The break "\x" is
// expected to keep only its backslash, "x{" to split into the open word "x" and the open "{", and
// the integer inside the keyword array to be left out. The precedence given as an integer on
// "control" is expected to count as 0. The prefixes carry precedences that are negative, tied or
// beyond 16 bits, and "class: bogus" is expected to add nothing at all.
const char* kFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>info: display-name</key><string>Fixture</string>
 <key>info: root-language</key><string>html</string>
 <key>info: character-set</key><array><string>$</string><string>@@</string><string>é</string></array>
 <key>info: auto-pair</key><array><string>()</string></array>
 <key>group: Strings</key><string>anything</string>
 <key>class: range</key><dict>
  <key>define: double string</key><dict>
   <key>open</key><string>"</string><key>close</key><string>"</string><key>break</key><string>\x</string>
   <key>style</key><string>string</string><key>apply-context</key><string>string</string>
   <key>nest-styles</key><true/><key>single-line</key><true/><key>unbalanced</key><string>yes</string>
   <key>context</key><string>empty</string>
  </dict>
  <key>define: block</key><dict>
   <key>open</key><string>x{</string><key>close</key><string>}</string><key>anchor</key><true/>
  </dict>
  <key>define: tag</key><dict>
   <key>open</key><string>&amp;lt;</string><key>close</key><string>\n</string>
   <key>apply-context</key><string>a-context-name-of-29-letters</string>
  </dict>
  <key>define: comment</key><dict>
   <key>open</key><string>&lt;!--</string><key>close</key><string>\r</string>
  </dict>
 </dict>
 <key>class: keyword</key><dict>
  <key>define: control</key><dict>
   <key>keywords</key><array><string>echo</string><string>if</string><integer>3</integer><string>caf&#233;</string></array>
   <key>style</key><string>keyword</string><key>reserved</key><true/><key>nest</key><true/>
   <key>auto-complete</key><true/><key>auto-complete-context</key><string>any</string>
   <key>actions</key><array><string>style</string><string>symbol</string><string>bogus</string><string>track</string></array>
   <key>scopes</key><array><string>root</string></array><key>scope-deep</key><true/>
   <key>scope-range</key><dict><key>open</key><string>{{</string><key>close</key><string>}</string></dict>
   <key>precedence</key><integer>5</integer>
   <key>protected</key><true/><key>protect-style</key><true/><key>compile-mode</key><true/>
   <key>allow-overloading</key><true/>
   <key>script</key><string>run</string><key>command</key><string>a-command-longer-than-fifteen</string>
   <key>icon</key><string>sxFU</string><key>context</key><string>any</string>
  </dict>
  <key>define: block</key><dict><key>style</key><string>no-such-style</string></dict>
 </dict>
 <key>class: embedded-language</key><dict>
  <key>define: php</key><dict>
   <key>open</key><string>&lt;?php</string><key>close</key><string>?&gt;</string>
   <key>open-context</key><string>empty</string><key>close-context</key><string>any</string>
   <key>language</key><string>php</string>
  </dict>
 </dict>
 <key>class: prefix</key><dict>
  <key>define: late</key><dict><key>precedence</key><string>10</string>
   <key>prefixes</key><array><string>$</string></array></dict>
  <key>define: early</key><dict><key>precedence</key><string>2</string>
   <key>alt-prefixes</key><array><string>Foo ::</string><string>nospace</string></array>
   <key>leading-words</key><array><string>var</string></array><key>ignore-prefix</key><true/>
   <key>expression</key><string>^([a-z]+)</string><key>line-break</key><string>\r</string>
   <key>token</key><string>2</string></dict>
  <key>define: tie</key><dict><key>precedence</key><string>10</string></dict>
  <key>define: huge</key><dict><key>precedence</key><string>99999999999</string></dict>
  <key>define: neg</key><dict><key>precedence</key><string>-3</string></dict>
 </dict>
 <key>class: expression</key><dict>
  <key>define: func</key><dict>
   <key>keywords</key><array><string>function</string></array>
   <key>expression</key><string>function *(</string><key>expression-gpc</key><string>f([a-z]+)</string>
   <key>numeric</key><true/><key>token</key><string>1</string><key>line-break</key><string>(</string>
   <key>scope-modifiers</key><string>whatever</string>
  </dict>
 </dict>
 <key>class: scope</key><dict>
  <key>define: fn scope</key><dict><key>keywords</key><array><string>function</string></array></dict>
 </dict>
 <key>class: scope-block</key><dict>
  <key>define: def</key><dict>
   <key>open</key><array><string>def</string></array><key>open-newline</key><array><string>if</string></array>
   <key>close</key><array><string>end</string></array><key>inherit-symbol</key><true/>
  </dict>
 </dict>
 <key>class: custom</key><dict>
  <key>define: extra</key><dict>
   <key>list</key><array><string>a</string><string>b</string></array>
   <key>text</key><string>&amp;gt;</string><key>number</key><integer>1</integer>
  </dict>
 </dict>
 <key>class: bogus</key><dict>
  <key>define: ignored</key><dict><key>style</key><string>keyword</string></dict>
 </dict>
</dict></plist>
)";

// Keys in places where the format has none: each is ignored and changes no
// other definition.
const char* kMisplaced = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>define: at root</key><dict><key>style</key><string>keyword</string></dict>
 <key>class: range</key><dict>
  <key>define: first</key><dict>
   <key>open</key><string>(</string>
   <key>class: keyword</key><dict><key>define: inner</key><dict/></dict>
  </dict>
  <key>open</key><string>[</string>
  <key>style</key><string>comment</string>
 </dict>
 <key>class: keyword</key><dict><key>keywords</key><array><string>x</string></array></dict>
 <key>nocolon</key><string>x</string>
</dict></plist>
)";

// Gives each test its own folder for specification files. The folder is made under TMPDIR, or
// under /tmp when that is unset or empty, and it is removed together with its contents when the
// object is destroyed. If mkdtemp fails, path_ stays empty and the destructor deletes nothing.
class TempFolder {
 public:
  TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/syntaxcollection-XXXXXX";
    // mkdtemp fills in the six trailing X's of the writable buffer in place. It returns that
    // buffer, or null on failure.
    char* made = mkdtemp(pattern.data());
    path_ = made ? fs::path(made) : fs::path();
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  void Write(const std::string& name, const std::string& content) const {
    // Binary mode writes the bytes unchanged, including the embedded NUL and high bytes of the
    // "binary" row. The temporary stream is flushed and closed at the end of this statement, so
    // the file is complete before any LoadLibrary call reads it.
    std::ofstream(path_ / name, std::ios::binary) << content;
  }
  // The caller owns the returned URL. The final true marks the path as a directory, since it names
  // the specification folder.
  CFURLRef CreateURL() const {
    std::string p = path_.string();
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(p.data()), CFIndex(p.size()),
                                                   true);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Builds a collection with an optional theme dictionary and points it at the folder. The folder
// URL is released when url goes out of scope at return.
std::unique_ptr<TSyntaxCollection> CollectionOver(const TempFolder& folder, CFDictionaryRef styles = nullptr) {
  std::unique_ptr<TSyntaxCollection> collection(CreateSyntaxCollection(styles));
  Ref url(folder.CreateURL());
  collection->SetSpecificationFolder(url.url());
  return collection;
}

// CF arrays hand back const void*, so both casts are needed to reach the record. The caller must
// choose the Record type that matches the class of the array and an index below its count.
template <typename Record>
Record* At(CFArrayRef array, CFIndex i) {
  return static_cast<Record*>(const_cast<void*>(CFArrayGetValueAtIndex(array, i)));
}

// Compares two colours channel by channel, since RGBColor has no equality operator.
bool Same(RGBColor a, RGBColor b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// A style whose numbers show up plainly in the stored bytes. The 11-character name gives length
// byte 11, firstNumber -2 gives a high byte of 0xFF, and secondNumber 300 does not fit one byte.
// italic is always set and bold is chosen by the caller, so themes built from it can be told
// apart.
ExtendedTextStyle MakeStyle(RGBColor color, bool bold) {
  ExtendedTextStyle s{};
  s.name = "theme style";
  s.textColor = color;
  s.secondColor = RGBColor{1, 2, 3};
  s.firstNumber = -2;
  s.secondNumber = 300;
  s.bold = bold;
  s.italic = true;
  return s;
}

// Every test gets a fresh folder holding fix.plist, loaded as the language "fix". The ASSERT in
// SetUp ends the test early if no library came of it, so each test body can rely on library.
class SyntaxCollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("fix.plist", kFixture);
    collection = CollectionOver(folder);
    // The key names the file: "fix" reads fix.plist from the specification folder.
    collection->LoadLibrary("fix");
    library = collection->GetLanguageLibrary("fix");
    ASSERT_NE(library, nullptr);
  }
  TempFolder folder;
  std::unique_ptr<TSyntaxCollection> collection;
  SyntaxLibraryPtr library = nullptr;
};

TEST_F(SyntaxCollectionTest, LibraryNamesWordCharactersAndClassCounts) {
  EXPECT_EQ(library->displayName, "Fixture");
  EXPECT_EQ(library->rootLanguage, "html");
  EXPECT_EQ(library->language, "fix");
  EXPECT_EQ(library->collection, collection.get());
  // The single auto-pair entry "()" is expected to become one set member.
  EXPECT_EQ(CFSetGetCount(library->autoPair), 1);

  struct {
    UniChar c;
    bool word;
  } chars[] = {{'a', true}, {'Z', true}, {'7', true}, {'_', true}, {'$', true},  {0xE9, true},
               {'@', false}, {'-', false}, {' ', false}, {0, false}, {0x3042, false}};
  // Letters, digits and underscore are word characters, and so are the single characters listed
  // under character-set ('$', and 0xE9 for "é"). The two-character entry "@@" does not make '@'
  // one. NUL and 0x3042 are outside both groups.
  for (auto& t : chars) EXPECT_EQ(SyntaxLibraryIsWordCharacter(library, t.c), t.word) << t.c;
  // With no library there are no word characters at all, not even '$'.
  EXPECT_FALSE(SyntaxLibraryIsWordCharacter(nullptr, '$'));

  struct {
    SyntaxDefinitionClass c;
    CFIndex count;
  } counts[] = {{kSyntaxClassRange, 4},  {kSyntaxClassKeyword, 2}, {kSyntaxClassEmbeddedLanguage, 1},
                {kSyntaxClassPrefix, 5}, {kSyntaxClassExpression, 1}, {kSyntaxClassScope, 1},
                {kSyntaxClassScopeBlock, 1}, {kSyntaxClassCustom, 1}};
  // Keyword has 2 entries: "control", plus the "block" whose unknown style still makes a record.
  // Prefix has all 5 entries, including the out-of-range ones.
  for (auto& t : counts) EXPECT_EQ(CFArrayGetCount(GetSyntaxClassArray(library, t.c)), t.count) << t.c;
  // The unknown class made nothing, not even a registered name.
  EXPECT_EQ(collection->GetDefinition("ignored", library), nullptr);
  // kSyntaxClassNone has no array, so null comes back rather than an empty array.
  EXPECT_EQ(GetSyntaxClassArray(library, kSyntaxClassNone), nullptr);
}

TEST_F(SyntaxCollectionTest, RangesSplitOpenWordsAndConvertValues) {
  struct {
    const char* name;
    const char* open;
    const char* openWord;
    const char* close;
  } rows[] = {
      {"double string", "\"", "", "\""},
      {"block", "{", "x", "}"},
      {"tag", "<", "", "\t"},         // whole-value "&lt;" and backslash-n
      {"comment", "<!--", "", "\\r"},  // a meta close stays two characters
  };
  // Rows follow the order of the file, which is kept in library->ranges. Only "block" has an open
  // word, split from its "x{".
  for (CFIndex i = 0; i < 4; ++i) {
    auto* r = At<SyntaxRangeData>(library->ranges, i);
    EXPECT_EQ(r->definitionName, rows[i].name);
    EXPECT_EQ(r->open, rows[i].open) << rows[i].name;
    EXPECT_EQ(r->openWord, rows[i].openWord) << rows[i].name;
    EXPECT_EQ(r->close, rows[i].close) << rows[i].name;
    EXPECT_EQ(r->definitionClass, kSyntaxClassRange);
  }
  auto* str = At<SyntaxRangeData>(library->ranges, 0);
  // Of the two-character break "\x", only the backslash is kept.
  EXPECT_EQ(str->breakChar, "\\");
  EXPECT_EQ(str->applyContext, "string");
  EXPECT_EQ(str->context, "empty");
  EXPECT_TRUE(str->nestStyles);
  EXPECT_TRUE(str->singleLine);
  EXPECT_FALSE(str->unbalanced);  // a string where a Boolean belongs is false
  // The style name "string" resolves to slot 11.
  EXPECT_EQ(str->styleData.styleIndex, 11);
  EXPECT_TRUE(At<SyntaxRangeData>(library->ranges, 1)->anchor);
  // "a-context-name-of-29-letters" is cut to its first 15 characters.
  EXPECT_EQ(At<SyntaxRangeData>(library->ranges, 2)->applyContext, "a-context-name-");  // cut at 15
}

TEST_F(SyntaxCollectionTest, CommonKeysAndKeywordDefinition) {
  auto* k = At<SyntaxKeywordData>(library->keywords, 0);
  EXPECT_EQ(k->definitionName, "control");
  // Three words remain, "echo", "if" and "café", after the integer 3 is dropped.
  EXPECT_EQ(CFSetGetCount(k->keywords), 3);  // the integer is left out
  EXPECT_TRUE(SyntaxSetContainsWord(k->keywords, Str63("echo")));
  EXPECT_FALSE(SyntaxSetContainsWord(k->keywords, Str63("Echo")));
  EXPECT_TRUE(SyntaxSetContainsWord(k->keywords, "if"));
  // The empty word is never a member.
  EXPECT_FALSE(SyntaxSetContainsWord(k->keywords, ""));
  EXPECT_TRUE(SyntaxSetContainsWord(k->keywords, Str63::FromBytes("caf\x8E", 4)));  // Mac Roman e-acute
  const UniChar ech[] = {'e', 'c', 'h'};
  // Members match only as whole words, so the prefix "ech" of "echo" is not found.
  EXPECT_FALSE(SyntaxSetContainsCharacters(k->keywords, ech, 3));
  // A null set answers false instead of failing.
  EXPECT_FALSE(SyntaxSetContainsWord(nullptr, "echo"));
  EXPECT_TRUE(k->reserved && k->nest && k->autoComplete);
  EXPECT_EQ(k->autoCompleteContext, "any");

  EXPECT_EQ(k->styleData.styleName, "keyword");
  // The style "keyword" is slot 9; with no theme, its colour is the default shown next.
  EXPECT_EQ(k->styleData.styleIndex, 9);
  EXPECT_TRUE(Same(k->styleData.style.textColor, RGBColor{0, 34463, 33333}));
  EXPECT_TRUE(k->styleData.protectStyle);
  EXPECT_TRUE(k->protected_ && k->compileMode && k->allowOverloading && k->scopeDeep);
  EXPECT_EQ(k->precedence, 0);  // an integer where digits are expected counts as ""
  // Each recognised action name sets bit 1 << its action, and the unknown "bogus" sets none.
  EXPECT_EQ(k->actions, (1u << kSyntaxActionStyle) | (1u << kSyntaxActionSymbol) | (1u << kSyntaxActionTrack));
  EXPECT_TRUE(SyntaxActionsContain(k->actions, kSyntaxActionTrack));
  EXPECT_FALSE(SyntaxActionsContain(k->actions, kSyntaxActionMenu));
  EXPECT_TRUE(SyntaxSetContainsWord(k->scopes, "root"));
  EXPECT_EQ(k->scopeRangeOpen, "{");
  EXPECT_EQ(k->scopeRangeClose, "}");
  EXPECT_EQ(k->script, "run");
  // The command is cut to 15 characters, like the apply-context above.
  EXPECT_EQ(k->command, "a-command-longe");
  EXPECT_EQ(k->icon, "sxFU");
  EXPECT_EQ(k->context, "any");

  // An unknown style name: slot 0, zeros, never applied.
  auto* unknown = At<SyntaxKeywordData>(library->keywords, 1);
  // "no-such-style" matches no slot, so the record keeps slot 0 and an all-zero colour.
  EXPECT_EQ(unknown->styleData.styleIndex, 0);
  EXPECT_TRUE(Same(unknown->styleData.style.textColor, RGBColor{0, 0, 0}));
}

TEST_F(SyntaxCollectionTest, OtherClassesFillTheirRecords) {
  // Every string key of the embedded language is copied as written, after XML entity decoding.
  auto* e = At<SyntaxEmbeddedLanguageData>(library->embeddedLanguages, 0);
  EXPECT_EQ(e->open, "<?php");
  EXPECT_EQ(e->close, "?>");
  EXPECT_EQ(e->openContext, "empty");
  EXPECT_EQ(e->closeContext, "any");
  EXPECT_EQ(e->language, "php");

  // Ascending precedence (numbers out of range held at the limit); equal
  // precedences keep the reading order.
  const char* order[] = {"neg", "early", "late", "tie", "huge"};
  // Sorted by precedence: neg (-3), early (2), late (10), tie (10), huge (clamped to 32767). late
  // was read before tie, so it stays first of the equal pair.
  for (CFIndex i = 0; i < 5; ++i) EXPECT_EQ(At<SyntaxPrefixData>(library->prefixes, i)->definitionName, order[i]);
  EXPECT_EQ(At<SyntaxPrefixData>(library->prefixes, 4)->precedence, 32767);
  auto* early = At<SyntaxPrefixData>(library->prefixes, 1);
  EXPECT_EQ(early->precedence, 2);
  // "Foo ::" splits at its space into key "::" with value "Foo". "nospace" has no space and is
  // left out, giving a count of 1.
  EXPECT_EQ(CFDictionaryGetCount(early->altPrefixes), 1);
  CFTypeRef alt = CFDictionaryGetValue(early->altPrefixes, CFSTR("::"));
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(CFStringCompare(static_cast<CFStringRef>(alt), CFSTR("Foo"), 0), kCFCompareEqualTo);
  EXPECT_TRUE(SyntaxSetContainsWord(early->leadingWords, "var"));
  EXPECT_TRUE(early->ignorePrefix);
  EXPECT_EQ(early->expression, "^([a-z]+)");
  // The meta string "\r" is kept as its two characters here as well.
  EXPECT_EQ(early->lineBreak, "\\r");
  EXPECT_EQ(early->token, 2);
  // Index 2 is "late", the only definition with plain prefixes.
  EXPECT_TRUE(SyntaxSetContainsWord(At<SyntaxPrefixData>(library->prefixes, 2)->prefixes, "$"));

  auto* x = At<SyntaxExpressionData>(library->expressions, 0);
  EXPECT_TRUE(SyntaxSetContainsWord(x->keywords, "function"));
  EXPECT_EQ(x->expression, "function *(");
  EXPECT_EQ(x->expressionGPC, "f([a-z]+)");
  EXPECT_TRUE(x->numeric);
  EXPECT_EQ(x->token, 1);
  EXPECT_EQ(x->lineBreak, "(");

  // Scope keywords match case-sensitively.
  EXPECT_TRUE(SyntaxSetContainsWord(At<SyntaxScopeData>(library->scopes, 0)->keywords, "function"));
  EXPECT_FALSE(SyntaxSetContainsWord(At<SyntaxScopeData>(library->scopes, 0)->keywords, "Function"));

  auto* b = At<SyntaxScopeBlockData>(library->scopeBlocks, 0);
  EXPECT_TRUE(SyntaxSetContainsWord(b->open, "def"));
  EXPECT_TRUE(SyntaxSetContainsWord(b->openNewline, "if"));
  EXPECT_TRUE(SyntaxSetContainsWord(b->close, "end"));
  EXPECT_TRUE(b->inheritSymbol);

  auto* c = At<SyntaxCustomData>(library->customs, 0);
  EXPECT_EQ(CFDictionaryGetCount(c->values), 2);  // the integer is left out
  CFTypeRef list = CFDictionaryGetValue(c->values, CFSTR("list"));
  ASSERT_TRUE(list != nullptr && CFGetTypeID(list) == CFSetGetTypeID());
  // An array value in a custom definition becomes a set.
  EXPECT_TRUE(SyntaxSetContainsWord(static_cast<CFSetRef>(list), "b"));
  CFTypeRef text = CFDictionaryGetValue(c->values, CFSTR("text"));
  ASSERT_NE(text, nullptr);
  // "&amp;gt;" reaches the loader as "&gt;" after XML decoding, and is expected to be decoded once
  // more to ">".
  EXPECT_EQ(CFStringCompare(static_cast<CFStringRef>(text), CFSTR(">"), 0), kCFCompareEqualTo);
}

// Names are registered per library as definitions are read. The range "block" comes first in the
// file, so the later keyword of the same name does not replace it. The registered entry is a
// separate copy that still carries the record's sets, such as scopes.
TEST_F(SyntaxCollectionTest, DefinitionsByNameFirstRegistrationWins) {
  SyntaxStandardDataPtr block = collection->GetDefinition("block", library);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->definitionClass, kSyntaxClassRange);  // the keyword "block" came later
  SyntaxStandardDataPtr control = collection->GetDefinition("control", library);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->styleData.styleIndex, 9);
  EXPECT_NE(control, static_cast<SyntaxStandardDataPtr>(At<SyntaxKeywordData>(library->keywords, 0)));  // a copy
  EXPECT_TRUE(SyntaxSetContainsWord(control->scopes, "root"));
  EXPECT_EQ(collection->GetDefinition("none", library), nullptr);
  // Without a library there is nothing to search, even for a registered name.
  EXPECT_EQ(collection->GetDefinition("control", nullptr), nullptr);
}

TEST_F(SyntaxCollectionTest, LookupsByLanguageAndFileName) {
  // Language keys compare case-sensitively. "php" appears only as an embedded language and was
  // never loaded.
  EXPECT_EQ(collection->GetLanguageLibrary("FIX"), nullptr);
  EXPECT_EQ(collection->GetLanguageLibrary("php"), nullptr);
  EXPECT_EQ(collection->GetLibraryCount(), 1);
  EXPECT_EQ(collection->GetLibraryAtIndex(0), library);
  EXPECT_EQ(collection->GetLibraryAtIndex(1), nullptr);
  // Indexes outside 0..count-1 give null on both sides.
  EXPECT_EQ(collection->GetLibraryAtIndex(-1), nullptr);

  // A file whose language is known but not loaded has no library.
  EXPECT_EQ(collection->GetFileLibrary("Main.pas"), nullptr);
  // The same content under another key. GetFileLibrary maps "Main.pas" to "pascal" and returns
  // that library only once it has been loaded.
  folder.Write("pascal.plist", kFixture);
  collection->LoadLibrary("pascal");
  SyntaxLibraryPtr pascal = collection->GetFileLibrary("Main.pas");
  ASSERT_NE(pascal, nullptr);
  EXPECT_EQ(pascal->language, "pascal");
}

// Languages noted with DeferLibrary are read at their first use: one asked
// for by name or by a file's name is read alone, a walk of the libraries
// reads the rest, and a noted language without a file adds nothing.
TEST(SyntaxDeferred, NotedLanguagesAreReadWhenFirstAskedFor) {
  TempFolder folder;
  folder.Write("pascal.plist", kFixture);
  folder.Write("fix.plist", kFixture);
  std::unique_ptr<TSyntaxCollection> collection = CollectionOver(folder);
  collection->LoadLibrary("fix");
  // Deferring a language that is already loaded, or the same language twice, adds nothing.
  // Deferring reads no file, so the count stays 1.
  collection->DeferLibrary("fix");  // already read: not read twice
  collection->DeferLibrary("pascal");
  collection->DeferLibrary("missing");
  collection->DeferLibrary("pascal");
  ASSERT_NE(collection->libraries, nullptr);
  EXPECT_EQ(CFArrayGetCount(collection->libraries), 1);
  // A language that was never deferred is not read by a lookup either.
  EXPECT_EQ(collection->GetLanguageLibrary("php"), nullptr);  // never noted
  EXPECT_EQ(CFArrayGetCount(collection->libraries), 1);

  // Asking by file name reads the deferred "pascal" alone; "missing" stays deferred.
  SyntaxLibraryPtr pascal = collection->GetFileLibrary("Main.pas");
  ASSERT_NE(pascal, nullptr);
  EXPECT_EQ(pascal->language, "pascal");
  EXPECT_EQ(CFArrayGetCount(collection->libraries), 2);
  EXPECT_EQ(collection->GetLanguageLibrary("pascal"), pascal);
  EXPECT_EQ(CFArrayGetCount(collection->libraries), 2);

  // Counting reads what is still noted; the missing file adds nothing.
  EXPECT_EQ(collection->GetLibraryCount(), 2);
  // By now the count above has tried "missing" and found no file, so it is still absent.
  EXPECT_EQ(collection->GetLanguageLibrary("missing"), nullptr);
  // Libraries keep the order they were read in: "fix" was loaded explicitly before "pascal" was
  // read on demand.
  EXPECT_EQ(collection->GetLibraryAtIndex(0)->language, "fix");
  EXPECT_EQ(collection->GetLibraryAtIndex(1), pascal);
}

TEST(SyntaxFileLanguage, FileNamesMapToLanguages) {
  struct {
    const char* file;
    const char* language;
  } rows[] = {
      {"index.rhtml", "html"}, {"lib.inc", "php"},      {"Tool.pm", "perl"},     {"Info.plist", "xml"},
      {"Main.pas", "pascal"},  {"unit.pp", "pascal"},   {"a.p", "pascal"},       {"app.js", "javascript"},
      {"page.html", "html"},   {"page.htm", "html"},    {"index.php", "php"},    {"script.rb", "ruby"},
      {"style.css", "css"},    {"run.cgi", "perl"},     {"tool.pl", "perl"},     {"feed.xml", "xml"},
      {"README", ""},          {"notes.txt", ""},       {"trailing.", ""},       {"", ""},
      // Upper case: the suffix test fails, the type identifier still conforms.
      {"APP.JS", "javascript"}, {"OLD.PAS", ""},
      // Extensions that begin alike, one after the other.
      {"b.p", "pascal"},       {"b.pp", "pascal"},      {"b.pas", "pascal"},     {"b.pasq", ""},
      {"c.htm", "html"},       {"c.html", "html"},      {"c.htmq", ""},          {"c.html", "html"},
      {"d.js", "javascript"},  {"d.jsq", ""},           {"d.js", "javascript"},  {"e.php", "php"},
  };
  // Asked in order, in reverse order and each twice running: an answer never
  // depends on the name asked before it.
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 walks the rows forward and pass 1 backward. Rows sharing a prefix ("b.p", "b.pp",
    // "b.pas") therefore meet each other in both orders.
    for (size_t i = 0; i < std::size(rows); ++i) {
      const auto& r = rows[pass == 0 ? i : std::size(rows) - 1 - i];
      EXPECT_EQ(GetSupportedFileLanguage(r.file), r.language) << r.file;
      // The second call must give the same answer, so no result carries over from the call before.
      EXPECT_EQ(GetSupportedFileLanguage(r.file), r.language) << r.file << ", asked again";
    }
  }
}

TEST(SyntaxMalformed, BadFilesLeaveTheLanguageOutWithAMessage) {
  TempFolder folder;
  std::string fixture(kFixture);
  std::string deep;
  // 3000 nested arrays that are never closed: a document both deep and cut off.
  for (int i = 0; i < 3000; ++i) deep += "<array>";
  struct {
    const char* name;
    std::string content;
  } rows[] = {
      {"garbage", "this is not a property list"},
      {"empty", ""},
      {"truncated", fixture.substr(0, fixture.size() / 2)},
      {"arrayroot", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>"},
      {"stringroot", "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>a</string></plist>"},
      {"binary", std::string("bplist00\0\xff\xfe\x01\x02", 13)},
      {"deep", "<?xml version=\"1.0\"?><plist version=\"1.0\">" + deep},
  };
  // One collection serves every row, so each failed load must leave it usable for the next.
  auto collection = CollectionOver(folder);
  for (auto& r : rows) {
    folder.Write(std::string(r.name) + ".plist", r.content);
    ::testing::internal::CaptureStderr();
    collection->LoadLibrary(r.name);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(collection->GetLanguageLibrary(r.name), nullptr) << r.name;
    // The message must quote the language key, so it shows which file failed.
    EXPECT_NE(err.find(std::string("Language specification \"") + r.name + "\""), std::string::npos)
        << r.name << ": " << err;
  }
  // A folder where the file should be, keys that leave the folder, a missing file.
  fs::create_directory(folder.path() / "dir.plist");
  // "dir" is a directory named dir.plist, "../fix" points outside the folder, and "" names no
  // file. Each is expected to print something and load nothing.
  for (const char* key : {"dir", "../fix", ""}) {
    ::testing::internal::CaptureStderr();
    collection->LoadLibrary(key);
    EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty()) << key;
  }
  ::testing::internal::CaptureStderr();
  collection->LoadLibrary("missing");
  // A file that simply does not exist is passed over silently.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // None of the bad loads above added a library.
  EXPECT_EQ(collection->GetLibraryCount(), 0);
}

// Patterns whose compiled form would explode (stacked or nested repetitions
// copy what they repeat), or whose search could run for ever, overflow the
// stack or take time of high degree in the line, are refused when the file
// is read, not when a parse first meets them; the rest of the file is used.
TEST(SyntaxMalformed, PatternsTooLargeOrStallingLeaveTheirDefinitionOut) {
  TempFolder folder;
  // "(a" followed by 20 '+' and ")": each stacked repetition copies what it repeats.
  const std::string stacked = "(a" + std::string(20, '+') + ")";
  struct Row {
    const char* name;
    std::string pattern;
    const char* cls;  // "expression" or "prefix"
    bool kept;
  };
  const Row rows[] = {
      {"stacked", stacked, "expression", false},
      {"nested intervals", "((a{1,100}){1,100}){1,100}(b)", "prefix", false},
      {"plain", "^def[[:space:]]+([a-z]+[?!=]?|\\[\\]=?)", "expression", true},
      {"interval", "^x{1,3}[[:space:]]+([a-z]+)", "prefix", true},
      // Shapes that stall or crash the search: refused in the same way.
      {"counted runs", "b?{9,16}{9,}", "expression", false},
      {"back reference", "(^)(()*\\3)*", "prefix", false},
      {"empty ways", "^(b*|a|)*", "expression", false},
      {"polynomial", "^(a*)*\\1\\1\\1b", "prefix", false},
      {"counted nest", "^((a{1,3}b){1,3}c){2,3}", "expression", false},
      {"many places", "^(a{1,20}){1,30}b", "prefix", false},
  };
  std::string expressions, prefixes;
  for (const Row& r : rows) {
    // Picks the class block to which the definition is appended.
    std::string& out = std::string(r.cls) == "prefix" ? prefixes : expressions;
    // Expression definitions put their pattern under "expression-gpc" and prefix definitions under
    // "expression", so the message checked below names a different key for each class.
    out += std::string("<key>define: ") + r.name + "</key><dict><key>context</key><string>empty</string>" +
           "<key>line-break</key><string>;</string><key>token</key><string>1</string>" +
           (std::string(r.cls) == "prefix" ? "<key>prefixes</key><array><string>x</string></array><key>expression</key>"
                                           : "<key>keywords</key><array><string>def</string></array><key>expression-gpc</key>") +
           "<string>" + r.pattern + "</string></dict>";
  }
  folder.Write("patterns.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                 "<key>class: expression</key><dict>" + expressions + "</dict>"
                                 "<key>class: prefix</key><dict>" + prefixes + "</dict></dict></plist>");
  auto collection = CollectionOver(folder);
  ::testing::internal::CaptureStderr();
  collection->LoadLibrary("patterns");
  const std::string err = ::testing::internal::GetCapturedStderr();
  SyntaxLibraryPtr library = collection->GetLanguageLibrary("patterns");
  ASSERT_NE(library, nullptr);
  // Only "plain" survives among the expressions and only "interval" among the prefixes, giving 1
  // and 1.
  EXPECT_EQ(CFArrayGetCount(library->expressions), 1);
  EXPECT_EQ(CFArrayGetCount(library->prefixes), 1);
  for (const Row& r : rows) {
    EXPECT_EQ(collection->GetDefinition(r.name, library) != nullptr, r.kept) << r.name;
    // The message names the file, the key and the definition.
    const std::string key = std::string(r.cls) == "prefix" ? "(\"expression\")" : "(\"expression-gpc\")";
    // The message for a definition is present exactly when the definition was refused.
    EXPECT_EQ(err.find("in patterns.plist, the regular expression " + key + " of \"" + r.name + "\" is ") ==
                  std::string::npos,
              r.kept)
        << err;
  }
  EXPECT_NE(err.find("\"stacked\" is too large to compile"), std::string::npos) << err;
  EXPECT_NE(err.find("\"back reference\" is refused: it repeats a part that can match nothing"), std::string::npos)
      << err;
  EXPECT_NE(err.find("\"polynomial\" is refused: it repeats"), std::string::npos) << err;
}

// Every pattern of the shipped language files passes the checks above.
TEST(SyntaxMalformed, ShippedLanguageFilesLoadWithoutAMessage) {
  // No specification folder is set, so the collection reads from its own default location.
  std::unique_ptr<TSyntaxCollection> collection(CreateSyntaxCollection(nullptr));
  ::testing::internal::CaptureStderr();
  for (const char* language : {"php", "perl", "html", "xml", "css", "javascript", "ruby"}) {
    collection->LoadLibrary(language);
    EXPECT_NE(collection->GetLanguageLibrary(language), nullptr) << language;
  }
  // Any message from any of the seven files fails the test.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(SyntaxMalformed, MisplacedKeysChangeNothingElse) {
  TempFolder folder;
  folder.Write("odd.plist", kMisplaced);
  auto collection = CollectionOver(folder);
  ::testing::internal::CaptureStderr();
  collection->LoadLibrary("odd");
  std::string err = ::testing::internal::GetCapturedStderr();
  SyntaxLibraryPtr library = collection->GetLanguageLibrary("odd");
  ASSERT_NE(library, nullptr);
  // A define at the root level is reported by its full key.
  EXPECT_NE(err.find("define: at root"), std::string::npos) << err;
  // Only "first" becomes a range. The class nested inside it, and the "open" and "style" keys at
  // class level, are ignored. As a result "first" keeps its own open "(" and, lacking a style key,
  // slot 0.
  ASSERT_EQ(CFArrayGetCount(library->ranges), 1);
  auto* first = At<SyntaxRangeData>(library->ranges, 0);
  EXPECT_EQ(first->open, "(");
  EXPECT_EQ(first->styleData.styleIndex, 0);
  // Keywords given directly under the class, outside any define, make no keyword definition.
  EXPECT_EQ(CFArrayGetCount(library->keywords), 0);
  EXPECT_EQ(collection->GetDefinition("inner", library), nullptr);
  EXPECT_EQ(collection->GetDefinition("at root", library), nullptr);
  EXPECT_NE(collection->GetDefinition("first", library), nullptr);

  // A parsed list that is not a dictionary.
  ::testing::internal::CaptureStderr();
  // A property list that is not a dictionary, or none at all, gives null and a message and adds no
  // library.
  EXPECT_EQ(collection->LoadLibraryFromPropertyList("list", CFSTR("text")), nullptr);
  EXPECT_EQ(collection->LoadLibraryFromPropertyList("nil", nullptr), nullptr);
  EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty());
  EXPECT_EQ(collection->GetLibraryCount(), 1);
}

TEST(SyntaxStyles, StoredStyleRoundTripAndSizeCheck) {
  ExtendedTextStyle style = MakeStyle(RGBColor{0x1234, 0xABCD, 0x00FF}, true);
  Ref data(ExtendedTextStyleCreateStoredData(style));
  // The 52-byte stored form, judged from the offsets checked below, is laid out as follows: bytes
  // 0-31 the name with its length byte, then two colours of three big-endian 16-bit channels, then
  // the two 16-bit numbers from byte 44, then the bold, italic and underline flags at 48-50.
  ASSERT_EQ(CFDataGetLength(data.data()), 52);
  const UInt8* bytes = CFDataGetBytePtr(data.data());
  EXPECT_EQ(bytes[0], 11);  // "theme style"
  EXPECT_EQ(bytes[32], 0x12);  // big-endian
  EXPECT_EQ(bytes[33], 0x34);
  // -2 is 0xFFFE, so its high byte comes first.
  EXPECT_EQ(bytes[44], 0xFF);  // -2
  EXPECT_EQ(bytes[47], 0x2C);  // 300 = 0x012C
  EXPECT_EQ(bytes[48], 1);
  EXPECT_EQ(bytes[49], 1);
  EXPECT_EQ(bytes[50], 0);

  ExtendedTextStyle back{};
  ASSERT_TRUE(ExtendedTextStyleFromStoredBytes(bytes, 52, back));
  EXPECT_EQ(back.name, "theme style");
  EXPECT_TRUE(Same(back.textColor, style.textColor));
  EXPECT_TRUE(Same(back.secondColor, style.secondColor));
  EXPECT_EQ(back.firstNumber, -2);
  EXPECT_EQ(back.secondNumber, 300);
  EXPECT_TRUE(back.bold && back.italic && !back.underline);

  // The in-place swap agrees with the stored form.
  ExtendedTextStyle raw;
  // The stored big-endian bytes are copied straight into a struct. The swap below must turn them
  // into host values that match the original.
  std::memcpy(&raw, bytes, 52);
  SwapExtendedTextStyleBytes(raw, 2);
  EXPECT_TRUE(Same(raw.textColor, style.textColor));
  EXPECT_EQ(raw.secondNumber, 300);

  ExtendedTextStyle untouched = MakeStyle(RGBColor{7, 7, 7}, false);
  UInt8 hostile[53];
  // Every byte 0xFF, including the name length byte, as a worst case for the reader.
  std::memset(hostile, 0xFF, sizeof(hostile));
  // Only exactly 52 bytes are accepted: 0, 51 and 53 are refused, and a refusal leaves the output
  // unchanged.
  for (CFIndex size : {CFIndex(0), CFIndex(51), CFIndex(53)})
    EXPECT_FALSE(ExtendedTextStyleFromStoredBytes(hostile, size, untouched)) << size;
  EXPECT_FALSE(ExtendedTextStyleFromStoredBytes(nullptr, 52, untouched));
  // The earlier refusals kept the colour 7 from MakeStyle.
  EXPECT_EQ(untouched.textColor.red, 7);
  ASSERT_TRUE(ExtendedTextStyleFromStoredBytes(hostile, 52, untouched));
  // At exactly 52 bytes the all-0xFF data is read, with the name length clamped from 255 to the
  // 31-character field.
  EXPECT_EQ(untouched.name.len(), 31);  // a length byte of 255 is cut to the field
}

TEST(SyntaxStyles, DefaultsThemesAndThemeSwitches) {
  // The slot table itself.
  EXPECT_STREQ(GetSyntaxStyleName(9), "keyword");
  EXPECT_STREQ(GetSyntaxStyleDisplayName(9), "Keywords");
  // Slot 17 has a display name, "Numbers", but no style name; slot 18 has neither.
  EXPECT_STREQ(GetSyntaxStyleName(17), "");
  EXPECT_STREQ(GetSyntaxStyleDisplayName(17), "Numbers");
  EXPECT_STREQ(GetSyntaxStyleDisplayName(18), "");
  EXPECT_TRUE(Same(GetSyntaxStyleDefaultColor(2), RGBColor{55555, 0, 34463}));

  TempFolder folder;
  folder.Write("fix.plist", kFixture);

  // A theme with a good entry, one of the wrong size and one of the wrong type.
  Ref red(ExtendedTextStyleCreateStoredData(MakeStyle(RGBColor{65535, 0, 0}, true)));
  Ref green(ExtendedTextStyleCreateStoredData(MakeStyle(RGBColor{0, 65535, 0}, false)));
  // 51 bytes, one short of the stored size, so this theme entry is refused.
  UInt8 shortBytes[51] = {0};
  Ref shortData(CFDataCreate(nullptr, shortBytes, sizeof(shortBytes)));
  CFMutableDictionaryRef theme =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  Ref themeRef(theme);
  // Theme keys are the display names from the slot table, not the style names.
  CFDictionarySetValue(theme, CFSTR("Keywords"), red.get());
  CFDictionarySetValue(theme, CFSTR("Numbers"), shortData.get());
  CFDictionarySetValue(theme, CFSTR("Strings"), CFSTR("not data"));

  ::testing::internal::CaptureStderr();
  // The theme given at creation is applied while "fix" is read, and each entry refused is named on
  // stderr.
  auto collection = CollectionOver(folder, theme);
  collection->LoadLibrary("fix");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Numbers"), std::string::npos) << err;
  EXPECT_NE(err.find("Strings"), std::string::npos) << err;
  SyntaxLibraryPtr library = collection->GetLanguageLibrary("fix");
  ASSERT_NE(library, nullptr);
  EXPECT_TRUE(Same(library->styles[9].textColor, RGBColor{65535, 0, 0}));
  EXPECT_TRUE(library->styles[9].bold);
  // A refused entry leaves its slot black rather than falling back to the default blue that slot
  // 17 shows with no theme at all.
  EXPECT_TRUE(Same(library->styles[17].textColor, RGBColor{0, 0, 0}));  // the bad entry is not used
  auto* control = At<SyntaxKeywordData>(library->keywords, 0);
  // The keyword record's own copy of its style follows slot 9.
  EXPECT_TRUE(Same(control->styleData.style.textColor, RGBColor{65535, 0, 0}));

  // Another theme: the records and the registered copies follow.
  CFMutableDictionaryRef theme2 =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  Ref theme2Ref(theme2);
  CFDictionarySetValue(theme2, CFSTR("Keywords"), green.get());
  // Switching themes restyles both the records in the class arrays and the registered copies, and
  // the collection keeps a reference to the new dictionary.
  UpdateSyntaxCollectionStyles(collection.get(), theme2);
  EXPECT_EQ(collection->styles, theme2);
  EXPECT_TRUE(Same(control->styleData.style.textColor, RGBColor{0, 65535, 0}));
  EXPECT_FALSE(control->styleData.style.bold);
  EXPECT_TRUE(Same(collection->GetDefinition("control", library)->styleData.style.textColor, RGBColor{0, 65535, 0}));

  // No theme: the defaults, with nothing left over from the themes before.
  UpdateSyntaxCollectionStyles(collection.get(), nullptr);
  // With no theme every slot returns to its default, and bold and italic from the themes are
  // cleared.
  EXPECT_TRUE(Same(control->styleData.style.textColor, RGBColor{0, 34463, 33333}));
  EXPECT_FALSE(control->styleData.style.bold);
  EXPECT_FALSE(control->styleData.style.italic);
  EXPECT_TRUE(Same(library->styles[17].textColor, RGBColor{0, 0, 65535}));
  EXPECT_FALSE(library->styles[17].bold);
  // Slots 18 up to and including kSyntaxStyleSlots have no default colour, so the styles array
  // holds at least kSyntaxStyleSlots + 1 entries.
  for (SInt16 slot = 18; slot <= kSyntaxStyleSlots; ++slot)
    EXPECT_TRUE(Same(library->styles[slot].textColor, RGBColor{0, 0, 0})) << slot;

  SInt16 index = -1;
  // Lookup is by style name: "html-attribute" is slot 16. "Numbers" is only a display name, so it
  // falls back to slot 0 and a zeroed style.
  ExtendedTextStyle found = GetStyleStringIndex(library, "html-attribute", index);
  EXPECT_EQ(index, 16);
  EXPECT_TRUE(Same(found.textColor, RGBColor{0, 0, 65535}));
  found = GetStyleStringIndex(library, "Numbers", index);
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(Same(found.textColor, RGBColor{0, 0, 0}));
}

TEST(SyntaxSets, SetsNotMadeByTheLoaderAreStillAnswered) {
  CFMutableSetRef set = CFSetCreateMutable(nullptr, 0, &kCFTypeSetCallBacks);
  Ref setRef(set);
  // A plain CF set of CFStrings, built without the loader, must still answer membership.
  CFSetAddValue(set, CFSTR("while"));
  EXPECT_TRUE(SyntaxSetContainsWord(set, "while"));
  EXPECT_FALSE(SyntaxSetContainsWord(set, "whil"));
  const UniChar w[] = {'w', 'h', 'i', 'l', 'e'};
  EXPECT_TRUE(SyntaxSetContainsCharacters(set, w, 5));
  // A null character pointer answers false instead of being read.
  EXPECT_FALSE(SyntaxSetContainsCharacters(set, nullptr, 3));
}

TEST(SyntaxShipped, EveryShippedSpecificationLoadsCleanly) {
  const char* languages[] = {"php", "perl", "html", "xml", "css", "javascript", "ruby"};
  CFBundleRef bundle = CFBundleGetMainBundle();
  ASSERT_NE(bundle, nullptr);
  std::unique_ptr<TSyntaxCollection> collection(CreateSyntaxCollection(nullptr));
  int present = 0;
  for (const char* language : languages) {
    Ref name(CFStringCreateWithCString(nullptr, language, kCFStringEncodingUTF8));
    // Specification files are looked up in the bundle's "Language Specifications" resource folder;
    // languages without a file are skipped.
    Ref url(CFBundleCopyResourceURL(bundle, name.str(), CFSTR("plist"), CFSTR("Language Specifications")));
    if (!url) continue;
    ++present;
    ::testing::internal::CaptureStderr();
    collection->LoadLibrary(language);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "") << language;
    SyntaxLibraryPtr library = collection->GetLanguageLibrary(language);
    ASSERT_NE(library, nullptr) << language;
    EXPECT_FALSE(library->displayName.empty()) << language;
    // A library read without messages must still have a display name and at least one registered
    // definition.
    EXPECT_GT(CFDictionaryGetCount(library->definitions), 0) << language;
  }
  // The test is skipped only when no shipped file was found at all; otherwise each file present
  // has already been checked.
  if (present == 0) GTEST_SKIP() << "no language specifications in the bundle yet";
}

}  // namespace
