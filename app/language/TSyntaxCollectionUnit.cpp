/*
 * Reads language specification property lists into syntax libraries of typed definition records,
 * keeps the text-style table those definitions take their colours from, and maps file names to
 * language keys. A TSyntaxCollection owns its libraries in a CF array whose callbacks dispose each
 * library, and languages noted with DeferLibrary are loaded on first access. Loading walks the
 * root dictionary with IterateSyntaxLibrary, which recurses into class and definition dictionaries
 * while depth_, currentLibrary and currentDefinition carry the reader's position, and the
 * per-class Handle methods fill the open record. Each finished definition passes through
 * RegisterCurrentDefinition, which drops oversized or refused regular expressions and files a
 * by-name copy. String sets made from arrays are registered in a process-wide index that hashes
 * their words on first look-up, and their owners release them through ReleaseWordSet.
 */
#include "TSyntaxCollectionUnit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CFBundle.h"
#include "CFData.h"
#include "CFNumber.h"
#include "CFPascal.h"
#include "CFPropertyList.h"
#include "CFURL.h"
#include "PascalCarbonCommon.h"
#include "PascalStringUtilities.h"
#include "UTType.h"
#include "regexc.h"

namespace {

// ---------------------------------------------------------------------------
// The style table

struct StyleSlotInfo {
  // The name a definition's "style" value is matched against in GetStyleStringIndex; an empty
  // name, as in the last slot, is never matched, because an empty style name returns index 0
  // before any comparison.
  const char* styleName;
  // The key of this slot's stored style in a theme dictionary, as read by LoadSyntaxStyles.
  const char* displayName;
  // Text colour used for the slot when no theme is given.
  RGBColor color;
};

// Defaults are the low 16 bits of the colour setter's integers (99999 gives
// 34463).
const StyleSlotInfo kStyleSlots[kSyntaxStyleUsedSlots] = {
    {"built-in-function", "Built-in-Functions", {33333, 33333, 33333}},
    {"class", "Classes", {55555, 0, 34463}},
    {"comment", "Comments", {55555, 55555, 0}},
    {"constant", "Constants", {0, 39321, 65535}},
    {"element", "Elements", {0, 44444, 0}},
    {"function", "Functions", {52428, 0, 65535}},
    {"method", "Methods", {65535, 0, 65535}},
    {"html", "HTML", {0, 0, 55555}},
    {"keyword", "Keywords", {0, 34463, 33333}},
    {"operator", "Operators", {33333, 33333, 33333}},
    {"string", "Strings", {55555, 33333, 0}},
    {"variable", "Variables", {33333, 55555, 0}},
    {"instance-variable", "Instance Variables", {0, 55555, 0}},
    {"global-variable", "Global Variables", {33333, 39321, 0}},
    {"html-tag", "Tag Titles", {0, 65535, 39321}},
    {"html-attribute", "Attributes", {0, 0, 65535}},
    {"", "Numbers", {0, 0, 65535}},
};

// A stored language file is a few hundred kilobytes at most; anything far
// larger is not one and is not read into memory.
constexpr CFIndex kMaxSpecificationBytes = 32 * 1024 * 1024;

// Messages go to standard error only; the loaders go on, or return nullptr, without passing the
// text to their caller.
void Complain(const Str63& language, const std::string& what) {
  std::fprintf(stderr, "Language specification \"%s\": %s\n", language.str().c_str(), what.c_str());
}

// Empty text for a null string or a failed conversion.
std::string DescribeCF(CFStringRef string) {
  if (string == nullptr) return std::string();
  // The worst-case UTF-8 byte count plus one for the terminator, so the conversion cannot run out
  // of room.
  CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string out(size_t(size), '\0');
  if (!CFStringGetCString(string, out.data(), size, kCFStringEncodingUTF8)) return std::string();
  // Trims the unused tail at the first NUL, since the worst case is usually larger than the text.
  out.resize(std::strlen(out.c_str()));
  return out;
}

// ---------------------------------------------------------------------------
// The word-set index: the sets the loader makes, as hashed UTF-16 strings.

struct U16Hash {
  using is_transparent = void;
  // Hashes a view, so a std::u16string and a std::u16string_view of the same units hash alike;
  // with is_transparent this lets look-ups by view skip building a string.
  size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
};
struct U16Equal {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
};
using WordSet = std::unordered_set<std::u16string, U16Hash, U16Equal>;

// A set's hashed words, made on its first look-up: most sets (the keyword
// lists above all) are only ever read through the parser's own index, and
// their words would otherwise be held twice over.
struct LazyWordSet {
  // Guards the one-time build in WordsOf, so a first look-up builds the words once even when
  // several run at the same moment.
  std::once_flag made;
  // Null until WordsOf first runs for the entry.
  std::unique_ptr<WordSet> words;
};

// Sets are registered while their owner lives; the index holds a reference,
// so a registered address is never reused by another set.
std::unordered_map<CFSetRef, std::unique_ptr<LazyWordSet>>& WordSetIndex() {
  // Allocated and never destroyed, so the index is still usable from code that runs while static
  // objects are torn down at exit; keys are compared by address.
  static auto* index = new std::unordered_map<CFSetRef, std::unique_ptr<LazyWordSet>>();
  return *index;
}

// CFSetApplyFunction callback: copies each string's UTF-16 units into the WordSet given as
// context; non-strings are skipped and an empty string adds an empty word.
void AddWordToSet(const void* value, void* context) {
  CFStringRef string = static_cast<CFStringRef>(value);
  if (string == nullptr || CFGetTypeID(string) != CFStringGetTypeID()) return;
  CFIndex length = CFStringGetLength(string);
  std::u16string word(size_t(length), u'\0');
  if (length > 0) CFStringGetCharacters(string, CFRangeMake(0, length), reinterpret_cast<UniChar*>(word.data()));
  static_cast<WordSet*>(context)->insert(std::move(word));
}

// The registered set's words, hashed on the first call.
const WordSet& WordsOf(CFSetRef set, LazyWordSet& entry) {
  // The first call for an entry fills it; later calls, and calls that race the first, wait for and
  // reuse that result.
  std::call_once(entry.made, [&] {
    auto words = std::make_unique<WordSet>();
    CFSetApplyFunction(set, AddWordToSet, words.get());
    entry.words = std::move(words);
  });
  return *entry.words;
}

// Adds one reference for the index on first registration only; registering the same set again
// changes nothing, so one ReleaseWordSet later balances it.
void RegisterWordSet(CFSetRef set) {
  if (set == nullptr) return;
  auto& index = WordSetIndex();
  if (index.find(set) == index.end()) {
    CFRetain(set);
    index.emplace(set, std::make_unique<LazyWordSet>());
  }
}

// For a registered set this drops two references, the index's and the caller's, and discards the
// hashed words; an unregistered set loses only the caller's reference.
void ReleaseWordSet(CFSetRef set) {
  if (set == nullptr) return;
  auto& index = WordSetIndex();
  auto found = index.find(set);
  if (found != index.end()) {
    index.erase(found);
    CFRelease(set);
  }
  // The caller's own reference, released whether or not the set was in the index.
  CFRelease(set);
}

// A new set of the array's strings (other elements are skipped), indexed;
// nil when the value is not an array.
CFSetRef CreateStringSet(CFTypeRef value) {
  // A null or non-array value gives nullptr, which AssignSet then stores, clearing the field.
  if (value == nullptr || CFGetTypeID(value) != CFArrayGetTypeID()) return nullptr;
  CFArrayRef array = static_cast<CFArrayRef>(value);
  // Duplicates collapse, so ["a", "a", 3] gives a one-word set; an empty array still gives an
  // empty, registered set.
  CFMutableSetRef set = CFSetCreateMutable(nullptr, 0, &kCFTypeSetCallBacks);
  for (CFIndex i = 0, n = CFArrayGetCount(array); i < n; ++i) {
    CFTypeRef item = CFArrayGetValueAtIndex(array, i);
    if (item != nullptr && CFGetTypeID(item) == CFStringGetTypeID()) CFSetAddValue(set, item);
  }
  // From here the set holds two references: the caller's and the index's.
  RegisterWordSet(set);
  return set;
}

// Replaces an owned set field.
void AssignSet(CFSetRef& field, CFTypeRef value) {
  // The new set is made before the old one is released, and a repeated key replaces rather than
  // merges: a second "keywords" array drops the first array's words.
  CFSetRef set = CreateStringSet(value);
  if (field != nullptr) ReleaseWordSet(field);
  field = set;
}

// ---------------------------------------------------------------------------
// Value conversions

Str255 KeyText(CFStringRef key) { return key ? CFStringToPascal(key) : Str255(); }

// A string value as stored: whole values "&lt;", "&gt;" and backslash-n
// become "<", ">" and a tab; anything that is no string is the empty string.
Str255 ValueText(CFTypeRef value) {
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return Str255();
  Str255 text = CFStringToPascal(static_cast<CFStringRef>(value));
  const std::string_view view = text.view();
  if (view == "&lt;") return Str255("<");
  if (view == "&gt;") return Str255(">");
  if (view == "\\n") return Str255("\t");
  return text;
}

// Only a CFBoolean counts; the string "true" or the number 1 reads as false.
Boolean ValueFlag(CFTypeRef value) {
  if (value == nullptr || CFGetTypeID(value) != CFBooleanGetTypeID()) return false;
  return CFBooleanGetValue(static_cast<CFBooleanRef>(value));
}

// The parsed number is clamped so the SInt16 never wraps: "70000" gives 32767 and "-40000" gives
// -32768.
SInt16 ValueNumber(CFTypeRef value) {
  SInt32 number = StrN(ValueText(value));
  return SInt16(std::clamp<SInt32>(number, -32768, 32767));
}

// Exact, case-sensitive comparison of the whole key.
bool KeyIs(const Str255& key, std::string_view name) { return key.view() == name; }

// ---------------------------------------------------------------------------
// Records

void DisposeDefinition(SyntaxStandardDataPtr definition) {
  if (definition == nullptr) return;
  // scopes is a base field, set for a definition of any class through HandleStandardClass.
  if (definition->scopes) ReleaseWordSet(definition->scopes);
  // Each record is deleted through its own derived type so its members are destroyed; its sets go
  // through ReleaseWordSet because both the record's reference and the index's have to go.
  switch (definition->definitionClass) {
    case kSyntaxClassRange: {
      auto* d = static_cast<SyntaxRangeDataPtr>(definition);
      if (d->operandWords) ReleaseWordSet(d->operandWords);
      if (d->notAfter) ReleaseWordSet(d->notAfter);
      if (d->notAfterMark) ReleaseWordSet(d->notAfterMark);
      delete d;
      return;
    }
    case kSyntaxClassKeyword: {
      auto* d = static_cast<SyntaxKeywordDataPtr>(definition);
      if (d->keywords) ReleaseWordSet(d->keywords);
      delete d;
      return;
    }
    case kSyntaxClassEmbeddedLanguage:
      delete static_cast<SyntaxEmbeddedLanguageDataPtr>(definition);
      return;
    case kSyntaxClassPrefix: {
      auto* d = static_cast<SyntaxPrefixDataPtr>(definition);
      if (d->prefixes) ReleaseWordSet(d->prefixes);
      if (d->leadingWords) ReleaseWordSet(d->leadingWords);
      // altPrefixes is a plain dictionary of strings, not an indexed set, so a single release
      // suffices.
      if (d->altPrefixes) CFRelease(d->altPrefixes);
      delete d;
      return;
    }
    case kSyntaxClassExpression: {
      auto* d = static_cast<SyntaxExpressionDataPtr>(definition);
      if (d->keywords) ReleaseWordSet(d->keywords);
      delete d;
      return;
    }
    case kSyntaxClassScope: {
      auto* d = static_cast<SyntaxScopeDataPtr>(definition);
      if (d->keywords) ReleaseWordSet(d->keywords);
      delete d;
      return;
    }
    case kSyntaxClassScopeBlock: {
      auto* d = static_cast<SyntaxScopeBlockDataPtr>(definition);
      if (d->open) ReleaseWordSet(d->open);
      if (d->openNewline) ReleaseWordSet(d->openNewline);
      if (d->close) ReleaseWordSet(d->close);
      delete d;
      return;
    }
    case kSyntaxClassCustom: {
      auto* d = static_cast<SyntaxCustomDataPtr>(definition);
      if (d->values) {
        // The sets among the values were indexed when they were made.
        CFDictionaryApplyFunction(
            d->values,
            [](const void*, const void* value, void*) {
              if (value && CFGetTypeID(value) == CFSetGetTypeID()) {
                CFSetRef set = static_cast<CFSetRef>(value);
                CFRetain(set);  // ReleaseWordSet drops one reference of ours
                ReleaseWordSet(set);
              }
            },
            nullptr);
        // Releasing the dictionary drops its own reference to each value, the last one for the
        // sets handled above.
        CFRelease(d->values);
      }
      delete d;
      return;
    }
    case kSyntaxClassNone:
      delete definition;
      return;
  }
}

// The registered copies in a library's definitions dictionary: a plain
// SyntaxStandardData holding its own reference to the scopes set.
void ReleaseRegisteredCopy(CFAllocatorRef, const void* value) {
  // Only the base part was copied, so only scopes, retained when the copy was made, is released
  // here; the derived record's own sets belong to the record in the class array.
  auto* copy = static_cast<SyntaxStandardDataPtr>(const_cast<void*>(value));
  if (copy->scopes) CFRelease(copy->scopes);
  delete copy;
}

// No retain callback: the dictionary adopts each copy it is given and frees it on removal or when
// the dictionary goes; the null equality callback makes values compare by pointer.
const CFDictionaryValueCallBacks kRegisteredCopyCallbacks = {0, nullptr, ReleaseRegisteredCopy, nullptr, nullptr};

void DisposeLibrary(SyntaxLibraryPtr library) {
  if (library == nullptr) return;
  // Walks each class value from range through custom; the class arrays use nil callbacks, so every
  // record is disposed here before its array is released.
  for (SInt16 c = kSyntaxClassRange; c <= kSyntaxClassCustom; ++c) {
    CFMutableArrayRef array = GetSyntaxClassArray(library, SyntaxDefinitionClass(c));
    if (array == nullptr) continue;
    for (CFIndex i = 0, n = CFArrayGetCount(array); i < n; ++i)
      DisposeDefinition(static_cast<SyntaxStandardDataPtr>(const_cast<void*>(CFArrayGetValueAtIndex(array, i))));
    CFRelease(array);
  }
  // Releasing the dictionary frees the registered copies through ReleaseRegisteredCopy.
  if (library->definitions) CFRelease(library->definitions);
  if (library->characterSet) ReleaseWordSet(library->characterSet);
  if (library->autoPair) ReleaseWordSet(library->autoPair);
  delete library;
}

void ReleaseLibraryCallback(CFAllocatorRef, const void* value) {
  DisposeLibrary(static_cast<SyntaxLibraryPtr>(const_cast<void*>(value)));
}

// Lets the collection's libraries array own its libraries: nothing is retained on insert, and
// removing an element or releasing the array disposes the library.
const CFArrayCallBacks kLibraryArrayCallbacks = {0, nullptr, ReleaseLibraryCallback, nullptr, nullptr};

// Rebuilt from scratch on each call: ASCII digits, letters and the underscore always count as word
// characters, and the "character-set" strings add to them; e.g. {"$", "::"} adds "$" only.
void BuildWordCharacters(SyntaxLibraryPtr library) {
  library->wordCharacters.reset();
  for (UniChar c = '0'; c <= '9'; ++c) library->wordCharacters.set(c);
  for (UniChar c = 'A'; c <= 'Z'; ++c) library->wordCharacters.set(c);
  for (UniChar c = 'a'; c <= 'z'; ++c) library->wordCharacters.set(c);
  library->wordCharacters.set('_');
  if (library->characterSet == nullptr) return;
  CFSetApplyFunction(
      library->characterSet,
      [](const void* value, void* context) {
        CFStringRef string = static_cast<CFStringRef>(value);
        // Only one-character strings can equal a character.
        if (CFStringGetLength(string) == 1)
          static_cast<SyntaxLibraryPtr>(context)->wordCharacters.set(CFStringGetCharacterAtIndex(string, 0));
      },
      library);
}

// The size a regular expression grows to when the library compiles it: a
// repetition copies what it repeats ("x+" is "xx*", "x{2,5}" five copies), so
// stacked and nested repetitions multiply ("a" and twenty "+" make a million
// copies, seconds of work and hundreds of megabytes). Saturates at kLimit.
class PatternSize {
 public:
  static constexpr double kLimit = 1e9;
  explicit PatternSize(const char* p) : p_(p) {}
  double Measure() {
    const double size = Alternation();
    return *p_ == 0 ? size : kLimit;  // an unbalanced ")" is not measured
  }

 private:
  double Alternation() {
    // Each "|" adds the next branch plus one node: "a|bc" measures 1 + (2 + 1) = 4.
    double size = Sequence();
    while (*p_ == '|') {
      ++p_;
      size += Sequence() + 1;
    }
    return Cap(size);
  }
  // Sums the pieces, so "abc" measures 3; it stops at "|" or ")" and leaves them for the enclosing
  // Alternation or Atom to consume.
  double Sequence() {
    double size = 0;
    while (*p_ != 0 && *p_ != '|' && *p_ != ')') size = Cap(size + Piece());
    return size;
  }
  double Piece() {
    double size = Atom();
    for (;;) {
      // "*" and "?" keep one copy and add a node: "a*" measures 2.
      if (*p_ == '*' || *p_ == '?') {
        ++p_;
        size += 1;
      } else if (*p_ == '+') {
        ++p_;
        // "x+" counts as x then x*: "a+" is 1*2+1 = 3, and each further "+" roughly doubles the
        // size again.
        size = size * 2 + 1;
      } else if (*p_ == '{' && std::isdigit(static_cast<unsigned char>(p_[1]))) {
        char* end = nullptr;
        // {n}, {n,m} and {n,} are read, and the largest count multiplies: "a{2,5}" is 1*5+1 = 6,
        // "a{3,}" takes 3+1 = 4 copies and so measures 1*4+1 = 5, and "a{0}" still counts one
        // copy, giving 2.
        const double low = double(std::strtoul(p_ + 1, &end, 10));
        double high = low;
        if (*end == ',') {
          high = std::isdigit(static_cast<unsigned char>(end[1])) ? double(std::strtoul(end + 1, &end, 10)) : low + 1;
          if (*end == ',') ++end;  // malformed: the library refuses it anyway
        }
        p_ = *end == '}' ? end + 1 : end;
        size = size * std::max({low, high, 1.0}) + 1;
      } else {
        return Cap(size);
      }
      // Capping after every suffix keeps long chains of repetitions from growing without bound.
      size = Cap(size);
    }
  }
  double Atom() {
    switch (*p_) {
      case '(': {
        ++p_;
        // A group costs its content plus one: "(ab)" measures 3, and "(ab)+" then 3*2+1 = 7.
        const double size = Alternation();
        // An unclosed "(" at the end of the pattern is accepted here; Measure only rejects input
        // left over after the outer alternation.
        if (*p_ == ')') ++p_;
        return size + 1;
      }
      case '[': {
        // A bracket expression is one node: "[]...]", "[^]...]", "[:class:]".
        ++p_;
        if (*p_ == '^') ++p_;
        if (*p_ == ']') ++p_;
        while (*p_ != 0 && *p_ != ']') {
          // Skips "[:alpha:]", "[.x.]" and "[=e=]" whole, so a "]" inside them does not end the
          // bracket.
          if (*p_ == '[' && (p_[1] == ':' || p_[1] == '.' || p_[1] == '=')) {
            const char close = p_[1];
            p_ += 2;
            while (*p_ != 0 && !(*p_ == close && p_[1] == ']')) ++p_;
            if (*p_ != 0) p_ += 2;
          } else {
            ++p_;
          }
        }
        if (*p_ == ']') ++p_;
        return 1;
      }
      // An escape and the character after it are one node; a lone backslash at the very end is one
      // node too.
      case '\\':
        ++p_;
        if (*p_ != 0) ++p_;
        return 1;
      default:
        ++p_;
        return 1;
    }
  }
  static double Cap(double size) { return size > kLimit ? kLimit : size; }
  const char* p_;
};

// Patterns of the language files stay well below this; a pattern above it
// would stall every parse that meets it.
constexpr double kMaxPatternSize = 20000;

// The regular expression of a definition, if it has one.
Str255 DefinitionPattern(SyntaxStandardDataPtr definition) {
  // For the expression class only "expression-gpc" is checked, never "expression"; for the prefix
  // class it is "expression".
  if (definition->definitionClass == kSyntaxClassExpression)
    return static_cast<SyntaxExpressionDataPtr>(definition)->expressionGPC;
  if (definition->definitionClass == kSyntaxClassPrefix)
    return Str255(static_cast<SyntaxPrefixDataPtr>(definition)->expression);
  return Str255();
}

// Enters the definition being read in the library's definitions (the first
// of a name wins) and closes it. A definition whose regular expression is
// too large to compile, or could stall a search (see CRegExRefusal), is left
// out with a message naming the file and the key.
void RegisterCurrentDefinition(TSyntaxCollection* collection) {
  SyntaxStandardDataPtr definition = collection->currentDefinition;
  SyntaxLibraryPtr library = collection->currentLibrary;
  // Clearing the open definition first makes a repeated call a no-op, so the reader can close at
  // every boundary without checking.
  collection->currentDefinition = nullptr;
  // Nothing is open when, for example, the class key was unknown and AllocateActiveDefinition
  // returned nullptr.
  if (definition == nullptr || library == nullptr) return;
  if (const Str255 pattern = DefinitionPattern(definition); !pattern.empty()) {
    const std::string text = pattern.str();
    std::string why;
    // The cheap size estimate runs first, so a pattern that would blow up is never handed to the
    // library at all.
    if (PatternSize(text.c_str()).Measure() > kMaxPatternSize) {
      why = "is too large to compile";
    } else if (const char* refusal = CRegExRefusal(text.c_str(), int32_t(text.size()), 1, 1)) {
      // "Regular expression refused: why" or "Regular expression too big: why".
      std::string_view reason(refusal);
      // E.g. "Regular expression refused: unbalanced" becomes "unbalanced"; any other wording is
      // kept whole.
      if (const size_t colon = reason.find(": "); reason.substr(0, 19) == "Regular expression " && colon != reason.npos)
        reason.remove_prefix(colon + 2);
      why = "is refused: " + std::string(reason);
    }
    if (!why.empty()) {
      const char* key = definition->definitionClass == kSyntaxClassExpression ? "expression-gpc" : "expression";
      Complain(library->language, "in " + library->language.str() + ".plist, the regular expression (\"" + key +
                                      "\") of \"" + definition->definitionName.str() + "\" " + why +
                                      "; definition left out");
      // The record was appended by AllocateActiveDefinition, so it is searched for from the end;
      // it is removed before disposal so the array never holds a freed pointer.
      CFMutableArrayRef array = GetSyntaxClassArray(library, definition->definitionClass);
      const CFIndex count = array != nullptr ? CFArrayGetCount(array) : 0;
      for (CFIndex i = count - 1; i >= 0; --i) {
        if (CFArrayGetValueAtIndex(array, i) != definition) continue;
        CFArrayRemoveValueAtIndex(array, i);
        break;
      }
      DisposeDefinition(definition);
      return;
    }
  }
  // A name that cannot be converted leaves the definition in its class array but not findable by
  // name.
  CFStringRef name = CFStringCreateWithPascalString(nullptr, definition->definitionName.data(), kCFStringEncodingMacRoman);
  if (name == nullptr) return;
  // A later definition of an existing name stays in its class array, but GetDefinition keeps
  // returning the first one.
  if (CFDictionaryGetValue(library->definitions, name) == nullptr) {
    // Copies only the SyntaxStandardData part; the scopes set gets one more reference so the copy
    // and the record can each release their own.
    auto* copy = new SyntaxStandardData(*definition);
    if (copy->scopes) CFRetain(copy->scopes);
    CFDictionaryAddValue(library->definitions, name, copy);
  }
  CFRelease(name);
}

// Prefixes in ascending precedence; equal precedences keep reading order.
void SortPrefixes(SyntaxLibraryPtr library) {
  CFMutableArrayRef array = library->prefixes;
  CFIndex count = CFArrayGetCount(array);
  // Zero or one prefix is already in order.
  if (count < 2) return;
  std::vector<const void*> values(size_t(count), nullptr);
  CFArrayGetValues(array, CFRangeMake(0, count), values.data());
  // stable_sort keeps equal precedences in append order: precedences 5, 1, 5 become 1, 5, 5 with
  // the two 5s in their earlier order.
  std::stable_sort(values.begin(), values.end(), [](const void* a, const void* b) {
    return CompareDefinitionPrecedence(a, b, nullptr) == kCFCompareLessThan;
  });
  // The array neither retains nor releases, so the records survive the refill.
  CFArrayRemoveAllValues(array);
  for (const void* value : values) CFArrayAppendValue(array, value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Styles

void SwapExtendedTextStyleBytes(ExtendedTextStyle& style, SInt16 direction) {
  // The colours are left to SwapRGBColorBytes with the given direction; the two numbers are
  // swapped on little-endian hosts only, whatever the direction, since a 16-bit swap is its own
  // inverse.
  SwapRGBColorBytes(style.textColor, direction);
  SwapRGBColorBytes(style.secondColor, direction);
  if constexpr (std::endian::native == std::endian::little) {
    style.firstNumber = SInt16(__builtin_bswap16(UInt16(style.firstNumber)));
    style.secondNumber = SInt16(__builtin_bswap16(UInt16(style.secondNumber)));
  }
}

Boolean ExtendedTextStyleFromStoredBytes(const UInt8* bytes, CFIndex length, ExtendedTextStyle& style) {
  // Reads a fixed big-endian layout whatever the host order: length byte and name from 0, the six
  // colour channels at 32 to 42, the two numbers at 44 and 46, and the three flags at 48 to 50.
  // E.g. bytes 0x82 0x35 at 32 give red 33333. Any length other than the struct's size is rejected
  // and style is left untouched.
  if (bytes == nullptr || length != CFIndex(sizeof(ExtendedTextStyle))) return false;
  auto u16 = [bytes](int at) { return UInt16((UInt16(bytes[at]) << 8) | bytes[at + 1]); };
  ExtendedTextStyle s{};
  // The stored name is a length byte and 31 characters; a hostile length is cut.
  s.name = Str31::FromBytes(bytes + 1, std::min<int>(bytes[0], 31));
  s.textColor = RGBColor{u16(32), u16(34), u16(36)};
  s.secondColor = RGBColor{u16(38), u16(40), u16(42)};
  s.firstNumber = SInt16(u16(44));
  s.secondNumber = SInt16(u16(46));
  // Any non-zero byte counts as set.
  s.bold = bytes[48] != 0;
  s.italic = bytes[49] != 0;
  s.underline = bytes[50] != 0;
  // Written in one step once the whole record is parsed.
  style = s;
  return true;
}

// Writes each field that ExtendedTextStyleFromStoredBytes reads at the same offset and byte order;
// every other byte, including name bytes past the name's length, stays zero.
CFDataRef ExtendedTextStyleCreateStoredData(const ExtendedTextStyle& style) {
  UInt8 bytes[sizeof(ExtendedTextStyle)] = {0};
  bytes[0] = UInt8(style.name.len());
  std::memcpy(bytes + 1, style.name.data() + 1, size_t(style.name.len()));
  auto put = [&bytes](int at, UInt16 v) {
    bytes[at] = UInt8(v >> 8);
    bytes[at + 1] = UInt8(v);
  };
  put(32, style.textColor.red);
  put(34, style.textColor.green);
  put(36, style.textColor.blue);
  put(38, style.secondColor.red);
  put(40, style.secondColor.green);
  put(42, style.secondColor.blue);
  put(44, UInt16(style.firstNumber));
  put(46, UInt16(style.secondNumber));
  bytes[48] = style.bold ? 1 : 0;
  bytes[49] = style.italic ? 1 : 0;
  bytes[50] = style.underline ? 1 : 0;
  return CFDataCreate(nullptr, bytes, sizeof(bytes));
}

// Slots are 1-based; 0 and anything past the used slots give the empty string.
const char* GetSyntaxStyleName(SInt16 slot) {
  if (slot < 1 || slot > kSyntaxStyleUsedSlots) return "";
  return kStyleSlots[slot - 1].styleName;
}

const char* GetSyntaxStyleDisplayName(SInt16 slot) {
  if (slot < 1 || slot > kSyntaxStyleUsedSlots) return "";
  return kStyleSlots[slot - 1].displayName;
}

// Out-of-range slots give black.
RGBColor GetSyntaxStyleDefaultColor(SInt16 slot) {
  if (slot < 1 || slot > kSyntaxStyleUsedSlots) return RGBColor{0, 0, 0};
  return kStyleSlots[slot - 1].color;
}

void LoadSyntaxStyles(SyntaxLibraryPtr library, CFDictionaryRef styles) {
  if (library == nullptr) return;
  // Every load starts from the same table, so a theme never inherits what the
  // previous one left in a slot: zeros under a theme (what a first load
  // gives), the default colours without one.
  for (SInt16 slot = 0; slot <= kSyntaxStyleSlots; ++slot) library->styles[slot] = ExtendedTextStyle{};
  // No theme, or a theme that is not a dictionary: only the default text colours are set, every
  // other field stays zero.
  if (styles == nullptr || CFGetTypeID(styles) != CFDictionaryGetTypeID()) {
    for (SInt16 slot = 1; slot <= kSyntaxStyleUsedSlots; ++slot)
      library->styles[slot].textColor = kStyleSlots[slot - 1].color;
    return;
  }
  for (SInt16 slot = 1; slot <= kSyntaxStyleUsedSlots; ++slot) {
    // A missing key keeps the slot zeroed; a value that is no data, or data of another size, is
    // reported and also leaves it zeroed, since nothing is written on failure.
    CFTypeRef value = CFDictionaryGetValue(styles, CFSTR(kStyleSlots[slot - 1].displayName));
    if (value == nullptr) continue;
    bool ok = CFGetTypeID(value) == CFDataGetTypeID() &&
              ExtendedTextStyleFromStoredBytes(CFDataGetBytePtr(static_cast<CFDataRef>(value)),
                                               CFDataGetLength(static_cast<CFDataRef>(value)),
                                               library->styles[slot]);
    if (!ok)
      std::fprintf(stderr, "Text style \"%s\" of the theme is not a stored style of %zu bytes; ignored\n",
                   kStyleSlots[slot - 1].displayName, sizeof(ExtendedTextStyle));
  }
}

// Matches the name against the style names of slots 1 to kSyntaxStyleNumbers - 1; an empty or
// unknown name, or no library, gives index 0 and an all-zero style, otherwise index is the slot
// and the style is the library's current copy of it.
ExtendedTextStyle GetStyleStringIndex(SyntaxLibraryPtr library, const Str63& styleName, SInt16& index) {
  index = 0;
  if (!styleName.empty()) {
    for (SInt16 slot = 1; slot < kSyntaxStyleNumbers; ++slot) {
      if (styleName.view() == kStyleSlots[slot - 1].styleName) {
        index = slot;
        break;
      }
    }
  }
  if (index == 0 || library == nullptr) return ExtendedTextStyle{};
  return library->styles[index];
}

// CFArrayApplyFunction callback: re-reads a definition's style from the library by its stored
// style name, so a theme change reaches definitions already loaded; the definition's styleIndex is
// not rewritten.
void UpdateDefinitionStyle(const void* definition, void* library) {
  auto* d = static_cast<SyntaxStandardDataPtr>(const_cast<void*>(definition));
  if (d == nullptr) return;
  SInt16 index = 0;
  d->styleData.style = GetStyleStringIndex(static_cast<SyntaxLibraryPtr>(library), d->styleData.styleName, index);
}

void UpdateSyntaxCollectionStyles(TSyntaxCollection* collection, CFDictionaryRef styles) {
  if (collection == nullptr) return;
  // Retained before the old one is released, so passing the current dictionary again keeps it
  // alive.
  if (styles) CFRetain(styles);
  if (collection->styles) CFRelease(collection->styles);
  collection->styles = styles;
  // GetLibraryCount and GetLibraryAtIndex first load any deferred languages, which read
  // collection->styles as set above, so they get the new theme too.
  for (CFIndex i = 0, n = collection->GetLibraryCount(); i < n; ++i) {
    SyntaxLibraryPtr library = collection->GetLibraryAtIndex(i);
    LoadSyntaxStyles(library, styles);
    for (SInt16 c = kSyntaxClassRange; c <= kSyntaxClassCustom; ++c) {
      CFMutableArrayRef array = GetSyntaxClassArray(library, SyntaxDefinitionClass(c));
      CFArrayApplyFunction(array, CFRangeMake(0, CFArrayGetCount(array)), UpdateDefinitionStyle, library);
    }
    // The registered copies are refreshed too, so nothing that finds a
    // definition by name sees the previous theme's colours.
    CFDictionaryApplyFunction(
        library->definitions, [](const void*, const void* value, void* lib) { UpdateDefinitionStyle(value, lib); },
        library);
  }
}

// Fits the CFComparatorFunction signature; the context is ignored and only precedence is compared.
CFComparisonResult CompareDefinitionPrecedence(const void* a, const void* b, void*) {
  SInt16 pa = static_cast<const SyntaxStandardData*>(a)->precedence;
  SInt16 pb = static_cast<const SyntaxStandardData*>(b)->precedence;
  if (pa < pb) return kCFCompareLessThan;
  if (pa > pb) return kCFCompareGreaterThan;
  return kCFCompareEqualTo;
}

// ---------------------------------------------------------------------------
// Classes, sets and libraries

SyntaxDefinitionClass GetSyntaxDefinitionClass(std::string_view classKey) {
  // Exact, case-sensitive matches; any other text, including the empty string, gives
  // kSyntaxClassNone.
  if (classKey == "range") return kSyntaxClassRange;
  if (classKey == "keyword") return kSyntaxClassKeyword;
  if (classKey == "embedded-language") return kSyntaxClassEmbeddedLanguage;
  if (classKey == "prefix") return kSyntaxClassPrefix;
  if (classKey == "expression") return kSyntaxClassExpression;
  if (classKey == "scope") return kSyntaxClassScope;
  if (classKey == "scope-block") return kSyntaxClassScopeBlock;
  if (classKey == "custom") return kSyntaxClassCustom;
  return kSyntaxClassNone;
}

// The arrays stay owned by the library; callers must not release what this returns.
CFMutableArrayRef GetSyntaxClassArray(SyntaxLibraryPtr library, SyntaxDefinitionClass definitionClass) {
  if (library == nullptr) return nullptr;
  switch (definitionClass) {
    case kSyntaxClassRange: return library->ranges;
    case kSyntaxClassKeyword: return library->keywords;
    case kSyntaxClassEmbeddedLanguage: return library->embeddedLanguages;
    case kSyntaxClassPrefix: return library->prefixes;
    case kSyntaxClassExpression: return library->expressions;
    case kSyntaxClassScope: return library->scopes;
    case kSyntaxClassScopeBlock: return library->scopeBlocks;
    case kSyntaxClassCustom: return library->customs;
    case kSyntaxClassNone: return nullptr;
  }
  return nullptr;
}

// A registered set is searched through its hashed words, built on first use; an unregistered set
// is searched with a temporary CFString. A null set, a negative length, or null characters with a
// positive length give false.
Boolean SyntaxSetContainsCharacters(CFSetRef set, const UniChar* characters, CFIndex length) {
  if (set == nullptr || length < 0 || (characters == nullptr && length > 0)) return false;
  auto& index = WordSetIndex();
  auto found = index.find(set);
  if (found != index.end()) {
    std::u16string_view word(reinterpret_cast<const char16_t*>(characters), size_t(length));
    const WordSet& words = WordsOf(found->first, *found->second);
    return words.find(word) != words.end();
  }
  CFStringRef string = CFStringCreateWithCharacters(nullptr, characters, length);
  Boolean result = string != nullptr && CFSetContainsValue(set, string);
  if (string) CFRelease(string);
  return result;
}

Boolean SyntaxSetContainsWord(CFSetRef set, ConstStringPtr word) {
  if (set == nullptr || word == nullptr) return false;
  UniChar buffer[255];
  // A Pascal string: byte 0 is the length, at most 255, which the buffer always holds.
  int length = word[0];
  for (int i = 0; i < length; ++i) {
    unsigned char c = word[i + 1];
    // The first byte above ASCII abandons the plain widening and converts the whole word as Mac
    // Roman, cutting the result at 255 UTF-16 units.
    if (c >= 0x80) {
      // Mac Roman beyond ASCII: let the string layer convert it.
      CFStringRef string = CFStringCreateWithPascalString(nullptr, word, kCFStringEncodingMacRoman);
      if (string == nullptr) return false;
      CFIndex n = std::min<CFIndex>(CFStringGetLength(string), 255);
      CFStringGetCharacters(string, CFRangeMake(0, n), buffer);
      CFRelease(string);
      return SyntaxSetContainsCharacters(set, buffer, n);
    }
    buffer[i] = c;
  }
  return SyntaxSetContainsCharacters(set, buffer, length);
}

Boolean SyntaxSetContainsWord(CFSetRef set, std::string_view asciiWord) {
  if (set == nullptr) return false;
  // Each byte becomes one UTF-16 unit of the same value.
  std::u16string word(asciiWord.begin(), asciiWord.end());
  return SyntaxSetContainsCharacters(set, reinterpret_cast<const UniChar*>(word.data()), CFIndex(word.size()));
}

// All three outputs are filled from any value: a boolean gives empty text and a string gives a
// false flag.
void GetPairValues(CFStringRef key, CFTypeRef value, Str255& keyText, Str255& valueText, Boolean& flag) {
  keyText = KeyText(key);
  valueText = ValueText(value);
  flag = ValueFlag(value);
}

SyntaxStandardDataPtr AllocateActiveDefinition(const Str63& name, const Str63& definitionClass,
                                               SyntaxLibraryPtr library) {
  if (library == nullptr) return nullptr;
  // The class key must match exactly; an unknown class makes no record, so that definition's keys
  // are ignored by every handler.
  SyntaxDefinitionClass c = GetSyntaxDefinitionClass(definitionClass.view());
  SyntaxStandardDataPtr record = nullptr;
  switch (c) {
    case kSyntaxClassRange: record = new SyntaxRangeData(); break;
    case kSyntaxClassKeyword: record = new SyntaxKeywordData(); break;
    case kSyntaxClassEmbeddedLanguage: record = new SyntaxEmbeddedLanguageData(); break;
    case kSyntaxClassPrefix: record = new SyntaxPrefixData(); break;
    case kSyntaxClassExpression: record = new SyntaxExpressionData(); break;
    case kSyntaxClassScope: record = new SyntaxScopeData(); break;
    case kSyntaxClassScopeBlock: record = new SyntaxScopeBlockData(); break;
    case kSyntaxClassCustom: {
      auto* custom = new SyntaxCustomData();
      // Holds the custom keys' strings and sets; DisposeDefinition releases it together with its
      // sets.
      custom->values =
          CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
      record = custom;
      break;
    }
    case kSyntaxClassNone: return nullptr;
  }
  record->definitionName = name;
  record->definitionClass = c;
  // The library's class array now points at the record and DisposeLibrary frees it; the caller
  // keeps the pointer as the open definition.
  CFArrayAppendValue(GetSyntaxClassArray(library, c), record);
  return record;
}

// ---------------------------------------------------------------------------
// Reading a language file

void IterateSyntaxLibrary(const void* keyPtr, const void* value, void* context) {
  auto* collection = static_cast<TSyntaxCollection*>(context);
  CFStringRef key = static_cast<CFStringRef>(keyPtr);
  SyntaxLibraryPtr library = collection->currentLibrary;
  if (library == nullptr || key == nullptr || CFGetTypeID(key) != CFStringGetTypeID()) return;

  // "class: name": the class before the first ":", the name from the third
  // character after the class.
  Str255 keyText = KeyText(key);
  std::string_view text = keyText.view();
  size_t colon = text.find(':');
  // E.g. "define: strings" gives class "define" and name "strings"; "class:" gives an empty name,
  // and a key without ":" gives both empty and matches no branch below.
  std::string_view keyClass = colon == std::string_view::npos ? std::string_view() : text.substr(0, colon);
  std::string_view keyName = colon == std::string_view::npos || colon + 2 > text.size() ? std::string_view()
                                                                                         : text.substr(colon + 2);
  bool isDictionary = value != nullptr && CFGetTypeID(value) == CFDictionaryGetTypeID();
  // depth_ is 0 at the root, 1 inside a class dictionary and 2 inside a definition; each recursion
  // sets it and restores it when the nested walk returns.
  const int depth = collection->depth_;

  if (depth == 0) {
    // The root: names, groups and class dictionaries.
    if (keyClass == "class") {
      // Closes any definition still open before the class changes.
      RegisterCurrentDefinition(collection);
      collection->currentClass = Str63(keyName);
      if (isDictionary) {
        collection->depth_ = 1;
        CFDictionaryApplyFunction(static_cast<CFDictionaryRef>(value), IterateSyntaxLibrary, collection);
        collection->depth_ = 0;
        // Closes the class's last definition before the next root key is read.
        RegisterCurrentDefinition(collection);
      }
    } else if (keyClass == "group") {
      collection->currentGroup = Str63(keyName);
    } else if (keyClass == "info") {
      if (keyName == "display-name") {
        library->displayName = ValueText(value);
      } else if (keyName == "root-language") {
        library->rootLanguage = ValueText(value);
      } else if (keyName == "character-set") {
        // The array becomes a registered set; BuildWordCharacters reads it only after the whole
        // file is walked.
        AssignSet(library->characterSet, value);
      } else if (keyName == "auto-pair") {
        AssignSet(library->autoPair, value);
      }
    } else if (keyClass == "define") {
      // A definition belongs to a class dictionary; out here it would be
      // filed under whatever class was read last.
      Complain(library->language, "\"" + std::string(text) + "\" lies outside a class; ignored");
    }
    return;
  }

  if (depth == 1) {
    // Inside a class dictionary: only definitions. A stray key here would
    // otherwise change the definition read last.
    if (text.substr(0, 8) == "define: ") {
      // Closes the previous definition before a new one opens; the call after the nested walk
      // closes this one, so a definition whose value is no dictionary is still registered, with
      // default fields.
      RegisterCurrentDefinition(collection);
      collection->currentDefinitionName = Str63(keyName);
      collection->currentDefinition = AllocateActiveDefinition(collection->currentDefinitionName,
                                                               collection->currentClass, library);
      if (collection->currentDefinition != nullptr && isDictionary) {
        collection->depth_ = 2;
        CFDictionaryApplyFunction(static_cast<CFDictionaryRef>(value), IterateSyntaxLibrary, collection);
        collection->depth_ = 1;
      }
      RegisterCurrentDefinition(collection);
    }
    return;
  }

  // Inside a definition: every key goes to the handler of the current class
  // (nested class or definition dictionaries are not entered). The handlers
  // read the key's text made here rather than convert the key again.
  collection->readingKey_ = key;
  // KeyName compares the key pointer with readingKey_ to reuse this text instead of converting the
  // key a second time.
  collection->readingKeyText_ = keyText;
  switch (GetSyntaxDefinitionClass(collection->currentClass.view())) {
    case kSyntaxClassKeyword: collection->HandleKeywordClass(key, value); break;
    case kSyntaxClassScope: collection->HandleScopeClass(key, value); break;
    case kSyntaxClassScopeBlock: collection->HandleScopeBlockClass(key, value); break;
    case kSyntaxClassExpression: collection->HandleExpressionClass(key, value); break;
    case kSyntaxClassPrefix: collection->HandlePrefixClass(key, value); break;
    case kSyntaxClassEmbeddedLanguage: collection->HandleEmbeddedLanguageClass(key, value); break;
    case kSyntaxClassRange: collection->HandleRangeClass(key, value); break;
    case kSyntaxClassCustom: collection->HandleCustomClass(key, value); break;
    case kSyntaxClassNone: break;
  }
  // Cleared so a later call with another key converts it afresh; readingKeyText_ is only used
  // while the pointer matches.
  collection->readingKey_ = nullptr;
}

// ---------------------------------------------------------------------------
// TSyntaxCollection

TSyntaxCollection* CreateSyntaxCollection(CFDictionaryRef styles) {
  auto* collection = new TSyntaxCollection();
  // The collection keeps its own reference, released in the destructor.
  if (styles) collection->styles = static_cast<CFDictionaryRef>(CFRetain(styles));
  return collection;
}

TSyntaxCollection::~TSyntaxCollection() {
  // Releasing the array disposes every library through kLibraryArrayCallbacks.
  if (libraries) CFRelease(libraries);
  if (styles) CFRelease(styles);
  if (specificationFolder_) CFRelease(specificationFolder_);
}

void TSyntaxCollection::SetSpecificationFolder(CFURLRef folder) {
  // Retained before the old one is released, so passing the current folder again keeps it alive.
  if (folder) CFRetain(folder);
  if (specificationFolder_) CFRelease(specificationFolder_);
  specificationFolder_ = folder;
}

CFIndex TSyntaxCollection::GetLibraryCount() {
  // Counts only after each noted language has been tried, so a language noted with DeferLibrary is
  // included once its file loads.
  LoadDeferredLibraries();
  return libraries ? CFArrayGetCount(libraries) : 0;
}

SyntaxLibraryPtr TSyntaxCollection::GetLibraryAtIndex(CFIndex index) {
  LoadDeferredLibraries();
  if (libraries == nullptr || index < 0 || index >= CFArrayGetCount(libraries)) return nullptr;
  return static_cast<SyntaxLibraryPtr>(const_cast<void*>(CFArrayGetValueAtIndex(libraries, index)));
}

void TSyntaxCollection::LoadLibrary(const Str63& language) {
  // Created here as well as in LoadLibraryFromPropertyList, so even a failed load leaves an empty
  // array rather than none.
  if (libraries == nullptr) libraries = CFArrayCreateMutable(nullptr, 0, &kLibraryArrayCallbacks);
  // The key names a file in one folder: nothing that leaves it.
  std::string_view key = language.view();
  // E.g. "../x" and "a/b" are refused by the slash check, "." and ".." by name, so the file is
  // always a direct child of the folder.
  if (key.empty() || key.find('/') != std::string_view::npos || key == "." || key == "..") {
    Complain(language, "not a language key");
    return;
  }
  CFStringRef name = CFStringCreateWithPascalString(nullptr, language.data(), kCFStringEncodingMacRoman);
  if (name == nullptr) return;
  CFURLRef url = nullptr;
  if (specificationFolder_ != nullptr) {
    // E.g. the key "ruby" reads "ruby.plist" in the folder.
    CFStringRef file = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@.plist"), name);
    url = CFURLCreateCopyAppendingPathComponent(nullptr, specificationFolder_, file, false);
    CFRelease(file);
    UInt8 path[1024];
    struct stat info;
    // A path too long for the buffer is treated like a missing file.
    if (url && (!CFURLGetFileSystemRepresentation(url, true, path, sizeof(path)) ||
                stat(reinterpret_cast<char*>(path), &info) != 0)) {
      CFRelease(url);  // no such file: no library, nothing to say
      url = nullptr;
    }
  } else {
    CFBundleRef bundle = CFBundleGetMainBundle();
    // Without a folder the file is a "plist" resource in the main bundle's "Language
    // Specifications" directory; none found gives no library and no message.
    if (bundle) url = CFBundleCopyResourceURL(bundle, name, CFSTR("plist"), CFSTR("Language Specifications"));
  }
  CFRelease(name);
  if (url == nullptr) return;
  LoadLibraryFromURL(language, url);
  CFRelease(url);
}

SyntaxLibraryPtr TSyntaxCollection::LoadLibraryFromURL(const Str63& language, CFURLRef url) {
  if (url == nullptr) return nullptr;
  UInt8 path[1024];
  struct stat info;
  // The checks run only when the URL maps to a path that exists; otherwise the read below reports
  // any failure.
  if (CFURLGetFileSystemRepresentation(url, true, path, sizeof(path)) &&
      stat(reinterpret_cast<char*>(path), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      Complain(language, "not a file");
      return nullptr;
    }
    // A file above kMaxSpecificationBytes (32 MiB) is refused before any of it is read.
    if (info.st_size > kMaxSpecificationBytes) {
      Complain(language, "too large to be a language file (" + std::to_string(info.st_size) + " bytes)");
      return nullptr;
    }
  }
  CFDataRef data = nullptr;
  SInt32 error = 0;
  // Reads the whole file into memory; a call that fails yet hands back data still has that data
  // released.
  if (!CFURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &error) || data == nullptr) {
    Complain(language, "cannot be read (error " + std::to_string(error) + ")");
    if (data) CFRelease(data);
    return nullptr;
  }
  CFStringRef errorString = nullptr;
  // Parsed immutable, since the walk only reads it.
  CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &errorString);
  CFRelease(data);
  if (list == nullptr) {
    // The parser's error text, when there is one, is appended to the message.
    Complain(language, "is no property list" + (errorString ? ": " + DescribeCF(errorString) : std::string()));
    if (errorString) CFRelease(errorString);
    return nullptr;
  }
  if (errorString) CFRelease(errorString);
  SyntaxLibraryPtr library = LoadLibraryFromPropertyList(language, list);
  // Released right after the walk: the library keeps converted text and its own references to the
  // sets it made.
  CFRelease(list);
  return library;
}

SyntaxLibraryPtr TSyntaxCollection::LoadLibraryFromPropertyList(const Str63& language, CFTypeRef propertyList) {
  if (libraries == nullptr) libraries = CFArrayCreateMutable(nullptr, 0, &kLibraryArrayCallbacks);
  if (propertyList == nullptr || CFGetTypeID(propertyList) != CFDictionaryGetTypeID()) {
    Complain(language, "its root is not a dictionary; language left out");
    return nullptr;
  }
  auto* library = new SyntaxLibraryRec();
  // The language key stands in for the display and root names until "info" keys override them.
  library->displayName = language;
  library->rootLanguage = language;
  library->language = language;
  library->collection = this;
  library->definitions = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kRegisteredCopyCallbacks);
  // Styles are loaded before the walk so "style" keys resolve against the current theme.
  LoadSyntaxStyles(library, styles);
  // The class arrays neither retain nor release: the library disposes its
  // records itself, which lets the prefix array be reordered in place.
  for (CFMutableArrayRef* array : {&library->ranges, &library->keywords, &library->embeddedLanguages,
                                   &library->prefixes, &library->expressions, &library->scopes,
                                   &library->scopeBlocks, &library->customs})
    *array = CFArrayCreateMutable(nullptr, 0, &kNilArrayCallbacks);

  // The reader state is reset so nothing of a previous load carries into this one; the handlers
  // reach the library through currentLibrary.
  currentLibrary = library;
  currentDefinition = nullptr;
  currentDefinitionName.Clear();
  currentGroup.Clear();
  currentClass.Clear();
  depth_ = 0;
  CFDictionaryApplyFunction(static_cast<CFDictionaryRef>(propertyList), IterateSyntaxLibrary, this);
  // Closes the file's last definition if the walk left one open.
  RegisterCurrentDefinition(this);
  // Cleared so a handler called outside a load finds no library.
  currentLibrary = nullptr;

  // Prefixes are sorted only after all are read, and BuildWordCharacters likewise needs the final
  // character-set.
  SortPrefixes(library);
  BuildWordCharacters(library);
  // Appended even when the file gave no definitions; a root that is not a dictionary is the only
  // case here with no library.
  CFArrayAppendValue(libraries, library);
  return library;
}

void TSyntaxCollection::DeferLibrary(const Str63& language) {
  // Languages already loaded, or already noted, are not noted again.
  if (FindLoadedLibrary(language) != nullptr) return;
  if (std::find(deferred_.begin(), deferred_.end(), language) == deferred_.end()) deferred_.push_back(language);
}

void TSyntaxCollection::LoadDeferredLibraries() {
  // Taken first: a load that asks for another language finds it still noted.
  while (!deferred_.empty()) {
    const Str63 language = deferred_.front();
    deferred_.erase(deferred_.begin());
    // A language whose file fails is dropped from the list as well, so it is not tried again on
    // the next call.
    if (FindLoadedLibrary(language) == nullptr) LoadLibrary(language);
  }
}

SyntaxLibraryPtr TSyntaxCollection::FindLoadedLibrary(const Str63& language) {
  for (CFIndex i = 0, n = libraries ? CFArrayGetCount(libraries) : 0; i < n; ++i) {
    auto library = static_cast<SyntaxLibraryPtr>(const_cast<void*>(CFArrayGetValueAtIndex(libraries, i)));
    // Exact comparison of the language key; the first loaded library with that key is returned.
    if (library->language == language) return library;
  }
  return nullptr;
}

SyntaxLibraryPtr TSyntaxCollection::GetLanguageLibrary(const Str63& language) {
  // Only a noted language is loaded on demand; an unloaded, unnoted key gives nullptr without
  // touching the disk.
  if (SyntaxLibraryPtr library = FindLoadedLibrary(language)) return library;
  auto noted = std::find(deferred_.begin(), deferred_.end(), language);
  if (noted == deferred_.end()) return nullptr;
  deferred_.erase(noted);
  LoadLibrary(language);
  // nullptr when the file could not be found, read or parsed.
  return FindLoadedLibrary(language);
}

SyntaxLibraryPtr TSyntaxCollection::GetFileLibrary(const Str63& fileName) {
  Str63 language = GetSupportedFileLanguage(fileName);
  if (language.empty()) return nullptr;
  return GetLanguageLibrary(language);
}

// Returns the registered copy, which holds only the SyntaxStandardData part and belongs to the
// library's definitions dictionary; the caller must not free it.
SyntaxStandardDataPtr TSyntaxCollection::GetDefinition(const Str31& name, SyntaxLibraryPtr library) {
  if (library == nullptr || library->definitions == nullptr) return nullptr;
  CFStringRef key = CFStringCreateWithPascalString(nullptr, name.data(), kCFStringEncodingMacRoman);
  if (key == nullptr) return nullptr;
  auto* found = static_cast<SyntaxStandardDataPtr>(const_cast<void*>(CFDictionaryGetValue(library->definitions, key)));
  CFRelease(key);
  return found;
}

// ---------------------------------------------------------------------------
// Class handlers. Each acts only on an open definition of its own class.

Str255 TSyntaxCollection::KeyName(CFStringRef key) const {
  // Reuses readingKeyText_ only for the key IterateSyntaxLibrary is dispatching; any other key is
  // converted here.
  return key != nullptr && key == readingKey_ ? readingKeyText_ : KeyText(key);
}

// Keys every class accepts; each class handler calls this first and then checks its own keys, so
// these work in every class.
void TSyntaxCollection::HandleStandardClass(CFStringRef key, CFTypeRef value, SyntaxStandardData& definition) {
  Str255 name = KeyName(key);
  if (KeyIs(name, "context")) {
    definition.context = ValueText(value);
  } else if (KeyIs(name, "script")) {
    definition.script = ValueText(value);
  } else if (KeyIs(name, "command")) {
    definition.command = ValueText(value);
  } else if (KeyIs(name, "icon")) {
    definition.icon = ValueText(value);
  } else if (KeyIs(name, "precedence")) {
    definition.precedence = ValueNumber(value);
  } else if (KeyIs(name, "protected")) {
    definition.protected_ = ValueFlag(value);
  } else if (KeyIs(name, "protect-style")) {
    definition.styleData.protectStyle = ValueFlag(value);
  } else if (KeyIs(name, "nest-styles")) {
    definition.nestStyles = ValueFlag(value);
  } else if (KeyIs(name, "compile-mode")) {
    definition.compileMode = ValueFlag(value);
  } else if (KeyIs(name, "allow-overloading")) {
    definition.allowOverloading = ValueFlag(value);
  } else if (KeyIs(name, "scope-deep")) {
    definition.scopeDeep = ValueFlag(value);
  } else if (KeyIs(name, "style")) {
    definition.styleData.styleName = ValueText(value);
    // Resolved against the library being loaded; an unknown style name gives styleIndex 0 and a
    // zeroed style, and UpdateSyntaxCollectionStyles later refreshes the style by the same name.
    definition.styleData.style =
        GetStyleStringIndex(currentLibrary, definition.styleData.styleName, definition.styleData.styleIndex);
  } else if (KeyIs(name, "actions")) {
    // Rebuilt from zero each time, so a repeated key replaces rather than adds actions.
    definition.actions = 0;
    if (value != nullptr && CFGetTypeID(value) == CFArrayGetTypeID()) {
      static const char* const kActionNames[] = {"style", "symbol", "menu",  "navigate", "scope",
                                                 "scope-block", "track", "header", "script"};
      CFArrayRef array = static_cast<CFArrayRef>(value);
      for (CFIndex i = 0, n = CFArrayGetCount(array); i < n; ++i) {
        Str255 action = ValueText(CFArrayGetValueAtIndex(array, i));
        // Names map to SyntaxAction by position in the list: "style" is 0, "menu" 2, "script" 8;
        // unknown names are skipped.
        for (UInt32 a = 0; a < sizeof(kActionNames) / sizeof(kActionNames[0]); ++a)
          if (action.view() == kActionNames[a]) SyntaxActionsInclude(definition.actions, SyntaxAction(a));
      }
    }
  } else if (KeyIs(name, "scopes")) {
    AssignSet(definition.scopes, value);
  } else if (KeyIs(name, "scope-range")) {
    // Cleared first, so a value that is no dictionary leaves both ends empty, and a missing "open"
    // or "close" gives empty text.
    definition.scopeRangeOpen.Clear();
    definition.scopeRangeClose.Clear();
    if (value != nullptr && CFGetTypeID(value) == CFDictionaryGetTypeID()) {
      CFDictionaryRef range = static_cast<CFDictionaryRef>(value);
      definition.scopeRangeOpen = ValueText(CFDictionaryGetValue(range, CFSTR("open")));
      definition.scopeRangeClose = ValueText(CFDictionaryGetValue(range, CFSTR("close")));
    }
  }
}

namespace {
// The open record cast to its derived type, or nullptr when none is open or it belongs to another
// class, so a handler only writes fields of the record type it names.
template <typename Record>
Record* OpenDefinition(TSyntaxCollection* collection, SyntaxDefinitionClass c) {
  SyntaxStandardDataPtr d = collection->currentDefinition;
  return d != nullptr && d->definitionClass == c ? static_cast<Record*>(d) : nullptr;
}
}  // namespace

void TSyntaxCollection::HandleRangeClass(CFStringRef key, CFTypeRef value) {
  auto* d = OpenDefinition<SyntaxRangeData>(this, kSyntaxClassRange);
  if (d == nullptr) return;
  HandleStandardClass(key, value, *d);
  Str255 name = KeyName(key);
  if (KeyIs(name, "open")) {
    Str255 open = ValueText(value);
    d->openWord.Clear();
    // An open text of two or more characters whose first is a word character is split: word
    // characters anywhere go to openWord and the rest to open, so "if(" gives "if" and "(", and
    // "a{b" gives "ab" and "{". A single character goes to open whole.
    if (open.len() > 1 && SyntaxLibraryIsWordCharacter(nullptr, open[1])) {
      // "x{": the word part names the word that must come before the symbol.
      Str255 word, rest;
      for (int i = 1; i <= open.len(); ++i) {
        if (SyntaxLibraryIsWordCharacter(nullptr, open[i]))
          word += open[i];
        else
          rest += open[i];
      }
      d->openWord = word;
      d->open = rest;
    } else {
      d->open = open;
    }
  } else if (KeyIs(name, "close")) {
    d->close = ValueText(value);
  } else if (KeyIs(name, "break")) {
    d->breakChar = ValueText(value);
  } else if (KeyIs(name, "apply-context")) {
    d->applyContext = ValueText(value);
  } else if (KeyIs(name, "anchor")) {
    d->anchor = ValueFlag(value);
  } else if (KeyIs(name, "single-line")) {
    d->singleLine = ValueFlag(value);
  } else if (KeyIs(name, "unbalanced")) {
    d->unbalanced = ValueFlag(value);
  } else if (KeyIs(name, "operand")) {
    d->operand = ValueFlag(value);
  } else if (KeyIs(name, "operand-words")) {
    AssignSet(d->operandWords, value);
  } else if (KeyIs(name, "operand-after-blank")) {
    d->operandAfterBlank = ValueFlag(value);
  } else if (KeyIs(name, "operand-after-name")) {
    d->operandAfterName = ValueFlag(value);
  } else if (KeyIs(name, "not-after-mark")) {
    AssignSet(d->notAfterMark, value);
  } else if (KeyIs(name, "not-after")) {
    AssignSet(d->notAfter, value);
  } else if (KeyIs(name, "balanced")) {
    d->balanced = ValueFlag(value);
  } else if (KeyIs(name, "tag")) {
    d->tag = ValueFlag(value);
  } else if (KeyIs(name, "indented-close")) {
    d->indentedClose = ValueFlag(value);
  } else if (KeyIs(name, "tag-alone")) {
    d->tagAlone = ValueFlag(value);
  } else if (KeyIs(name, "parts")) {
    d->parts = ValueNumber(value);
  }
}

void TSyntaxCollection::HandleKeywordClass(CFStringRef key, CFTypeRef value) {
  auto* d = OpenDefinition<SyntaxKeywordData>(this, kSyntaxClassKeyword);
  if (d == nullptr) return;
  HandleStandardClass(key, value, *d);
  Str255 name = KeyName(key);
  if (KeyIs(name, "keywords")) {
    AssignSet(d->keywords, value);
  } else if (KeyIs(name, "nest")) {
    d->nest = ValueFlag(value);
  } else if (KeyIs(name, "reserved")) {
    d->reserved = ValueFlag(value);
  } else if (KeyIs(name, "auto-complete")) {
    d->autoComplete = ValueFlag(value);
  } else if (KeyIs(name, "auto-complete-context")) {
    d->autoCompleteContext = ValueText(value);
  }
}

void TSyntaxCollection::HandleEmbeddedLanguageClass(CFStringRef key, CFTypeRef value) {
  auto* d = OpenDefinition<SyntaxEmbeddedLanguageData>(this, kSyntaxClassEmbeddedLanguage);
  if (d == nullptr) return;
  HandleStandardClass(key, value, *d);
  Str255 name = KeyName(key);
  if (KeyIs(name, "open")) {
    d->open = ValueText(value);
  } else if (KeyIs(name, "close")) {
    d->close = ValueText(value);
  } else if (KeyIs(name, "open-context")) {
    d->openContext = ValueText(value);
  } else if (KeyIs(name, "close-context")) {
    d->closeContext = ValueText(value);
  } else if (KeyIs(name, "language")) {
    d->language = ValueText(value);
  }
}

void TSyntaxCollection::HandlePrefixClass(CFStringRef key, CFTypeRef value) {
  auto* d = OpenDefinition<SyntaxPrefixData>(this, kSyntaxClassPrefix);
  if (d == nullptr) return;
  HandleStandardClass(key, value, *d);
  Str255 name = KeyName(key);
  if (KeyIs(name, "prefixes")) {
    AssignSet(d->prefixes, value);
  } else if (KeyIs(name, "alt-prefixes")) {
    // Rebuilt on every such key; a value that is no array leaves an empty dictionary.
    if (d->altPrefixes) CFRelease(d->altPrefixes);
    d->altPrefixes =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (value != nullptr && CFGetTypeID(value) == CFArrayGetTypeID()) {
      CFArrayRef array = static_cast<CFArrayRef>(value);
      for (CFIndex i = 0, n = CFArrayGetCount(array); i < n; ++i) {
        CFTypeRef item = CFArrayGetValueAtIndex(array, i);
        if (item == nullptr || CFGetTypeID(item) != CFStringGetTypeID()) continue;
        // "A B": B is the key, A the value; no blank, no pair.
        CFStringRef pair = static_cast<CFStringRef>(item);
        // Split at the first blank: "x y" maps "y" to "x", and "a b c" maps "b c" to "a"; a later
        // pair with the same key replaces the earlier one.
        CFRange blank = CFStringFind(pair, CFSTR(" "), 0);
        if (blank.location == kCFNotFound) continue;
        CFIndex length = CFStringGetLength(pair);
        CFStringRef a = CFStringCreateWithSubstring(nullptr, pair, CFRangeMake(0, blank.location));
        CFStringRef b =
            CFStringCreateWithSubstring(nullptr, pair, CFRangeMake(blank.location + 1, length - blank.location - 1));
        if (a && b) CFDictionarySetValue(d->altPrefixes, b, a);
        if (a) CFRelease(a);
        if (b) CFRelease(b);
      }
    }
  } else if (KeyIs(name, "scope-body")) {
    d->scopeBody = ValueFlag(value);
  } else if (KeyIs(name, "line-start")) {
    d->lineStart = ValueFlag(value);
  } else if (KeyIs(name, "also-break")) {
    d->alsoBreak = ValueText(value);
  } else if (KeyIs(name, "all-matches")) {
    d->allMatches = ValueFlag(value);
  } else if (KeyIs(name, "leading-words")) {
    AssignSet(d->leadingWords, value);
  } else if (KeyIs(name, "ignore-prefix")) {
    d->ignorePrefix = ValueFlag(value);
  } else if (KeyIs(name, "expression")) {
    d->expression = ValueText(value);
  } else if (KeyIs(name, "line-break")) {
    d->lineBreak = ValueText(value);
  } else if (KeyIs(name, "token")) {
    d->token = ValueNumber(value);
  } else if (KeyIs(name, "alternate-token")) {
    d->alternateToken = ValueNumber(value);
  }
}

void TSyntaxCollection::HandleExpressionClass(CFStringRef key, CFTypeRef value) {
  auto* d = OpenDefinition<SyntaxExpressionData>(this, kSyntaxClassExpression);
  if (d == nullptr) return;
  HandleStandardClass(key, value, *d);
  Str255 name = KeyName(key);
  if (KeyIs(name, "keywords")) {
    AssignSet(d->keywords, value);
  } else if (KeyIs(name, "expression")) {
    d->expression = ValueText(value);
  } else if (KeyIs(name, "expression-gpc")) {
    // Only this key's pattern, not "expression", is checked by RegisterCurrentDefinition.
    d->expressionGPC = ValueText(value);
  } else if (KeyIs(name, "line-break")) {
    d->lineBreak = ValueText(value);
  } else if (KeyIs(name, "all-matches")) {
    d->allMatches = ValueFlag(value);
  } else if (KeyIs(name, "also-break")) {
    d->alsoBreak = ValueText(value);
  } else if (KeyIs(name, "numeric")) {
    d->numeric = ValueFlag(value);
  } else if (KeyIs(name, "token")) {
    d->token = ValueNumber(value);
  }
  // "scope-modifiers" is accepted and has no effect.
}

void TSyntaxCollection::HandleScopeClass(CFStringRef key, CFTypeRef value) {
  auto* d = OpenDefinition<SyntaxScopeData>(this, kSyntaxClassScope);
  if (d == nullptr) return;
  HandleStandardClass(key, value, *d);
  if (KeyIs(KeyName(key), "keywords")) AssignSet(d->keywords, value);
}

void TSyntaxCollection::HandleScopeBlockClass(CFStringRef key, CFTypeRef value) {
  auto* d = OpenDefinition<SyntaxScopeBlockData>(this, kSyntaxClassScopeBlock);
  if (d == nullptr) return;
  HandleStandardClass(key, value, *d);
  Str255 name = KeyName(key);
  if (KeyIs(name, "open")) {
    AssignSet(d->open, value);
  } else if (KeyIs(name, "open-newline")) {
    AssignSet(d->openNewline, value);
  } else if (KeyIs(name, "close")) {
    AssignSet(d->close, value);
  } else if (KeyIs(name, "inherit-symbol")) {
    d->inheritSymbol = ValueFlag(value);
  }
}

void TSyntaxCollection::HandleCustomClass(CFStringRef key, CFTypeRef value) {
  auto* d = OpenDefinition<SyntaxCustomData>(this, kSyntaxClassCustom);
  if (d == nullptr) return;
  HandleStandardClass(key, value, *d);
  // Standard keys such as "style" are also stored here when their value is a string or an array.
  if (value == nullptr) return;
  if (CFGetTypeID(value) == CFArrayGetTypeID()) {
    CFSetRef set = CreateStringSet(value);
    // The dictionary and the index each hold the set; the record lets go of
    // its own reference.
    CFDictionarySetValue(d->values, key, set);
    CFRelease(set);
  } else if (CFGetTypeID(value) == CFStringGetTypeID()) {
    // Stored after ValueText, so "&lt;" is kept as "<" and a backslash-n value as a tab; numbers,
    // booleans and dictionaries are not stored.
    CFStringRef text = CFStringCreateWithPascalString(nullptr, ValueText(value).data(), kCFStringEncodingMacRoman);
    if (text) {
      CFDictionarySetValue(d->values, key, text);
      CFRelease(text);
    }
  }
}

// ---------------------------------------------------------------------------
// File names

namespace {
// The languages of the extensions answered so far: an extension's type does
// not change while the program runs, and a project's index asks for every
// file, several times each. Only answers the type registry gave are kept.
std::mutex gExtensionLanguagesLock;
// Keyed by the extension with its dot and in the case given, so ".JS" and ".js" are answered
// separately.
std::unordered_map<std::string, Str63> gExtensionLanguages;

Str63 FileLanguageOfType(const Str63& fileName, bool& answered);
}  // namespace

Str63 GetSupportedFileLanguage(const Str63& fileName) {
  const std::string_view name = fileName.view();
  const size_t dot = name.rfind('.');
  // No dot, or a dot at the very end, gives no language without asking the registry: "Makefile"
  // and "notes." both give empty.
  if (dot == std::string_view::npos || dot + 1 == name.size()) return Str63();
  // Only the last dot counts: "a.tar.gz" is looked up as ".gz".
  const std::string_view extension = name.substr(dot);
  // A folder's files mostly share their extension: the last answer of this
  // thread is asked first, without the lock.
  thread_local std::string lastExtension;
  thread_local Str63 lastLanguage;
  // A repeat of this thread's last extension skips the lock; the thread's answer is refreshed
  // below on every call that reaches the end.
  if (!lastExtension.empty() && extension == lastExtension) return lastLanguage;
  std::string key(extension);
  Str63 language;
  bool answered = false;
  {
    std::lock_guard<std::mutex> lock(gExtensionLanguagesLock);
    auto found = gExtensionLanguages.find(key);
    if (found != gExtensionLanguages.end()) {
      language = found->second;
      answered = true;
    }
  }
  if (!answered) {
    language = FileLanguageOfType(fileName, answered);
    // The registry gave no type: the empty answer is returned but not cached, so it is asked again
    // next time.
    if (!answered) return language;
    std::lock_guard<std::mutex> lock(gExtensionLanguagesLock);
    // The whole cache is dropped once it reaches 4096 extensions, bounding its size.
    if (gExtensionLanguages.size() >= 4096) gExtensionLanguages.clear();
    gExtensionLanguages.emplace(key, language);
  }
  lastExtension = std::move(key);
  lastLanguage = language;
  return language;
}

namespace {
Str63 FileLanguageOfType(const Str63& fileName, bool& answered) {
  Str15 extension = GetStringSuffix(fileName, '.');
  if (extension.empty()) return Str63();
  CFStringRef tag = CFStringCreateWithPascalString(nullptr, extension.data(), kCFStringEncodingMacRoman);
  if (tag == nullptr) return Str63();
  CFStringRef identifier = UTTypeCreatePreferredIdentifierForTagCFM("kUTTagClassFilenameExtension", tag, nullptr);
  CFRelease(tag);
  // No type identifier means no answer, and answered stays false.
  if (identifier == nullptr) return Str63();
  std::string_view name = fileName.view();
  auto endsWith = [name](std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
  };
  Str63 result;
  // The tests run in order and a later match overwrites an earlier one: a file whose type conforms
  // to both "public.xml" and "public.html" ends as "html", and ".plist" gives "xml" whatever its
  // type.
  if (UTTypeConformsTo(identifier, CFSTR("com.netscape.javascript-source")) || endsWith(".js")) result = "javascript";
  if (endsWith(".rb")) result = "ruby";
  if (UTTypeConformsTo(identifier, CFSTR("public.xml"))) result = "xml";
  if (endsWith(".plist")) result = "xml";
  if (endsWith(".css")) result = "css";
  if (UTTypeConformsTo(identifier, CFSTR("public.html")) || endsWith(".rhtml")) result = "html";
  if (UTTypeConformsTo(identifier, CFSTR("public.php-script")) || endsWith(".inc")) result = "php";
  if (UTTypeConformsTo(identifier, CFSTR("public.perl-script")) || endsWith(".cgi") || endsWith(".pm"))
    result = "perl";
  if (endsWith(".p") || endsWith(".pas") || endsWith(".pp")) result = "pascal";
  CFRelease(identifier);
  // An extension none of the tests knows still counts as answered, so an empty language is cached
  // for it.
  answered = true;
  return result;
}
}  // namespace
