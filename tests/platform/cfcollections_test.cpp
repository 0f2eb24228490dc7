// Collections: ownership through callbacks, identity versus value look-up,
// insertion order, sorting, trees, and refusal of bad calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CFArray.h"
#include "CFBag.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFRuntime.h"
#include "CFSet.h"
#include "CFTree.h"

namespace {

// Callbacks that count, and whose retain stores a different pointer than the
// one handed in (the tag bit), so the test sees that the returned value is kept.
int gRetains = 0;
std::map<const void*, int> gReleased;  // per stored value

// Counts the retain and returns the pointer with its lowest bit set, so 0x10 is stored as 0x11.
// The test values are multiples of 16, so the tag never clashes with a real bit, and tagging an
// already tagged pointer changes nothing.
const void* TaggingRetain(CFAllocatorRef, const void* v) {
  ++gRetains;
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(v) | 1);
}
// Counts releases by the pointer actually stored, which is the tagged one.
void CountingRelease(CFAllocatorRef, const void* v) { ++gReleased[v]; }
// Tag gives the pointer that the retain stores; Raw gives the plain pointer as handed in.
const void* Tag(uintptr_t v) { return reinterpret_cast<const void*>(v | 1); }
const void* Raw(uintptr_t v) { return reinterpret_cast<const void*>(v); }

int TotalReleases() {
  int n = 0;
  for (auto& [v, count] : gReleased) n += count;
  return n;
}

class CFCollections : public ::testing::Test {
 protected:
  // The counters are globals shared by every test, so each test starts from zero.
  void SetUp() override {
    gRetains = 0;
    gReleased.clear();
  }
};

// Only retain and release are set; the description, equal and hash callbacks are null, so these
// collections compare stored values by pointer identity.
const CFArrayCallBacks kCountingArray = {0, TaggingRetain, CountingRelease, nullptr, nullptr};
const CFDictionaryKeyCallBacks kCountingKeys = {0, TaggingRetain, CountingRelease, nullptr, nullptr, nullptr};
const CFDictionaryValueCallBacks kCountingValues = {0, TaggingRetain, CountingRelease, nullptr, nullptr};
const CFSetCallBacks kCountingSet = {0, TaggingRetain, CountingRelease, nullptr, nullptr, nullptr};
const CFBagCallBacks kCountingBag = {0, TaggingRetain, CountingRelease, nullptr, nullptr, nullptr};

TEST_F(CFCollections, ArrayRunsCallbacksOnAddReplaceRemoveAndFree) {
  CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCountingArray);
  // Three appends run the retain three times.
  for (uintptr_t v : {0x10, 0x20, 0x30}) CFArrayAppendValue(a, Raw(v));
  EXPECT_EQ(gRetains, 3);
  EXPECT_EQ(CFArrayGetValueAtIndex(a, 0), Tag(0x10));  // what retain returned

  CFArraySetValueAtIndex(a, 1, Raw(0x40));  // replaces 0x20
  EXPECT_EQ(gReleased[Tag(0x20)], 1);
  CFArrayRemoveValueAtIndex(a, 0);
  EXPECT_EQ(gReleased[Tag(0x10)], 1);
  const void* two[] = {Raw(0x50), Raw(0x60)};
  // The one-element range at index 0 is swapped for two values: one release and two retains,
  // bringing the retains to 6.
  CFArrayReplaceValues(a, CFRangeMake(0, 1), two, 2);  // 0x40 out, two in
  EXPECT_EQ(gReleased[Tag(0x40)], 1);
  EXPECT_EQ(gRetains, 6);

  // The copy runs the retain on each of its three values, bringing the count from 6 to 9.
  CFMutableArrayRef copy = CFArrayCreateMutableCopy(nullptr, 0, a);  // the copy retains too
  EXPECT_EQ(gRetains, 9);
  CFRelease(copy);
  CFRelease(a);
  // a ends with 0x30, 0x50 and 0x60. Three releases come from the edits, three from freeing the
  // copy and three from freeing a, so each survivor is released twice.
  EXPECT_EQ(TotalReleases(), 3 + 3 + 3);
  for (uintptr_t v : {0x30, 0x50, 0x60}) EXPECT_EQ(gReleased[Tag(v)], 2) << v;
}

TEST_F(CFCollections, DictionaryRunsCallbacksOnAddReplaceRemoveAndFree) {
  CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCountingKeys, &kCountingValues);
  CFDictionarySetValue(d, Raw(0x100), Raw(0x10));
  CFDictionarySetValue(d, Raw(0x200), Raw(0x20));
  // Two keys and two values make four retains.
  EXPECT_EQ(gRetains, 4);

  // The stored key is the tagged one; with no equal or hash callback it is
  // found only under that very pointer.
  EXPECT_EQ(CFDictionaryGetValue(d, Tag(0x100)), Tag(0x10));
  EXPECT_EQ(CFDictionaryGetValue(d, Raw(0x100)), nullptr);

  // The key handed in is already tagged and is the stored key itself, so only the new value is
  // retained, taking the count from 4 to 5, and the key is never released.
  CFDictionarySetValue(d, Tag(0x100), Raw(0x30));  // replace: new value in, old out, key kept
  EXPECT_EQ(gRetains, 5);
  EXPECT_EQ(gReleased[Tag(0x10)], 1);
  EXPECT_EQ(gReleased.count(Tag(0x100)), 0u);

  // Add does nothing when the key is present, and Replace does nothing when the key is absent, so
  // neither call retains anything.
  CFDictionaryAddValue(d, Tag(0x100), Raw(0x70));      // present: nothing happens
  CFDictionaryReplaceValue(d, Raw(0x999), Raw(0x70));  // absent: nothing happens
  EXPECT_EQ(gRetains, 5);
  EXPECT_EQ(CFDictionaryGetCount(d), 2);

  // Removing an entry releases both its stored key and its stored value.
  CFDictionaryRemoveValue(d, Tag(0x200));
  EXPECT_EQ(gReleased[Tag(0x200)], 1);
  EXPECT_EQ(gReleased[Tag(0x20)], 1);
  CFRelease(d);
  EXPECT_EQ(gReleased[Tag(0x100)], 1);
  EXPECT_EQ(gReleased[Tag(0x30)], 1);
  // Five releases in all: the replaced value 0x10, the removed pair 0x200 and 0x20, then 0x100 and
  // 0x30 when the dictionary is freed.
  EXPECT_EQ(TotalReleases(), 5);
}

TEST_F(CFCollections, SetAndBagRunCallbacksOncePerStoredValue) {
  CFMutableSetRef s = CFSetCreateMutable(nullptr, 0, &kCountingSet);
  CFSetAddValue(s, Raw(0x10));
  // Raw(0x10) was stored as Tag(0x10), so this value is identical to the stored one and is not
  // added again.
  CFSetAddValue(s, Tag(0x10));  // equal to the stored value: not added again
  CFSetAddValue(s, Raw(0x20));
  EXPECT_EQ(CFSetGetCount(s), 2);
  EXPECT_EQ(gRetains, 2);
  // Setting a value equal to one already present retains the new value and releases the old. Both
  // are Tag(0x20), so that pointer is released once here and once more when the set is freed.
  CFSetSetValue(s, Tag(0x20));  // replaces: retain the new, release the old
  EXPECT_EQ(gRetains, 3);
  EXPECT_EQ(gReleased[Tag(0x20)], 1);
  CFSetRemoveValue(s, Tag(0x10));
  EXPECT_EQ(gReleased[Tag(0x10)], 1);
  CFRelease(s);
  EXPECT_EQ(gReleased[Tag(0x20)], 2);

  gRetains = 0;
  gReleased.clear();
  CFMutableBagRef b = CFBagCreateMutable(nullptr, 0, &kCountingBag);
  CFBagAddValue(b, Raw(0x10));
  CFBagAddValue(b, Tag(0x10));
  CFBagAddValue(b, Raw(0x20));
  // The bag counts two occurrences of the same pointer but ran the retain only twice in all, once
  // per distinct value, so the second occurrence of 0x10 was not retained.
  EXPECT_EQ(CFBagGetCount(b), 3);
  EXPECT_EQ(CFBagGetCountOfValue(b, Tag(0x10)), 2);
  EXPECT_EQ(gRetains, 2);
  CFBagRemoveValue(b, Tag(0x10));
  EXPECT_EQ(gReleased.count(Tag(0x10)), 0u);  // one occurrence left
  CFBagRemoveValue(b, Tag(0x10));
  EXPECT_EQ(gReleased[Tag(0x10)], 1);
  EXPECT_FALSE(CFBagContainsValue(b, Tag(0x10)));
  CFRelease(b);
  EXPECT_EQ(TotalReleases(), 2);
}

TEST_F(CFCollections, NilEqualMeansIdentityStandardCallbacksMeanValue) {
  // Two arrays with identical text at different addresses. With null callbacks, look-ups compare
  // addresses, so only first is found.
  char first[] = "same", second[] = "same";
  CFMutableArrayRef raw = CFArrayCreateMutable(nullptr, 0, nullptr);
  CFArrayAppendValue(raw, first);
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(raw, CFRangeMake(0, 1), first), 0);
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(raw, CFRangeMake(0, 1), second), kCFNotFound);
  CFMutableSetRef rawSet = CFSetCreateMutable(nullptr, 0, nullptr);
  CFSetAddValue(rawSet, first);
  EXPECT_FALSE(CFSetContainsValue(rawSet, second));
  CFRelease(raw);
  CFRelease(rawSet);

  // Distinct CF objects of equal value are found through CFEqual / CFHash.
  SInt32 n = 7;
  double d = 7.0;
  CFNumberRef seven = CFNumberCreate(nullptr, kCFNumberSInt32Type, &n);
  CFNumberRef sevenToo = CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
  CFMutableArrayRef typed = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(typed, seven);
  EXPECT_TRUE(CFArrayContainsValue(typed, CFRangeMake(0, 1), sevenToo));
  CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                          &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(dict, seven, kCFBooleanTrue);
  EXPECT_EQ(CFDictionaryGetValue(dict, sevenToo), kCFBooleanTrue);
  // Three references: the one from creation, the array's and the dictionary's. Freeing both
  // collections leaves one.
  EXPECT_EQ(CFGetRetainCount(seven), 3);  // ours, the array's, the dictionary's
  CFRelease(typed);
  CFRelease(dict);
  EXPECT_EQ(CFGetRetainCount(seven), 1);
  CFRelease(seven);
  CFRelease(sevenToo);
}

// Random additions, replacements and removals checked against a simple
// model of an insertion-ordered map: the order and every look-up must agree.
CFHashCode CollidingHash(const void*) { return 42; }

// Runs 6000 pseudo-random steps on a dictionary and on a vector of pairs kept in first-insertion
// order. Every third step removes; the others set, and a set on a present key updates it in place
// without moving it. The order of entries and every look-up must agree with the vector.
void CheckAgainstModel(const CFDictionaryKeyCallBacks* keys, const char* label) {
  SCOPED_TRACE(label);
  CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, keys, nullptr);
  std::vector<std::pair<uintptr_t, uintptr_t>> model;
  uint32_t seed = 12345;
  // The fixed seed makes every run replay the same sequence, and each result falls in 0..599.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 600; };
  for (int step = 0; step < 6000; ++step) {
    // Keys are (n+1)*16, from 16 to 9600, so every key is non-null; for example n = 0 gives 16.
    // With only 600 keys, the same key comes up often.
    uintptr_t key = (next() + 1) * 16;
    // step+1 is different at every step, so a stale value left after an update would show.
    uintptr_t value = uintptr_t(step + 1);
    auto it = std::find_if(model.begin(), model.end(), [&](auto& p) { return p.first == key; });
    if (step % 3 == 2) {
      CFDictionaryRemoveValue(d, Raw(key));
      if (it != model.end()) model.erase(it);
    } else {
      CFDictionarySetValue(d, Raw(key), Raw(value));
      if (it != model.end())
        it->second = value;
      else
        model.emplace_back(key, value);
    }
  }
  ASSERT_EQ(CFDictionaryGetCount(d), CFIndex(model.size()));
  std::vector<const void*> ks(model.size()), vs(model.size());
  // The keys and values are fetched in one call and must come out in the vector's order, one
  // position at a time.
  CFDictionaryGetKeysAndValues(d, ks.data(), vs.data());
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(ks[i], Raw(model[i].first)) << i;
    EXPECT_EQ(vs[i], Raw(model[i].second)) << i;
    EXPECT_EQ(CFDictionaryGetValue(d, Raw(model[i].first)), Raw(model[i].second));
  }
  // Probes all 600 possible keys, including removed ones, so a removal that left a key findable is
  // caught.
  for (uintptr_t k = 1; k <= 600; ++k) {
    bool inModel = std::any_of(model.begin(), model.end(), [&](auto& p) { return p.first == k * 16; });
    EXPECT_EQ(bool(CFDictionaryContainsKey(d, Raw(k * 16))), inModel) << k;
  }
  CFRelease(d);
}

TEST_F(CFCollections, DictionaryKeepsInsertionOrderThroughChurn) {
  // Null key callbacks hash by address. The second run gives every key the same hash, so look-ups
  // can tell keys apart only by comparing them.
  CheckAgainstModel(nullptr, "address hash");
  const CFDictionaryKeyCallBacks colliding = {0, nullptr, nullptr, nullptr, nullptr, CollidingHash};
  CheckAgainstModel(&colliding, "every key colliding");
}

TEST_F(CFCollections, SetKeepsInsertionOrderAndReplacesInPlace) {
  CFMutableSetRef s = CFSetCreateMutable(nullptr, 0, nullptr);
  for (uintptr_t v = 1; v <= 50; ++v) CFSetAddValue(s, Raw(v * 8));
  for (uintptr_t v = 1; v <= 50; v += 2) CFSetRemoveValue(s, Raw(v * 8));
  // After the odd multiples are removed, 16, 32, ... 400 remain in order. 8 is added again and
  // goes last, and replacing 16 leaves it at the front.
  CFSetAddValue(s, Raw(8));       // re-added: goes last
  CFSetReplaceValue(s, Raw(16));  // present: stays where it is
  std::vector<const void*> got(size_t(CFSetGetCount(s)));
  CFSetGetValues(s, got.data());
  std::vector<const void*> want;
  for (uintptr_t v = 2; v <= 50; v += 2) want.push_back(Raw(v * 8));
  want.push_back(Raw(8));
  EXPECT_EQ(got, want);
  CFRelease(s);
}

// key decides the order; seq records the original position, so the test can check stability.
struct Item {
  int key;
  int seq;
};

// "Before" or "after", never "same", as the program's comparators are.
CFComparisonResult ByKey(const void* a, const void* b, void*) {
  // Equal keys answer greater-than and never kCFCompareEqualTo, so the stability checked below
  // must come from the sort itself.
  return static_cast<const Item*>(a)->key < static_cast<const Item*>(b)->key ? kCFCompareLessThan
                                                                             : kCFCompareGreaterThan;
}

// Answers less or greater pseudo-randomly from the state passed as context, so the answers
// contradict one another. This checks that the sort finishes and loses no values.
CFComparisonResult Erratic(const void*, const void*, void* context) {
  auto* state = static_cast<uint32_t*>(context);
  *state = *state * 1103515245u + 12345u;
  return (*state >> 16) & 1 ? kCFCompareLessThan : kCFCompareGreaterThan;
}

TEST_F(CFCollections, SortIsStableWithComparatorsThatNeverAnswerSame) {
  std::vector<Item> items;
  // (i * 7919) % 13 scatters the keys 0..12 over the input, so each key occurs about 77 times, at
  // spread-out positions.
  for (int i = 0; i < 1000; ++i) items.push_back({(i * 7919) % 13, i});
  CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, nullptr);
  for (auto& it : items) CFArrayAppendValue(a, &it);

  // Only indices 1..998 are sorted; the values at both ends must stay where they were.
  CFArraySortValues(a, CFRangeMake(1, 998), ByKey, nullptr);  // first and last stay
  EXPECT_EQ(CFArrayGetValueAtIndex(a, 0), &items[0]);
  EXPECT_EQ(CFArrayGetValueAtIndex(a, 999), &items[999]);
  // Starting at 2 compares only pairs inside the sorted range; index 0 is outside it.
  for (CFIndex i = 2; i < 999; ++i) {
    auto* prev = static_cast<const Item*>(CFArrayGetValueAtIndex(a, i - 1));
    auto* cur = static_cast<const Item*>(CFArrayGetValueAtIndex(a, i));
    ASSERT_TRUE(prev->key < cur->key || (prev->key == cur->key && prev->seq < cur->seq)) << i;
  }

  // Sorted: binary search finds the first slot not before the probe.
  CFArraySortValues(a, CFRangeMake(0, 1000), ByKey, nullptr);
  Item probe{5, -1};
  // With every key 0..12 present, the test expects the search for key 5 to land on the first 5, so
  // the slot before it holds a 4.
  CFIndex at = CFArrayBSearchValues(a, CFRangeMake(0, 1000), &probe, ByKey, nullptr);
  EXPECT_EQ(static_cast<const Item*>(CFArrayGetValueAtIndex(a, at))->key, 5);
  EXPECT_EQ(static_cast<const Item*>(CFArrayGetValueAtIndex(a, at - 1))->key, 4);

  // A comparator that answers at random leaves a permutation of the values.
  uint32_t state = 1;
  CFArraySortValues(a, CFRangeMake(0, 1000), Erratic, &state);
  std::vector<const void*> after(1000);
  CFArrayGetValues(a, CFRangeMake(0, 1000), after.data());
  std::sort(after.begin(), after.end());
  std::vector<const void*> before;
  for (auto& it : items) before.push_back(&it);
  std::sort(before.begin(), before.end());
  // Both lists of pointers are sorted before comparing, so they match exactly when the erratic
  // sort kept every value once.
  EXPECT_EQ(after, before);
  CFRelease(a);
}

// Tree infos that count their releases.
std::map<const void*, int> gInfoReleases;
void CountInfoRelease(const void* info) { ++gInfoReleases[info]; }

// Only the release callback is set for info, and it counts. The retain is null, so a node holds
// its info without retaining it.
CFTreeRef NewNode(int* info) {
  CFTreeContext ctx = {0, info, nullptr, CountInfoRelease, nullptr};
  return CFTreeCreate(nullptr, &ctx);
}

TEST_F(CFCollections, TreeParentHoldsOneReferenceAndInfoIsReleasedOnce) {
  gInfoReleases.clear();
  int rootInfo = 0, aInfo = 1, bInfo = 2, cInfo = 3;
  CFTreeRef root = NewNode(&rootInfo);
  CFTreeRef a = NewNode(&aInfo);
  CFTreeRef b = NewNode(&bInfo);
  CFTreeRef c = NewNode(&cInfo);
  CFTreeAppendChild(root, a);
  // Appending retains the child: our reference plus the parent's makes 2. After our release, the
  // parent holds the only one.
  EXPECT_EQ(CFGetRetainCount(a), 2);
  CFRelease(a);
  CFTreePrependChild(root, b);
  CFRelease(b);
  // Prepending put b before a, and inserting c as b's sibling puts it right after b, giving b, c,
  // a.
  CFTreeInsertSibling(b, c);  // between b and a
  CFRelease(c);
  CFTreeRef order[3];
  CFTreeGetChildren(root, order);
  EXPECT_EQ(order[0], b);
  EXPECT_EQ(order[1], c);
  EXPECT_EQ(order[2], a);
  EXPECT_EQ(CFTreeGetNextSibling(c), a);
  EXPECT_EQ(CFTreeGetNextSibling(a), nullptr);
  EXPECT_EQ(CFTreeGetChildAtIndex(root, 3), nullptr);

  // A move: keep the node alive across its removal, attach it elsewhere.
  CFRetain(a);
  CFTreeRemove(a);
  EXPECT_EQ(CFGetRetainCount(a), 1);
  EXPECT_EQ(CFTreeGetParent(a), nullptr);
  EXPECT_TRUE(gInfoReleases.empty());
  CFTreeAppendChild(c, a);
  CFRelease(a);
  EXPECT_EQ(CFTreeFindRoot(a), root);

  // Cycles and second parents are refused.
  CFTreeAppendChild(a, root);
  CFTreeAppendChild(b, a);
  EXPECT_EQ(CFTreeGetChildCount(a), 0);
  EXPECT_EQ(CFTreeGetParent(a), c);

  CFTreeContext ctx;
  CFTreeGetContext(a, &ctx);
  EXPECT_EQ(ctx.info, &aInfo);
  // Releasing the root frees all four nodes, and each info is released exactly once.
  CFRelease(root);  // frees the whole tree
  for (int* info : {&rootInfo, &aInfo, &bInfo, &cInfo}) EXPECT_EQ(gInfoReleases[info], 1);
  EXPECT_EQ(gInfoReleases.size(), 4u);
}

TEST_F(CFCollections, TreeContextReplacementAndChildSorting) {
  gInfoReleases.clear();
  int first = 0, second = 0;
  CFTreeRef node = NewNode(&first);
  CFTreeContext next = {0, &second, nullptr, CountInfoRelease, nullptr};
  // Replacing the context releases the old info at once.
  CFTreeSetContext(node, &next);
  EXPECT_EQ(gInfoReleases[&first], 1);

  std::vector<Item> items = {{2, 0}, {1, 1}, {2, 2}, {1, 3}};
  for (auto& it : items) {
    CFTreeContext ctx = {0, &it, nullptr, nullptr, nullptr};
    CFTreeRef child = CFTreeCreate(nullptr, &ctx);
    CFTreeAppendChild(node, child);
    CFRelease(child);
  }
  // The comparator reads each child's Item from its context info and orders by key, reusing ByKey.
  CFTreeSortChildren(
      node,
      [](const void* x, const void* y, void*) {
        CFTreeContext cx, cy;
        CFTreeGetContext(CFTreeRef(const_cast<void*>(x)), &cx);
        CFTreeGetContext(CFTreeRef(const_cast<void*>(y)), &cy);
        return ByKey(cx.info, cy.info, nullptr);
      },
      nullptr);
  std::vector<int> seqs;
  for (CFTreeRef c = CFTreeGetFirstChild(node); c; c = CFTreeGetNextSibling(c)) {
    CFTreeContext ctx;
    CFTreeGetContext(c, &ctx);
    seqs.push_back(static_cast<Item*>(ctx.info)->seq);
  }
  // Keys 2, 1, 2, 1 with seqs 0..3 sort stably to key 1 (seqs 1 and 3), then key 2 (seqs 0 and 2).
  EXPECT_EQ(seqs, (std::vector<int>{1, 3, 0, 2}));
  CFRelease(node);
  // Freeing the node releases its replaced info once. The children's contexts have no release, so
  // they add nothing here.
  EXPECT_EQ(gInfoReleases[&second], 1);
}

TEST_F(CFCollections, DeepTreeIsFreedWithoutRecursion) {
  gInfoReleases.clear();
  static int info = 0;
  CFTreeRef top = NewNode(&info);
  // Each new node becomes the parent of the previous top, making a chain 100000 levels deep that
  // one release at the top must free completely.
  for (int level = 1; level < 100000; ++level) {
    CFTreeRef parent = NewNode(&info);
    CFTreeAppendChild(parent, top);
    CFRelease(top);
    top = parent;
  }
  CFRelease(top);
  // All nodes share one info, so it is released once per node: 100000 times.
  EXPECT_EQ(gInfoReleases[&info], 100000);
}

// A node's release that frees a whole other tree, while its own tree is
// being freed: every node of both goes, each info released once.
TEST_F(CFCollections, ATreeFreedFromAReleaseDuringAFreeGoesWhole) {
  gInfoReleases.clear();
  // The variables are static so the capture-less lambda below can reach inner.
  static int outerInfo = 0, innerInfo = 1;
  static CFTreeRef inner = nullptr;
  inner = NewNode(&innerInfo);
  for (int i = 0; i < 3; ++i) {
    CFTreeRef child = NewNode(&innerInfo);
    CFTreeRef grandchild = NewNode(&innerInfo);
    CFTreeAppendChild(child, grandchild);
    CFRelease(grandchild);
    CFTreeAppendChild(inner, child);
    CFRelease(child);
  }
  // The first time this release runs, it frees the whole inner tree. std::exchange clears inner
  // first, so a later run frees nothing more.
  CFTreeContext freesInner = {0, &outerInfo, nullptr,
                              [](const void* info) {
                                CountInfoRelease(info);
                                if (inner != nullptr) CFRelease(std::exchange(inner, nullptr));
                              },
                              nullptr};
  CFTreeRef outer = NewNode(&outerInfo);
  for (int i = 0; i < 2; ++i) {
    CFTreeRef child = CFTreeCreate(nullptr, &freesInner);
    // The new grandchild starts with our reference. Releasing it through GetFirstChild leaves the
    // child as its only owner.
    CFTreeAppendChild(child, NewNode(&outerInfo));
    CFRelease(CFTreeGetFirstChild(child));
    CFTreeAppendChild(outer, child);
    CFRelease(child);
  }
  CFRelease(outer);
  EXPECT_EQ(inner, nullptr);
  // Outer: the root, two children and two grandchildren, 5 infos in all. Inner: the root, 3
  // children and 3 grandchildren, 7 infos.
  EXPECT_EQ(gInfoReleases[&outerInfo], 5);
  EXPECT_EQ(gInfoReleases[&innerInfo], 7);
}

// Bad calls do nothing and say so on one line of standard error.
TEST_F(CFCollections, ImmutableAndOutOfRangeCallsAreRefused) {
  const void* vals[] = {Raw(0x10), Raw(0x20)};
  CFArrayRef fixed = CFArrayCreate(nullptr, vals, 2, nullptr);
  CFDictionaryRef fixedDict = CFDictionaryCreate(nullptr, vals, vals, 2, nullptr, nullptr);
  CFSetRef fixedSet = CFSetCreate(nullptr, vals, 2, nullptr);
  CFBagRef fixedBag = CFBagCreate(nullptr, vals, 2, nullptr);
  // A mutable copy holding two values, for the out-of-range cases.
  CFMutableArrayRef open = CFArrayCreateMutableCopy(nullptr, 0, fixed);

  struct Case {
    const char* name;
    std::function<void()> call;
    std::function<CFIndex()> count;
  };
  // Each case names a bad call and a way to count the collection it targets: a change to an
  // immutable collection, an index or range outside a two-element array, or a call on an object of
  // the wrong type.
  const Case cases[] = {
      {"array append", [&] { CFArrayAppendValue((CFMutableArrayRef)fixed, Raw(0x30)); },
       [&] { return CFArrayGetCount(fixed); }},
      {"array remove all", [&] { CFArrayRemoveAllValues((CFMutableArrayRef)fixed); },
       [&] { return CFArrayGetCount(fixed); }},
      {"dictionary set", [&] { CFDictionarySetValue((CFMutableDictionaryRef)fixedDict, Raw(0x30), Raw(1)); },
       [&] { return CFDictionaryGetCount(fixedDict); }},
      {"set add", [&] { CFSetAddValue((CFMutableSetRef)fixedSet, Raw(0x30)); },
       [&] { return CFSetGetCount(fixedSet); }},
      {"bag remove", [&] { CFBagRemoveValue((CFMutableBagRef)fixedBag, Raw(0x10)); },
       [&] { return CFBagGetCount(fixedBag); }},
      {"remove past the end", [&] { CFArrayRemoveValueAtIndex(open, 2); },
       [&] { return CFArrayGetCount(open); }},
      {"insert before the start", [&] { CFArrayInsertValueAtIndex(open, -1, Raw(0x30)); },
       [&] { return CFArrayGetCount(open); }},
      {"replace a range past the end", [&] { CFArrayReplaceValues(open, CFRangeMake(1, 5), nullptr, 0); },
       [&] { return CFArrayGetCount(open); }},
      {"wrong type", [&] { CFArrayAppendValue((CFMutableArrayRef)fixedSet, Raw(0x30)); },
       [&] { return CFSetGetCount(fixedSet); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFIndex before = c.count();
    ::testing::internal::CaptureStderr();
    c.call();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.count(), before);
    // Exactly one newline in the captured text means one line of complaint for each refused call.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  ::testing::internal::CaptureStderr();
  // Reads outside the array return null. Standard error is captured around them and discarded, so
  // nothing they print is checked.
  EXPECT_EQ(CFArrayGetValueAtIndex(open, 2), nullptr);
  EXPECT_EQ(CFArrayGetValueAtIndex(open, -1), nullptr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(CFArrayGetCount(nullptr), 0);  // nil is quietly empty

  for (CFTypeRef cf : {CFTypeRef(fixed), CFTypeRef(fixedDict), CFTypeRef(fixedSet),
                       CFTypeRef(fixedBag), CFTypeRef(open)})
    CFRelease(cf);
}

TEST_F(CFCollections, EqualityAndDescriptions) {
  SInt32 one = 1, two = 2;
  CFNumberRef n1 = CFNumberCreate(nullptr, kCFNumberSInt32Type, &one);
  CFNumberRef n2 = CFNumberCreate(nullptr, kCFNumberSInt32Type, &two);
  const void* keys[] = {n1, n2};
  const void* values[] = {n2, n1};
  CFDictionaryRef d1 = CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks,
                                          &kCFTypeDictionaryValueCallBacks);
  const void* keysReversed[] = {n2, n1};
  const void* valuesReversed[] = {n1, n2};
  CFDictionaryRef d2 = CFDictionaryCreate(nullptr, keysReversed, valuesReversed, 2,
                                          &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  EXPECT_TRUE(CFEqual(d1, d2));  // order does not matter for equality
  EXPECT_EQ(CFHash(d1), CFHash(d2));
  CFArrayRef a1 = CFArrayCreate(nullptr, keys, 2, &kCFTypeArrayCallBacks);
  CFArrayRef a2 = CFArrayCreate(nullptr, keysReversed, 2, &kCFTypeArrayCallBacks);
  EXPECT_FALSE(CFEqual(a1, a2));  // it does for arrays

  // n1 was the first key inserted, so the description must show its number before n2's.
  std::string text = CFObj(d1)->Describe();
  EXPECT_NE(text.find("count = 2"), std::string::npos) << text;
  EXPECT_NE(text.find("value = +1"), std::string::npos) << text;
  EXPECT_LT(text.find("value = +1"), text.find("value = +2")) << text;  // insertion order

  for (CFTypeRef cf : {CFTypeRef(d1), CFTypeRef(d2), CFTypeRef(a1), CFTypeRef(a2), CFTypeRef(n1),
                       CFTypeRef(n2)})
    CFRelease(cf);
}

}  // namespace
