// The per-library index of definitions that the scan engine consults at every
// character: words to definitions, and the characters that can start an
// open text or a prefix, so that most characters cost no set look-up.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "CFDictionary.h"
#include "CFSet.h"
#include "CFString.h"
#include "TSyntaxParserProcessUnit+Internal.h"

namespace SyntaxScan {

namespace {

// The set's strings as Mac Roman bytes (the form words take in the engine).
// A string with a character Mac Roman lacks, or longer than a word can be,
// can never equal a word and is left out.
std::vector<std::string> SetWords(CFSetRef set) {
  // Only strings that map to Mac Roman and back unit for unit are kept, so each kept word is the
  // exact byte image of its string. Members of the set that are not strings are skipped without
  // error.
  std::vector<std::string> words;
  if (set == nullptr) return words;
  const CFIndex count = CFSetGetCount(set);
  // A negative count is treated as zero, so the vector is never sized from it. An empty or null
  // set returns an empty list.
  std::vector<const void*> values(size_t(count > 0 ? count : 0));
  if (count > 0) CFSetGetValues(set, values.data());
  for (const void* value : values) {
    CFStringRef s = static_cast<CFStringRef>(value);
    if (s == nullptr || CFGetTypeID(s) != CFStringGetTypeID()) continue;
    const CFIndex length = CFStringGetLength(s);
    // The 255 limit matches the stack buffer below, so copying the units never runs past it.
    if (length > 255) continue;
    UniChar buffer[255];
    // The direct pointer is used when the string exposes its UTF-16 storage. Otherwise the units
    // are copied into the local buffer, which lives only for this pass of the loop.
    const UniChar* units = CFStringGetCharactersPtr(s);
    if (units == nullptr) {
      CFStringGetCharacters(s, CFRangeMake(0, length), buffer);
      units = buffer;
    }
    std::string word(size_t(length), '\0');
    bool exact = true;
    for (CFIndex i = 0; i < length; ++i) {
      const UniChar c = units[i];
      const unsigned char b = ToMacRoman(c);
      // A unit whose byte does not map back to that same unit marks the whole string inexact, and
      // the string is then dropped once its bytes are filled.
      if (FromMacRoman(b) != c) exact = false;
      word[size_t(i)] = char(b);
    }
    if (exact) words.push_back(std::move(word));
  }
  return words;
}

// The set's one-character strings as UTF-16 units.
void SetCharacters(CFSetRef set, std::bitset<65536>& bits, std::vector<UniChar>* units = nullptr) {
  // Strings of any other length are skipped, and a null set leaves both the bits and the unit list
  // untouched. Bits are only ever set, never cleared, so callers can gather several sets into one
  // bitset.
  if (set == nullptr) return;
  const CFIndex count = CFSetGetCount(set);
  std::vector<const void*> values(size_t(count > 0 ? count : 0));
  if (count > 0) CFSetGetValues(set, values.data());
  for (const void* value : values) {
    CFStringRef s = static_cast<CFStringRef>(value);
    if (s != nullptr && CFGetTypeID(s) == CFStringGetTypeID() && CFStringGetLength(s) == 1) {
      const UniChar c = CFStringGetCharacterAtIndex(s, 0);
      bits.set(c);
      if (units != nullptr) units->push_back(c);
    }
  }
}

// Fills the entry's list of one-unit strings and inserts its representable words. The bitset
// filled along the way is thrown away.
void IndexSet(CFSetRef set, WordSetIndex& index) {
  std::bitset<65536> ignored;
  SetCharacters(set, ignored, &index.units);
  for (const std::string& w : SetWords(set)) index.words.Insert(w);
}

// Each element is cast to T* as it stands, with no type check. A null array gives an empty list.
template <typename T>
std::vector<T*> Records(CFArrayRef array) {
  std::vector<T*> out;
  const CFIndex count = array != nullptr ? CFArrayGetCount(array) : 0;
  for (CFIndex i = 0; i < count; ++i) out.push_back(static_cast<T*>(const_cast<void*>(CFArrayGetValueAtIndex(array, i))));
  return out;
}

// Only ASCII letters are folded, so "BEGIN" becomes "begin", while Mac Roman bytes above 127 are
// left as they are.
std::string Lower(std::string word) {
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return word;
}

// Whether an open text is found by its first unit: a literal text that
// cannot equal a word (a word is only ever made of word characters).
bool LiteralOpen(SyntaxLibraryPtr library, const Str15& open) {
  // Str15 units are read from index 1 onward. An empty or meta text is never literal. Neither is
  // one whose first unit is a word character, since that unit could begin a word instead.
  if (open.empty() || MetaCharacterKind(open) != 0) return false;
  return !SyntaxLibraryIsWordCharacter(library, FromMacRoman(open[1]));
}

// Where an open text can match at a non-word character: its first unit when
// it is literal, the line breaks or the tab for the meta texts; an open text
// that begins with a word character never matches there.
void MarkOpenStops(SyntaxLibraryPtr library, const Str15& open, std::bitset<65536>& stops) {
  // Only sets bits, so the stops of several definitions can pile up in one bitset.
  if (open.empty()) return;
  switch (MetaCharacterKind(open)) {
    // A line-end meta text may match at either break unit, so carriage return and line feed both
    // stop the scan.
    case 'r':
      stops.set('\r');
      stops.set('\n');
      return;
    case 't':
      stops.set('\t');
      return;
    case 'f':
      return;  // the end position is always visited
    default:
      break;
  }
  if (LiteralOpen(library, open)) stops.set(FromMacRoman(open[1]));
}

template <typename T>
void BuildOpenIndex(SyntaxLibraryPtr library, CFArrayRef array, OpenIndex<T>& index, std::bitset<65536>& stops) {
  // Built in three passes over the records in array order: first the stops, then which first units
  // get a list, then the lists themselves. So every list already exists when definitions are
  // appended, and each list keeps the array order.
  index.all = Records<T>(array);
  for (T* def : index.all) MarkOpenStops(library, def->open, stops);
  for (T* def : index.all) {
    if (!LiteralOpen(library, def->open)) continue;
    const UniChar unit = FromMacRoman(def->open[1]);
    index.first.set(unit);
    // operator[] creates an empty list for a first unit past 255, so the third pass finds that
    // list when it walks the map.
    if (unit >= 256) index.wide[unit];
  }
  for (T* def : index.all) {
    const bool literal = LiteralOpen(library, def->open);
    const UniChar unit = literal ? FromMacRoman(def->open[1]) : 0;
    // A non-literal definition can open at any unit, so besides always it joins every per-unit
    // list, narrow and wide. For example, with a literal open at '<' listed before a non-literal
    // one, byUnit['<'] holds both in that order and always holds only the second.
    if (!literal) index.always.push_back(def);
    // Every unit with a list gets the definitions tried there, in order.
    for (size_t c = 0; c < 256; ++c)
      if (index.first.test(c) && (!literal || unit == c)) index.byUnit[c].push_back(def);
    for (auto& [c, list] : index.wide)
      if (!literal || unit == c) list.push_back(def);
  }
  // As each candidate's own test of its second unit reads it.
  const auto mark = [&](const std::vector<T*>& list, size_t c) {
    for (T* def : list) {
      const Str15& open = def->open;
      const UniChar second = open.len() >= 2 ? FromMacRoman(open[2]) : 0;
      // A one-unit open, one that begins with a backslash, or one whose second unit is past 255
      // gives no second unit to test, so the whole first unit is marked open. Otherwise only that
      // second unit's bit is set for c.
      if (open.len() < 2 || open[1] == '\\' || second >= 256) index.open.set(c);
      else index.seconds[c].set(second);
    }
  };
  // Only narrow units with a list of their own are summarised here. Wide units get no second-unit
  // summary.
  for (size_t c = 0; c < 256; ++c)
    if (index.first.test(c)) mark(index.byUnit[c], c);
  // The units with no list of their own try the same few.
  size_t model = 256;
  // Every narrow unit without a list of its own has always as its candidates. The summary is
  // therefore worked out once, for the first such unit, and copied to the rest. With no literal
  // opens at all, unit 0 is marked and units 1 to 255 copy it.
  for (size_t c = 0; c < 256; ++c) {
    if (index.first.test(c)) continue;
    if (model == 256) {
      mark(index.always, c);
      model = c;
    } else {
      index.seconds[c] = index.seconds[model];
      if (index.open.test(model)) index.open.set(c);
    }
  }
}

// A range whose open text needs its word right before it, a line start, or
// a second unit, opens only where that holds: its first unit need not stop
// the scan elsewhere when nothing else may open there. Each definition adds
// one test it needs; the scan stops where any holds.
void MarkConditionalStops(SyntaxLibraryPtr library, LibraryIndex& index) {
  // candidates gathers the narrow first units of literal range opens. unconditional gathers those
  // units where some definition opens with no extra test. conditions holds the tests for each
  // unit.
  std::bitset<256> candidates, unconditional;
  std::vector<LibraryIndex::ConditionalStop> conditions(256);
  for (SyntaxRangeDataPtr def : index.ranges.all) {
    if (def == nullptr || !LiteralOpen(library, def->open)) continue;
    const UniChar unit = FromMacRoman(def->open[1]);
    if (unit >= 256) continue;
    LibraryIndex::ConditionalStop& c = conditions[unit];
    const UniChar second = def->open.len() >= 2 ? FromMacRoman(def->open[2]) : UniChar(0);
    candidates.set(unit);
    // The branches are tried in order, so a definition with an open word is recorded only by that
    // word, even when it is also anchored or has a second unit.
    if (!def->openWord.empty()) {
      if (std::find(c.openWords.begin(), c.openWords.end(), def->openWord) == c.openWords.end())
        c.openWords.push_back(def->openWord);
      // One bit per word length: words "end" and "begin" set bits 3 and 5, so any length can be
      // checked against a single mask.
      c.openWordLengths |= UInt64(1) << def->openWord.len();
    } else if (def->anchor) {
      c.atLineStart = true;
      // An anchored open with no usable second unit may open at any line start. Otherwise it needs
      // both a line start and that second unit.
      if (def->open.len() < 2 || second >= 256) c.anyAtLineStart = true;
      else c.nextAtLineStart.set(second);
    } else if (def->open.len() >= 2 && second < 256) {
      c.next.set(second);
    } else {
      // A one-unit open, or one whose second unit is past 255, opens wherever its first unit
      // appears, so that unit can never be conditional.
      unconditional.set(unit);
    }
  }
  // Units that stop for anything else (an embedded language, a prefix, a
  // meta text) stay unconditional.
  std::bitset<65536> others = index.prefixCharacters;
  for (SyntaxEmbeddedLanguageDataPtr def : index.embeddedLanguages.all) MarkOpenStops(library, def->open, others);
  for (SyntaxRangeDataPtr def : index.ranges.all)
    if (def != nullptr && MetaCharacterKind(def->open) != 0) MarkOpenStops(library, def->open, others);
  // A unit becomes conditional only if it is a candidate and falls in neither of the other two
  // groups.
  for (size_t unit = 0; unit < 256; ++unit)
    if (candidates.test(unit) && !unconditional.test(unit) && !others.test(unit)) index.conditional.set(unit);
  // When no unit is conditional, the tests are discarded and index.conditions is not assigned.
  if (index.conditional.any()) index.conditions = std::move(conditions);
}

// A definition bound to a context other than the empty name and "any".
bool Bound(const Str63& context) { return !context.empty() && !(context == kContextAny); }

// Looks only at narrow units that are already stops, so it must run after every stop has been set.
void MarkContextualStops(LibraryIndex& index) {
  for (size_t unit = 0; unit < 256; ++unit) {
    if (!index.stops.test(unit)) continue;
    const UniChar c = UniChar(unit);
    // bound starts true, so a stop with no candidates at all is marked contextual, and any one
    // unbound candidate clears it. empty becomes true as soon as one candidate opens in the empty
    // context.
    bool bound = true, empty = false;
    for (SyntaxRangeDataPtr def : index.ranges.Candidates(c)) {
      bound = bound && Bound(def->context);
      empty = empty || def->context == kContextEmpty;
    }
    // For an embedded language only the "any" open context counts as unbound. Bound, used for
    // ranges, also treats the empty name as unbound.
    if (!index.embeddedLanguages.Empty(c))
      for (SyntaxEmbeddedLanguageDataPtr def : index.embeddedLanguages.Candidates(c)) {
        bound = bound && !(def->openContext == kContextAny);
        empty = empty || def->openContext == kContextEmpty;
      }
    if (index.prefixCharacters.test(c))
      for (const PrefixEntry& entry : index.prefixes) {
        const SyntaxPrefixDataPtr def = entry.definition;
        if (def->prefixes == nullptr || !entry.prefixes.ContainsUnit(c)) continue;
        // A prefix that compiles, or that opens a scope or a scope body, counts as bound whatever
        // its context. Such a prefix never marks the unit as opening in the empty context.
        bound = bound && (Bound(def->context) || def->scopes != nullptr || def->scopeBody || def->compileMode);
        empty = empty || (def->context == kContextEmpty && def->scopes == nullptr && !def->scopeBody && !def->compileMode);
      }
    if (bound) index.contextual.set(unit);
    if (empty) index.opensInEmpty.set(unit);
  }
}

// Where the bracket expression that opens at p[at] ("[") ends (its "]"),
// or npos.
size_t BracketEnd(std::string_view p, size_t at) {
  // A "^" right after "[" negates the expression, and a "]" right after that is a literal member.
  // So "[]a]" from 0 ends at 3, and "[^]]" from 0 also ends at 3.
  size_t j = at + 1;
  if (j < p.size() && p[j] == '^') ++j;
  if (j < p.size() && p[j] == ']') ++j;
  while (j < p.size() && p[j] != ']') {
    // A class, collating or equivalence item such as "[:digit:]" is skipped whole, so its "]" does
    // not end the expression. Such an item left unclosed makes the result npos.
    if (p[j] == '[' && j + 1 < p.size() && (p[j + 1] == ':' || p[j + 1] == '.' || p[j + 1] == '=')) {
      const char kind = p[j + 1];
      const size_t close = p.find(std::string{kind, ']'}, j + 2);
      if (close == std::string_view::npos) return std::string_view::npos;
      j = close + 2;
    } else {
      ++j;
    }
  }
  // Reaching the end of the pattern with no closing "]" gives npos.
  return j < p.size() ? j : std::string_view::npos;
}

// Of a POSIX extended pattern that begins "^", a literal character and one
// more element that must match once (a literal or a bracket expression,
// perhaps inside groups that must match once too), with no alternation:
// that first character and the bytes the second element allows. Bytes past
// ASCII, and the zero byte, are always allowed. False for any other pattern.
bool AnchoredSecond(std::string_view p, unsigned char& first, std::bitset<256>& allowed) {
  // special marks the bytes that are not literal in an extended pattern, and the zero byte is
  // counted among them.
  auto special = [](char c) { return c == '\0' || std::strchr("\\.[]()*+?{}|^$", c) != nullptr; };
  auto repeats = [&](size_t at) {
    return at < p.size() && (p[at] == '*' || p[at] == '?' || p[at] == '{' || p[at] == '+');
  };
  // No alternation, and the place each group closes.
  std::vector<size_t> open, closeOf(p.size(), std::string_view::npos);
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {
      ++i;
    } else if (p[i] == '[') {
      i = BracketEnd(p, i);
      if (i == std::string_view::npos) return false;
    } else if (p[i] == '|') {
      return false;
    } else if (p[i] == '(') {
      open.push_back(i);
    } else if (p[i] == ')') {
      if (open.empty()) return false;
      closeOf[open.back()] = i;
      open.pop_back();
    }
  }
  if (!open.empty()) return false;
  // The pattern must start with "^" and then a literal byte that is not itself repeated. So
  // "^#(define)" gives first '#', while "^#*x" is refused.
  if (p.size() < 3 || p[0] != '^' || special(p[1]) || repeats(2)) return false;
  first = static_cast<unsigned char>(p[1]);
  // Groups around the second element must match once.
  size_t at = 2;
  // Each group opened right before the second element must not be followed by a repeat. "^#(d)?"
  // is refused, while "^#(define)" goes on with at on 'd'.
  while (at < p.size() && p[at] == '(') {
    if (repeats(closeOf[at] + 1)) return false;
    ++at;
  }
  if (at >= p.size()) return false;
  allowed.reset();
  size_t next;
  // A literal second element allows just its own byte. For "^#(define)" that byte is 'd', and the
  // check further down finds that the next byte, 'e', is no repeat.
  if (!special(p[at])) {
    allowed.set(static_cast<unsigned char>(p[at]));
    next = at + 1;
  } else if (p[at] == '[') {
    const size_t end = BracketEnd(p, at);
    size_t j = at + 1;
    bool negated = false;
    if (p[j] == '^') {
      negated = true;
      ++j;
    }
    std::bitset<256> set;
    // Items are read up to end. A "-" outside a range is literal only as the first or last item;
    // anywhere else it makes the pattern unsupported.
    for (bool firstItem = true; j < end; firstItem = false) {
      if (p[j] == '[' && p[j + 1] == ':') {
        const size_t close = p.find(":]", j + 2);
        const std::string_view name = p.substr(j + 2, close - j - 2);
        // Only the five named classes are understood, and only over ASCII 1 to 127. Any other
        // class name refuses the pattern.
        for (int c = 1; c < 128; ++c) {
          bool in;
          if (name == "space") in = c == ' ' || (c >= '\t' && c <= '\r');
          else if (name == "blank") in = c == ' ' || c == '\t';
          else if (name == "digit") in = c >= '0' && c <= '9';
          else if (name == "alpha") in = (c | 32) >= 'a' && (c | 32) <= 'z';
          else if (name == "alnum") in = ((c | 32) >= 'a' && (c | 32) <= 'z') || (c >= '0' && c <= '9');
          else return false;
          if (in) set.set(size_t(c));
        }
        j = close + 2;
      } else if (p[j] == '[' && (p[j + 1] == '.' || p[j + 1] == '=')) {
        return false;
      } else if (j + 2 < end && p[j + 1] == '-') {
        const unsigned char from = static_cast<unsigned char>(p[j]), to = static_cast<unsigned char>(p[j + 2]);
        // Ranges are accepted only between ASCII bytes. A reversed range such as "z-a" sets
        // nothing.
        if (from >= 128 || to >= 128) return false;
        for (unsigned c = from; c <= to; ++c) set.set(c);
        j += 3;
      } else {
        if (static_cast<unsigned char>(p[j]) >= 128 || (p[j] == '-' && !firstItem && j + 1 < end)) return false;
        set.set(static_cast<unsigned char>(p[j]));
        ++j;
      }
    }
    // For a negated expression the allowed ASCII bytes are those not in the set. For example,
    // "^%[^a-z]" allows 1 to 127 except the lowercase letters.
    next = end + 1;
    for (size_t c = 1; c < 128; ++c)
      if (set.test(c) != negated) allowed.set(c);
  } else {
    return false;
  }
  // A repeated second element may match zero times or many, so no single byte set could describe
  // it, and the pattern is refused.
  if (repeats(next)) return false;
  // Zero and every byte past ASCII are allowed whatever the pattern says, so the result can only
  // ever rule out ASCII bytes 1 to 127.
  allowed.set(0);
  for (size_t c = 128; c < 256; ++c) allowed.set(c);
  return true;
}

std::unique_ptr<LibraryIndex> Build(SyntaxLibraryPtr library) {
  // The counter is shared by all libraries. Every index built, a rebuild of the same library
  // included, gets a serial unlike any earlier one until the 32-bit counter wraps.
  static std::atomic<UInt32> serials{0};
  auto index = std::make_unique<LibraryIndex>();
  index->serial = ++serials;
  index->library = library;
  const CFArrayRef arrays[8] = {library->ranges,   library->keywords,    library->embeddedLanguages,
                                library->prefixes, library->expressions, library->scopes,
                                library->scopeBlocks, library->customs};
  // Each array is retained while the index holds it, and Forget releases it. StillValid later
  // compares the identities and counts stored here.
  for (int i = 0; i < 8; ++i) {
    index->arrays[i] = arrays[i];
    index->counts[i] = arrays[i] != nullptr ? CFArrayGetCount(arrays[i]) : 0;
    if (arrays[i] != nullptr) CFRetain(arrays[i]);
  }
  // Both calls add to the same stops bitset, so a unit stops the scan if any range or embedded
  // language may open there.
  BuildOpenIndex(library, library->ranges, index->ranges, index->stops);
  BuildOpenIndex(library, library->embeddedLanguages, index->embeddedLanguages, index->stops);
  // For each ASCII unit, the candidate ranges become a list of tries in candidate order. A try is
  // an open word, a test of one more unit, a one-unit match, or a stop, and no candidate after a
  // stop is listed.
  for (int c = 0; c < 128; ++c) {
    for (SyntaxRangeDataPtr def : index->ranges.Candidates(UniChar(c))) {
      const SyntaxRangeData& d = *def;
      LibraryIndex::RangeTry t{def, LibraryIndex::kTryOne, 0};
      if (!d.openWord.empty()) {
        t.shape = LibraryIndex::kTryOpenWord;
      } else if (d.open.len() >= 2) {
        // An open whose first unit is a backslash, or whose second unit is past ASCII, cannot be
        // tried by comparing one more unit.
        if (d.open[1] == '\\' || d.open[2] >= 128) {
          t.shape = LibraryIndex::kTryStop;
        } else {
          // Opened on the way like a one-unit text when only its units and
          // its context decide.
          bool plain = !d.anchor && !d.operand && d.notAfter == nullptr && !d.tag && UniChar(d.open[1]) == UniChar(c);
          for (int i = 1; i <= d.open.len(); ++i) plain = plain && d.open[i] < 128;
          // The try keeps the open's second unit. plain also needs every unit of the open to be
          // ASCII and its first unit to equal c.
          t = {def, LibraryIndex::kTrySecond, d.open[2]};
          t.plain = plain;
        }
      } else if (d.open.len() != 1 || d.open[1] >= 128 || d.open[1] == '\\' || d.anchor || d.operand ||
                 d.notAfter != nullptr || d.tag) {
        // These cannot be matched by their unit alone: an empty open, a one-unit open that is
        // non-ASCII or a backslash, and an open that needs an anchor, an operand, a not-after test
        // or a tag.
        t.shape = LibraryIndex::kTryStop;
      } else if (UniChar(d.open[1]) != UniChar(c)) {
        // A one-unit literal open for another unit is skipped, since it cannot open at c.
        continue;
      }
      index->rangeTries[c].push_back(t);
      // The list ends at the first stop try.
      if (t.shape == LibraryIndex::kTryStop) break;
    }
  }
  for (int c = 0; c < 128; ++c) {
    if (index->embeddedLanguages.Empty(UniChar(c))) continue;
    // Candidates are sorted into buckets by their ASCII second unit. Those with one unit, a
    // leading backslash or a wider second unit go to embeddedOther instead.
    std::vector<SyntaxEmbeddedLanguageDataPtr> byNext[128];
    for (SyntaxEmbeddedLanguageDataPtr def : index->embeddedLanguages.Candidates(UniChar(c))) {
      const Str15& open = def->open;
      if (open.len() >= 2 && open[1] != '\\' && open[2] < 128)
        byNext[open[2]].push_back(def);
      else
        index->embeddedOther[c].push_back(def);
    }
    // The buckets are flattened into one list, with a start offset for each next unit and a
    // closing offset at 128. So the candidates for next unit n lie from start[n] up to start[n +
    // 1]. With "<%" and "<?" at '<', "<%" is at 0 and "<?" at 1. start[37] is 0, start[38] to
    // start[63] are 1, and start[64] onward are 2.
    for (int next = 0; next < 128; ++next) {
      index->embeddedNextStart[c][next] = UInt16(index->embeddedByNext[c].size());
      for (SyntaxEmbeddedLanguageDataPtr def : byNext[next]) index->embeddedByNext[c].push_back(def);
    }
    index->embeddedNextStart[c][128] = UInt16(index->embeddedByNext[c].size());
  }
  for (SyntaxPrefixDataPtr def : Records<SyntaxPrefixData>(library->prefixes)) {
    PrefixEntry entry;
    entry.definition = def;
    IndexSet(def->prefixes, entry.prefixes);
    unsigned char first = 0;
    // A prefix gets the second-unit summary only if it has an expression, does not ignore the
    // prefix, and has no positive alternate token, and then only if AnchoredSecond accepts its
    // pattern.
    if (!def->expression.empty() && !def->ignorePrefix && def->alternateToken <= 0 &&
        AnchoredSecond(def->expression.view(), first, entry.seconds)) {
      entry.secondKnown = true;
      entry.secondAfter = FromMacRoman(first);
    }
    index->prefixes.push_back(std::move(entry));
    // One-unit prefix strings become prefix characters. Longer ones are inserted as words flagged
    // prefix and added to all three filters.
    SetCharacters(def->prefixes, index->prefixCharacters);
    for (const std::string& w : SetWords(def->prefixes))
      if (w.size() > 1) {
        index->words.Insert(w).prefix = true;
        index->wordFilter.Add(w);
        index->namedFilter.Add(w);
        index->actFilter.Add(w);
      }
    if (def->altPrefixes != nullptr) {
      index->hasAltPrefixes = true;
      const CFIndex count = CFDictionaryGetCount(def->altPrefixes);
      std::vector<const void*> keys(size_t(count > 0 ? count : 0));
      if (count > 0) CFDictionaryGetKeysAndValues(def->altPrefixes, keys.data(), nullptr);
      for (const void* key : keys) {
        CFStringRef s = static_cast<CFStringRef>(key);
        if (s == nullptr || CFGetTypeID(s) != CFStringGetTypeID() || CFStringGetLength(s) != 1) continue;
        const UniChar c = CFStringGetCharacterAtIndex(s, 0);
        // Only one-unit keys with a nonzero ASCII unit are recorded. Any dictionary, even one with
        // no such key, still sets hasAltPrefixes.
        if (c != 0 && c < 128) index->altPrefixKeys.set(c);
      }
    }
  }
  // A 64-bit mask per unit fits at most 64 prefixes, and bit i of prefixesAt[u] stands for prefix
  // i. With prefixes 0 and 2 holding '@', prefixesAt['@'] is 5. With more than 64 prefixes no mask
  // is filled.
  index->prefixBits = index->prefixes.size() <= 64;
  if (index->prefixBits)
    for (size_t i = 0; i < index->prefixes.size(); ++i)
      for (const UniChar u : index->prefixes[i].prefixes.units)
        if (u < 256) index->prefixesAt[u] |= UInt64(1) << i;
  // Must come after the prefix loop and before MarkContextualStops, which reads only units already
  // in stops.
  index->stops |= index->prefixCharacters;
  MarkConditionalStops(library, *index);
  MarkContextualStops(*index);
  // Each narrow unit's flags are packed into one byte: word, stop, line break, blank and prefix.
  for (int c = 0; c < 256; ++c)
    index->unitClass[c] = UInt8((library->wordCharacters.test(size_t(c)) ? LibraryIndex::kWord : 0) |
                                (index->stops.test(size_t(c)) ? LibraryIndex::kStop : 0) |
                                (c == '\r' || c == '\n' ? LibraryIndex::kLineBreak : 0) |
                                (c == '\t' || c == ' ' ? LibraryIndex::kBlank : 0) |
                                (index->prefixCharacters.test(size_t(c)) ? LibraryIndex::kPrefix : 0));
  // A reserved word's end may open or close a scope block: where no block
  // opens or closes with it, it only colours the word. Told in lower case,
  // as keywords are found.
  for (SyntaxScopeBlockDataPtr def : Records<SyntaxScopeBlockData>(library->scopeBlocks))
    for (CFSetRef set : {def->open, def->openNewline, def->close})
      for (const std::string& w : SetWords(set)) index->blockWords.insert(Lower(w));
  // Keywords are stored and filtered in lower case. A definition is appended only if it is not
  // already last in the word's list, so "If" and "IF" in one set add it once.
  for (SyntaxKeywordDataPtr def : Records<SyntaxKeywordData>(library->keywords))
    for (const std::string& w : SetWords(def->keywords)) {
      index->wordFilter.Add(Lower(w));
      // actFilter gets a keyword only if its definition nests, or if the keyword is reserved and
      // some scope block opens or closes at the same lower-cased word.
      if ((def->reserved && index->blockWords.count(Lower(w)) != 0) || def->nest) index->actFilter.Add(Lower(w));
      auto& list = index->keywords.Insert(Lower(w));
      if (list.empty() || list.back() != def) list.push_back(def);
    }
  for (SyntaxExpressionDataPtr def : Records<SyntaxExpressionData>(library->expressions))
    for (const std::string& w : SetWords(def->keywords)) {
      // Unlike keywords, expression and scope words are stored with their case as given.
      index->words.Insert(w).expressions.push_back(def);
      index->wordFilter.Add(w);
      index->namedFilter.Add(w);
        index->actFilter.Add(w);
    }
  for (SyntaxScopeDataPtr def : Records<SyntaxScopeData>(library->scopes))
    for (const std::string& w : SetWords(def->keywords)) {
      index->words.Insert(w).scopes.push_back(def);
      index->wordFilter.Add(w);
      index->namedFilter.Add(w);
        index->actFilter.Add(w);
    }
  // The contexts in which a word may be more than stepped over.
  const auto ActsOnWords = [&](const SyntaxStandardData& d) {
    if (d.context.empty() || IsText(d.context, kContextAnyName)) {
      index->wordsActEverywhere = true;
      return;
    }
    for (const Str63& known : index->wordContexts)
      if (SameText(known, d.context)) return;
    index->wordContexts.push_back(d.context);
  };
  // Every keyword definition counts, even one with no representable words, while expressions and
  // scopes count only when they have some.
  for (SyntaxKeywordDataPtr def : Records<SyntaxKeywordData>(library->keywords)) ActsOnWords(*def);
  for (SyntaxExpressionDataPtr def : Records<SyntaxExpressionData>(library->expressions))
    if (!SetWords(def->keywords).empty()) ActsOnWords(*def);
  for (SyntaxScopeDataPtr def : Records<SyntaxScopeData>(library->scopes))
    if (!SetWords(def->keywords).empty()) ActsOnWords(*def);
  for (SyntaxPrefixDataPtr def : Records<SyntaxPrefixData>(library->prefixes))
    for (const std::string& w : SetWords(def->prefixes)) {
      // Only prefix strings of two or more units, made wholly of word characters, act on words.
      bool word = w.size() > 1;
      for (const char b : w) word = word && library->wordCharacters.test(FromMacRoman(static_cast<unsigned char>(b)));
      if (word) ActsOnWords(*def);
    }
  // Embedded languages may open at words when one has a non-literal open, or when a literal first
  // unit is an ASCII word character.
  index->embeddedAtWords = !index->embeddedLanguages.always.empty();
  for (int c = 0; c < 128; ++c)
    if (library->wordCharacters.test(size_t(c)) && index->embeddedLanguages.first.test(size_t(c)))
      index->embeddedAtWords = true;
  for (SyntaxScopeBlockDataPtr def : Records<SyntaxScopeBlockData>(library->scopeBlocks)) {
    ScopeBlockEntry entry;
    entry.definition = def;
    IndexSet(def->open, entry.open);
    IndexSet(def->openNewline, entry.openNewline);
    IndexSet(def->close, entry.close);
    index->scopeBlocks.push_back(std::move(entry));
  }
  // One facts record per distinct range, in first-seen order, and a repeated pointer is found by
  // the linear search and skipped. MakeRangeFacts reads prefixes and wordContexts, so both must be
  // complete by this point.
  for (SyntaxRangeDataPtr def : index->ranges.all) {
    if (def == nullptr) continue;
    bool known = false;
    for (const LibraryIndex::RangeFacts& f : index->rangeFacts) known = known || f.definition == def;
    if (!known) index->rangeFacts.push_back(MakeRangeFacts(*index, def));
  }
  // ASCII units at which the scan has something to do: word, stop, prefix or line-break units, or
  // any unit with range or embedded candidates. A blank alone does not count.
  for (int u = 0; u < 128; ++u)
    index->actsAlways[u] = (index->unitClass[u] & (LibraryIndex::kWord | LibraryIndex::kStop | LibraryIndex::kPrefix |
                                                   LibraryIndex::kLineBreak)) != 0 ||
                           !index->ranges.Empty(UniChar(u)) || !index->embeddedLanguages.Empty(UniChar(u));
  // One ask per narrow unit, telling which contexts the ranges and prefixes opening there are
  // bound to.
  index->openAsks.resize(256);
  for (size_t unit = 0; unit < 256; ++unit) {
    const UniChar c = UniChar(unit);
    LibraryIndex::OpenAsk& ask = index->openAsks[unit];
    // simple starts true only when no embedded language may open at the unit. A prefix that
    // compiles, or opens a scope or scope body, then clears it.
    ask.simple = index->embeddedLanguages.Empty(c);
    const auto Add = [](const SyntaxStandardData& d, bool& always, bool& unprotected, std::vector<Str63>& contexts) {
      if (d.context.empty() || IsText(d.context, kContextAnyName)) {
        always = true;
        return;
      }
      // Only bound definitions are checked for protection. One with an empty or "any" context sets
      // always instead.
      if (!d.protected_) unprotected = true;
      for (const Str63& known : contexts)
        if (SameText(known, d.context)) return;
      contexts.push_back(d.context);
    };
    for (SyntaxRangeDataPtr def : index->ranges.Candidates(c))
      Add(*def, ask.rangeAlways, ask.rangeUnprotected, ask.rangeContexts);
    bool anyPrefix = false, allInBody = true;
    if (index->prefixCharacters.test(c))
      for (const PrefixEntry& entry : index->prefixes) {
        const SyntaxPrefixDataPtr def = entry.definition;
        if (def->prefixes == nullptr || !entry.prefixes.ContainsUnit(c)) continue;
        if (def->compileMode || def->scopeBody || def->scopes != nullptr) ask.simple = false;
        anyPrefix = true;
        allInBody = allInBody && def->scopeBody;
        Add(*def, ask.prefixAlways, ask.prefixUnprotected, ask.prefixContexts);
      }
    // True only when the unit is not simple, has no embedded candidate, and has at least one
    // prefix, every one of which opens a scope body.
    ask.simpleOutsideBody = !ask.simple && index->embeddedLanguages.Empty(c) && anyPrefix && allInBody;
  }
  // The contexts a range puts its body in where nothing may open at any
  // ASCII stop: no range, no prefix, no block of another language. Only the
  // units the state itself waits for stop a scan there.
  for (SyntaxRangeDataPtr def : index->ranges.all) {
    // Contexts named any, empty, protected or preprocessor are never sealed, and each other name
    // is tested only once.
    if (def == nullptr || def->applyContext.empty()) continue;
    const std::string_view name(reinterpret_cast<const char*>(def->applyContext.s + 1),
                                size_t(def->applyContext.len()));
    if (name == kContextAnyName || name == "empty" || name == "protected" || name == "preprocessor") continue;
    const Str63 context(name);
    bool known = false;
    for (const Str63& other : index->sealedContexts) known = known || SameText(other, context);
    if (known) continue;
    bool sealed = true;
    // The context is sealed only if every ASCII stop or prefix unit is contextual and simple, has
    // no range or prefix that opens in every context, and has none bound to this very context. The
    // loop ends at the first unit that fails.
    for (int u = 0; u < 128 && sealed; ++u) {
      if ((index->unitClass[u] & (LibraryIndex::kStop | LibraryIndex::kPrefix)) == 0) continue;
      const LibraryIndex::OpenAsk& ask = index->openAsks[size_t(u)];
      sealed = index->contextual.test(size_t(u)) && ask.simple && !ask.rangeAlways && !ask.prefixAlways;
      for (const Str63& c : ask.rangeContexts) sealed = sealed && !SameText(c, context);
      for (const Str63& c : ask.prefixContexts) sealed = sealed && !SameText(c, context);
    }
    if (sealed) index->sealedContexts.push_back(context);
  }
  if (!index->rangeFacts.empty()) {
    // Each try is linked to its range's facts by position plus one, so 0 means the try has no
    // facts.
    for (int c = 0; c < 128; ++c)
      for (LibraryIndex::RangeTry& t : index->rangeTries[c])
        for (size_t k = 0; k < index->rangeFacts.size(); ++k)
          if (index->rangeFacts[k].definition == t.definition) t.facts = UInt32(k + 1);
    // The slot table is a power of two, at least 8 and at least twice the number of facts; for
    // example, 5 facts give 16 slots. So it is at most half full, and probing always finds a free
    // slot.
    size_t size = 8;
    while (size < index->rangeFacts.size() * 2) size *= 2;
    index->rangeFactSlots.assign(size, 0);
    for (size_t k = 0; k < index->rangeFacts.size(); ++k)
      for (size_t i = LibraryIndex::RangeSlot(index->rangeFacts[k].definition) & (size - 1);; i = (i + 1) & (size - 1))
        if (index->rangeFactSlots[i] == 0) {
          // Slots hold position plus one, so 0 marks an empty slot. A collision moves on to the
          // next slot, wrapping at the end.
          index->rangeFactSlots[i] = UInt32(k + 1);
          break;
        }
  }
  return index;
}

// The index stays valid as long as each of the eight arrays is the same object, with the same
// element count, as when it was built.
bool StillValid(const LibraryIndex& index, SyntaxLibraryPtr library) {
  const CFArrayRef arrays[8] = {library->ranges,   library->keywords,    library->embeddedLanguages,
                                library->prefixes, library->expressions, library->scopes,
                                library->scopeBlocks, library->customs};
  for (int i = 0; i < 8; ++i) {
    if (index.arrays[i] != arrays[i]) return false;
    if ((arrays[i] != nullptr ? CFArrayGetCount(arrays[i]) : 0) != index.counts[i]) return false;
  }
  return true;
}

// Releases the arrays retained in Build, one release for each array that was not null.
void Forget(LibraryIndex& index) {
  for (CFArrayRef array : index.arrays)
    if (array != nullptr) CFRelease(array);
}

}  // namespace

LibraryIndex::RangeFacts MakeRangeFacts(const LibraryIndex& index, SyntaxRangeDataPtr def) {
  LibraryIndex::RangeFacts f;
  f.definition = def;
  const SyntaxRangeData& d = *def;
  // A single-line range whose close is the line-end meta text closes at the line break.
  f.toLineEnd = d.singleLine && MetaCharacterKind(d.close) == 'r';
  // quiet needs several things: a close of one ASCII unit that is not a backslash, or the line
  // end; one part; no balancing; and, if there is an escape, an ASCII one that differs from both
  // the close unit and the open's first unit.
  f.quiet = !((d.close.len() != 1 && !f.toLineEnd) || d.close[1] >= 128 || (d.close[1] == '\\' && !f.toLineEnd) ||
              d.parts > 1 || d.balanced ||
              (!d.breakChar.empty() &&
               (d.breakChar[1] >= 128 || d.breakChar[1] == d.close[1] || d.breakChar[1] == d.open[1])));
  f.oneUnitClose = d.close.len() == 1 && d.close[1] != '\\' && d.close[1] < 128;
  // An open text of more units is opened on the way, not read with its body.
  if (d.open.len() > 1) f.quiet = false;
  // closeUnit is carriage return for a line-end close, and otherwise the close's first unit. An
  // empty close leaves it as first set.
  if (f.toLineEnd) f.closeUnit = '\r';
  else if (!d.close.empty()) f.closeUnit = FromMacRoman(d.close[1]);
  // Zero stands for no escape unit.
  f.escape = d.breakChar.empty() ? UniChar(0) : FromMacRoman(d.breakChar[1]);
  // Records whether an embedded language may open at the close unit, and whether one may open at
  // either line break.
  f.closeInBlock = !index.embeddedLanguages.Empty(f.closeUnit);
  f.lineEndInBlock = !index.embeddedLanguages.Empty('\r') || !index.embeddedLanguages.Empty('\n');
  f.newContext = !d.applyContext.empty();
  if (f.newContext) {
    const std::string_view name(reinterpret_cast<const char*>(d.applyContext.s + 1), size_t(d.applyContext.len()));
    f.preprocessor = name == "preprocessor";
    f.empty = name == "empty";
    f.protectedContext = name == "protected";
    // Compared byte for byte with the context name, although the word contexts were gathered with
    // SameText.
    for (const Str63& context : index.wordContexts)
      f.contextActsOnWords =
          f.contextActsOnWords ||
          std::string_view(reinterpret_cast<const char*>(context.s + 1), size_t(context.len())) == name;
    // A prefix at a one-unit open text, tried in the range's context as the
    // scan tries it: the first whose context holds there.
    if (d.open.len() == 1 && d.open[1] < 128 && d.open[1] != '\\') {
      const UniChar c = FromMacRoman(d.open[1]);
      f.prefixKnown = true;
      f.openUnit = c;
      // Prefixes are tried in order. One that compiles, or opens a scope or scope body, makes the
      // answer unknown. Otherwise the first is taken whose context is empty, "any" or this range's
      // name, or that is unprotected while the range's context is protected. If none fits,
      // prefixKnown stays true and prefix keeps its first value.
      for (const PrefixEntry& entry : index.prefixes) {
        const SyntaxPrefixDataPtr p = entry.definition;
        if (p->prefixes == nullptr || !entry.prefixes.ContainsUnit(c)) continue;
        if (p->compileMode || p->scopeBody || p->scopes != nullptr) {
          f.prefixKnown = false;
          break;
        }
        const std::string_view context(reinterpret_cast<const char*>(p->context.s + 1), size_t(p->context.len()));
        if (context.empty() || context == kContextAnyName || (f.protectedContext && !p->protected_) || context == name) {
          // Points into index.prefixes, which is complete before Build makes any facts and gains
          // no entries afterwards.
          f.prefix = &entry;
          break;
        }
      }
    }
  }
  return f;
}

const LibraryIndex* GetLibraryIndex(SyntaxLibraryPtr library) {
  // A null library has no index.
  if (library == nullptr) return nullptr;
  // Kept for the life of the process (and never destroyed at exit, when a
  // parse may still run from another static's destructor).
  static auto* indexes = new std::unordered_map<SyntaxLibraryPtr, std::unique_ptr<LibraryIndex>>();
  // Indexes are keyed by library pointer. One that is found is reused only while StillValid holds.
  // Otherwise its arrays are released and it is erased, which also ends any pointer returned for
  // it earlier.
  auto it = indexes->find(library);
  if (it != indexes->end()) {
    if (StillValid(*it->second, library)) return it->second.get();
    Forget(*it->second);
    indexes->erase(it);
  }
  // A fresh build gets a new serial, so a rebuilt library's index can be told apart from the one
  // it replaced.
  auto built = Build(library);
  const LibraryIndex* result = built.get();
  indexes->emplace(library, std::move(built));
  return result;
}

}  // namespace SyntaxScan
