// TSymbolTableUnit: the symbols one parse of one file found, as a tree that
// follows their nesting (a method hangs under its class). Each symbol is a
// tree node whose record carries a SymbolInfo as its payload; the project
// symbol index stores every table in "FileSystem.plist" through Flatten and
// rebuilds it with Expand.
#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CFBase.h"
#include "CFTree.h"
#include "MacTypes.h"
#include "ShortString.h"
#include "TSyntaxCollectionUnit.h"
#include "brackenrow/Brackenrow.h"

typedef ShortString<128> SymbolSource;

// A name that many symbols share (their file's, their container's, their
// kind's), held once for the program: a record keeps a pointer to it. The
// names are never let go of, so records stay plain bytes to copy, and a
// record cleared to zeros holds the empty name. Reads as the short string.
template <int N>
class SharedName {
 public:
  SharedName() = default;
  template <int M>
  explicit SharedName(const ShortString<M>& name) : name_(Intern(ShortString<N>(name))) {}
  explicit SharedName(std::string_view text) : name_(Intern(ShortString<N>(text))) {}
  template <int M>
  SharedName& operator=(const ShortString<M>& name) {
    name_ = Intern(ShortString<N>(name));
    return *this;
  }
  SharedName& operator=(std::string_view text) {
    name_ = Intern(ShortString<N>(text));
    return *this;
  }
  SharedName& operator=(const char* text) {
    name_ = Intern(ShortString<N>(text));
    return *this;
  }

  const ShortString<N>& get() const { return name_ != nullptr ? *name_ : Empty(); }
  operator const ShortString<N>&() const { return get(); }  // NOLINT: read as the short string
  int len() const { return get().len(); }
  bool empty() const { return name_ == nullptr || name_->empty(); }
  std::string str() const { return get().str(); }
  std::string_view view() const { return get().view(); }
  ConstStringPtr data() const { return get().data(); }

  template <int M>
  bool operator==(const ShortString<M>& other) const {
    return get() == other;
  }
  bool operator==(const SharedName& other) const { return name_ == other.name_ || get() == other.get(); }
  bool operator==(const char* text) const { return get() == text; }

 private:
  static const ShortString<N>& Empty() {
    static const ShortString<N> empty;
    return empty;
  }
  // The one copy of the name; nil for the empty one.
  static const ShortString<N>* Intern(const ShortString<N>& name) {
    if (name.empty()) return nullptr;
    // The names a parse hands out come again and again (its file's, its
    // kinds', the container it is in): the latest few this thread got are
    // compared first, without the lock.
    thread_local const ShortString<N>* recent[4] = {};
    thread_local unsigned next = 0;
    for (const ShortString<N>* at : recent)
      if (at != nullptr && *at == name) return at;
    const ShortString<N>* at = InternLocked(name);
    recent[next++ % 4] = at;
    return at;
  }
  static const ShortString<N>* InternLocked(const ShortString<N>& name) {
    // Made once and never taken down: records read their names until the
    // program's very end.
    static std::mutex* const lock = new std::mutex;
    static auto* const held = new std::unordered_map<std::string_view, std::unique_ptr<ShortString<N>>>;
    std::lock_guard<std::mutex> hold(*lock);
    auto found = held->find(name.view());
    if (found != held->end()) return found->second.get();
    auto kept = std::make_unique<ShortString<N>>(name);
    const ShortString<N>* at = kept.get();
    held->emplace(at->view(), std::move(kept));
    return at;
  }
  const ShortString<N>* name_ = nullptr;
};
template <int M, int N>
bool operator==(const ShortString<M>& a, const SharedName<N>& b) {
  return b == a;
}
template <int A, int N>
Str255 operator+(const ShortString<A>& a, const SharedName<N>& b) {
  return a + b.get();
}
template <int N, int B>
Str255 operator+(const SharedName<N>& a, const ShortString<B>& b) {
  return a.get() + b;
}
template <int N>
Str255 operator+(const char* a, const SharedName<N>& b) {
  return a + b.get();
}
template <int N>
Str255 operator+(const SharedName<N>& a, const char* b) {
  return a.get() + b;
}

struct SymbolInfo;
typedef SymbolInfo* SymbolInfoPtr;

// One symbol. In memory the record carries the library pointer at the host's
// width, and the names it shares with other symbols (its container's, its
// kind's, its file's) as one copy each; its stored form is a fixed 360-byte
// image (below), never this struct.
struct SymbolInfo {
  Str63 symbolName;               // as written in the source
  SharedName<63> parentName;      // the enclosing symbol; empty at the top level
  SInt16 styleIndex;              // style slot of the definition that made it
  SharedName<31> definitionName;  // finds the definition again (GetSymbolDefinition)
  SymbolSource source;            // declaration text captured by the scan engine
  SharedName<63> fileName;        // the file's key in the project symbol index
  UInt8 padding;
  SyntaxLibraryPtr library;  // the file's language; not stored
  // Where the parse that made it found it: the offset of its name in the
  // text, plus one (0: not known, as for a symbol read back from a file).
  // Not stored.
  SInt32 declaredAt;
};
static_assert(std::is_trivially_copyable_v<SymbolInfo>, "records are copied as bytes");

// The stored image of a SymbolInfo: symbolName at 0, parentName at 64,
// styleIndex (big-endian) at 128, definitionName at 130, source at 162 and
// fileName at 291, each text field a length byte and its characters, zero
// past them; the padding byte (355) and the library word (356, 4 bytes) zero.
enum : CFIndex { kSymbolInfoStoredSize = 360 };
enum : UInt32 { kSymbolNodeType = 'SYMB' };

void SymbolInfoToStoredBytes(const SymbolInfo& info, UInt8 (&bytes)[kSymbolInfoStoredSize]);
// The record from its stored image; false (info untouched) for nil or any
// length other than 360. Length bytes beyond a field's capacity are cut to
// it, so a damaged image never reads past its field. The library is nil.
Boolean SymbolInfoFromStoredBytes(const UInt8* bytes, CFIndex length, SymbolInfo& info);

// A text field of a stored image: only the length byte and the characters
// are written (what lies past them in the buffer is left over from earlier
// text and must not reach the file); a length byte beyond the field's
// capacity is cut to it when read.
template <int N>
void CopyField(const ShortString<N>& field, UInt8* at) {
  const int length = field.s[0] > N ? N : field.s[0];
  at[0] = UInt8(length);
  std::memcpy(at + 1, field.s + 1, size_t(length));
}
template <int N>
void ReadField(const UInt8* at, ShortString<N>& field) {
  std::memcpy(field.s, at, N + 1);
  if (field.s[0] > N) field.s[0] = N;
}
template <int N>
void CopyField(const SharedName<N>& field, UInt8* at) {
  CopyField(field.get(), at);
}
template <int N>
void ReadField(const UInt8* at, SharedName<N>& field) {
  ShortString<N> read;
  ReadField(at, read);
  field = read;
}
// Copies of symbols kept one after another as their text fields' characters
// (a length byte each) and style index, their file names once for the list:
// a list of tens of thousands holds about the size of their texts. The
// library is not kept.
class PackedSymbolList {
 public:
  void Clear();
  void Append(const SymbolInfo& info);
  // Gives back what Append set aside for more.
  void Trim();
  size_t Count() const { return starts_.size(); }
  // The symbol at index (from 0); false (info untouched) past the end.
  Boolean Get(size_t index, SymbolInfo& info) const;
  // Its name alone, empty past the end.
  std::string_view Name(size_t index) const;

 private:
  std::vector<UInt8> bytes_;
  std::vector<UInt32> starts_;
  std::vector<Str63> files_;  // the file names, each once
  // Parent and definition names, each once (a file's symbols share a few
  // classes and kinds), and where each is while the list is being made.
  std::vector<std::string> names_;
  std::unordered_map<std::string, UInt32> nameIndex_;
};

typedef void (*SymbolTableApplierFunctionCallback)(SymbolInfoPtr info, CFTreeRef node, void* context);

// Not a TObject: a plain run-time object made with new, then Create, and
// ended with Release.
class TSymbolTable {
 public:
  CFTreeRef table = nullptr;           // the root; it carries no symbol
  CFTreeRef insertionPoint = nullptr;  // node of the latest Add; nil after Create and Clean
  Boolean modified = false;            // set by Add and Clean, cleared by Flatten
  // Counts nodes: one per Add and per node read by Expand; never reset, so
  // node indexes keep rising across re-parses. 32 bits wide, so that the
  // indexes of one table stay unique.
  SInt32 counter = 0;
  SyntaxLibraryPtr library = nullptr;

  TSymbolTable() = default;
  TSymbolTable(const TSymbolTable&) = delete;
  TSymbolTable& operator=(const TSymbolTable&) = delete;

  // A new symbol placed by its parent name; the table owns the record.
  virtual SymbolInfoPtr Add(const Str63& name, const Str63& parentName, const Str63& fileName,
                            const SyntaxStandardData& definition);
  // Has no effect: symbols leave a table only through Clean or Expand.
  virtual void Remove(SymbolInfoPtr info);
  // Children before their container, in order; the first symbol of that
  // exact name. False with info nil when none.
  virtual Boolean Find(const Str63& name, SymbolInfoPtr& info);
  // Removes every symbol; the counter is kept.
  virtual void Clean();
  // Lets go of what Add keeps to place the next symbol quickly (made again
  // when it is next needed): a parse that has ended calls it.
  void ForgetPath();
  virtual CFTreeRef GetTable();
  // Every symbol, children before their container.
  virtual void ApplyFunction(SymbolTableApplierFunctionCallback applier, void* context);
  // The tree as a property list (an array; empty for an empty table) that the
  // caller owns. Clears modified.
  virtual CFTypeRef Flatten();
  // Replaces the tree by the one stored in the list. Elements that are not a
  // symbol record (type 'SYMB', a 360-byte image) are left out; a list that
  // is not an array leaves the table empty. False when anything was left out.
  virtual Boolean Expand(CFTypeRef propertyList);
  virtual void Create(SyntaxLibraryPtr library);
  // Releases the tree and frees the object.
  virtual void Release();

 protected:
  virtual ~TSymbolTable();

 private:
  // The nodes from the top of the tree down to insertionPoint, and where on
  // that line each name (by its hash) stands, deepest last: a parent is found
  // as FindParent finds it without walking up a long line of nested symbols.
  // The first steps are few and compared in place; the map holds the steps
  // from kShortPath on.
  struct PathStep {
    CFTreeRef node;
    UInt64 hash;  // of its name; 0 until taken (the first steps only)
  };
  static constexpr size_t kShortPath = 16;
  std::vector<PathStep> path_;
  std::unordered_map<UInt64, std::vector<size_t>> onPath_;
  CFTreeRef FindParentOnPath(const Str63& name, size_t& depth);
  void RebuildPath();
  void CutPath(size_t length);
  void ExtendPath(CFTreeRef node, const Str63& name);
};

// The definition that made the symbol; nil without a library or collection.
SyntaxStandardDataPtr GetSymbolDefinition(SymbolInfoPtr info);
// The name, or for a method (definition icon "sxMT") parent "_" name, cut to 63.
Str63 GetSymbolDisplayName(SymbolInfoPtr info);
// From start up through its ancestors (start included, the root excluded),
// the first node whose symbol has exactly that name; start itself when none.
CFTreeRef FindParent(const Str63& name, CFTreeRef start);
// Every symbol below the tree, children before their container.
void TableApplyFunction(CFTreeRef tree, SymbolTableApplierFunctionCallback applier, void* context);
// The translate callback of Flatten (direction 1: the stored image) and
// Expand (direction 2: the record, given the table's library and counted by
// the table passed as context).
void* TranslateSymbolNode(NodeInfoPtr node, SInt16 direction, void* data, SInt32& length, void* context);
// The search behind Find.
SymbolInfoPtr FindSymbol(const Str63& name, CFTreeRef tree, Boolean& found);
