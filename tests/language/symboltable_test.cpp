// Symbol tables: placement by parent name, searches and walks, the stored
// record, and Flatten/Expand with damaged lists.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CFArray.h"
#include "CFData.h"
#include "CFPropertyList.h"
#include "CFRef.h"
#include "CFString.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "TSymbolTableUnit.h"
#include "TSyntaxCollectionUnit.h"
#include "fixtures/LanguageText.h"
#include "fixtures/SymbolShape.h"

namespace {

SyntaxStandardData Definition(const char* name, SInt16 style = 6) {
  SyntaxStandardData definition = {};
  definition.definitionName = name;
  definition.styleData.styleIndex = style;
  return definition;
}

struct Table {
  TSymbolTable* t = new TSymbolTable();
  explicit Table(SyntaxLibraryPtr library = nullptr) { t->Create(library); }
  ~Table() { t->Release(); }
  TSymbolTable* operator->() { return t; }
  SymbolInfoPtr Add(const char* name, const char* parent = "") {
    return t->Add(name, parent, "file.php", Definition("function"));
  }
};

void CollectNames(SymbolInfoPtr info, CFTreeRef, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(info->symbolName.str());
}

CFMutableArrayRef MutableCopy(CFTypeRef list) {
  return CFArrayCreateMutableCopy(nullptr, 0, static_cast<CFArrayRef>(list));
}

}  // namespace

TEST(SymbolTable, SymbolsHangUnderTheirNearestNamedAncestor) {
  struct Step {
    const char* name;
    const char* parent;
  };
  struct Case {
    std::vector<Step> steps;
    const char* shape;
  };
  const Case cases[] = {
      // Two methods of A: the second finds A as the ancestor of the first.
      {{{"A", ""}, {"m1", "A"}, {"m2", "A"}}, "A(m1 m2)"},
      // A parent name found nowhere on the path: under the latest symbol.
      {{{"A", ""}, {"m1", "A"}, {"x", "Nope"}}, "A(m1(x))"},
      // The first symbol with a parent name goes to the top level; the next
      // one, whose parent is still nowhere, under it.
      {{{"m", "A"}, {"n", "A"}}, "m(n)"},
      // An empty parent name goes to the top level and becomes the insertion point.
      {{{"A", ""}, {"m1", "A"}, {"B", ""}, {"m2", "A"}}, "A(m1) B(m2)"},
      // Names compare exactly.
      {{{"A", ""}, {"a", ""}, {"m", "A "}}, "A a(m)"},
      // Symbols left behind by a parent found higher up are no ancestors
      // of what follows: "y" is not found from "m".
      {{{"A", ""}, {"x", "Nope"}, {"y", "Nope"}, {"m", "A"}, {"z", "y"}}, "A(x(y) m(z))"},
      // Of two ancestors of one name the nearest holds the symbol.
      {{{"A", ""}, {"B", "A"}, {"A", "B"}, {"m", "A"}}, "A(B(A(m)))"},
  };
  // A table that let go of its path between symbols (as at the end of a
  // parse) places them alike.
  for (bool forget : {false, true})
    for (const Case& c : cases) {
      Table table;
      for (const Step& s : c.steps) {
        if (forget) table->ForgetPath();
        table.Add(s.name, s.parent);
      }
      EXPECT_EQ(SymbolShape(table->GetTable()), c.shape) << c.shape << (forget ? " (path let go)" : "");
    }
}

// A file whose parent names are found nowhere nests every symbol under the
// one before: thousands deep, a parent near the top is still found, and a
// cleaned table starts again from the top.
TEST(SymbolTable, ALongLineOfNestedSymbolsStillFindsItsTop) {
  Table table;
  table.Add("Top");
  for (int i = 0; i < 5000; ++i) table.Add(("f" + std::to_string(i)).c_str(), "Nope");
  table.Add("m", "Top");
  table.Add("n", "f4999");  // no longer an ancestor: under "m"
  CFTreeRef top = CFTreeGetFirstChild(table->GetTable());
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(CFTreeGetChildCount(top), 2);
  CFTreeRef m = CFTreeGetChildAtIndex(top, 1);
  EXPECT_EQ(static_cast<SymbolInfoPtr>(BrackenrowGetNodeData(m))->symbolName.str(), "m");
  EXPECT_EQ(SymbolShape(m), "n");
  table->Clean();
  table.Add("p", "Top");
  table.Add("q", "p");
  EXPECT_EQ(SymbolShape(table->GetTable()), "p(q)");
}

// Of two ancestors of one name, one near the top and one far down the line,
// the nearer holds the symbol; the one near the top is found once the other
// is left behind.
TEST(SymbolTable, TheNearestOfTwoAncestorsFarApartHoldsTheSymbol) {
  Table table;
  table.Add("A");
  std::string shape = "A(";
  for (int i = 0; i < 30; ++i) {
    table.Add(("b" + std::to_string(i)).c_str(), "Nope");
    shape += "b" + std::to_string(i) + "(";
  }
  table.Add("A", "Nope");
  table.Add("m", "A");
  table.Add("n", "b3");
  table.Add("o", "A");
  shape += "A(m)";
  for (int i = 29; i > 3; --i) shape += ")";
  shape += " n)))) o)";
  EXPECT_EQ(SymbolShape(table->GetTable()), shape);
}

TEST(SymbolTable, AddFillsTheRecordAndItsNode) {
  Table table;
  SymbolInfoPtr a = table.Add("A");
  std::string longName(80, 'n');
  SymbolInfoPtr m = table->Add(longName.c_str(), "A", "cart.php",
                               Definition("a-definition-name-longer-than-thirty-one", 7));
  EXPECT_EQ(m->symbolName.len(), 63);
  EXPECT_EQ(m->definitionName.str(), std::string("a-definition-name-longer-than-thirty-one").substr(0, 31));
  EXPECT_EQ(m->styleIndex, 7);
  EXPECT_EQ(m->fileName.str(), "cart.php");
  EXPECT_TRUE(m->source.empty());
  EXPECT_TRUE(table->modified);

  CFTreeRef aNode = CFTreeGetFirstChild(table->GetTable());
  NodeInfoPtr aRecord = BrackenrowGetNode(aNode);
  NodeInfoPtr mRecord = BrackenrowGetNode(CFTreeGetFirstChild(aNode));
  EXPECT_EQ(aRecord->DATA, a);
  EXPECT_EQ(aRecord->INDEX, 1);
  EXPECT_EQ(aRecord->PARENT, 0);
  EXPECT_EQ(mRecord->INDEX, 2);
  EXPECT_EQ(mRecord->PARENT, 1);
  EXPECT_EQ(mRecord->DATATYPE, UInt32('SYMB'));
  EXPECT_EQ(mRecord->DATALENGTH, 360);
  EXPECT_FALSE(mRecord->CONTAINER);
}

TEST(SymbolTable, FindAndApplyVisitChildrenBeforeTheirContainer) {
  Table table;
  SymbolInfoPtr emptyResult = reinterpret_cast<SymbolInfoPtr>(1);
  EXPECT_FALSE(table->Find("f", emptyResult));
  EXPECT_EQ(emptyResult, nullptr);

  SymbolInfoPtr outer = table.Add("f");
  SymbolInfoPtr inner = table.Add("f", "f");
  table.Add("g", "f");
  table.Add("h");
  SymbolInfoPtr found = nullptr;
  EXPECT_TRUE(table->Find("f", found));
  EXPECT_EQ(found, inner);
  EXPECT_NE(found, outer);
  EXPECT_FALSE(table->Find("F", found));
  EXPECT_EQ(found, nullptr);

  std::vector<std::string> names;
  table->ApplyFunction(CollectNames, &names);
  EXPECT_EQ(names, (std::vector<std::string>{"g", "f", "f", "h"}));
}

TEST(SymbolTable, CleanKeepsTheCounterAndExpandCountsNodesRead) {
  Table table;
  table.Add("a");
  table.Add("b", "a");
  Ref list(table->Flatten());
  EXPECT_FALSE(table->modified);
  table->Clean();
  EXPECT_TRUE(table->modified);
  EXPECT_EQ(CFTreeGetChildCount(table->GetTable()), 0);
  EXPECT_EQ(table->insertionPoint, nullptr);
  table.Add("c", "a");  // after Clean a parent name leads to the top level
  EXPECT_EQ(SymbolShape(table->GetTable()), "c");
  EXPECT_EQ(BrackenrowGetNode(CFTreeGetFirstChild(table->GetTable()))->INDEX, 3);

  EXPECT_TRUE(table->Expand(list.get()));
  EXPECT_EQ(table->counter, 5);
  EXPECT_EQ(SymbolShape(table->GetTable()), "a(b)");
  EXPECT_EQ(table->insertionPoint, nullptr);

  Table empty;
  Ref none(empty->Flatten());
  ASSERT_TRUE(none);
  EXPECT_EQ(CFArrayGetCount(none.array()), 0);
}

TEST(SymbolTable, StoredImageIsFixedAndLibraryComesFromTheTable) {
  SyntaxLibraryRec libraryA = {}, libraryB = {};
  Table table(&libraryA);
  SymbolInfoPtr s = table->Add("Cart", "", "cart.php", Definition("class", 0x0102));
  s->source = "class Cart extends Base";
  Ref list(table->Flatten());
  ASSERT_EQ(CFArrayGetCount(list.array()), 1);
  auto element = static_cast<CFDataRef>(CFArrayGetValueAtIndex(list.array(), 0));
  ASSERT_EQ(CFDataGetLength(element), 32 + 360);
  const UInt8* image = CFDataGetBytePtr(element) + 32;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image), 5), "\x04" "Cart");
  EXPECT_EQ(image[128], 0x01);
  EXPECT_EQ(image[129], 0x02);
  EXPECT_EQ(image[130], 5);  // "class"
  EXPECT_EQ(image[162], 23);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image + 292), 8), "cart.php");
  for (int i = 355; i < 360; ++i) EXPECT_EQ(image[i], 0) << i;
  EXPECT_EQ(s->styleIndex, 0x0102);  // the live record is untouched

  Table other(&libraryB);
  ASSERT_TRUE(other->Expand(list.get()));
  auto back = static_cast<SymbolInfoPtr>(BrackenrowGetNodeData(CFTreeGetFirstChild(other->GetTable())));
  EXPECT_EQ(back->library, &libraryB);
  EXPECT_EQ(back->styleIndex, 0x0102);
  EXPECT_EQ(back->source.str(), "class Cart extends Base");
  EXPECT_EQ(back->definitionName.str(), "class");
}

// Packed copies give back every field, at full length and empty alike.
TEST(SymbolTable, PackedCopiesGiveBackTheirRecords) {
  SymbolInfo full{}, empty{}, method{};
  full.symbolName = Str63(std::string(63, 'n'));
  full.parentName = Str63(std::string(63, 'p'));
  full.styleIndex = -2;
  full.definitionName = Str31(std::string(31, 'd'));
  full.source = SymbolSource(std::string(127, 's'));
  full.fileName = Str63(std::string(63, 'f'));
  method.symbolName = "bravo";
  method.parentName = "Zed";
  method.styleIndex = 0x0102;
  method.definitionName = "function";
  method.source = "function bravo(";
  method.fileName = "sort.php";
  PackedSymbolList list;
  for (const SymbolInfo* s : {&full, &empty, &method}) list.Append(*s);
  list.Trim();
  ASSERT_EQ(list.Count(), 3u);
  int i = 0;
  for (const SymbolInfo* s : {&full, &empty, &method}) {
    SCOPED_TRACE(i);
    SymbolInfo back{};
    back.symbolName = "left over";
    ASSERT_TRUE(list.Get(size_t(i), back));
    EXPECT_EQ(back.symbolName, s->symbolName);
    EXPECT_EQ(back.parentName, s->parentName);
    EXPECT_EQ(back.styleIndex, s->styleIndex);
    EXPECT_EQ(back.definitionName, s->definitionName);
    EXPECT_EQ(back.source, s->source);
    EXPECT_EQ(back.fileName, s->fileName);
    EXPECT_EQ(list.Name(size_t(i)), s->symbolName.view());
    ++i;
  }
  SymbolInfo untouched{};
  untouched.symbolName = "kept";
  EXPECT_FALSE(list.Get(3, untouched));
  EXPECT_EQ(untouched.symbolName.str(), "kept");
  EXPECT_TRUE(list.Name(3).empty());
  // File, parent and definition names are kept once however many symbols
  // name them, and any number of them stays apart (the first names again,
  // after the list was trimmed, too).
  for (int n = 0; n < 300; ++n) {
    SymbolInfo s{};
    s.symbolName = Str63("s" + std::to_string(n));
    s.parentName = Str63(n % 5 == 0 ? "Zed" : "class" + std::to_string(n % 170));
    s.definitionName = Str31(n % 2 ? "function" : "method");
    s.fileName = Str63("file" + std::to_string(n % 200) + ".php");
    list.Append(s);
  }
  for (int n = 0; n < 300; ++n) {
    SymbolInfo back{};
    ASSERT_TRUE(list.Get(size_t(3 + n), back));
    EXPECT_EQ(back.symbolName.str(), "s" + std::to_string(n));
    EXPECT_EQ(back.parentName.str(), n % 5 == 0 ? "Zed" : "class" + std::to_string(n % 170));
    EXPECT_EQ(back.definitionName.str(), n % 2 ? "function" : "method");
    EXPECT_EQ(back.fileName.str(), "file" + std::to_string(n % 200) + ".php");
  }
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

TEST(SymbolTable, ExpandLeavesOutRecordsOfTheWrongTypeOrSize) {
  Table table;
  table.Add("keep");
  table.Add("child", "keep");
  Ref good(table->Flatten());
  CFMutableArrayRef list = MutableCopy(good.get());
  Ref holder(list);

  // A record of another type, one cut short, one that is no data, and one
  // whose name claims 200 characters in its 63-character field.
  std::vector<UInt8> bytes(CFDataGetBytePtr(static_cast<CFDataRef>(CFArrayGetValueAtIndex(list, 0))),
                           CFDataGetBytePtr(static_cast<CFDataRef>(CFArrayGetValueAtIndex(list, 0))) + 392);
  std::vector<UInt8> wrongType = bytes;
  wrongType[12] = 'T';  // "TEXT" in place of "SYMB"
  wrongType[13] = 'E';
  wrongType[14] = 'X';
  wrongType[15] = 'T';
  std::vector<UInt8> claims = bytes;
  claims[3] = 9;        // INDEX 9
  claims[32] = 200;     // name length
  Ref a(CFDataCreate(nullptr, wrongType.data(), 392));
  Ref b(CFDataCreate(nullptr, bytes.data(), 391));
  Ref c(CFDataCreate(nullptr, claims.data(), 392));
  CFArrayAppendValue(list, a.get());
  CFArrayAppendValue(list, b.get());
  CFArrayAppendValue(list, CFSTR("text"));
  CFArrayAppendValue(list, c.get());

  Table back;
  EXPECT_FALSE(back->Expand(list));
  EXPECT_EQ(CFTreeGetChildCount(back->GetTable()), 2);
  auto claimed = static_cast<SymbolInfoPtr>(BrackenrowGetNodeData(CFTreeGetChildAtIndex(back->GetTable(), 1)));
  EXPECT_EQ(claimed->symbolName.len(), 63);

  // A list that is not an array leaves an empty, usable table.
  Table refused;
  refused.Add("old");
  EXPECT_FALSE(refused->Expand(CFSTR("not a list")));
  EXPECT_EQ(CFTreeGetChildCount(refused->GetTable()), 0);
  refused.Add("new");
  EXPECT_EQ(SymbolShape(refused->GetTable()), "new");
}

TEST(SymbolTable, IndexesStayUniqueWhenStoredIndexesReachTheTop) {
  Table source;
  source.Add("a");
  Ref list(source->Flatten());
  CFMutableArrayRef changed = MutableCopy(list.get());
  Ref holder(changed);
  std::vector<UInt8> bytes(CFDataGetBytePtr(static_cast<CFDataRef>(CFArrayGetValueAtIndex(changed, 0))),
                           CFDataGetBytePtr(static_cast<CFDataRef>(CFArrayGetValueAtIndex(changed, 0))) + 392);
  bytes[0] = 0x7f;
  bytes[1] = bytes[2] = bytes[3] = 0xff;
  Ref top(CFDataCreate(nullptr, bytes.data(), 392));
  CFArraySetValueAtIndex(changed, 0, top.get());

  Table table;
  ASSERT_TRUE(table->Expand(changed));
  table.Add("b", "a");
  table.Add("c");
  std::vector<SInt32> indexes;
  for (CFTreeRef n = CFTreeGetFirstChild(table->GetTable()); n != nullptr; n = CFTreeGetNextSibling(n)) {
    indexes.push_back(BrackenrowGetNode(n)->INDEX);
    for (CFTreeRef m = CFTreeGetFirstChild(n); m != nullptr; m = CFTreeGetNextSibling(m)) {
      indexes.push_back(BrackenrowGetNode(m)->INDEX);
      EXPECT_EQ(BrackenrowGetNode(m)->PARENT, BrackenrowGetNode(n)->INDEX);
    }
  }
  ASSERT_EQ(indexes.size(), 3u);
  EXPECT_NE(indexes[0], indexes[1]);
  EXPECT_NE(indexes[1], indexes[2]);
  EXPECT_NE(indexes[0], indexes[2]);
  for (SInt32 i : indexes) EXPECT_GT(i, 0);
}

TEST(SymbolTable, DisplayNameOfAMethodNamesItsClass) {
  const char* languageFile =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
      "<key>class: expression</key><dict>"
      "<key>define: method</key><dict><key>icon</key><string>sxMT</string>"
      "<key>expression</key><string>function *(</string></dict>"
      "<key>define: function</key><dict><key>icon</key><string>sxFU</string>"
      "<key>expression</key><string>function *(</string></dict>"
      "</dict></dict></plist>";
  TSyntaxCollection* collection = CreateSyntaxCollection(nullptr);
  SyntaxLibraryPtr library = LoadLanguageText(collection, "fixture", languageFile);
  ASSERT_NE(library, nullptr);

  Table table(library);
  table.Add("Cart");
  SymbolInfoPtr method = table->Add("add", "Cart", "cart.php", Definition("method"));
  SymbolInfoPtr function = table->Add("helper", "", "cart.php", Definition("function"));
  ASSERT_NE(GetSymbolDefinition(method), nullptr);
  EXPECT_EQ(GetSymbolDisplayName(method).str(), "Cart_add");
  EXPECT_EQ(GetSymbolDisplayName(function).str(), "helper");
  method->library = nullptr;
  EXPECT_EQ(GetSymbolDefinition(method), nullptr);
  EXPECT_EQ(GetSymbolDisplayName(method).str(), "add");
  // A long class name is cut with the whole at 63 characters.
  method->library = library;
  method->parentName = std::string(63, 'C').c_str();
  EXPECT_EQ(GetSymbolDisplayName(method).len(), 63);
  TObject::Free(collection);
}

// Names are handed out again from the few a thread used last: names that
// differ only in their length, and more names than are remembered, must
// each read back as themselves and share one copy with their equals, on any
// thread.
TEST(SymbolTable, SharedNamesReadBackAndShareOneCopyOnEveryThread) {
  const std::vector<std::string> names = {"ab", "abc", "a", "abcd", "x", "ab", "y", "z", "w", "abc", "v", "a"};
  auto check = [&](std::vector<const void*>& copies) {
    for (int round = 0; round < 3; ++round)
      for (const std::string& name : names) {
        SharedName<63> shared{std::string_view(name)};
        EXPECT_EQ(shared.str(), name);
        copies.push_back(&shared.get());
      }
  };
  std::vector<const void*> here, there;
  check(here);
  std::thread other([&] { check(there); });
  other.join();
  ASSERT_EQ(here.size(), there.size());
  for (size_t i = 0; i < here.size(); ++i) {
    EXPECT_EQ(here[i], there[i]) << names[i % names.size()];
    EXPECT_EQ(here[i], here[i % names.size()]) << names[i % names.size()];
  }
  EXPECT_NE(here[0], here[1]);
  EXPECT_TRUE(SharedName<63>(std::string_view("")).empty());
}

// A table's records and nodes go back when the table is let go: its records
// are refused from then on, the next table's records take their room and
// keep their own fields, and the heap holds no more than before.
TEST(SymbolTable, ATableLetGoGivesItsRoomToTheNext) {
  auto fill = [](Table& table, const char* prefix, std::vector<SymbolInfoPtr>& made) {
    // Classes of nine methods each; every table names its classes alike.
    for (int i = 0; i < 3000; ++i) {
      const std::string name = (i % 10 == 0 ? "C" : prefix) + std::to_string(i);
      const std::string parent = i % 10 == 0 ? "" : "C" + std::to_string(i - i % 10);
      SymbolInfoPtr info = table.Add(name.c_str(), parent.c_str());
      ASSERT_NE(info, nullptr);
      info->source = SymbolSource((name + " {").c_str());
      made.push_back(info);
    }
  };
  {
    Table warm;  // names shared for good are made here, before the count
    std::vector<SymbolInfoPtr> made;
    fill(warm, "w", made);
  }
  std::vector<SymbolInfoPtr> first, second;
  first.reserve(3000);
  second.reserve(3000);
  const size_t before = mallinfo2().uordblks;
  auto* table = new Table();
  fill(*table, "a", first);
  for (SymbolInfoPtr info : first) {
    ASSERT_TRUE(IsPointerValid(reinterpret_cast<Ptr>(info)));
    ASSERT_EQ(GetPtrSize(reinterpret_cast<Ptr>(info)), Size(sizeof(SymbolInfo)));
  }
  delete table;
  for (SymbolInfoPtr info : first) ASSERT_FALSE(IsPointerValid(reinterpret_cast<Ptr>(info)));

  auto* again = new Table();
  Table& next = *again;
  fill(next, "b", second);
  std::vector<std::string> names;
  next->ApplyFunction(CollectNames, &names);
  ASSERT_EQ(names.size(), second.size());
  std::vector<std::string>().swap(names);
  for (size_t i = 0; i < second.size(); ++i) {
    const std::string name = (i % 10 == 0 ? "C" : "b") + std::to_string(i);
    ASSERT_EQ(second[i]->symbolName.str(), name);
    ASSERT_EQ(second[i]->source.str(), name + " {");
    ASSERT_EQ(second[i]->fileName.str(), "file.php");
    ASSERT_EQ(second[i]->parentName.str(), i % 10 == 0 ? "" : "C" + std::to_string(i - i % 10));
  }
  EXPECT_EQ(CFTreeGetChildCount(next->GetTable()), 300);
  delete again;
  if (before == 0) return;  // a sanitizer's heap keeps no figures
  EXPECT_LT(mallinfo2().uordblks, before + 4096);
}
