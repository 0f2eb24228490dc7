// What the scan engine's source files share: text conversions, the context
// names, and the calls into the project symbol index (one seam, in
// TSyntaxParserProcessUnit+Index.cpp).
#pragma once

#include <bit>
#include <bitset>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "TSyntaxParserProcessUnit.h"

namespace SyntaxScan {

extern const Str63 kContextEmpty;
extern const Str63 kContextAny;
inline constexpr char kContextAnyName[] = "any";
extern const Str63 kContextProtected;
extern const Str63 kContextPreprocessor;
extern const Str63 kLanguageDefault;

// Context names are short: compared in place, without a call; a name of
// fewer than eight bytes, with its length byte, in one eight-byte step.
template <int N, int M>
inline bool SameText(const ShortString<N>& a, const ShortString<M>& b) {
  const int n = a.len();
  if (n != b.len()) return false;
  if constexpr (std::endian::native == std::endian::little && N >= 7 && M >= 7) {
    if (n < 8) {
      UInt64 x, y;
      std::memcpy(&x, a.s, 8);
      std::memcpy(&y, b.s, 8);
      return ((x ^ y) << (8 * (7 - n))) == 0;
    }
  }
  for (int i = 1; i <= n; ++i)
    if (a.s[i] != b.s[i]) return false;
  return true;
}

// Whether a text is the literal given, whose length is known here: most
// texts are told from it by their length alone.
template <int N, size_t L>
inline bool IsText(const ShortString<N>& text, const char (&literal)[L]) {
  if constexpr (std::endian::native == std::endian::little && N >= 7 && L <= 8) {
    // The length byte and the bytes of a literal of up to seven, as one
    // eight-byte step holds them.
    UInt64 key = UInt64(L - 1), step;
    for (size_t i = 0; i + 1 < L; ++i) key |= UInt64(static_cast<unsigned char>(literal[i])) << (8 * (i + 1));
    std::memcpy(&step, text.s, 8);
    return (step & (~UInt64(0) >> (8 * (8 - L)))) == key;
  }
  return text.len() == int(L - 1) && std::memcmp(text.s + 1, literal, L - 1) == 0;
}

// A record of the parser's stacks made as a new one is, in place: copied
// from one kept made (a few wide stores) rather than built and then copied.
template <typename T>
inline void ResetRecord(T& record) {
  static_assert(std::is_trivially_copyable_v<T>, "a record of plain fields");
  static const T kEmpty{};
  std::memcpy(static_cast<void*>(&record), &kEmpty, sizeof record);
}

// ASCII inline; the rest through the tables.
unsigned char ToMacRomanHigh(UniChar c);
UniChar FromMacRomanHigh(unsigned char c);
inline unsigned char ToMacRoman(UniChar c) { return c < 128 ? static_cast<unsigned char>(c) : ToMacRomanHigh(c); }
inline UniChar FromMacRoman(unsigned char c) { return c < 128 ? UniChar(c) : FromMacRomanHigh(c); }
void DecodeText(const unsigned char* bytes, size_t count, std::vector<UniChar>& out);
void DecodeText(const unsigned char* bytes, size_t count, ParserText& out);

// 'r', 'f' or 't' for the two-character meta texts "\r" (a line break), "\f"
// (the end of the text) and "\t" (a tab); 0 for any other text.
template <int N>
inline char MetaCharacterKind(const ShortString<N>& s) {
  if (s.len() != 2 || s[1] != '\\') return 0;
  const unsigned char c = s[2];
  return (c == 'r' || c == 'f' || c == 't') ? char(c) : 0;
}

// --- Words as keys ---------------------------------------------------------------
// Words are Mac Roman bytes of at most 63 characters; a word is hashed once
// and looked up in open-addressed tables, with no allocation per look-up.
// The eight-byte steps of a word's hash; p and n are left at the last
// (short) step, which HashWordEnd mixes in.
inline UInt64 HashWordSteps(const unsigned char*& p, size_t& n) {
  UInt64 h = 0x9E3779B97F4A7C15ull ^ UInt64(n);
  while (n >= 8) {
    UInt64 v;
    std::memcpy(&v, p, 8);
    h = (h ^ v) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
    p += 8;
    n -= 8;
  }
  return h;
}
inline UInt64 HashWordEnd(UInt64 h, UInt64 last) {
  h = (h ^ last) * 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 29);
}
inline UInt64 HashWord(const unsigned char* p, size_t n) {
  const UInt64 h = HashWordSteps(p, n);
  UInt64 v = 0;
  for (size_t i = 0; i < n; ++i) v |= UInt64(p[i]) << (8 * i);
  return HashWordEnd(h, v);
}
// The same hash of a word whose buffer may be read in whole eight-byte
// steps past its end (at least (n + 7) / 8 * 8 bytes): the last step loads
// its bytes at once and masks off what lies past the word.
inline UInt64 HashWordPadded(const unsigned char* p, size_t n) {
  if constexpr (std::endian::native != std::endian::little) return HashWord(p, n);
  const UInt64 h = HashWordSteps(p, n);
  UInt64 v = 0;
  if (n > 0) {
    std::memcpy(&v, p, 8);
    v &= ~UInt64(0) >> (64 - 8 * n);
  }
  return HashWordEnd(h, v);
}
inline UInt64 HashWord(std::string_view s) {
  return HashWord(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// A hash of a word with each byte's 0x20 bit set, read from a buffer padded
// as for HashWordPadded: a word and its lower-case form hash the same, so one
// look-up tells whether the word may be a keyword (by its lower-case form)
// or a named word (exactly). high receives the word's bytes past ASCII.
inline UInt64 FoldedWordHash(const unsigned char* p, size_t n, bool& high) {
  UInt64 h = 0x9E3779B97F4A7C15ull ^ UInt64(n), any = 0;
  for (size_t i = 0; i < n; i += 8) {
    UInt64 v;
    std::memcpy(&v, p + i, 8);
    if (n - i < 8) v &= ~UInt64(0) >> (64 - 8 * (n - i));
    any |= v;
    h = (h ^ (v | 0x2020202020202020ull)) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  high = (any & 0x8080808080808080ull) != 0;
  return h;
}

// The same of a word followed in its buffer by zeros up to the end of its
// last eight-byte step (as the scan pads the words it reads): no masking.
inline UInt64 FoldedZeroPaddedWordHash(const unsigned char* p, size_t n, bool& high) {
  if constexpr (std::endian::native != std::endian::little) return FoldedWordHash(p, n, high);
  UInt64 h = 0x9E3779B97F4A7C15ull ^ UInt64(n), any = 0;
  for (size_t i = 0; i < n; i += 8) {
    UInt64 v;
    std::memcpy(&v, p + i, 8);
    any |= v;
    h = (h ^ (v | 0x2020202020202020ull)) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  high = (any & 0x8080808080808080ull) != 0;
  return h;
}

// The folded hashes of the words a library names (keywords, definition
// words, prefix words): a word whose bit is clear is none of them.
struct WordFilter {
  UInt64 bits[1024] = {};
  void Add(std::string_view word) {
    unsigned char padded[256 + 8] = {};
    const size_t n = std::min<size_t>(word.size(), 256);
    for (size_t i = 0; i < n; ++i) padded[i] = static_cast<unsigned char>(word[i]);
    bool high;
    const UInt64 h = FoldedWordHash(padded, n, high);
    bits[(h >> 6) & 1023] |= UInt64(1) << (h & 63);
  }
  bool MayHold(UInt64 h) const { return (bits[(h >> 6) & 1023] >> (h & 63)) & 1; }
};

template <typename V>
class WordTable {
 public:
  bool empty() const { return count_ == 0; }
  const V* Find(std::string_view key, UInt64 hash) const {
    if (count_ == 0) return nullptr;
    for (size_t i = size_t(hash) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.hash == hash && slot.key == key) return &slot.value;
    }
  }
  const V* Find(std::string_view key) const { return Find(key, HashWord(key)); }
  // The value of the key, made when new.
  V& Insert(std::string_view key) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const UInt64 hash = HashWord(key);
    for (size_t i = size_t(hash) & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (!slot.used) {
        slot.used = true;
        slot.hash = hash;
        slot.key = std::string(key);
        ++count_;
        return slot.value;
      }
      if (slot.hash == hash && slot.key == key) return slot.value;
    }
  }

 private:
  struct Slot {
    UInt64 hash = 0;
    std::string key;
    V value{};
    bool used = false;
  };
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(old.empty() ? 16 : old.size() * 2);
    mask_ = slots_.size() - 1;
    for (Slot& slot : old) {
      if (!slot.used) continue;
      for (size_t i = size_t(slot.hash) & mask_;; i = (i + 1) & mask_) {
        if (!slots_[i].used) {
          slots_[i] = std::move(slot);
          break;
        }
      }
    }
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// --- A library's definitions, indexed for the per-character tests ------------
// Built once per library and kept; the class arrays are retained so that a
// library freed and another made at the same address is never mistaken for
// the old one.

struct WordEntry {
  std::vector<SyntaxExpressionDataPtr> expressions;
  std::vector<SyntaxScopeDataPtr> scopes;
  bool prefix = false;  // a multi-character prefix of some definition
};

// Definitions opened by a text, by the first unit of that text: a literal
// text that cannot equal a word is only tried where its first unit stands;
// the others (meta texts, word-like texts) everywhere. Each list keeps the
// definitions' order.
template <typename T>
struct OpenIndex {
  std::vector<T*> all;
  std::vector<T*> always;
  std::vector<T*> byUnit[256];
  std::unordered_map<UniChar, std::vector<T*>> wide;
  std::bitset<65536> first;  // units with a list of their own
  const std::vector<T*>& Candidates(UniChar c) const {
    if (!first[c]) return always;
    if (c < 256) return byUnit[c];
    return wide.find(c)->second;
  }
  bool Empty(UniChar c) const { return always.empty() && !first[c]; }
  // The second units of the literal open texts tried at each unit below
  // 256; open: a unit whose list holds a text that is not tested so (a meta
  // text, one of a single unit, one whose second unit is past 255).
  std::bitset<256> seconds[256];
  std::bitset<256> open;
  // Whether every text tried at c (below 256) has a second unit other than
  // next: then nothing opens at c unless the word just read is the text.
  bool MissesAtSecond(UniChar c, UniChar next) const {
    return c < 256 && !open[c] && (next >= 256 || !seconds[c][next]);
  }
};

// The strings of a definition's set, as a scan compares them.
struct WordSetIndex {
  std::vector<UniChar> units;  // its one-unit strings
  WordTable<char> words;       // its strings as Mac Roman words
  bool ContainsUnit(UniChar c) const {
    for (UniChar u : units)
      if (u == c) return true;
    return false;
  }
  bool ContainsWord(std::string_view word, UInt64 hash) const { return words.Find(word, hash) != nullptr; }
};

struct PrefixEntry {
  SyntaxPrefixDataPtr definition = nullptr;
  WordSetIndex prefixes;
  // For a pattern anchored at the prefix character: the bytes it allows
  // right after that character (secondKnown false: any may do).
  bool secondKnown = false;
  UniChar secondAfter = 0;  // the prefix character the pattern begins with
  std::bitset<256> seconds;
};

struct ScopeBlockEntry {
  SyntaxScopeBlockDataPtr definition = nullptr;
  WordSetIndex open, openNewline, close;
};

struct LibraryIndex {
  SyntaxLibraryPtr library = nullptr;
  UInt32 serial = 0;  // unique among the indexes ever built
  CFArrayRef arrays[8] = {};
  CFIndex counts[8] = {};
  OpenIndex<SyntaxRangeData> ranges;
  OpenIndex<SyntaxEmbeddedLanguageData> embeddedLanguages;
  // The blocks of another language tried where a range may open at a unit
  // below 128: those whose open text has two units or more, both ASCII,
  // by the unit after it (embeddedByNext, from embeddedNextStart[c][next]
  // to [next + 1]); the others in embeddedOther[c].
  std::vector<SyntaxEmbeddedLanguageDataPtr> embeddedOther[128];
  std::vector<SyntaxEmbeddedLanguageDataPtr> embeddedByNext[128];
  UInt16 embeddedNextStart[128][129] = {};
  std::vector<PrefixEntry> prefixes;
  // By unit below 256, the prefixes (bit i: prefixes[i]) one of whose
  // one-unit strings it is; prefixBits false when there are more than 64.
  bool prefixBits = false;
  UInt64 prefixesAt[256] = {};
  std::vector<ScopeBlockEntry> scopeBlocks;
  // Keyword sets by word: keywords by their lower-case form, the others
  // exact, in one entry so that a word is looked up once.
  WordTable<std::vector<SyntaxKeywordDataPtr>> keywords;
  WordTable<WordEntry> words;
  WordFilter wordFilter;  // every key of keywords and words
  WordFilter namedFilter;  // every key of words
  // Every key of words, and the keywords of sets that open or close blocks
  // or hold back styles: in a parse with no text to colour and none to
  // watch it, the other keywords only colour, which is nothing there.
  WordFilter actFilter;
  std::bitset<65536> prefixCharacters;
  // The non-word units at which a range or an embedded language may open or
  // a prefix start: elsewhere, with nothing pending, a non-word character
  // is only stepped over.
  std::bitset<65536> stops;
  // Stops below 256 at which only a range may open, and only where a test
  // of the units around holds: the scan steps over them elsewhere.
  struct ConditionalStop {
    std::vector<Str63> openWords;  // the words an open text comes right after ("q{")
    UInt64 openWordLengths = 0;    // bit n: one of them has n bytes
    bool atLineStart = false;    // an anchored open text ...
    bool anyAtLineStart = false;  // ... of one unit
    std::bitset<256> nextAtLineStart;  // ... or with this second unit
    std::bitset<256> next;       // an open text with this second unit
  };
  std::bitset<256> conditional;
  // Stops below 256 where every definition that may open there is bound to
  // a context or scope: the scan asks them before it stops.
  std::bitset<256> contextual;
  std::bitset<256> opensInEmpty;  // ... one of them in the "empty" context
  std::vector<ConditionalStop> conditions;  // 256 when any is conditional
  // For each unit below 128, the ranges tried there in their order, each
  // with what decides it first where a scan steps over: a word that must
  // come right before, a second unit whose presence stops the scan, an open
  // text that always stops it (the list ends there), or an open text of
  // that one unit. Ranges that cannot open at the unit are left out.
  enum : UInt8 { kTryOpenWord, kTrySecond, kTryStop, kTryOne };
  struct RangeTry {
    SyntaxRangeDataPtr definition;
    UInt8 shape;
    UInt8 second;  // kTrySecond: the unit after the first
    // kTrySecond: only its units and its context decide where it opens
    // ("/*"), all ASCII: where its second unit follows it is compared whole.
    bool plain = false;
    UInt32 facts = 0;  // 1 + the place of its facts in rangeFacts
  };
  std::vector<RangeTry> rangeTries[128];
  // What a range's own texts and context tell at each open and close,
  // worked out once per definition and found by its address.
  struct RangeFacts {
    SyntaxRangeDataPtr definition = nullptr;
    UniChar closeUnit = 0;  // its close text's first unit ('\r' when the line end closes it)
    UniChar escape = 0;     // its escape unit; 0: none
    // Its body may be read on the way: it opens at one unit, closes at one
    // ASCII unit or at its line's end, is read in one go, is not balanced,
    // and its escape unit is ASCII and neither its open nor its close unit.
    bool quiet = false;
    bool toLineEnd = false;   // a one-line range closed by the line's end
    bool oneUnitClose = false;  // its close text is one ASCII unit, not a meta text
    bool closeInBlock = false;  // a block of another language may open at closeUnit
    bool lineEndInBlock = false;  // ... at a line break
    bool newContext = false;    // it sets a context of its own
    bool preprocessor = false, empty = false, protectedContext = false;  // that context's name
    bool contextActsOnWords = false;  // that context is one of wordContexts
    // The prefix that starts at its open unit in that context, when the
    // context alone tells it (prefixKnown): none of the prefixes tried
    // there before it is bound to a scope, a scope body or symbol
    // collection. Nil for none.
    bool prefixKnown = false;
    UniChar openUnit = 0;
    const PrefixEntry* prefix = nullptr;
  };
  // The facts of a range given by RangeOpeningAt (1 + their place, as a
  // RangeTry keeps it), else found by the definition's address.
  const RangeFacts* FactsAt(UInt32 place, SyntaxRangeDataPtr def) const {
    if (place != 0 && place <= rangeFacts.size() && rangeFacts[place - 1].definition == def)
      return &rangeFacts[place - 1];
    return FactsOf(def);
  }
  std::vector<RangeFacts> rangeFacts;
  // For each unit below 256 (when any is), whether a range or a prefix may
  // open there told by contexts alone: simple when no block of another
  // language opens there and every prefix there is bound to no scope, no
  // scope body and no symbol collection. Those bound to no context (or to
  // "any") open always; the others in their contexts, or in the protected
  // context when they are not protected.
  struct OpenAsk {
    bool simple = false;
    // Its prefixes start only in a scope's body (a method's name at a line
    // start in a class): outside one the contexts alone tell, as for a
    // simple one, with no prefix.
    bool simpleOutsideBody = false;
    bool rangeAlways = false, prefixAlways = false;
    bool rangeUnprotected = false, prefixUnprotected = false;
    std::vector<Str63> rangeContexts, prefixContexts;
  };
  std::vector<OpenAsk> openAsks;
  // Contexts a range's body takes in which nothing may open at any stop
  // below 128, whatever the unit: there, outside a protected or "empty"
  // context and with no prefix waiting, a scan stops only at what the
  // state waits for (the range's close).
  std::vector<Str63> sealedContexts;
  // ASCII units that act whatever the state: a word character, a stop, a
  // prefix character, a line break, or the first unit of an open text.
  bool actsAlways[128] = {};
  std::vector<UInt32> rangeFactSlots;  // open addressing: 1 + the place in rangeFacts, 0 free
  const RangeFacts* FactsOf(SyntaxRangeDataPtr def) const {
    if (rangeFactSlots.empty()) return nullptr;
    const size_t mask = rangeFactSlots.size() - 1;
    for (size_t i = RangeSlot(def) & mask;; i = (i + 1) & mask) {
      const UInt32 k = rangeFactSlots[i];
      if (k == 0) return nullptr;
      if (rangeFacts[k - 1].definition == def) return &rangeFacts[k - 1];
    }
  }
  static size_t RangeSlot(SyntaxRangeDataPtr def) {
    const UInt64 p = UInt64(reinterpret_cast<uintptr_t>(def));
    return size_t((p * 0x9E3779B97F4A7C15ull) >> 40);
  }
  // What a word may be acted on by (a keyword, an expression or a scope it
  // names, a prefix spelt as a word), by context: the contexts those
  // definitions are bound to, or wordsActEverywhere when one is bound to
  // none. In any other context a word is only stepped over.
  bool wordsActEverywhere = false;
  // The words scope blocks open or close with, in lower case: a reserved
  // word among them does more than colour.
  std::unordered_set<std::string> blockWords;
  std::vector<Str63> wordContexts;
  // A block of another language may open at an ASCII word character.
  bool embeddedAtWords = false;
  bool hasAltPrefixes = false;
  // The characters an alternative prefix is keyed by (ASCII only).
  std::bitset<128> altPrefixKeys;
  // What the scan asks of a unit below 256, in one look-up: a word
  // character, a stop (above), a prefix character, a line break, a blank.
  // Units from 256 on are asked of the big tables.
  enum : UInt8 { kWord = 1, kStop = 2, kLineBreak = 4, kBlank = 8, kPrefix = 16 };
  UInt8 unitClass[256] = {};
  UInt8 ClassOf(UniChar c) const {
    if (c < 256) return unitClass[c];
    return UInt8((library->wordCharacters.test(c) ? kWord : 0) | (stops.test(c) ? kStop : 0) |
                 (prefixCharacters.test(c) ? kPrefix : 0));
  }
};

// The index of a library (nil for nil), built on first use.
const LibraryIndex* GetLibraryIndex(SyntaxLibraryPtr library);
// The facts of a range, as the index keeps them for its own ranges.
LibraryIndex::RangeFacts MakeRangeFacts(const LibraryIndex& index, SyntaxRangeDataPtr def);

// --- Declaration patterns --------------------------------------------------------
// The group token of a POSIX extended pattern, read without the regular
// expression library once it has found the match [from, to) of the subject:
// RunGroupProgram answers 1 with the group (start -1 when it took no part)
// when every way of matching agrees, 0 when the library must be asked.
// CompileGroupProgram gives nil for what it does not read.
struct GroupProgram;
GroupProgram* CompileGroupProgram(const char* pattern, int token);
void DisposeGroupProgram(GroupProgram* program);
int GroupProgramGroups(const GroupProgram* program);
int RunGroupProgram(const GroupProgram* program, const unsigned char* subject, int length, int from, int to,
                    int& groupStart, int& groupEnd);
// The same without the library: finds the match itself, as the library
// would, and answers 1 with matched false when there is none. Subjects with
// bytes beyond ASCII, and patterns that may begin on many characters past
// the subject's first place, are left to the library (0). work, when given,
// receives the steps the search took.
int FindGroupProgram(const GroupProgram* program, const unsigned char* subject, int length, bool& matched,
                     int& groupStart, int& groupEnd, long* work = nullptr);

// --- The project symbol index -------------------------------------------------
// Every call tolerates a nil index, descriptor or symbol.
// The file's key in the index: its path below the index's root.
Str63 IndexGetFileKey(TFileSystem* index, const FSRef& file);
Str63 IndexGetFileKeyOfPath(TFileSystem* index, std::string_view path);
FileDescriptorPtr IndexGetDescriptor(TFileSystem* index, const Str63& fileName);
// The file's descriptor, entered when it is new (isNew then set).
FileDescriptorPtr IndexEnterDescriptor(TFileSystem* index, const Str63& fileName, bool& isNew);
Str255 IndexGetDescriptorDate(FileDescriptorPtr descriptor);
void IndexSetDescriptorDate(FileDescriptorPtr descriptor, const Str255& date);
// The file's symbols are all in: its table lets go of what placed them.
void IndexSymbolsDone(FileDescriptorPtr descriptor);
Str63 IndexGetDescriptorName(FileDescriptorPtr descriptor);
void IndexCleanFile(TFileSystem* index, const Str63& fileName);
// Appends the header names of one descriptor to another's.
void IndexAppendHeaders(FileDescriptorPtr to, FileDescriptorPtr from);
void IndexAppendHeader(FileDescriptorPtr descriptor, const Str255& name);
// The global symbol of that name, or nil.
SymbolInfoPtr IndexGetSymbol(TFileSystem* index, std::string_view name);
// A new symbol in the descriptor's table, entered among the global symbols.
SymbolInfoPtr IndexAddSymbol(TFileSystem* index, FileDescriptorPtr descriptor, const Str63& name,
                             const Str63& parentName, const SyntaxStandardData& definition);
// Notes where the parse found a symbol it made (its name's offset).
void IndexSetSymbolPlace(SymbolInfoPtr symbol, SInt32 offset);
SInt16 SymbolGetStyleIndex(SymbolInfoPtr symbol);
Str63 SymbolGetFileName(SymbolInfoPtr symbol);
void SymbolSetSource(SymbolInfoPtr symbol, const Str255& text);

}  // namespace SyntaxScan

// Most definitions are bound to no scope: told in place where it is asked.
inline Boolean TSyntaxParserProcess::ValidScope(Boolean change, const SyntaxStandardData& definition) {
  return definition.scopes == nullptr || ValidScopeSet(change, definition);
}

// Asked of most definitions at most events: read in place where it is asked.
inline Boolean TSyntaxParserProcess::GetContext(const SyntaxStandardData& definition) {
  if (definition.context.empty() || SyntaxScan::IsText(definition.context, SyntaxScan::kContextAnyName)) return true;
  if (protectedContext_ && !definition.protected_) return true;
  return SyntaxScan::SameText(definition.context, TopContext());
}

inline bool TSyntaxParserProcess::WordsOnlySteppedOver(const SyntaxScan::LibraryIndex* index) const {
  if (!WordsMayBeSteppedOver(index)) return false;
  const Str63& top = TopContext();
  for (const Str63& context : index->wordContexts)
    if (SyntaxScan::SameText(context, top)) return false;
  return true;
}

// The same but for the context: the tests of the state the context leaves
// aside.
inline bool TSyntaxParserProcess::WordsMayBeSteppedOver(const SyntaxScan::LibraryIndex* index) const {
  if (index->wordsActEverywhere || protectedContext_ || (index->hasAltPrefixes && fileSystem != nullptr)) return false;
  if (data.embeddedLanguage.active) {
    const Str15& close = data.embeddedLanguage.close;
    if (!close.empty() && (close[1] == '\\' || close[1] >= 128 || library->wordCharacters.test(close[1])))
      return false;
  } else if (!inEmbeddedLanguage && index->embeddedAtWords) {
    return false;
  }
  return !(emptyContext_ && fileSystem != nullptr && source.controller != nullptr);
}
