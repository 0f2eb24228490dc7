// The scan engine's calls into the project symbol index and its symbol
// tables, kept in one place.
#include "CFArray.h"
#include "CFString.h"
#include "TFileSystemUnit.h"
#include "TSyntaxParserProcessUnit+Internal.h"

namespace SyntaxScan {

// Each Index call forwards to the index when there is one; with a nil index it gives an empty key,
// a nil pointer or does nothing, so callers need no checks of their own.
Str63 IndexGetFileKey(TFileSystem* index, const FSRef& file) {
  return index != nullptr ? index->GetFileKey(file) : Str63();
}

Str63 IndexGetFileKeyOfPath(TFileSystem* index, std::string_view path) {
  return index != nullptr ? index->GetFileKeyOfPath(path) : Str63();
}

FileDescriptorPtr IndexGetDescriptor(TFileSystem* index, const Str63& fileName) {
  return index != nullptr ? index->GetDescriptor(fileName) : nullptr;
}

FileDescriptorPtr IndexEnterDescriptor(TFileSystem* index, const Str63& fileName, bool& isNew) {
  // isNew is cleared first, so with a nil index the caller still reads false; Enter is given an
  // empty date.
  isNew = false;
  return index != nullptr ? index->Enter(fileName, Str255(), isNew) : nullptr;
}

Str255 IndexGetDescriptorDate(FileDescriptorPtr descriptor) {
  return descriptor != nullptr ? descriptor->modifiedDate : Str255();
}

void IndexSetDescriptorDate(FileDescriptorPtr descriptor, const Str255& date) {
  if (descriptor != nullptr) descriptor->modifiedDate = date;
}

void IndexSymbolsDone(FileDescriptorPtr descriptor) {
  // A descriptor with no symbol table is skipped.
  if (descriptor != nullptr && descriptor->symbolTable != nullptr) descriptor->symbolTable->ForgetPath();
}

Str63 IndexGetDescriptorName(FileDescriptorPtr descriptor) {
  return descriptor != nullptr ? descriptor->fileName : Str63();
}

void IndexCleanFile(TFileSystem* index, const Str63& fileName) {
  if (index != nullptr) index->CleanFile(fileName);
}

void IndexAppendHeaders(FileDescriptorPtr to, FileDescriptorPtr from) {
  // A descriptor is never appended to itself, since that would double its header list.
  if (to == nullptr || from == nullptr || to == from || to->headers == nullptr || from->headers == nullptr) return;
  // The count is read once, before any value is appended.
  const CFIndex count = CFArrayGetCount(from->headers);
  for (CFIndex i = 0; i < count; ++i) CFArrayAppendValue(to->headers, CFArrayGetValueAtIndex(from->headers, i));
}

void IndexAppendHeader(FileDescriptorPtr descriptor, const Str255& name) {
  if (descriptor == nullptr || descriptor->headers == nullptr || name.empty()) return;
  // The name is a length-prefixed string read as Mac Roman; if the conversion fails, nothing is
  // appended.
  CFStringRef text = CFStringCreateWithPascalString(nullptr, name.data(), kCFStringEncodingMacRoman);
  if (text == nullptr) return;
  CFArrayAppendValue(descriptor->headers, text);
  // This release balances the Create above.
  CFRelease(text);
}

SymbolInfoPtr IndexGetSymbol(TFileSystem* index, std::string_view name) {
  // An empty name, or one longer than 63 bytes (too long for a Str63 key), is rejected before any
  // look-up.
  if (index == nullptr || name.empty() || name.size() > 63) return nullptr;
  return index->FindSymbol(name);
}

SymbolInfoPtr IndexAddSymbol(TFileSystem* index, FileDescriptorPtr descriptor, const Str63& name,
                             const Str63& parentName, const SyntaxStandardData& definition) {
  if (index == nullptr || descriptor == nullptr || descriptor->symbolTable == nullptr) return nullptr;
  // The symbol is made in the file's own table; only when Add succeeds is it entered among the
  // global symbols.
  SymbolInfoPtr symbol = descriptor->symbolTable->Add(name, parentName, descriptor->fileName, definition);
  if (symbol != nullptr) index->AddSymbol(symbol);
  return symbol;
}

SInt16 SymbolGetStyleIndex(SymbolInfoPtr symbol) { return symbol != nullptr ? symbol->styleIndex : 0; }

Str63 SymbolGetFileName(SymbolInfoPtr symbol) { return symbol != nullptr ? symbol->fileName : Str63(); }

void SymbolSetSource(SymbolInfoPtr symbol, const Str255& text) {
  if (symbol != nullptr) symbol->source = SymbolSource(text);
}

void IndexSetSymbolPlace(SymbolInfoPtr symbol, SInt32 offset) {
  // The place is stored one past the offset (offset 0 becomes 1, offset 41 becomes 42); a negative
  // offset leaves the symbol unchanged.
  if (symbol != nullptr && offset >= 0) symbol->declaredAt = offset + 1;
}

}  // namespace SyntaxScan
