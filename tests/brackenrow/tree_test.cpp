// The tree model: node records and their ownership, walks, and the
// property-list form (its byte layout, round trips and hostile lists).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CFArray.h"
#include "CFData.h"
#include "CFDictionary.h"
#include "CFPropertyList.h"
#include "CFRef.h"
#include "CFString.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "brackenrow/Brackenrow.h"
#include "FileBytes.h"

namespace {

// Borrows the tree held by r without retaining or releasing it, so the result is usable only while
// r still holds the tree.
CFTreeRef TreeOf(const Ref& r) { return static_cast<CFTreeRef>(const_cast<void*>(r.get())); }

// Copies the bytes into a new Ptr block whose size is exactly the string length, so GetPtrSize
// later reports the payload length, which PayloadOf relies on.
Ptr Payload(const std::string& bytes) { return NewPtrCopy(bytes.data(), Size(bytes.size())); }

// Makes a node for a new record under parent (the parent keeps the only
// reference) and returns it.
CFTreeRef AddNode(CFTreeRef parent, SInt32 index, const std::string* payload = nullptr,
                  UInt32 type = 'TEXT', Boolean container = false) {
  // With no payload the record gets nil DATA and a length of 0.
  Ptr data = payload ? Payload(*payload) : nullptr;
  SInt32 length = payload ? SInt32(payload->size()) : 0;
  // The new record's PARENT is the parent record's INDEX, or 0 when the parent has no record, as
  // with the bare root from BrackenrowCreateTree(nullptr).
  NodeInfoPtr record = BrackenrowNewNode(data, length, type, index, BrackenrowGetNode(parent)
                                                                         ? BrackenrowGetNode(parent)->INDEX
                                                                         : 0,
                                         container);
  CFTreeRef node = BrackenrowCreateTree(record);
  CFTreeAppendChild(parent, node);
  // After CFTreeAppendChild the parent holds a reference, so dropping the creation reference
  // leaves the node alive only through its parent; the returned pointer is borrowed.
  CFRelease(node);
  return node;
}

// Gives -1 for a node without a record, such as the bare root, so Shape and the walk tests can
// tell it from real indexes.
SInt32 IndexOf(CFTreeRef node) {
  NodeInfoPtr record = BrackenrowGetNode(node);
  return record ? record->INDEX : -1;
}

std::string PayloadOf(CFTreeRef node) {
  NodeInfoPtr record = BrackenrowGetNode(node);
  // "<nil>" marks a missing record or payload so comparisons stay on plain strings.
  if (record == nullptr || record->DATA == nullptr) return "<nil>";
  // The length comes from the payload block's own size, not DATALENGTH, so a DATALENGTH altered by
  // a test does not change what is read.
  return std::string(static_cast<const char*>(record->DATA), size_t(GetPtrSize(static_cast<Ptr>(record->DATA))));
}

// The tree as text: "index(child child ...)" per node, payloads in brackets.
std::string Shape(CFTreeRef tree) {
  std::string out;
  // Only the children of tree are printed, never tree itself; the recursion adds the parentheses,
  // so SampleTree prints as "1(2(4) 3) 5(6)".
  for (CFTreeRef c = CFTreeGetFirstChild(tree); c != nullptr; c = CFTreeGetNextSibling(c)) {
    if (!out.empty()) out += " ";
    out += std::to_string(IndexOf(c));
    if (CFTreeGetChildCount(c) > 0) out += "(" + Shape(c) + ")";
  }
  return out;
}

// 1 "root-a" (2 "b"(4), 3), 5 "e"(6 "f")
CFTreeRef SampleTree() {
  static const std::string a = "root-a", b = "b", e = "e", f = "f";
  // The root carries no record; nodes 1 and 5 below are containers with payloads, and nodes 4 and
  // 3 have no payload.
  CFTreeRef root = BrackenrowCreateTree(nullptr);
  CFTreeRef n1 = AddNode(root, 1, &a, 'TEXT', true);
  CFTreeRef n2 = AddNode(n1, 2, &b);
  AddNode(n2, 4);
  AddNode(n1, 3);
  CFTreeRef n5 = AddNode(root, 5, &e, 'TEXT', true);
  AddNode(n5, 6, &f);
  return root;
}

// Builds one raw list element: a 32-byte header of big-endian words with INDEX at byte 0, PARENT
// at 4, type at 12 and length at 20, all else zero, followed by the payload bytes; length is
// passed separately so it can disagree with the payload.
CFDataRef MakeElement(SInt32 index, SInt32 parent, const std::string& payload = "", SInt32 length = 0) {
  std::vector<UInt8> bytes(32, 0);
  auto put32 = [&](int at, UInt32 v) {
    // Writes the most significant byte first, so 'TEXT' lands as the bytes T, E, X, T.
    for (int i = 0; i < 4; ++i) bytes[at + i] = UInt8(v >> (24 - 8 * i));
  };
  put32(0, UInt32(index));
  put32(4, UInt32(parent));
  put32(12, 'TEXT');
  put32(20, UInt32(length));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
}

// The array retains each element and the caller's reference is then released, so MakeList consumes
// the CFDataRefs it is given; the caller owns the returned array.
CFArrayRef MakeList(const std::vector<CFDataRef>& elements) {
  CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (CFDataRef e : elements) {
    CFArrayAppendValue(list, e);
    CFRelease(e);
  }
  return list;
}

// The unnamed ofstream is destroyed at the end of its statement, so the file is closed and flushed
// before the path is returned; existing contents are truncated.
std::string TempFile(const char* name, const std::string& contents) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/brackenrow-" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
  return path;
}

// Uses EXPECT rather than ASSERT, so a path that cannot be resolved is reported but a zeroed FSRef
// is still returned.
FSRef RefOf(const std::string& path) {
  FSRef ref = {};
  EXPECT_TRUE(FSGetPathRef(Str255(path), ref)) << path;
  return ref;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records and ownership

struct ReleaseLog {
  // Each entry is the first three payload bytes, a colon and the record's type as text, such as
  // "abc:TEXT".
  std::vector<std::string> calls;
};

// Reads exactly three bytes of data, so it may only be attached to records whose payload has at
// least three bytes.
void LogRelease(void* data, UInt32 type, void* context) {
  auto* log = static_cast<ReleaseLog*>(context);
  log->calls.push_back(std::string(static_cast<const char*>(data), 3) + ":" + std::string(FCCToString(type).view()));
}

TEST(TreeRecords, NodeOwnsRecordAndPayloadAndCallsItsRelease) {
  ReleaseLog log;
  CFTreeRef root = BrackenrowCreateTree(nullptr);
  // A tree made without a record reports nil as its node.
  EXPECT_EQ(BrackenrowGetNode(root), nullptr);

  NodeInfoPtr withRelease = BrackenrowNewNode(Payload("abc"), 3, 'TEXT', 1, 0, true);
  withRelease->RELEASE = LogRelease;
  withRelease->CONTEXT = &log;
  // PARENT is stored as given (1 here), while GROUP and OPEN start at 0 and false.
  NodeInfoPtr without = BrackenrowNewNode(Payload("xyz"), 3, 'DATA', 2, 1, false);
  // The DATA pointer is saved now because the record holding it is freed when the tree goes.
  void* withoutData = without->DATA;
  EXPECT_EQ(without->PARENT, 1);
  EXPECT_EQ(without->GROUP, 0);
  EXPECT_FALSE(without->OPEN);

  CFTreeRef a = BrackenrowCreateTree(withRelease);
  CFTreeRef b = BrackenrowCreateTree(without);
  // This builds the ownership chain root → a → b; after both CFRelease calls only root's reference
  // keeps a and b alive.
  CFTreeAppendChild(a, b);
  CFRelease(b);
  CFTreeAppendChild(root, a);
  CFRelease(a);
  // BrackenrowGetNodeData hands back the record's DATA pointer itself.
  EXPECT_EQ(BrackenrowGetNodeData(b), withoutData);

  // Releasing root frees the whole chain, and only the record with a RELEASE callback logs a call.
  CFRelease(root);
  EXPECT_EQ(log.calls, std::vector<std::string>{"abc:TEXT"});
  // A nil RELEASE still frees the payload and the record.
  EXPECT_FALSE(IsPointerValid(static_cast<Ptr>(withoutData)));
  EXPECT_FALSE(IsPointerValid(reinterpret_cast<Ptr>(without)));
  EXPECT_FALSE(IsPointerValid(reinterpret_cast<Ptr>(withRelease)));
}

TEST(TreeRecords, ForeignPayloadIsNeitherFreedNorReleased) {
  ReleaseLog log;
  // The payload is a static array rather than a Ptr block; the tree frees its record but neither
  // frees this data nor calls RELEASE on it.
  static char foreign[4] = "abc";
  NodeInfoPtr record = BrackenrowNewNode(foreign, 3, 'TEXT', 1, 0, false);
  record->RELEASE = LogRelease;
  record->CONTEXT = &log;
  CFRelease(BrackenrowCreateTree(record));
  EXPECT_TRUE(log.calls.empty());
  EXPECT_FALSE(IsPointerValid(reinterpret_cast<Ptr>(record)));
}

// ---------------------------------------------------------------------------
// Walks

TEST(TreeWalks, LookupByIndexTestsChildrenFirstAndMissReturnsTree) {
  Ref tree(SampleTree());
  auto root = TreeOf(tree);
  // Both index 0 and an index present nowhere give back the tree searched, not nil.
  EXPECT_EQ(CFTreeRecurseGetChildAtIndex(root, 0), root);
  EXPECT_EQ(CFTreeRecurseGetChildAtIndex(root, 99), root);
  EXPECT_EQ(IndexOf(CFTreeRecurseGetChildAtIndex(root, 4)), 4);
  EXPECT_EQ(IndexOf(CFTreeRecurseGetChildAtIndex(root, 6)), 6);

  // A container 7 holding a child 7: the child is found.
  CFTreeRef c7 = AddNode(root, 7);
  CFTreeRef child7 = AddNode(c7, 7);
  // The deeper child 7 is returned rather than container 7 itself, which shows children being
  // tested before the node that holds them.
  EXPECT_EQ(CFTreeRecurseGetChildAtIndex(root, 7), child7);
  // Searching from a subtree never reports the subtree itself.
  EXPECT_EQ(CFTreeRecurseGetChildAtIndex(child7, 7), child7);
}

struct Visit {
  // Collects the INDEX of each node offered to a callback, in the order offered.
  std::vector<SInt32> seen;
  SInt32 accept = 0;
};

void RecordVisit(CFTreeRef, NodeInfoPtr node, void* context) {
  static_cast<Visit*>(context)->seen.push_back(node->INDEX);
}

// Checks that the data argument is the node's own DATA, and accepts only the node whose INDEX
// equals the SInt32 that query points to.
Boolean AcceptIndex(CFTreeRef, void* query, NodeInfoPtr node, void* data, void* context) {
  auto* visit = static_cast<Visit*>(context);
  visit->seen.push_back(node->INDEX);
  EXPECT_EQ(data, node->DATA);
  return node->INDEX == *static_cast<SInt32*>(query);
}

TEST(TreeWalks, ApplyAndSearchVisitContainersBeforeChildren) {
  Ref tree(SampleTree());
  auto root = TreeOf(tree);

  Visit all;
  // With recursion on, the order is depth-first with each node before its children: 1, 2, 4, 3, 5,
  // 6.
  CFTreeApplyFunctionToAllChildren(root, RecordVisit, true, &all);
  EXPECT_EQ(all.seen, (std::vector<SInt32>{1, 2, 4, 3, 5, 6}));
  Visit top;
  // With recursion off, only the direct children of root are visited.
  CFTreeApplyFunctionToAllChildren(root, RecordVisit, false, &top);
  EXPECT_EQ(top.seen, (std::vector<SInt32>{1, 5}));

  // Only nodes with a payload are offered; the first acceptance ends it.
  SInt32 want = 6;
  Visit search;
  EXPECT_EQ(IndexOf(BrackenrowSearch(root, AcceptIndex, &want, &search)), 6);
  // Nodes 4 and 3 have no payload and are skipped, and the search stops at the first acceptance,
  // node 6.
  EXPECT_EQ(search.seen, (std::vector<SInt32>{1, 2, 5, 6}));
  want = 4;  // node 4 has no payload
  // search.seen keeps growing across both searches; only the nil result is checked here.
  EXPECT_EQ(BrackenrowSearch(root, AcceptIndex, &want, &search), nullptr);
}

void DetachNode(CFTreeRef tree, NodeInfoPtr node, void* context) {
  static_cast<Visit*>(context)->seen.push_back(node->INDEX);
  // Removes node 2 from its parent while the walk is on it.
  if (node->INDEX == 2) CFTreeRemove(tree);
}

TEST(TreeWalks, ApplierThatDetachesItsNodeEndsTheWalkSafely) {
  Ref tree(SampleTree());
  Visit visit;
  CFTreeApplyFunctionToAllChildren(TreeOf(tree), DetachNode, true, &visit);
  // The walk ends at the detaching node, so node 3 and everything after it are never visited even
  // though they remain in the tree.
  EXPECT_EQ(visit.seen, (std::vector<SInt32>{1, 2}));
  EXPECT_EQ(Shape(TreeOf(tree)), "1(3) 5(6)");
}

TEST(TreeWalks, VeryDeepTreesAreWalkedWithoutRecursion) {
  CFTreeRef root = BrackenrowCreateTree(nullptr);
  CFTreeRef node = root;
  const SInt32 depth = 200000;
  // Each new node hangs under the previous one, giving a single chain 200000 deep whose last node
  // is node.
  for (SInt32 i = 1; i <= depth; ++i) node = AddNode(node, i);
  EXPECT_EQ(CFTreeRecurseGetChildAtIndex(root, 1), CFTreeGetFirstChild(root));
  EXPECT_EQ(CFTreeRecurseGetChildAtIndex(root, depth), node);
  Visit visit;
  CFTreeApplyFunctionToAllChildren(root, RecordVisit, true, &visit);
  EXPECT_EQ(visit.seen.size(), size_t(depth));
  EXPECT_EQ(visit.seen.back(), depth);
  // The conversion to a list and the rebuild from it must also cope with a chain this deep.
  Ref list(CFTreeConvertToProperyList(root, nullptr, nullptr));
  Ref back(CFTreeCreateFromPropertyList(list.get(), nullptr, nullptr));
  ASSERT_TRUE(back);
  EXPECT_EQ(IndexOf(CFTreeRecurseGetChildAtIndex(TreeOf(back), depth)), depth);
  // root is not held in a Ref, so it is released here by hand.
  CFRelease(root);
}

// The array copy calls this once per payload with direction 1; context counts the calls.
void SwapFirstTwo(void* data, SInt16 direction, void* context) {
  EXPECT_EQ(direction, 1);
  ++*static_cast<int*>(context);
  auto* p = static_cast<char*>(data);
  // The size guard leaves payloads shorter than two bytes untouched.
  if (GetPtrSize(p) >= 2) std::swap(p[0], p[1]);
}

TEST(TreeWalks, ArrayCopyCopiesEveryPayloadAndSwapsOnlyTheCopy) {
  Ref bare(BrackenrowCreateTree(nullptr));
  // A tree with no children gives nil rather than an empty array.
  EXPECT_EQ(CFTreeCreateArrayCopy(TreeOf(bare), nullptr, nullptr), nullptr);

  Ref tree(SampleTree());
  auto root = TreeOf(tree);
  int calls = 0;
  Ref copy(CFTreeCreateArrayCopy(root, SwapFirstTwo, &calls));
  ASSERT_TRUE(copy);
  // One element per node, in walk order, so element 0 belongs to node 1.
  ASSERT_EQ(CFArrayGetCount(copy.array()), 6);
  auto first = static_cast<CFDataRef>(CFArrayGetValueAtIndex(copy.array(), 0));
  // "root-a" with its first two bytes swapped reads "orot-a".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(first)), size_t(CFDataGetLength(first))),
            "orot-a");
  // The swap touched only the copy; the tree's own payload is unchanged.
  EXPECT_EQ(PayloadOf(CFTreeGetFirstChild(root)), "root-a");
  EXPECT_EQ(calls, 4);  // nodes without a payload give empty data, unswapped
}

// ---------------------------------------------------------------------------
// The property-list form

TEST(TreeList, RecordsAreStoredAsBigEndianHeadersFollowedByPayload) {
  CFTreeRef root = BrackenrowCreateTree(nullptr);
  std::string abc = "abc";
  CFTreeRef container = AddNode(root, 1, &abc, 'TEXT', true);
  BrackenrowGetNode(container)->GROUP = 3;
  BrackenrowGetNode(container)->OPEN = true;
  ReleaseLog log;
  // RELEASE and CONTEXT are set only to show that they are not carried into the stored header.
  BrackenrowGetNode(container)->RELEASE = LogRelease;  // pointer words are not stored
  BrackenrowGetNode(container)->CONTEXT = &log;
  AddNode(container, 2);

  Ref list(CFTreeConvertToProperyList(root, nullptr, nullptr));
  ASSERT_TRUE(list);
  ASSERT_EQ(CFArrayGetCount(list.array()), 2);
  auto first = static_cast<CFDataRef>(CFArrayGetValueAtIndex(list.array(), 0));
  auto second = static_cast<CFDataRef>(CFArrayGetValueAtIndex(list.array(), 1));
  // 32 header bytes plus the 3 payload bytes; node 2 has no payload, so its element is the bare
  // 32-byte header.
  ASSERT_EQ(CFDataGetLength(first), 35);
  ASSERT_EQ(CFDataGetLength(second), 32);
  // INDEX 1 sits at bytes 0–3, PARENT 0 at 4–7, GROUP 3 as a 16-bit word at 8–9, two flag bytes at
  // 10–11, the type at 12–15, zeros at 16–19, length 3 at 20–23, zeros at 24–31, then the payload.
  const UInt8 expected[35] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 3, 1, 1, 'T', 'E', 'X', 'T', 0, 0,
                              0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'};
  EXPECT_EQ(std::memcmp(CFDataGetBytePtr(first), expected, 35), 0);
  // Only the first two words are checked: INDEX 2 and PARENT 1.
  const UInt8 parent[8] = {0, 0, 0, 2, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(CFDataGetBytePtr(second), parent, 8), 0);

  CFRelease(root);
  // Converting a nil tree gives nil.
  EXPECT_EQ(CFTreeConvertToProperyList(nullptr, nullptr, nullptr), nullptr);
}

TEST(TreeList, FileRoundTripKeepsShapeAndFieldsAndClearsPointers) {
  Ref tree(SampleTree());
  auto root = TreeOf(tree);
  BrackenrowGetNode(CFTreeGetFirstChild(root))->GROUP = -2;
  BrackenrowGetNode(CFTreeGetFirstChild(root))->OPEN = true;
  BrackenrowGetNode(CFTreeGetFirstChild(root))->CONTEXT = &tree;
  // A record without a payload keeps the length it was given.
  BrackenrowGetNode(CFTreeRecurseGetChildAtIndex(root, 3))->DATALENGTH = 77;

  // An empty file is created first so that the path exists when RefOf resolves it.
  std::string path = TempFile("roundtrip.plist", "");
  FSRef ref = RefOf(path);
  CFTreeWritePropertyList(ref, root, nullptr, nullptr);
  // The file is written as an XML property list whose top object is an array.
  EXPECT_NE(ReadFile(path).find("<array>"), std::string::npos);

  Ref back(CFTreeReadPropertyList(ref, nullptr, nullptr));
  ASSERT_TRUE(back);
  auto copy = TreeOf(back);
  // As with any tree built by these calls, the root has no record of its own.
  EXPECT_EQ(BrackenrowGetNode(copy), nullptr);
  EXPECT_EQ(Shape(copy), "1(2(4) 3) 5(6)");
  NodeInfoPtr first = BrackenrowGetNode(CFTreeGetFirstChild(copy));
  EXPECT_EQ(first->GROUP, -2);
  EXPECT_TRUE(first->OPEN);
  EXPECT_TRUE(first->CONTAINER);
  EXPECT_EQ(first->DATATYPE, UInt32('TEXT'));
  // 6 is the length of "root-a".
  EXPECT_EQ(first->DATALENGTH, 6);
  // Pointer fields are not stored, so they come back nil even though CONTEXT was set before
  // writing.
  EXPECT_EQ(first->RELEASE, nullptr);
  EXPECT_EQ(first->CONTEXT, nullptr);
  EXPECT_EQ(PayloadOf(CFTreeGetFirstChild(copy)), "root-a");
  EXPECT_EQ(PayloadOf(CFTreeRecurseGetChildAtIndex(copy, 6)), "f");
  NodeInfoPtr empty = BrackenrowGetNode(CFTreeRecurseGetChildAtIndex(copy, 3));
  EXPECT_EQ(empty->DATA, nullptr);
  // The node without a payload keeps nil DATA and the 77 it was given.
  EXPECT_EQ(empty->DATALENGTH, 77);
  EXPECT_EQ(empty->PARENT, 1);
}

TEST(TreeList, TreeWithoutRecordsEmptiesTheFileAndReadsAsNil) {
  // The file starts with old contents to show that writing a tree without records truncates it.
  std::string path = TempFile("empty.plist", "old contents");
  FSRef ref = RefOf(path);
  Ref bare(BrackenrowCreateTree(nullptr));
  CFTreeWritePropertyList(ref, TreeOf(bare), nullptr, nullptr);
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_EQ(CFTreeReadPropertyList(ref, nullptr, nullptr), nullptr);
}

namespace {

// Writing: keeps the bytes but asks for only two of them. Reading: replaces
// the payload by an upper-case copy.
void* TranslatePayload(NodeInfoPtr node, SInt16 direction, void* data, SInt32& length, void* context) {
  // Counts calls. When writing (direction 1), returns nil and sets length to 2, so only the first
  // two payload bytes are stored.
  ++*static_cast<int*>(context);
  if (direction == 1) {
    length = 2;
    return nullptr;
  }
  // When reading, data is the node's payload block, so length equals that block's size.
  EXPECT_EQ(length, GetPtrSize(static_cast<Ptr>(data)));
  EXPECT_EQ(node->DATA, data);
  // One extra byte holds the trailing '!', so "he" becomes "HE!" with length 3.
  Ptr upper = NewPtr(length + 1);
  for (SInt32 i = 0; i < length; ++i) upper[i] = char(std::toupper(static_cast<char*>(data)[i]));
  upper[length] = '!';
  length = length + 1;
  return upper;
}

}  // namespace

TEST(TreeList, TranslateCallbackShapesPayloadsBothWays) {
  CFTreeRef root = BrackenrowCreateTree(nullptr);
  std::string text = "hello";
  AddNode(root, 1, &text);
  int calls = 0;
  Ref list(CFTreeConvertToProperyList(root, TranslatePayload, &calls));
  CFRelease(root);
  ASSERT_TRUE(list);
  auto element = static_cast<CFDataRef>(CFArrayGetValueAtIndex(list.array(), 0));
  // 32 header bytes plus the 2 bytes asked for by the callback.
  ASSERT_EQ(CFDataGetLength(element), 34);
  // Byte 23 is the low byte of the length word, which still reads 5 for "hello".
  EXPECT_EQ(CFDataGetBytePtr(element)[23], 5);  // the header keeps the record's own length

  Ref back(CFTreeCreateFromPropertyList(list.get(), TranslatePayload, &calls));
  ASSERT_TRUE(back);
  CFTreeRef node = CFTreeGetFirstChild(TreeOf(back));
  EXPECT_EQ(PayloadOf(node), "HE!");
  EXPECT_EQ(BrackenrowGetNode(node)->DATALENGTH, 3);
  // The callback ran once per direction for the single node.
  EXPECT_EQ(calls, 2);
}

TEST(TreeList, LengthBeyondThePayloadBlockIsNotReadPastIt) {
  CFTreeRef root = BrackenrowCreateTree(nullptr);
  std::string text = "xy";
  CFTreeRef node = AddNode(root, 1, &text);
  // DATALENGTH claims 4096 bytes, but the payload block holds only 2.
  BrackenrowGetNode(node)->DATALENGTH = 4096;
  Ref list(CFTreeConvertToProperyList(root, nullptr, nullptr));
  CFRelease(root);
  auto element = static_cast<CFDataRef>(CFArrayGetValueAtIndex(list.array(), 0));
  // The element is 32 plus 2 bytes, so the stored payload is bounded by the block's size.
  EXPECT_EQ(CFDataGetLength(element), 34);
}

namespace {

// Every node's PARENT is its parent's INDEX (at the top: no record's), and
// no INDEX but 0 repeats.
std::string Unclean(CFTreeRef tree) {
  std::string problems;
  std::multiset<SInt32> numbers;
  std::vector<std::pair<CFTreeRef, NodeInfoPtr>> nodes;  // with their parents' records
  // An explicit stack replaces recursion. Each child is paired with its parent's record, which is
  // nil at the top, and every INDEX is counted in the multiset.
  std::vector<CFTreeRef> pending{tree};
  while (!pending.empty()) {
    CFTreeRef at = pending.back();
    pending.pop_back();
    for (CFTreeRef c = CFTreeGetFirstChild(at); c != nullptr; c = CFTreeGetNextSibling(c)) {
      nodes.emplace_back(c, BrackenrowGetNode(at));
      numbers.insert(BrackenrowGetNode(c)->INDEX);
      pending.push_back(c);
    }
  }
  for (auto [node, parent] : nodes) {
    NodeInfoPtr record = BrackenrowGetNode(node);
    // At the top, PARENT must be 0 or name no node present in the tree; below, it must equal the
    // parent's INDEX.
    if (parent != nullptr ? record->PARENT != parent->INDEX : record->PARENT != 0 && numbers.count(record->PARENT) > 0)
      problems += " " + std::to_string(record->INDEX) + " names parent " + std::to_string(record->PARENT);
    // INDEX 0 is exempt from the repeat check, so any number of records without a number may
    // remain.
    if (record->INDEX != 0 && numbers.count(record->INDEX) > 1) problems += " " + std::to_string(record->INDEX) + " repeats";
  }
  return problems;
}

}  // namespace

// Damaged lists read as clean trees: each record is placed among those read
// before it (children-first for a repeated number, the top level for a
// parent that comes later or nowhere); then repeated numbers take fresh ones
// past the largest and every PARENT names the node above. What is read is
// written and read again in the same shape.
TEST(TreeList, DamagedListsReadAsCleanTreesThatReadBackTheSame) {
  struct Case {
    const char* what;
    std::vector<std::pair<SInt32, SInt32>> records;  // INDEX, PARENT
    const char* shape;
  };
  // In "one number for every record", the second 2 goes under the first, the third under the
  // second (children first), and the last stays on top; renumbering past the largest, 2, gives 3,
  // 4 and 5. In "its own parent", 4 names itself before being read, so it goes to the top.
  const Case cases[] = {
      // 3 names parent 9, which comes only later; 8's parent exists nowhere.
      // The second 7 is a child of the first and, met first by a
      // children-first walk, adopts 10; it is then numbered past the
      // largest number of the list, 12345.
      {"forward and missing parents, a repeated number",
       {{1, 0}, {3, 9}, {9, 1}, {8, 12345}, {7, 0}, {7, 7}, {10, 7}, {11, 1}},
       "1(9 11) 3 8 7(12346(10))"},
      // Two unrelated 5s: 20 goes to the one met first in a children-first
      // walk, the earlier sibling's, though the later one sits deeper.
      {"a number repeated in another branch", {{1, 0}, {5, 1}, {2, 0}, {6, 2}, {5, 6}, {20, 5}}, "1(5(20)) 2(6(21))"},
      {"a record that is its own parent", {{4, 4}, {5, 4}}, "4(5)"},
      {"one number for every record", {{2, 0}, {2, 2}, {2, 2}, {2, 0}}, "2(3(4)) 5"},
      {"records without a number", {{0, 0}, {0, 0}, {1, 0}, {2, 1}}, "0 0 1(2)"},
  };
  // Each case is read, checked for shape and cleanliness, then written and read again, and must
  // keep the same shape.
  for (const Case& c : cases) {
    std::vector<CFDataRef> elements;
    // The elements are bare headers with no payload and a stored length of 0.
    for (auto [index, parent] : c.records) elements.push_back(MakeElement(index, parent));
    Ref list(MakeList(elements));
    Ref tree(CFTreeCreateFromPropertyList(list.get(), nullptr, nullptr));
    ASSERT_TRUE(tree) << c.what;
    EXPECT_EQ(Shape(TreeOf(tree)), c.shape) << c.what;
    EXPECT_EQ(Unclean(TreeOf(tree)), "") << c.what;
    Ref written(CFTreeConvertToProperyList(TreeOf(tree), nullptr, nullptr));
    Ref again(CFTreeCreateFromPropertyList(written.get(), nullptr, nullptr));
    ASSERT_TRUE(again) << c.what;
    EXPECT_EQ(Shape(TreeOf(again)), c.shape) << c.what;
  }
}

TEST(TreeList, DuplicateIndexesFollowTheChildrenFirstRule) {
  // These are the records of the second case, where two unrelated nodes carry 5.
  Ref list(MakeList({MakeElement(1, 0), MakeElement(5, 1), MakeElement(2, 0), MakeElement(6, 2),
                     MakeElement(5, 6), MakeElement(20, 5)}));
  Ref tree(CFTreeCreateFromPropertyList(list.get(), nullptr, nullptr));
  ASSERT_TRUE(tree);
  auto root = TreeOf(tree);
  // The reader agrees with the lookup walk itself.
  EXPECT_EQ(CFTreeRecurseGetChildAtIndex(root, 5), CFTreeGetFirstChild(CFTreeGetFirstChild(root)));
}

TEST(TreeList, HostileListsGiveNilAndNeverATree) {
  struct Case {
    const char* what;
    CFTypeRef list;
  };
  // 31 bytes is one short of a full header.
  std::vector<UInt8> shortBytes(31, 0);
  // The first element is valid and the second is a string, so one bad element must reject the
  // whole list.
  CFMutableArrayRef mixed = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  // A one-byte payload with a matching stored length of 1.
  CFDataRef good = MakeElement(1, 0, "p", 1);
  CFArrayAppendValue(mixed, good);
  CFRelease(good);
  CFArrayAppendValue(mixed, CFSTR("not data"));
  Case cases[] = {
      {"nil", nullptr},
      {"a string", CFStringCreateWithCString(nullptr, "list", kCFStringEncodingUTF8)},
      {"a dictionary", CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                 &kCFTypeDictionaryValueCallBacks)},
      {"a short element", MakeList({CFDataCreate(nullptr, shortBytes.data(), 31)})},
      {"an element that is no data", mixed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFTreeCreateFromPropertyList(c.list, nullptr, nullptr), nullptr) << c.what;
    // Each non-nil case list is released after its check; mixed gives up its ownership here too.
    if (c.list) CFRelease(c.list);
  }
  // An empty array is a valid list of no records.
  Ref empty(MakeList({}));
  Ref root(CFTreeCreateFromPropertyList(empty.get(), nullptr, nullptr));
  ASSERT_TRUE(root);
  // The tree read from an empty array is a bare root with no children.
  EXPECT_EQ(CFTreeGetChildCount(TreeOf(root)), 0);
}

TEST(TreeList, DamagedFilesReadAsNil) {
  // None of these texts is a valid list of records, whether because it is no property list at all
  // or a property list of the wrong form.
  const char* contents[] = {
      "",
      "this is no property list",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><data>AAAA",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><data>AAAAAQ==</data></array></plist>",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><data>AAAA</data></dict></plist>",
  };
  int n = 0;
  for (const char* text : contents) {
    // Each case gets its own file name.
    std::string path = TempFile(("damaged" + std::to_string(n++)).c_str(), text);
    EXPECT_EQ(CFTreeReadPropertyList(RefOf(path), nullptr, nullptr), nullptr) << text;
  }
  // A zeroed FSRef names no file, and reading through it gives nil.
  FSRef none = {};
  EXPECT_EQ(CFTreeReadPropertyList(none, nullptr, nullptr), nullptr);
}
