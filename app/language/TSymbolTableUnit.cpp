// TSymbolTableUnit: symbol trees, their stored records and their walks.
#include "TSymbolTableUnit.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "CFArray.h"
#include "CFByteOrder.h"
#include "CFData.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"

namespace {

// Direction codes that the tree conversions hand to TranslateSymbolNode: Flatten writes each
// record's stored image (kToStorage), Expand makes a record back from one (kFromStorage).
enum : SInt16 { kToStorage = 1, kFromStorage = 2 };

// Children before their container, siblings in order, without recursion:
// symbol chains can be as deep as a file is long. The function returns false
// to end the walk.
template <typename Visit>
void WalkChildrenFirst(CFTreeRef tree, Visit visit) {
  if (tree == nullptr) return;
  // Follows first children down to a leaf. The walk starts at the deepest first descendant of the
  // tree's first child, so the first node visited has no children.
  auto deepest = [](CFTreeRef node) {
    for (CFTreeRef child = CFTreeGetFirstChild(node); child != nullptr; child = CFTreeGetFirstChild(node))
      node = child;
    return node;
  };
  CFTreeRef first = CFTreeGetFirstChild(tree);
  if (first == nullptr) return;
  CFTreeRef node = deepest(first);
  while (node != nullptr && node != tree) {
    // The next node is found before the visit, so the visitor may not change
    // the tree, but the walk does not depend on what the record holds.
    CFTreeRef sibling = CFTreeGetNextSibling(node);
    // A node with a next sibling is followed by that sibling's deepest first descendant; a last
    // child is followed by its parent. For a root holding A (children A1, A2) and then B, the
    // order is A1, A2, A, B, and the walk stops when B's parent, the root itself, comes up.
    CFTreeRef next = sibling ? deepest(sibling) : CFTreeGetParent(node);
    if (!visit(node)) return;
    node = next;
  }
}

// The root is made without a record, so it yields nil here, as does any node whose record is
// missing.
SymbolInfoPtr SymbolOf(CFTreeRef node) {
  NodeInfoPtr record = BrackenrowGetNode(node);
  return record ? static_cast<SymbolInfoPtr>(record->DATA) : nullptr;
}

// Whether the element is a stored symbol record: a header of type 'SYMB'
// followed by exactly one stored image.
bool IsSymbolElement(CFTypeRef element) {
  if (element == nullptr || CFGetTypeID(element) != CFDataGetTypeID()) return false;
  auto data = static_cast<CFDataRef>(element);
  // The element must be exactly one node header followed by one 360-byte image.
  if (CFDataGetLength(data) != CFIndex(kNodeHeaderSize) + CFIndex(kSymbolInfoStoredSize)) return false;
  const UInt8* bytes = CFDataGetBytePtr(data);
  // The header's type word is read big-endian from bytes 12 to 15, whatever the host's byte order.
  UInt32 type = (UInt32(bytes[12]) << 24) | (UInt32(bytes[13]) << 16) | (UInt32(bytes[14]) << 8) | bytes[15];
  return type == kSymbolNodeType;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stored records

void SymbolInfoToStoredBytes(const SymbolInfo& info, UInt8 (&bytes)[kSymbolInfoStoredSize]) {
  // Clearing first is what keeps every byte past a field's characters zero, along with the padding
  // and library bytes.
  std::memset(bytes, 0, sizeof bytes);
  CopyField(info.symbolName, bytes + 0);
  CopyField(info.parentName, bytes + 64);
  UInt16 style = CFSwapInt16HostToBig(UInt16(info.styleIndex));
  std::memcpy(bytes + 128, &style, 2);
  CopyField(info.definitionName, bytes + 130);
  CopyField(info.source, bytes + 162);
  CopyField(info.fileName, bytes + 291);
}

// Reading into a local copy and assigning only at the end means the caller's record is left as it
// was when the image is refused.
Boolean SymbolInfoFromStoredBytes(const UInt8* bytes, CFIndex length, SymbolInfo& info) {
  if (bytes == nullptr || length != kSymbolInfoStoredSize) return false;
  SymbolInfo read = {};
  ReadField(bytes + 0, read.symbolName);
  ReadField(bytes + 64, read.parentName);
  UInt16 style;
  std::memcpy(&style, bytes + 128, 2);
  read.styleIndex = SInt16(CFSwapInt16BigToHost(style));
  ReadField(bytes + 130, read.definitionName);
  ReadField(bytes + 162, read.source);
  ReadField(bytes + 291, read.fileName);
  info = read;
  return true;
}

// ---------------------------------------------------------------------------
// Packed copies

namespace {

template <typename Field>
void PutField(std::vector<UInt8>& out, const Field& field) {
  // A field is written as one length byte followed by its characters.
  const std::string_view v = field.view();
  out.push_back(UInt8(v.size()));
  out.insert(out.end(), v.begin(), v.end());
}

template <typename Field>
const UInt8* TakeField(const UInt8* p, Field& field) {
  // Reads the length byte, makes the field from that many characters after it, and returns the
  // position just past them.
  field = Field(std::string_view(reinterpret_cast<const char*>(p + 1), p[0]));
  return p + 1 + p[0];
}

// Writes a variable-length count, low seven bits first, with the high bit set on every byte that
// has another after it. For 300 (0x12C) the bytes are 0xAC then 0x02; zero is a single 0x00 byte.
void PutCount(std::vector<UInt8>& out, size_t n) {
  for (;; n >>= 7) {  // in 7-bit groups
    out.push_back(UInt8((n & 0x7F) | (n >= 0x80 ? 0x80 : 0)));
    if (n < 0x80) break;
  }
}

// The inverse of PutCount. The bytes 0xAC, 0x02 give 0x2C plus 2 << 7, which is 300. The returned
// position is just past the last byte read.
const UInt8* TakeCount(const UInt8* p, size_t& n) {
  n = 0;
  for (int shift = 0;; shift += 7, ++p) {
    n |= size_t(*p & 0x7F) << shift;
    if ((*p & 0x80) == 0) break;
  }
  return p + 1;
}

}  // namespace

// Swapping each member with an empty one gives its storage back, where clear would keep the
// capacity.
void PackedSymbolList::Clear() {
  std::vector<UInt8>().swap(bytes_);
  std::vector<UInt32>().swap(starts_);
  std::vector<Str63>().swap(files_);
  std::vector<std::string>().swap(names_);
  std::unordered_map<std::string, UInt32>().swap(nameIndex_);
}

// Each record is laid out as: the symbol name, the parent name's index as a count, the style index
// as two bytes (high byte first), the definition name's index, the source text, and the file's
// index. starts_ holds where each record begins.
void PackedSymbolList::Append(const SymbolInfo& info) {
  auto putName = [&](std::string_view name) {
    // try_emplace yields the name's existing index, or the next free one for a new name. Appending
    // to names_ only on insertion keeps each index equal to the name's position there.
    auto [at, added] = nameIndex_.try_emplace(std::string(name), UInt32(names_.size()));
    if (added) names_.emplace_back(name);
    PutCount(bytes_, at->second);
  };
  starts_.push_back(UInt32(bytes_.size()));
  PutField(bytes_, info.symbolName);
  putName(info.parentName.view());
  bytes_.push_back(UInt8(UInt16(info.styleIndex) >> 8));
  bytes_.push_back(UInt8(info.styleIndex));
  putName(info.definitionName.view());
  PutField(bytes_, info.source);
  // A table's symbols name one file: the latest names are looked at first.
  size_t file = files_.size();
  while (file > 0 && !(files_[file - 1] == info.fileName)) --file;
  if (file == 0) {
    files_.push_back(info.fileName);
    file = files_.size();
  }
  // Files are counted from 1 while searching and stored from 0. With files_ = [a, b], a symbol of
  // b finds file 2 and stores 1.
  PutCount(bytes_, file - 1);
}

void PackedSymbolList::Trim() {
  bytes_.shrink_to_fit();
  starts_.shrink_to_fit();
  names_.shrink_to_fit();
  // Names appended later are kept again rather than looked for.
  std::unordered_map<std::string, UInt32>().swap(nameIndex_);
}

// Decodes the fields in the same order Append wrote them. A name or file index outside its list
// leaves that field empty.
Boolean PackedSymbolList::Get(size_t index, SymbolInfo& info) const {
  if (index >= starts_.size()) return false;
  SymbolInfo read = {};
  const UInt8* p = bytes_.data() + starts_[index];
  size_t parent = 0, definition = 0, file = 0;
  p = TakeField(p, read.symbolName);
  p = TakeCount(p, parent);
  if (parent < names_.size()) read.parentName = Str63(names_[parent]);
  read.styleIndex = SInt16(UInt16(p[0] << 8 | p[1]));
  p = TakeCount(p + 2, definition);
  if (definition < names_.size()) read.definitionName = Str31(names_[definition]);
  p = TakeField(p, read.source);
  // The file index is the record's last field, so the position after it is not needed.
  TakeCount(p, file);
  if (file < files_.size()) read.fileName = files_[file];
  info = read;
  return true;
}

std::string_view PackedSymbolList::Name(size_t index) const {
  if (index >= starts_.size()) return {};
  const UInt8* p = bytes_.data() + starts_[index];
  // The symbol name is each record's first field, so its length byte lies at the record's start.
  return std::string_view(reinterpret_cast<const char*>(p + 1), p[0]);
}

// ---------------------------------------------------------------------------
// The table

TSymbolTable::~TSymbolTable() {
  if (table != nullptr) CFRelease(table);
}

void TSymbolTable::Create(SyntaxLibraryPtr library) {
  this->library = library;
  // The root is made only once, so calling Create again keeps the existing symbols.
  if (table == nullptr) table = BrackenrowCreateTree(nullptr);
}

// The destructor is protected, so this is the way a table is ended.
void TSymbolTable::Release() { delete this; }

SymbolInfoPtr TSymbolTable::Add(const Str63& name, const Str63& parentName, const Str63& fileName,
                                const SyntaxStandardData& definition) {
  // A table without a tree (Create not yet called) refuses the symbol.
  if (table == nullptr) return nullptr;
  // Indexes must stay unique within the table: at the top of the range the
  // counter does not wrap but the table is renumbered from 1.
  if (counter == 0x7fffffff) {
    counter = 0;
    // The first walk renumbers every node from 1, children before their container. A second walk
    // is needed for PARENT, because a container gets its new index only after its children have
    // been visited. Top-level nodes get PARENT 0, since the root has no record.
    WalkChildrenFirst(table, [this](CFTreeRef node) {
      if (NodeInfoPtr record = BrackenrowGetNode(node)) record->INDEX = ++counter;
      return true;
    });
    WalkChildrenFirst(table, [](CFTreeRef node) {
      NodeInfoPtr parent = BrackenrowGetNode(CFTreeGetParent(node));
      if (NodeInfoPtr record = BrackenrowGetNode(node)) record->PARENT = parent ? parent->INDEX : 0;
      return true;
    });
  }
  ++counter;
  modified = true;

  // The zero-filled block leaves declaredAt at 0 (not known), the padding zero, and any shared
  // name that is not set empty.
  auto info = reinterpret_cast<SymbolInfoPtr>(NewPtrClear(sizeof(SymbolInfo)));
  if (info == nullptr) return nullptr;
  info->symbolName = name;
  info->parentName = parentName;
  info->fileName = fileName;
  info->definitionName = Str31(definition.definitionName);
  info->styleIndex = definition.styleData.styleIndex;
  info->library = library;

  CFTreeRef container;
  size_t depth = 0;  // of the container on the path
  // A top-level symbol, or one added with no latest symbol, goes directly under the root.
  if (insertionPoint == nullptr || parentName.empty()) {
    insertionPoint = table;
    container = table;
  } else {
    container = FindParentOnPath(parentName, depth);
  }
  NodeInfoPtr parentRecord = BrackenrowGetNode(container);
  // The root has no record, so top-level symbols carry parent index 0.
  SInt32 parentIndex = parentRecord ? parentRecord->INDEX : 0;

  NodeInfoPtr record = BrackenrowNewNode(info, kSymbolInfoStoredSize, kSymbolNodeType, counter, parentIndex, false);
  if (record == nullptr) {
    ReleasePtr(info);
    return nullptr;
  }
  // Each symbol is its own tree node holding the record.
  CFTreeRef node = BrackenrowCreateTree(record);
  if (node == nullptr) {
    BrackenrowReleaseNode(record);
    return nullptr;
  }
  CFTreeAppendChild(container, node);
  // The container keeps its own reference to the child, so the one from creation is dropped here.
  CFRelease(node);
  insertionPoint = node;
  // Cuts the path back to the container (depth + 1 steps) and then extends it by the new node, so
  // the path again ends at insertionPoint. With a path [C, M] and a new symbol whose parent is C,
  // C is at depth 0: the cut leaves [C] and the extension makes [C, X].
  CutPath(container == table ? 0 : depth + 1);
  ExtendPath(node, name);
  return info;
}

namespace {

// Never 0, which marks a step whose hash is not taken yet. The length byte
// and the characters are read eight at a time: the last eight bytes read
// lie within the name's 64, those past its end are masked off.
UInt64 NameHash(const Str63& name) {
  static_assert(sizeof name.s == 64, "eight-byte reads stay within the name");
  // The length byte is hashed together with the characters.
  const size_t n = size_t(name.len()) + 1;
  UInt64 hash = 1469598103934665603ull;
  for (size_t i = 0; i < n; i += 8) {
    UInt64 v = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, name.s + i, 8);
      // On a little-endian host the first n - i bytes are the low ones, and the shift keeps just
      // those. For "abc", n is 4 and the mask keeps 4 of the 8 bytes read.
      if (n - i < 8) v &= ~UInt64(0) >> (8 * (8 - (n - i)));
    } else {
      // This builds the same little-endian value byte by byte, so both byte orders give equal
      // hashes.
      for (size_t k = 0; k < 8 && i + k < n; ++k) v |= UInt64(name.s[i + k]) << (8 * k);
    }
    hash = (hash ^ v) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 29;
  }
  return hash != 0 ? hash : 1;
}

}  // namespace

CFTreeRef TSymbolTable::FindParentOnPath(const Str63& name, size_t& depth) {
  // The path is remade whenever it does not end at the latest symbol, for example after Clean,
  // Expand or ForgetPath.
  if (path_.empty() || path_.back().node != insertionPoint) RebuildPath();
  const UInt64 hash = NameHash(name);
  // Deep steps are looked up through the map, deepest first. Deeper matches win, just as when
  // FindParent walks up from the latest symbol. The name comparison rules out hash collisions.
  if (path_.size() > kShortPath)
    if (auto found = onPath_.find(hash); found != onPath_.end())
      for (auto at = found->second.rbegin(); at != found->second.rend(); ++at) {
        SymbolInfoPtr info = SymbolOf(path_[*at].node);
        if (info != nullptr && info->symbolName == name) {
          depth = *at;
          return path_[*at].node;
        }
      }
  // Next, the first steps are searched from the deepest down. Their hashes are taken on first use
  // here and kept.
  for (size_t at = std::min(path_.size(), kShortPath); at-- > 0;) {
    if (path_[at].hash == 0) {
      SymbolInfoPtr info = SymbolOf(path_[at].node);
      path_[at].hash = NameHash(info != nullptr ? info->symbolName : Str63());
    }
    if (path_[at].hash != hash) continue;
    SymbolInfoPtr info = SymbolOf(path_[at].node);
    if (info != nullptr && info->symbolName == name) {
      depth = at;
      return path_[at].node;
    }
  }
  // None: the latest symbol holds the new one.
  if (path_.empty()) return table;
  depth = path_.size() - 1;
  return insertionPoint;
}

void TSymbolTable::RebuildPath() {
  CutPath(0);
  std::vector<CFTreeRef> up;
  // Nodes are collected upward until the record-less root, then pushed top down, so path_[0] is a
  // top-level symbol.
  for (CFTreeRef node = insertionPoint; node != nullptr && BrackenrowGetNode(node) != nullptr;
       node = CFTreeGetParent(node))
    up.push_back(node);
  for (auto node = up.rbegin(); node != up.rend(); ++node) {
    SymbolInfoPtr info = SymbolOf(*node);
    ExtendPath(*node, info != nullptr ? info->symbolName : Str63());
  }
}

void TSymbolTable::ForgetPath() {
  std::vector<PathStep>().swap(path_);
  // The next Add finds the path empty and rebuilds it.
  decltype(onPath_)().swap(onPath_);
}

void TSymbolTable::CutPath(size_t length) {
  while (path_.size() > length) {
    if (path_.size() > kShortPath) {
      auto found = onPath_.find(path_.back().hash);
      if (found != onPath_.end()) {
        // Each hash's list of positions grows deepest last, and the path is always cut from its
        // deepest step. Popping the last position therefore removes exactly the step being
        // dropped.
        found->second.pop_back();
        if (found->second.empty()) onPath_.erase(found);
      }
    }
    path_.pop_back();
  }
}

void TSymbolTable::ExtendPath(CFTreeRef node, const Str63& name) {
  // The first steps' hashes are taken when a parent is first looked for
  // among them: most symbols are never anyone's parent.
  if (path_.size() < kShortPath) {
    path_.push_back({node, 0});
    return;
  }
  const UInt64 hash = NameHash(name);
  // A deep step's position is the path length before the push.
  onPath_[hash].push_back(path_.size());
  path_.push_back({node, hash});
}

void TSymbolTable::Remove(SymbolInfoPtr) {}

Boolean TSymbolTable::Find(const Str63& name, SymbolInfoPtr& info) {
  Boolean found = false;
  info = FindSymbol(name, table, found);
  return found;
}

void TSymbolTable::Clean() {
  // The counter is kept, so indexes given after Clean do not repeat earlier ones.
  if (table != nullptr) CFTreeRemoveAllChildren(table);
  insertionPoint = nullptr;
  CutPath(0);
  modified = true;
}

CFTreeRef TSymbolTable::GetTable() { return table; }

void TSymbolTable::ApplyFunction(SymbolTableApplierFunctionCallback applier, void* context) {
  TableApplyFunction(table, applier, context);
}

CFTypeRef TSymbolTable::Flatten() {
  CFTypeRef list = CFTreeConvertToProperyList(table, TranslateSymbolNode, nullptr);
  // An empty table yields an empty array rather than nil.
  if (list == nullptr) list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  modified = false;
  return list;
}

Boolean TSymbolTable::Expand(CFTypeRef propertyList) {
  if (table != nullptr) CFRelease(table);
  table = nullptr;
  insertionPoint = nullptr;
  // The path's nodes belonged to the old tree and must not be used again.
  CutPath(0);

  Boolean whole = true;
  CFMutableArrayRef symbols = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  if (propertyList != nullptr && CFGetTypeID(propertyList) == CFArrayGetTypeID()) {
    auto list = static_cast<CFArrayRef>(propertyList);
    for (CFIndex i = 0, count = CFArrayGetCount(list); i < count; ++i) {
      CFTypeRef element = CFArrayGetValueAtIndex(list, i);
      if (IsSymbolElement(element))
        CFArrayAppendValue(symbols, element);
      else
        whole = false;
    }
  } else {
    whole = false;
  }
  // Each record TranslateSymbolNode reads raises the counter, since this table is passed as the
  // context.
  SInt32 before = counter;
  table = CFTreeCreateFromPropertyList(symbols, TranslateSymbolNode, this);
  CFRelease(symbols);
  // When reading fails, an empty root is made again, so the table keeps a tree.
  if (table == nullptr) {
    table = BrackenrowCreateTree(nullptr);
    return false;
  }
  // New indexes must not meet stored ones: the counter moves past the
  // highest index read when that lies beyond what the count alone reaches.
  SInt32 highest = before;
  WalkChildrenFirst(table, [&highest](CFTreeRef node) {
    if (NodeInfoPtr record = BrackenrowGetNode(node)) highest = std::max(highest, record->INDEX);
    return true;
  });
  // Suppose the counter is 10 before the read, and three nodes are read with indexes up to 500.
  // The reads bring the counter to 13, the highest index is 500, and so the counter becomes 500;
  // the next Add gives 501.
  counter = std::max(counter, highest);
  return whole;
}

// ---------------------------------------------------------------------------
// Unit routines

SyntaxStandardDataPtr GetSymbolDefinition(SymbolInfoPtr info) {
  // Nil at whichever link of the chain is missing.
  if (info == nullptr || info->library == nullptr || info->library->collection == nullptr) return nullptr;
  return info->library->collection->GetDefinition(info->definitionName, info->library);
}

Str63 GetSymbolDisplayName(SymbolInfoPtr info) {
  if (info == nullptr) return Str63();
  SyntaxStandardDataPtr definition = GetSymbolDefinition(info);
  // The icon is a length-prefixed string, so its first four characters begin at s + 1. A method
  // "bar" whose parent is "Foo" shows as "Foo_bar".
  if (definition != nullptr && definition->icon.len() >= 4 && std::memcmp(definition->icon.s + 1, "sxMT", 4) == 0) {
    Str63 name(info->parentName);
    name += '_';
    name += info->symbolName;
    return name;
  }
  return info->symbolName;
}

CFTreeRef FindParent(const Str63& name, CFTreeRef start) {
  for (CFTreeRef node = start; node != nullptr; node = CFTreeGetParent(node)) {
    SymbolInfoPtr info = SymbolOf(node);
    // The check comes before the name comparison, so the root can never match.
    if (BrackenrowGetNode(node) == nullptr) break;  // the root ends the walk
    if (info != nullptr && info->symbolName == name) return node;
  }
  return start;
}

void TableApplyFunction(CFTreeRef tree, SymbolTableApplierFunctionCallback applier, void* context) {
  // Nodes without a symbol, such as the root, are skipped.
  if (applier == nullptr) return;
  WalkChildrenFirst(tree, [&](CFTreeRef node) {
    if (SymbolInfoPtr info = SymbolOf(node)) applier(info, node, context);
    return true;
  });
}

SymbolInfoPtr FindSymbol(const Str63& name, CFTreeRef tree, Boolean& found) {
  SymbolInfoPtr result = nullptr;
  // Because children are visited first, a nested symbol is found before a later one of the same
  // name at the top.
  WalkChildrenFirst(tree, [&](CFTreeRef node) {
    SymbolInfoPtr info = SymbolOf(node);
    if (info != nullptr && info->symbolName == name) {
      result = info;
      return false;
    }
    return true;
  });
  found = result != nullptr;
  return result;
}

void* TranslateSymbolNode(NodeInfoPtr, SInt16 direction, void* data, SInt32& length, void* context) {
  if (direction == kToStorage) {
    // The live record is never touched: its stored image is written instead.
    auto info = static_cast<SymbolInfoPtr>(data);
    // An image is written only when the record is a live memory block at least as large as a
    // SymbolInfo. Otherwise the length is zero and nil is returned.
    if (!IsPointerValid(static_cast<Ptr>(data)) || GetPtrSize(static_cast<Ptr>(data)) < Size(sizeof(SymbolInfo))) {
      length = 0;
      return nullptr;
    }
    Ptr image = NewPtr(kSymbolInfoStoredSize);
    if (image == nullptr) {
      length = 0;
      return nullptr;
    }
    SymbolInfoToStoredBytes(*info, *reinterpret_cast<UInt8(*)[kSymbolInfoStoredSize]>(image));
    length = kSymbolInfoStoredSize;
    return image;
  }
  if (direction == kFromStorage) {
    auto info = reinterpret_cast<SymbolInfoPtr>(NewPtrClear(sizeof(SymbolInfo)));
    if (info == nullptr) return nullptr;
    // Expand passes only images already checked to be 360 bytes. A record read from any other
    // length would stay zero-filled, with empty names.
    SymbolInfoFromStoredBytes(static_cast<const UInt8*>(data), length, *info);
    auto* owner = static_cast<TSymbolTable*>(context);
    if (owner != nullptr) {
      info->library = owner->library;
      ++owner->counter;
    }
    length = kSymbolInfoStoredSize;
    return info;
  }
  // Any other direction gives nil.
  return nullptr;
}
