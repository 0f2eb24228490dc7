// The project symbol index: files, global symbols, searches, the modified
// test, and "FileSystem.plist" written, read back and read when damaged.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utime.h>
#include <vector>

#include "CFArray.h"
#include "CFData.h"
#include "CFDictionary.h"
#include "CFPropertyList.h"
#include "CFRef.h"
#include "CFString.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "TFileSystemUnit.h"
#include "TSymbolTableUnit.h"
#include "TSyntaxCollectionUnit.h"
#include "fixtures/LanguageText.h"
#include "fixtures/SymbolShape.h"

namespace {

// Wipes and recreates a folder under TMPDIR (or /tmp when it is unset) named "filesystem-" plus
// NAME, so an index file left by an earlier run is never read back. A failing shell command
// records a test failure, but the path is still returned.
std::string NewFolder(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp ? tmp : "/tmp") + "/filesystem-" + name;
  std::string command = "rm -rf '" + path + "' && mkdir -p '" + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return path;
}

// Resolves PATH through FSGetPathRef. On failure the test fails and the zero-filled ref is
// returned.
FSRef RefOf(const std::string& path) {
  FSRef ref = {};
  EXPECT_TRUE(FSGetPathRef(Str255(path), ref)) << path;
  return ref;
}

// Opened binary and truncating, so the bytes land exactly as given. The temporary stream closes at
// the end of the statement, so a following read sees the whole text.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Reads the file's bytes whole. A missing file reads as "", which the round-trip test uses to tell
// that Save wrote nothing.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when stat succeeds, whatever kind of item is there.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Every symbol made here carries style index 6; the round-trip test checks that a read-back global
// still has it.
SyntaxStandardData Definition(const char* name) {
  SyntaxStandardData definition = {};
  definition.definitionName = name;
  definition.styleData.styleIndex = 6;
  return definition;
}

// A collection with one small library named "php" that file names ending in
// ".php" find (the index asks only through GetFileLibrary).
class PhpCollection : public TSyntaxCollection {
 public:
  // A name must be longer than the four-character suffix. So "cart.php" finds the "php" library,
  // while ".php" alone and "notes.txt" get null, and their tables have no library.
  SyntaxLibraryPtr GetFileLibrary(const Str63& fileName) override {
    std::string_view name = fileName.view();
    return name.size() > 4 && name.substr(name.size() - 4) == ".php" ? GetLanguageLibrary("php") : nullptr;
  }
};

// Owns the collection for one test and frees it through TObject::Free on destruction. PHP holds
// the library loaded into it; tests compare it with the library each new file's table gets.
struct Languages {
  TSyntaxCollection* collection = new PhpCollection();
  SyntaxLibraryPtr php = nullptr;
  Languages() {
    const char* languageFile =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>class: expression</key><dict><key>define: function</key><dict>"
        "<key>icon</key><string>sxFU</string><key>expression</key><string>function *(</string>"
        "</dict></dict></dict></plist>";
    // The inline property list defines one expression class with a single "define: function"
    // entry. The returned pointer is the one files ending in ".php" are expected to get, as the
    // tests check by equality.
    php = LoadLanguageText(collection, "php", languageFile);
  }
  ~Languages() { TObject::Free(collection); }
};

// Creating it opens the index of FOLDER, reading the FileSystem.plist stored there as the load
// tests show; destruction releases it. operator-> lets tests call index members directly, while
// helpers take the bare fs.
struct Index {
  TFileSystem* fs;
  Index(const std::string& folder, TSyntaxCollection* collection, CFDictionaryRef paths = nullptr)
      : fs(CreateFileSystem(RefOf(folder), collection, paths)) {}
  ~Index() { fs->Release(); }
  TFileSystem* operator->() { return fs; }
};

// A symbol made the way the scan engine makes it: in the file's table, then
// entered among the globals.
SymbolInfoPtr AddSymbol(TFileSystem* fs, const char* file, const char* name, const char* parent = "") {
  // Add returns the existing descriptor for a known name, so repeated calls gather symbols in one
  // file.
  FileDescriptorPtr descriptor = fs->Add(file, "");
  // The record lives in the file's table under PARENT, which nests it: "add" and "remove" under
  // "Cart" show as "Cart(add remove)".
  SymbolInfoPtr info = descriptor->symbolTable->Add(name, parent, file, Definition("function"));
  // The global entered is this same record, as the tests check by pointer equality.
  fs->AddSymbol(info);
  return info;
}

std::string GlobalFile(TFileSystem* fs, const char* name) {
  SymbolInfoPtr info = nullptr;
  return fs->GetSymbol(name, info) ? info->fileName.str() : "<none>";
}

}  // namespace

// Each call below starts from a fresh index folder, so nothing stored from an earlier run is read.
TEST(FileSystem, FilesAreAddedOnceAndGetTheirLanguage) {
  Languages languages;
  Index index(NewFolder("add"), languages.collection);
  // A fresh folder holds no stored index, so nothing is marked changed yet.
  EXPECT_FALSE(index->modified);
  EXPECT_EQ(index->GetDescriptor("cart.php"), nullptr);
  EXPECT_EQ(index->GetSymbolics("cart.php"), nullptr);

  // Adding an unknown file marks the index changed. Its library comes from GetFileLibrary on the
  // name.
  FileDescriptorPtr cart = index->Add("cart.php", "/srv/site");
  EXPECT_TRUE(index->modified);
  EXPECT_EQ(cart->fileName.str(), "cart.php");
  EXPECT_EQ(cart->filePath.str(), "/srv/site");
  // An empty date means the file has never been parsed.
  EXPECT_TRUE(cart->modifiedDate.empty());
  EXPECT_EQ(CFArrayGetCount(cart->headers), 0);
  EXPECT_EQ(cart->symbolTable->library, languages.php);
  EXPECT_EQ(index->GetSymbolics("cart.php"), cart->symbolTable->GetTable());
  // A name the collection maps to no library still gets a descriptor and a table, only with a null
  // library.
  EXPECT_EQ(index->Add("notes.txt", "")->symbolTable->library, nullptr);

  // Re-adding a known name returns the same descriptor, leaves modified false and keeps the first
  // path; the new path is ignored.
  index->modified = false;
  EXPECT_EQ(index->Add("cart.php", "/elsewhere"), cart);
  EXPECT_FALSE(index->modified);
  EXPECT_EQ(cart->filePath.str(), "/srv/site");
}

TEST(FileSystem, GlobalSymbolsKeepTheFirstAndLeaveWithTheirOwnFile) {
  // With a null collection no file gets a library, which these checks don't need.
  Index index(NewFolder("globals"), nullptr);
  AddSymbol(index.fs, "a.php", "shared");
  AddSymbol(index.fs, "a.php", "onlyA");
  AddSymbol(index.fs, "b.php", "shared");
  AddSymbol(index.fs, "b.php", "onlyB");
  // Both files define "shared", and the global keeps the first one entered, from a.php.
  EXPECT_EQ(GlobalFile(index.fs, "shared"), "a.php");
  SymbolInfoPtr global = nullptr;
  ASSERT_TRUE(index->GetSymbol("onlyA", global));
  SymbolInfoPtr inTable = nullptr;
  ASSERT_TRUE(index->GetDescriptor("a.php")->symbolTable->Find("onlyA", inTable));
  EXPECT_EQ(global, inTable);  // the table's record, not a copy
  EXPECT_EQ(global->fileName.str(), "a.php");

  // Cleaning b leaves a's entry of the shared name alone.
  FileDescriptorPtr b = index->GetDescriptor("b.php");
  // A header is added so the checks below show that CleanFile empties the header list too.
  CFArrayAppendValue(b->headers, CFSTR("lib.php"));
  index->modified = false;
  // Cleaning b.php marks the index changed and empties its table and headers. It drops only the
  // globals whose record came from b.php.
  index->CleanFile("b.php");
  EXPECT_TRUE(index->modified);
  EXPECT_EQ(GlobalFile(index.fs, "shared"), "a.php");
  EXPECT_EQ(GlobalFile(index.fs, "onlyB"), "<none>");
  EXPECT_EQ(CFTreeGetChildCount(b->symbolTable->GetTable()), 0);
  EXPECT_EQ(CFArrayGetCount(b->headers), 0);

  // RemoveSymbol by name, also when given the global's record itself.
  ASSERT_TRUE(index->GetSymbol("shared", global));
  // Passing the global's own record removes the name from the globals.
  index->RemoveSymbol(global);
  EXPECT_EQ(GlobalFile(index.fs, "shared"), "<none>");
  // An unknown file name must pass without effect.
  index->CleanFile("unknown.php");

  // CleanAll drops every descriptor and every global.
  index->CleanAll();
  EXPECT_EQ(index->GetDescriptor("a.php"), nullptr);
  EXPECT_EQ(GlobalFile(index.fs, "onlyA"), "<none>");
}

// The globals are the records of the files' tables: each goes with its
// file's symbols however they go (replaced by a new parse's, the file
// cleaned, the index emptied). Globals read back from the index's file are
// records of the index's own until their file's symbols go.
TEST(FileSystem, GlobalsAreTheTablesRecordsAndGoWithTheirFile) {
  Languages languages;
  // The folder is reused after the block, so the second index reads what the first one saved.
  std::string folder = NewFolder("shared");
  {
    Index index(folder, languages.collection);
    // CART is the record kept in cart.php's table and also entered as the global.
    SymbolInfoPtr cart = AddSymbol(index.fs, "cart.php", "Cart");
    AddSymbol(index.fs, "cart.php", "gone");
    AddSymbol(index.fs, "util.php", "helper");
    SymbolInfoPtr global = nullptr;
    ASSERT_TRUE(index->GetSymbol("Cart", global));
    EXPECT_EQ(global, cart);
    {
      // A new parse of the file, made apart, takes its place; the old
      // symbols go with the index they are handed to.
      Index parse(NewFolder("shared-parse"), languages.collection);
      // PARSE is a separate index in its own folder. Its descriptor's symbols take the place of
      // cart.php's in INDEX. PARSE is released at the end of the block, and the checks after it
      // show the taken records still serve INDEX.
      SymbolInfoPtr fresh = AddSymbol(parse.fs, "cart.php", "Cart");
      fresh->source = "class Cart";
      AddSymbol(parse.fs, "cart.php", "Order");
      // Afterwards "gone", which was only in the old symbols, has no global. "Order" and the new
      // "Cart", from the new parse, do. util.php's "helper" is untouched.
      index->TakeFileSymbols("cart.php", *parse->GetDescriptor("cart.php"));
    }
    SymbolInfoPtr inTable = nullptr;
    ASSERT_TRUE(index->GetDescriptor("cart.php")->symbolTable->Find("Cart", inTable));
    ASSERT_TRUE(index->GetSymbol("Cart", global));
    EXPECT_EQ(global, inTable);
    EXPECT_EQ(global->source.str(), "class Cart");
    EXPECT_EQ(GlobalFile(index.fs, "Order"), "cart.php");
    EXPECT_EQ(GlobalFile(index.fs, "gone"), "<none>");
    EXPECT_EQ(GlobalFile(index.fs, "helper"), "util.php");
    // Saved so the index built below from the same folder reads these symbols back.
    index->Save();
  }
  Index back(folder, languages.collection);
  SymbolInfoPtr global = nullptr, inTable = nullptr;
  ASSERT_TRUE(back->GetSymbol("Cart", global));
  ASSERT_TRUE(back->GetDescriptor("cart.php")->symbolTable->Find("Cart", inTable));
  // After a load, the global and the table's record are separate objects with the same contents,
  // unlike the globals AddSymbol makes.
  EXPECT_NE(global, inTable);
  EXPECT_EQ(global->source.str(), "class Cart");
  // The library is restored from the collection when the index is read.
  EXPECT_EQ(global->library, languages.php);
  // The file parsed again: its read-back globals go, the new records stand.
  back->CleanFile("cart.php");
  EXPECT_EQ(GlobalFile(back.fs, "Cart"), "<none>");
  EXPECT_EQ(GlobalFile(back.fs, "Order"), "<none>");
  // With the name free again, the new record becomes the global.
  SymbolInfoPtr again = AddSymbol(back.fs, "cart.php", "Cart");
  ASSERT_TRUE(back->GetSymbol("Cart", global));
  EXPECT_EQ(global, again);
  EXPECT_EQ(GlobalFile(back.fs, "helper"), "util.php");
  // CleanAll also drops util.php's read-back global, which nothing else touched.
  back->CleanAll();
  EXPECT_EQ(GlobalFile(back.fs, "helper"), "<none>");
}

namespace {

// A log of each visit in order, and the symbol name at which VisitSymbol asks the search to stop.
struct Visits {
  std::vector<std::string> seen;
  std::string stopAt;
};

// Logs "file:symbol" and answers the search. It gives 3 at the stop name, 1 when QUERY is empty or
// inside the name, and 0 otherwise. The counts the tests expect are the number of 1s before a
// stop: query "add" over addItem, Cart, addUser and remove gives 2.
SInt16 VisitSymbol(SymbolInfoPtr info, const FileDescriptor& descriptor, const Str255& query, CFTreeRef node,
                   void* context) {
  auto* visits = static_cast<Visits*>(context);
  // The node handed over must carry this same record as its data.
  EXPECT_EQ(BrackenrowGetNodeData(node), info);
  visits->seen.push_back(descriptor.fileName.str() + ":" + info->symbolName.str());
  if (info->symbolName.str() == visits->stopAt) return 3;
  return query.empty() || info->symbolName.view().find(query.view()) != std::string_view::npos ? 1 : 0;
}

// Logs the file name of each descriptor visited.
void VisitFile(FileDescriptorPtr descriptor, void* context) {
  static_cast<Visits*>(context)->seen.push_back(descriptor->fileName.str());
}

}  // namespace

TEST(FileSystem, SearchesVisitFilesInOrderAndStopOnRequest) {
  // No collection, since the searches don't depend on libraries.
  Index index(NewFolder("search"), nullptr);
  AddSymbol(index.fs, "a.php", "Cart");
  // addItem nests under Cart in a.php.
  AddSymbol(index.fs, "a.php", "addItem", "Cart");
  AddSymbol(index.fs, "b.php", "addUser");
  AddSymbol(index.fs, "c.php", "remove");

  Visits files;
  index->ExamineFiles(VisitFile, &files);
  // Each file is visited once, in the order a, b, c.
  EXPECT_EQ(files.seen, (std::vector<std::string>{"a.php", "b.php", "c.php"}));

  Visits all;
  // Both "add" names answer 1, yet every symbol is still visited. Within a.php the child addItem
  // comes before its parent Cart.
  EXPECT_EQ(index->SearchSymbolTable(VisitSymbol, nullptr, "add", &all), 2);
  EXPECT_EQ(all.seen, (std::vector<std::string>{"a.php:addItem", "a.php:Cart", "b.php:addUser", "c.php:remove"}));

  // The filter lists c.php before b.php, yet b.php is visited first: the filter picks files but
  // not their order.
  Ref filter(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  CFArrayAppendValue(const_cast<CFMutableArrayRef>(filter.array()), CFSTR("c.php"));
  CFArrayAppendValue(const_cast<CFMutableArrayRef>(filter.array()), CFSTR("b.php"));
  Visits some;
  // With an empty query, both symbols in the filtered files answer 1.
  EXPECT_EQ(index->SearchSymbolTable(VisitSymbol, filter.array(), "", &some), 2);
  EXPECT_EQ(some.seen, (std::vector<std::string>{"b.php:addUser", "c.php:remove"}));

  Visits stopped;
  stopped.stopAt = "Cart";
  // addItem answers 1 and Cart answers 3, so the count is 1 and nothing after Cart is visited.
  EXPECT_EQ(index->SearchSymbolTable(VisitSymbol, nullptr, "", &stopped), 1);
  EXPECT_EQ(stopped.seen, (std::vector<std::string>{"a.php:addItem", "a.php:Cart"}));

  Visits examined;
  // All four symbols are visited, with no file filter.
  index->ExamineSymbols(VisitSymbol, &examined);
  EXPECT_EQ(examined.seen.size(), 4u);
}

TEST(FileSystem, ModifiedTestComparesTheStoredDate) {
  std::string folder = NewFolder("dates");
  // The file sits in a folder of its own, which only the search paths below name.
  std::string source = folder + "/src";
  ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
  WriteText(source + "/page.php", "<?php echo 1;");
  FSRef page = RefOf(source + "/page.php");

  // Search paths: the base path as key, the folders to look in as value.
  CFMutableDictionaryRef paths = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                           &kCFTypeDictionaryValueCallBacks);
  CFMutableArrayRef folders = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFStringRef sourcePath = CFStringCreateWithCString(nullptr, source.c_str(), kCFStringEncodingUTF8);
  CFArrayAppendValue(folders, sourcePath);
  CFDictionarySetValue(paths, CFSTR(""), folders);
  CFRelease(sourcePath);
  CFRelease(folders);

  Index withPaths(folder, nullptr, paths);
  withPaths->SetRoot(RefOf(source));  // a file at the top is keyed by its bare name
  Index withoutPaths(NewFolder("dates-nopaths"), nullptr);
  // A name the index doesn't know counts as modified, so it gets parsed.
  EXPECT_TRUE(withPaths->GetFileModified("page.php"));  // unknown
  EXPECT_TRUE(withPaths->GetFileModifiedWithFSRef(page));

  FileDescriptorPtr descriptor = withPaths->Add("page.php", "");
  withoutPaths->Add("page.php", "");
  // A file that is known but never parsed, with an empty date, counts as modified too.
  EXPECT_TRUE(withPaths->GetFileModified("page.php"));     // never parsed
  // Without search paths the file can't be found, and a file that can't be found is reported
  // unmodified.
  EXPECT_FALSE(withoutPaths->GetFileModified("page.php"));  // cannot be found
  // Storing the file's own current date makes both forms of the test report it unmodified.
  descriptor->modifiedDate = FSGetModifiedFileDate(page);
  ASSERT_FALSE(descriptor->modifiedDate.empty());
  EXPECT_FALSE(withPaths->GetFileModified("page.php"));
  EXPECT_FALSE(withPaths->GetFileModifiedWithFSRef(page));

  // Sets the file's times to a fixed value that differs from the stored date, so both forms then
  // report it modified.
  struct utimbuf later = {1000000000, 1000000000};
  ASSERT_EQ(utime((source + "/page.php").c_str(), &later), 0);
  EXPECT_TRUE(withPaths->GetFileModified("page.php"));
  EXPECT_TRUE(withPaths->GetFileModifiedWithFSRef(page));
}

TEST(FileSystem, SaveAndLoadGiveBackFilesHeadersDatesSymbolsAndNesting) {
  Languages languages;
  std::string folder = NewFolder("roundtrip");
  // The index is stored as FileSystem.plist inside the folder given to the index.
  std::string file = folder + "/FileSystem.plist";
  {
    Index index(folder, languages.collection);
    // Nothing is marked changed, so Save writes nothing and no file exists yet.
    index->Save();  // nothing changed: nothing written
    EXPECT_EQ(ReadText(file), "");

    SymbolInfoPtr cart = AddSymbol(index.fs, "cart.php", "Cart");
    cart->source = "class Cart";
    AddSymbol(index.fs, "cart.php", "add", "Cart");
    AddSymbol(index.fs, "cart.php", "remove", "Cart");
    AddSymbol(index.fs, "util.php", "helper");
    FileDescriptorPtr descriptor = index->GetDescriptor("cart.php");
    // The date is stored and read back as the same text.
    descriptor->modifiedDate = "Monday, 1 January 2024 at 10:00:00";
    CFArrayAppendValue(descriptor->headers, CFSTR("util.php"));
    // A file with a path but no symbols must still come back.
    index->Add("empty.php", "/srv");
    index->Save();
    // The written file holds the "global symbols" key, the same key the damaged-file test edits.
    EXPECT_NE(ReadText(file).find("global symbols"), std::string::npos);
  }
  Index back(folder, languages.collection);
  FileDescriptorPtr cart = back->GetDescriptor("cart.php");
  ASSERT_NE(cart, nullptr);
  EXPECT_EQ(cart->modifiedDate.str(), "Monday, 1 January 2024 at 10:00:00");
  ASSERT_EQ(CFArrayGetCount(cart->headers), 1);
  EXPECT_EQ(CFStringToPascal(static_cast<CFStringRef>(CFArrayGetValueAtIndex(cart->headers, 0))).str(), "util.php");
  // Nesting survives: add and remove come back under Cart.
  EXPECT_EQ(SymbolShape(cart->symbolTable->GetTable()), "Cart(add remove)");
  EXPECT_EQ(cart->symbolTable->library, languages.php);
  // The counter reads back as 3, the number of symbols added to cart.php's table.
  EXPECT_EQ(cart->symbolTable->counter, 3);
  // The table's first top-level record keeps its source text and its library.
  auto first = static_cast<SymbolInfoPtr>(BrackenrowGetNodeData(CFTreeGetFirstChild(cart->symbolTable->GetTable())));
  EXPECT_EQ(first->source.str(), "class Cart");
  EXPECT_EQ(first->library, languages.php);
  EXPECT_EQ(SymbolShape(back->GetSymbolics("util.php")), "helper");
  ASSERT_NE(back->GetDescriptor("empty.php"), nullptr);
  EXPECT_EQ(back->GetDescriptor("empty.php")->filePath.str(), "/srv");
  // "add" is nested, yet it is a global as well.
  EXPECT_EQ(GlobalFile(back.fs, "add"), "cart.php");
  EXPECT_EQ(GlobalFile(back.fs, "helper"), "util.php");
  SymbolInfoPtr global = nullptr;
  ASSERT_TRUE(back->GetSymbol("Cart", global));
  EXPECT_EQ(global->library, languages.php);
  EXPECT_EQ(global->styleIndex, 6);
  // Loading does not mark the index changed.
  EXPECT_FALSE(back->modified);
}

TEST(FileSystem, DamagedIndexFilesAreReadAsFarAsTheyAreSound) {
  Languages languages;
  std::string folder = NewFolder("damaged");
  {
    // Built and saved normally first, so the damage below is done to a real index file.
    Index index(folder, languages.collection);
    AddSymbol(index.fs, "good.php", "kept");
    AddSymbol(index.fs, "good.php", "child", "kept");
    AddSymbol(index.fs, "bad.php", "lost");
    index->Save();
  }
  std::string file = folder + "/FileSystem.plist";
  std::string text = ReadText(file);

  // Cut the descriptor of bad.php to a few bytes, give a global symbol a
  // short record, and add entries of the wrong types.
  Ref data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size())));
  Ref plist(CFPropertyListCreateFromXMLData(nullptr, data.data(), kCFPropertyListMutableContainersAndLeaves, nullptr));
  ASSERT_TRUE(plist);
  auto root = static_cast<CFMutableDictionaryRef>(const_cast<void*>(plist.get()));
  // The file table maps each file name to a dictionary holding its "descriptor" data and its
  // "headers". The globals map each name to a record stored as data.
  auto table = static_cast<CFMutableDictionaryRef>(const_cast<void*>(CFDictionaryGetValue(root, CFSTR("file table"))));
  auto globals =
      static_cast<CFMutableDictionaryRef>(const_cast<void*>(CFDictionaryGetValue(root, CFSTR("global symbols"))));
  auto bad = static_cast<CFMutableDictionaryRef>(const_cast<void*>(CFDictionaryGetValue(table, CFSTR("bad.php"))));
  // Four bytes, far too short to be a descriptor or a symbol record.
  const UInt8 few[4] = {3, 'b', 'a', 'd'};
  Ref shortData(CFDataCreate(nullptr, few, 4));
  // bad.php keeps its entry, but its descriptor becomes the short data.
  CFDictionarySetValue(bad, CFSTR("descriptor"), shortData.get());
  // The global "kept" gets the short record, and "odd" gets a string where data belongs.
  CFDictionarySetValue(globals, CFSTR("kept"), shortData.get());
  CFDictionarySetValue(globals, CFSTR("odd"), CFSTR("not data"));
  // A sound record under a key no Mac Roman name makes: never found by a
  // name, but kept.
  Ref wide(CFStringCreateWithCString(nullptr, "\u540d\u524d", kCFStringEncodingUTF8));
  // The wide name receives a copy of the sound record stored for "child".
  CFDictionarySetValue(globals, wide.get(), CFDictionaryGetValue(globals, CFSTR("child")));
  // An entry that is not a dictionary; below it, a headers value that is not an array.
  CFDictionarySetValue(table, CFSTR("strange.php"), CFSTR("not a dictionary"));
  auto good = static_cast<CFMutableDictionaryRef>(const_cast<void*>(CFDictionaryGetValue(table, CFSTR("good.php"))));
  CFDictionarySetValue(good, CFSTR("headers"), CFSTR("not an array"));
  // Written back as XML, so the index's own loader reads the damaged file.
  Ref written(CFPropertyListCreateXMLData(nullptr, plist.get()));
  WriteText(file, std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(written.data())),
                              size_t(CFDataGetLength(written.data()))));

  // Load problems go to standard error, and they must name the index file and the damaged
  // descriptor.
  testing::internal::CaptureStderr();
  Index back(folder, languages.collection);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("FileSystem.plist"), std::string::npos) << messages;
  EXPECT_NE(messages.find("bad.php"), std::string::npos) << messages;
  // The cut descriptor and the non-dictionary entry are dropped. good.php stays with its table,
  // and its headers are reset to an empty list.
  EXPECT_EQ(back->GetDescriptor("bad.php"), nullptr);
  EXPECT_EQ(back->GetDescriptor("strange.php"), nullptr);
  ASSERT_NE(back->GetDescriptor("good.php"), nullptr);
  EXPECT_EQ(CFArrayGetCount(back->GetDescriptor("good.php")->headers), 0);
  EXPECT_EQ(SymbolShape(back->GetSymbolics("good.php")), "kept(child)");
  // The short record and the string value leave no global, while the sound "child" record still
  // makes one.
  EXPECT_EQ(GlobalFile(back.fs, "kept"), "<none>");
  EXPECT_EQ(GlobalFile(back.fs, "odd"), "<none>");
  EXPECT_EQ(GlobalFile(back.fs, "child"), "good.php");
  EXPECT_EQ(back->GlobalCount(), 3u);  // child, lost and the wide one
  // Forced so that Save writes; the wide key must survive the write.
  back->modified = true;
  back->Save();
  EXPECT_NE(ReadText(file).find("\u540d\u524d"), std::string::npos);

  // Files that hold no index at all leave it empty and usable.
  const char* contents[] = {
      "",
      "garbage \x01\x02",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>file table</key><dict>",
  };
  // The cases are empty bytes, bytes that are no property list, a property list whose root is an
  // array, and cut-off XML. Each loads an empty index, and a new symbol saved over it writes a
  // fresh file naming new.php.
  for (const char* content : contents) {
    WriteText(file, content);
    testing::internal::CaptureStderr();
    Index empty(folder, languages.collection);
    // The load's messages are discarded; only the resulting index matters here.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(empty->GetDescriptor("good.php"), nullptr) << content;
    AddSymbol(empty.fs, "new.php", "fresh");
    empty->Save();
    EXPECT_NE(ReadText(file).find("new.php"), std::string::npos);
  }
  // The file is still present after the last save.
  EXPECT_TRUE(Exists(file));
}

namespace {

// Text whose buffer past its end still holds older characters, as a reused
// name buffer does.
template <int N>
ShortString<N> Worn(const char* text) {
  // Fills all N characters with '#', then assigns the shorter TEXT, so the bytes past its length
  // still hold '#'.
  ShortString<N> s(std::string(N, '#'));
  s.Assign(text, std::strlen(text));
  return s;
}

// Builds the same small index from either plain or worn strings and returns the saved file's text.
// The folder must be fresh for each call.
std::string SaveSmallIndex(const std::string& folder, bool worn) {
  // Picks the kind of Str63 for each name, so both runs hold equal content.
  auto text63 = [worn](const char* t) { return worn ? Worn<63>(t) : Str63(t); };
  {
    Index index(folder, nullptr);
    FileDescriptorPtr cart = index->Add(text63("cart.php"), worn ? Worn<255>("/srv") : Str255("/srv"));
    cart->modifiedDate = worn ? Worn<255>("Monday") : Str255("Monday");
    SymbolInfoPtr s = cart->symbolTable->Add(text63("Cart"), text63(""), text63("cart.php"), Definition("class"));
    s->source = worn ? Worn<128>("class Cart") : SymbolSource("class Cart");
    index->AddSymbol(s);
    index->AddSymbol(cart->symbolTable->Add(text63("add"), text63("Cart"), text63("cart.php"), Definition("m")));
    index->Save();
  }
  return ReadText(folder + "/FileSystem.plist");
}

}  // namespace

TEST(FileSystem, TheSameIndexGivesTheSameFile) {
  // The two saves must match byte for byte, so nothing past a string's length may reach the file.
  std::string clean = SaveSmallIndex(NewFolder("bytes-clean"), false);
  ASSERT_NE(clean.find("cart.php"), std::string::npos);
  EXPECT_EQ(SaveSmallIndex(NewFolder("bytes-worn"), true), clean);
}

// Names come from source text and file names, and may hold any character;
// each must come back as it was, and none may keep the rest from the file.
TEST(FileSystem, NamesWithControlCharactersSurviveAndCostNothingElse) {
  // Each case puts control characters in the file name, the symbol name or the header, a NUL and
  // CR/LF included.
  struct Case {
    std::string file, symbol, header;
  };
  const Case cases[] = {
      {"a.js", "a", "x\x01y"},  // import { a } from "x\x01y";
      {"a.js", "s\x1f", "h"},
      {"odd\x02.js", "a", "h"},
      {"a.js", std::string("\x00z", 2), std::string("\x7f\x0b", 2)},
      {"a.js", "tab\tline\nreturn\r", "\r\n"},
  };
  // Counts the cases, so each gets its own folder and trace label.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    std::string folder = NewFolder("control-" + std::to_string(n++));
    Str63 file(c.file), symbol(c.symbol);
    Str255 headerText(c.header);
    // The header is made from the Pascal string's bytes read as Mac Roman, so every byte becomes
    // one character.
    Ref header(CFStringCreateWithPascalString(nullptr, headerText.data(), kCFStringEncodingMacRoman));
    {
      Index index(folder, nullptr);
      // A plain file beside the odd one shows that the odd names don't spoil the rest of the
      // index.
      AddSymbol(index.fs, "kept.js", "Kept");
      FileDescriptorPtr odd = index->Add(file, "");
      index->AddSymbol(odd->symbolTable->Add(symbol, "", file, Definition("function")));
      CFArrayAppendValue(odd->headers, header.get());
      index->Save();
      // Save must leave the shared error code at noErr.
      ASSERT_EQ(Err, noErr);
    }
    Index back(folder, nullptr);
    EXPECT_EQ(SymbolShape(back->GetSymbolics("kept.js")), "Kept");
    EXPECT_EQ(GlobalFile(back.fs, "Kept"), "kept.js");
    FileDescriptorPtr odd = back->GetDescriptor(file);
    ASSERT_NE(odd, nullptr);
    // SymbolShape of a single childless symbol is just its name, so the whole name must come back.
    EXPECT_EQ(SymbolShape(odd->symbolTable->GetTable()), c.symbol);
    SymbolInfoPtr global = nullptr;
    ASSERT_TRUE(back->GetSymbol(symbol, global));
    // The global's file name must equal the odd name byte for byte.
    EXPECT_EQ(global->fileName, file);
    ASSERT_EQ(CFArrayGetCount(odd->headers), 1);
    // CFEqual compares the header's characters, not object identity.
    EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(odd->headers, 0), header.get()));
  }
}

namespace {

// Makes the file (and its folders) below the folder; its path.
std::string MakeFile(const std::string& folder, const std::string& relative, const std::string& text = "x") {
  // Joins RELATIVE to FOLDER, makes any missing parent folders through the shell, then writes
  // TEXT.
  std::string path = folder + "/" + relative;
  std::string command = "mkdir -p \"$(dirname '" + path + "')\"";
  EXPECT_EQ(std::system(command.c_str()), 0);
  WriteText(path, text);
  return path;
}

// A root folder NAME holding FILE at its top and FILE again in its folder SUB,
// the folder for its index, and the languages.
struct TwoOfOneName {
  Languages languages;
  std::string root, indexFolder;
  FSRef top, nested;
  TwoOfOneName(const std::string& name, const std::string& file, const std::string& sub)
      : root(NewFolder(name)),
        indexFolder(NewFolder(name + "-index")),
        top(RefOf(MakeFile(root, file))),
        nested(RefOf(MakeFile(root, sub + "/" + file))) {}
};

// The item at a path of UTF-8 bytes.
FSRef RefOfBytes(const std::string& path) {
  // Passes the bytes to FSPathMakeRef as they are. Paths holding characters outside Mac Roman, or
  // too long for a Str255, can still be reached.
  FSRef ref = {};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
  return ref;
}

}  // namespace

TEST(FileSystem, FilesAreKeyedByTheirPathBelowTheRoot) {
  // The index root; OUTSIDE is a separate folder that is not below it.
  std::string root = NewFolder("keys");
  std::string outside = NewFolder("keys-outside");
  // 40 + 1 + 30 + 1 + 8 makes 80 characters, too long for a Str63 key, so those two paths take
  // hashed keys. They differ only in their first folder.
  const std::string longA(40, 'a'), longB(40, 'b'), longC(30, 'c');
  struct Case {
    std::string path;
    std::string key;  // "" when the key is checked by its shape only
  };
  const Case cases[] = {
      {MakeFile(root, "index.js"), "index.js"},
      {MakeFile(root, "lib/index.js"), "lib/index.js"},
      {MakeFile(root, "a/b/c/index.js"), "a/b/c/index.js"},
      {MakeFile(root, "caf\xc3\xa9/index.js"), "caf\x8e/index.js"},  // stored in Mac Roman
      {MakeFile(root, longA + "/" + longC + "/index.js"), ""},
      {MakeFile(root, longB + "/" + longC + "/index.js"), ""},
      {MakeFile(root, "\xd0\xb4\xd0\xbe\xd0\xbc/index.js"), ""},  // no Mac Roman for it
      {MakeFile(outside, "index.js"), ""},
  };
  Index index(NewFolder("keys-index"), nullptr);
  index->SetRoot(RefOf(root));
  std::vector<std::string> keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FSRef file = RefOfBytes(c.path);
    // For a file below the root, the key is its path from the root.
    Str63 key = index->GetFileKey(file);
    keys.push_back(key.str());
    if (!c.key.empty()) {
      EXPECT_EQ(key.str(), c.key);
    }
    // Every key, hashed or not, ends with the file name part.
    EXPECT_TRUE(key.view().ends_with("/index.js") || key == "index.js") << key.str();
    // Every key but a hashed one leads back to its file.
    FSRef back;
    // key[1] is the first character of the Pascal string. A key starting with '#' holds a hash in
    // place of its leading folders.
    if (key[1] == '#') {
      // A hash can't be turned back into folders, so such a key doesn't resolve.
      EXPECT_FALSE(index->ResolveFile(key, back));
    } else {
      ASSERT_TRUE(index->ResolveFile(key, back));
      EXPECT_EQ(FSCompareFSRefs(&back, &file), noErr);
    }
  }
  // Whole folder names after the hash. Stored indexes hold these keys: the
  // hash of the path below the root is the same from one run to the next.
  EXPECT_EQ(keys[4], "#216e5e828a84/" + longC + "/index.js");
  // The folder with no Mac Roman form shows as question marks after the hash.
  EXPECT_EQ(keys[6], "#cde767a4daa1/?\?\?/index.js");
  // The file outside the root gets a key from the top of the file system, or a hashed key when
  // that is too long.
  EXPECT_TRUE(keys[7][0] == '/' || keys[7][0] == '#') << keys[7];
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  // All eight keys differ, the two long paths included.
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());

  // Without a root, paths are taken from the top of the file system.
  Index noRoot(NewFolder("keys-noroot"), nullptr);
  // No root is set, so the key is the path from the top of the file system.
  Str63 key = noRoot->GetFileKey(RefOf(cases[0].path));
  EXPECT_TRUE(key.view().ends_with("keys/index.js")) << key.str();
  // That key does not start with a slash.
  EXPECT_NE(key[1], '/');
  // An empty ref gives an empty key.
  EXPECT_TRUE(noRoot->GetFileKey(FSRef()).empty());
  FSRef none;
  // A key that climbs out of the root with ".." resolves to nothing.
  EXPECT_FALSE(index->ResolveFile("../keys/index.js", none));
}

TEST(FileSystem, FilesOfOneNameInDifferentFoldersKeepTheirOwnSymbols) {
  TwoOfOneName files("same-names", "Controller.php", "admin");
  // Binds the fixture's members by position; the second FSRef is the file in admin.
  auto& [languages, root, indexFolder, top, admin] = files;
  {
    Index index(indexFolder, languages.collection);
    index->SetRoot(RefOf(root));
    for (auto [file, symbol] : {std::pair{top, "Site"}, std::pair{admin, "Admin"}}) {
      // The keys are "Controller.php" and "admin/Controller.php", so the two files get separate
      // entries.
      Str63 key = index->GetFileKey(file);
      // Neither file is in the index yet, so each counts as modified.
      EXPECT_TRUE(index->GetFileModifiedWithFSRef(file));
      FileDescriptorPtr descriptor = index->Add(key, "");
      EXPECT_EQ(descriptor->symbolTable->library, languages.php);
      index->AddSymbol(descriptor->symbolTable->Add(symbol, "", key, Definition("class")));
      // Both files define "index". Its global stays with the first file, Controller.php, as
      // checked after loading.
      index->AddSymbol(descriptor->symbolTable->Add("index", symbol, key, Definition("method")));
      // Stores each file's current date, so both read back as unmodified.
      descriptor->modifiedDate = FSGetModifiedFileDate(file);
    }
    index->Save();
  }
  Index back(indexFolder, languages.collection);
  // The root is set again on the loaded index, so its keys resolve below it.
  back->SetRoot(RefOf(root));
  EXPECT_EQ(SymbolShape(back->GetSymbolics("Controller.php")), "Site(index)");
  EXPECT_EQ(SymbolShape(back->GetSymbolics("admin/Controller.php")), "Admin(index)");
  EXPECT_EQ(back->GetDescriptor("admin/Controller.php")->symbolTable->library, languages.php);
  EXPECT_EQ(GlobalFile(back.fs, "Admin"), "admin/Controller.php");
  EXPECT_EQ(GlobalFile(back.fs, "index"), "Controller.php");
  for (FSRef file : {top, admin}) {
    EXPECT_FALSE(back->GetFileModifiedWithFSRef(file));
    // Each key is resolved below the root to compare dates, so no search paths are needed.
    EXPECT_FALSE(back->GetFileModified(back->GetFileKey(file)));  // found below the root, no paths needed
  }
  // Cleaning one leaves the other and its global symbols alone.
  back->CleanFile("admin/Controller.php");
  EXPECT_EQ(SymbolShape(back->GetSymbolics("Controller.php")), "Site(index)");
  EXPECT_EQ(GlobalFile(back.fs, "Site"), "Controller.php");
  EXPECT_EQ(GlobalFile(back.fs, "Admin"), "<none>");
}

// An index written when files were keyed by their bare names still loads, and
// the file at the top of the root finds its entry again.
TEST(FileSystem, AnIndexOfBareNamesStillLoads) {
  TwoOfOneName files("bare", "cart.php", "shop");
  auto& [languages, root, indexFolder, top, nested] = files;
  {
    // No root is set, so the file is keyed by its bare name "cart.php".
    Index old(indexFolder, languages.collection);
    AddSymbol(old.fs, "cart.php", "Cart");
    old->GetDescriptor("cart.php")->modifiedDate = FSGetModifiedFileDate(top);
    old->Save();
  }
  Index index(indexFolder, languages.collection);
  index->SetRoot(RefOf(root));
  // With the root set, the top-level file's key is its bare name, which finds the old entry.
  EXPECT_EQ(SymbolShape(index->GetSymbolics(index->GetFileKey(top))), "Cart");
  // Its stored date is still current.
  EXPECT_FALSE(index->GetFileModifiedWithFSRef(top));
  // The nested file's key, with its folder in front, is unknown, so it counts as modified.
  EXPECT_TRUE(index->GetFileModifiedWithFSRef(nested));
  EXPECT_EQ(GlobalFile(index.fs, "Cart"), "cart.php");
}
