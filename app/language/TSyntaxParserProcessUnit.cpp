// The scan engine: buffer, per-character dispatch, contexts, deferred styles
// and scope spans. The class handlers live in TSyntaxParserProcessUnit+Handlers.cpp.
#include "TSyntaxParserProcessUnit.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CarbonEvents.h"
#include "LargeBlocks.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "TSyntaxParserProcessUnit+Internal.h"
#include "TDocumentUnit.h"
#include "TFileStreamUnit.h"
#include "WASTE.h"

namespace SyntaxScan {

namespace {
constexpr char kEmptyName[] = "empty";
constexpr char kProtectedName[] = "protected";
constexpr char kPreprocessorName[] = "preprocessor";
}  // namespace

const Str63 kContextEmpty(kEmptyName);
const Str63 kContextAny(kContextAnyName);
const Str63 kContextProtected(kProtectedName);
const Str63 kContextPreprocessor(kPreprocessorName);
const Str63 kLanguageDefault("default");

namespace {
struct MacRomanTables {
  UniChar toUnicode[256];
  unsigned char fromUnicode[65536];
  MacRomanTables() {
    for (int i = 0; i < 128; ++i) toUnicode[i] = UniChar(i);
    std::memset(fromUnicode, '?', sizeof fromUnicode);
    for (int i = 0; i < 128; ++i) fromUnicode[i] = static_cast<unsigned char>(i);
    UInt8 high[128];
    for (int i = 0; i < 128; ++i) high[i] = UInt8(128 + i);
    CFStringRef s = CFStringCreateWithBytes(nullptr, high, 128, kCFStringEncodingMacRoman, false);
    if (s != nullptr && CFStringGetLength(s) == 128) {
      UniChar chars[128];
      CFStringGetCharacters(s, CFRangeMake(0, 128), chars);
      for (int i = 0; i < 128; ++i) {
        toUnicode[128 + i] = chars[i];
        fromUnicode[chars[i]] = static_cast<unsigned char>(128 + i);
      }
    } else {
      for (int i = 128; i < 256; ++i) toUnicode[i] = UniChar(i);
    }
    if (s != nullptr) CFRelease(s);
  }
};
const MacRomanTables& Tables() {
  static const MacRomanTables tables;
  return tables;
}
}  // namespace

unsigned char ToMacRomanHigh(UniChar c) { return Tables().fromUnicode[c]; }
UniChar FromMacRomanHigh(unsigned char c) { return Tables().toUnicode[c]; }

// UTF-16 or UTF-32 after their byte-order marks; UTF-8 (a leading mark
// skipped) when the bytes are valid UTF-8, Mac Roman otherwise. Every line
// ending (CR LF, CR, LF) becomes one CR, the separator of the text engine, so
// offsets match the text a view shows. No sequence makes more units than it
// has bytes, so the units are written straight into room for as many units
// as there are bytes, never cleared first; runs of plain ASCII go thirty-two,
// sixteen or eight bytes at a time.
namespace {

// What a decoding of one form gives when the bytes are not in that form.
constexpr size_t kNotThisForm = SIZE_MAX;

inline bool HasByte(UInt64 v, unsigned char c) {
  const UInt64 x = v ^ (0x0101010101010101ull * c);
  return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// One unit, line endings folded: a LF right after a CR is dropped.
inline void PutUnit(UniChar*& w, UniChar c, bool& afterCR) {
  if (c == '\n') {
    if (!afterCR) *w++ = '\r';
    afterCR = false;
  } else {
    *w++ = c;
    afterCR = c == '\r';
  }
}

// Text in UTF-16 or UTF-32, known by its byte-order mark: the number of
// units written at base (which holds count), or kNotThisForm.
size_t DecodeWide(const unsigned char* bytes, size_t count, UniChar* const base) {
  int width = 0;
  bool big = false;
  if (count >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0 && bytes[3] == 0) {
    width = 4;
  } else if (count >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF) {
    width = 4;
    big = true;
  } else if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    width = 2;
  } else if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    width = 2;
    big = true;
  } else {
    return kNotThisForm;
  }
  // A mark followed by a broken last unit is not a mark but other text.
  if ((count - size_t(width)) % size_t(width) != 0) return kNotThisForm;
  UniChar* w = base;
  bool afterCR = false;
  for (size_t i = size_t(width); i + size_t(width) <= count; i += size_t(width)) {
    UInt32 v = 0;
    for (int k = 0; k < width; ++k) v |= UInt32(bytes[i + size_t(big ? width - 1 - k : k)]) << (8 * k);
    if (width == 4) {
      if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
      if (v >= 0x10000) {
        v -= 0x10000;
        *w++ = UniChar(0xD800 + (v >> 10));
        *w++ = UniChar(0xDC00 + (v & 0x3FF));
        afterCR = false;
        continue;
      }
    }
    PutUnit(w, UniChar(v), afterCR);
  }
  return size_t(w - base);
}

// Text in UTF-8: the number of units written at base (which holds count), or
// kNotThisForm at the first sequence that is not UTF-8.
size_t DecodeUTF8(const unsigned char* bytes, size_t count, UniChar* const base) {
  UniChar* w = base;
  size_t i = 0;
  if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
  bool afterCR = false;
  while (i < count) {
#if defined(__SSE2__)
    // Sixteen bytes are widened at once, each LF made a CR, as long as they
    // hold neither a CR nor a byte above ASCII; the units before the first
    // such byte stand, and the byte goes the road below. (The sixteen units
    // fit: every byte before i made at most one unit, so w + 16 <= base +
    // i + 16 <= base + count.) A LF right after a CR is the road below's too.
    if (!afterCR) {
      const __m128i cr = _mm_set1_epi8('\r');
      const __m128i lf = _mm_set1_epi8('\n');
      const __m128i fold = _mm_set1_epi8('\r' - '\n');
      const __m128i zero = _mm_setzero_si128();
      // Thirty-two at a time while nothing ends the run, one test for both halves.
      while (i + 32 <= count) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16));
        const __m128i oddV = _mm_or_si128(v, _mm_cmpeq_epi8(v, cr));
        const __m128i oddU = _mm_or_si128(u, _mm_cmpeq_epi8(u, cr));
        if (_mm_movemask_epi8(_mm_or_si128(oddV, oddU)) != 0) break;
        const __m128i foldedV = _mm_add_epi8(v, _mm_and_si128(_mm_cmpeq_epi8(v, lf), fold));
        const __m128i foldedU = _mm_add_epi8(u, _mm_and_si128(_mm_cmpeq_epi8(u, lf), fold));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(foldedV, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpackhi_epi8(foldedV, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 16), _mm_unpacklo_epi8(foldedU, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 24), _mm_unpackhi_epi8(foldedU, zero));
        w += 32;
        i += 32;
      }
      while (i + 16 <= count) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i folded = _mm_add_epi8(v, _mm_and_si128(_mm_cmpeq_epi8(v, lf), fold));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(folded, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpackhi_epi8(folded, zero));
        const int odd = _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, cr)));
        if (odd != 0) {
          const int plain = __builtin_ctz(unsigned(odd));
          w += plain;
          i += size_t(plain);
          break;
        }
        w += 16;
        i += 16;
      }
      if (i >= count) break;
    }
#endif
    if (i + 8 <= count) {
      UInt64 v;
      std::memcpy(&v, bytes + i, 8);
      if ((v & 0x8080808080808080ull) == 0) {
        if (!HasByte(v, '\r') && !HasByte(v, '\n')) {
          for (int k = 0; k < 8; ++k) w[k] = bytes[i + size_t(k)];
          w += 8;
          afterCR = false;
        } else {
          // Plain ASCII with a line ending: the eight bytes in place, not
          // one at a time through the slow road.
          for (int k = 0; k < 8; ++k) PutUnit(w, bytes[i + size_t(k)], afterCR);
        }
        i += 8;
        continue;
      }
    }
    const unsigned char b = bytes[i];
    if (b < 0x80) {
      PutUnit(w, b, afterCR);
      ++i;
      continue;
    }
    UInt32 cp = 0;
    int extra = 0;
    UInt32 min = 0;
    if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
      min = 0x10000;
    } else {
      return kNotThisForm;
    }
    if (i + size_t(extra) >= count) return kNotThisForm;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char t = bytes[i + size_t(k)];
      if ((t & 0xC0) != 0x80) return kNotThisForm;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kNotThisForm;
    afterCR = false;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *w++ = UniChar(0xD800 + (cp >> 10));
      *w++ = UniChar(0xDC00 + (cp & 0x3FF));
    } else {
      *w++ = UniChar(cp);
    }
    i += size_t(extra) + 1;
  }
  return size_t(w - base);
}

template <typename Units>
void DecodeInto(const unsigned char* bytes, size_t count, Units& out) {
  out.resize(count);  // never more units than bytes
  size_t units = count == 0 ? 0 : DecodeWide(bytes, count, out.data());
  if (units == kNotThisForm) units = DecodeUTF8(bytes, count, out.data());
  if (units != kNotThisForm) {
    out.resize(units);
    return;
  }
  // Not UTF-8: read as an editor reads the file, so that a file parsed
  // from disk and the same file open in an editor hold the same text.
  std::vector<UniChar> text;
  WETextFileFormat format;
  WEReadTextFile(bytes, count, kCFStringEncodingUTF8, &text, &format);
  if constexpr (std::is_same_v<Units, std::vector<UniChar>>)
    out.swap(text);
  else
    out.assign(text.begin(), text.end());
}

}  // namespace

void DecodeText(const unsigned char* bytes, size_t count, std::vector<UniChar>& out) { DecodeInto(bytes, count, out); }
void DecodeText(const unsigned char* bytes, size_t count, ParserText& out) { DecodeInto(bytes, count, out); }
}  // namespace SyntaxScan

using namespace SyntaxScan;

namespace {

// A whole-file read's bytes, and the text of a finished parse, wait here for
// the thread's next file; buffers past this size are given back instead.
constexpr size_t kKeptBufferBytes = size_t(4) << 20;
using FileBytes = std::vector<unsigned char, UnclearedAllocator<unsigned char>>;
thread_local FileBytes tFileBytes;
thread_local ParserText tSpareText;

// A kept buffer that must grow takes at once all the room it may keep: an
// index meets larger and larger files, and each growth would be fresh memory
// the system hands over page by page, the pages of the smaller buffer before
// it wasted. Room never written to costs no memory.
template <typename Buffer>
void GrowKept(Buffer& buffer, size_t units) {
  if (buffer.capacity() >= units) return;
  const size_t kept = kKeptBufferBytes / sizeof(buffer[0]);
  buffer.reserve(units <= kept ? kept : units);
}
// The text of a parse from this size on is large (see Release).
constexpr size_t kTrimAfterBytes = size_t(1) << 20;

// The first n units at p, all below 256, as bytes at out. With room (the
// units up to the next multiple of eight may be read, out holds as many
// bytes) they are taken eight at a time, and the bytes past n are of no use.
inline void NarrowUnits(const UniChar* p, int n, bool room, unsigned char* out) {
#if defined(__SSE2__)
  if (room) {
    for (int i = 0; i < n; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
    }
    return;
  }
#endif
  for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(p[i]);
}
}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

TSyntaxParserProcess::TSyntaxParserProcess() {
  state.styledRanges = &styledRanges_;
  state.scopeRanges = &scopeRanges_;
}

TSyntaxParserProcess::~TSyntaxParserProcess() { Release(); }

SInt32 TSyntaxParserProcess::Create(const SyntaxParserSource& src, const SyntaxParserDestination& dst) {
  source = src;
  destination = dst;
  noText_ = src.controller == nullptr && dst.inspector == nullptr && dst.stateCallback == nullptr;
  options |= src.options;
  fileSystem = dst.fileSystem;
  collection = dst.collection;
  library = src.library;
  state.embeddedLanguage = kLanguageDefault;
  state.wordSpan = CFRangeMake(-1, -1);
  state.previousWordSpan = CFRangeMake(-1, -1);
  state.counter = -1;
  lastNotification = 0;
  TSyntaxParserController* controller = source.controller;

  SInt32 result = 0;
  if (controller != nullptr) {
    tracksNesting_ = controller->KeepsNesting();
    controller->Prepare(false);
    if ((options & kSyntaxParserProcessDontReset) == 0) controller->ResetRange(source.span);
    const SInt32 length = controller->GetTextLength();
    if (!incremental) controller->ResetTracking(CFRangeMake(0, length));
    if (length > 0) fromController = true;
  } else {
    fromController = false;
  }
  streaming = true;

  // The library first: a file that no language reads is not worth reading.
  // A file read from disk is looked up once: its path gives its name, then
  // its bytes, its date and its key in the index.
  char path[PATH_MAX + 1];
  path[0] = '\0';
  Str63 fileName;
  if (FSValidFSRef(source.file)) {
    if (!fromController && FSRefMakePath(&source.file, reinterpret_cast<UInt8*>(path), UInt32(sizeof path)) != noErr)
      path[0] = '\0';
    fileName = path[0] != '\0' ? FSGetDisplayName(source.file, path) : FSGetDisplayName(source.file);
  }
  if (library == nullptr && collection != nullptr && !fileName.empty()) {
    library = collection->GetFileLibrary(fileName);
    // A language embedded in another (php in html) is parsed from its root.
    if (library != nullptr && !incremental && !library->rootLanguage.empty() &&
        !(library->rootLanguage == library->language)) {
      SyntaxLibraryPtr root = collection->GetLanguageLibrary(library->rootLanguage);
      if (root != nullptr) library = root;
    }
  }
  if (library == nullptr) result = -1;

  // The date the index keeps is the file's before its bytes are read: a file
  // changed while it is read then shows as changed, and is read again.
  const bool indexed = result == 0 && fileSystem != nullptr && !fileName.empty() && !incremental;
  Str255 dateBeforeRead;

  if (result == 0) {
    if (!fromController) {
      if (path[0] == '\0') result = fnfErr;
      else ReadWholeFile(result, path, indexed ? &dateBeforeRead : nullptr);
    } else {
      if (indexed) dateBeforeRead = FSGetModifiedFileDate(source.file);
      SInt32 start = SInt32(source.span.location);
      SInt32 end = SInt32(source.span.length);
      textEnd = controller->GetTextLength();
      if (start < 0) start = 0;
      if (start > textEnd) start = textEnd;
      if (end < start) end = start;
      chunkStart = start;
      bufferBase = start;
      firstOffset_ = start;
      spanEnd = end;
      loadedEnd_ = start;
      // The span's old styles went above; what lies past it goes as the
      // parse gets there.
      if (incremental && controller != nullptr && (options & kSyntaxParserProcessDontReset) == 0) resetEnd_ = end;
      EnsureLoaded(start + kParserLookahead);
    }
  }

  // The index keys a file by its path below the index's root, so files of one
  // name in different folders keep their own symbols.
  const Str63 indexKey = fileSystem == nullptr || fileName.empty() ? Str63()
                         : path[0] != '\0'                     ? IndexGetFileKeyOfPath(fileSystem, path)
                                                              : IndexGetFileKey(fileSystem, source.file);
  if (result == 0 && fileSystem != nullptr && !indexKey.empty()) {
    if (incremental) {
      descriptor = IndexGetDescriptor(fileSystem, indexKey);
    } else {
      // Looked up and, when new, entered at once; a new file has nothing
      // to forget.
      bool isNew = false;
      descriptor = IndexEnterDescriptor(fileSystem, indexKey, isNew);
      // The date is stored when the parse completes, so a parse that is
      // stopped half way leaves the file marked as changed.
      descriptorDate_ = dateBeforeRead;
      if (isNew || !(IndexGetDescriptorDate(descriptor) == descriptorDate_)) collecting = true;
      if (collecting && !isNew) IndexCleanFile(fileSystem, indexKey);
    }
  }

  state.contextDepth = 0;
  SetContext(kContextEmpty);
  if (result == 0 && incremental) {
    ResumeEarlierBlock();
    ForgetBlocksOfSpan();
    // A key inside a class is read inside that class, as a whole parse
    // reads it.
    if (controller != nullptr && fromController && firstOffset_ > 0)
      SeedScopes(controller->ScopesAfter(firstOffset_ - 1));
  }
  // A re-parse records the scopes it reads as a whole parse does: the next
  // key starts inside those, and tells from them where it is back in step.
  marksScopes_ = result == 0 && controller != nullptr && tracksNesting_;
  scopeMarkFrom_ = firstOffset_;
  scopePrint_ = ScopePrint();
  scopeMark_ = PackScopes();

  if (result == 0 && !incremental) Notify(kSyntaxParserNotifyStarted, nullptr);
  if (result != 0) {
    if (controller != nullptr) {
      controller->Prepare(true);
      controller->Redraw();
    }
    Release();
    terminated_ = true;
    processState = kParserStateFinished;
  }
  return result;
}

void TSyntaxParserProcess::ReadWholeFile(SInt32& result, const char* path, Str255* date) {
  // Opened for reading only (a folder, a pipe or a device is refused) and
  // read whole in one call straight into the thread's buffer: the bytes are
  // decoded below, ending by ending.
  int fd = -1;
  struct stat opened;
  result = FSOpenRegularFile(path, O_RDONLY, &fd, &opened);
  if (result != noErr) return;
  if (date != nullptr) *date = FSGetModifiedFileDate(FSUTCDateTimeFromTimespec(opened.st_mtim));
  // The thread's buffers, warm from the file before: an index reads
  // thousands of files, and fresh memory for each costs more than the read.
  FileBytes& bytes = tFileBytes;
  bytes.clear();
  if (text.empty()) text.swap(tSpareText);
  // Never past the size the file had when it was opened: a file that keeps
  // growing (a log being written) still ends. A short read keeps what came.
  if (opened.st_size > 0) {
    GrowKept(bytes, size_t(opened.st_size));
    bytes.resize(size_t(opened.st_size));
    size_t done = 0;
    FSReadOpenFile(fd, bytes.data(), bytes.size(), &done);
    bytes.resize(done);
  }
  close(fd);
  // The end of the text is its length in characters, not the file's bytes.
  GrowKept(text, bytes.size());
  DecodeText(bytes.data(), bytes.size(), text);
  if (bytes.capacity() > kKeptBufferBytes) FileBytes().swap(bytes);
  if (text.size() > size_t(INT32_MAX / 2)) text.resize(size_t(INT32_MAX / 2));
  textEnd = SInt32(text.size());
  bufferBase = 0;
  chunkStart = 0;
  firstOffset_ = 0;
  spanEnd = textEnd;
  loadedEnd_ = textEnd;
  fileInserted_ = 0;
  if (source.controller != nullptr) source.controller->SetDataOffset(0);
  StreamRead();
}

// A file's text reaches the controller chunk by chunk, a little ahead of the
// scan, so that styles never land past the text the view already has.
void TSyntaxParserProcess::StreamRead() {
  TSyntaxParserController* controller = source.controller;
  const SInt32 length = std::min<SInt32>(kParserChunkLength, textEnd - fileInserted_);
  if (length <= 0) return;
  chunkStart = fileInserted_;
  chunkLength = length;
  chunk = CFRangeMake(0, length);
  if (controller != nullptr) {
    controller->InsertText(text.data() + fileInserted_, length);
    if (fileInserted_ == 0) controller->Redraw();
  }
  fileInserted_ += length;
}

// The controller's text comes in chunks, a little ahead of the scan, so that
// words and open or close texts that straddle a chunk seam are read whole.
void TSyntaxParserProcess::StreamText() {
  TSyntaxParserController* controller = source.controller;
  const SInt32 length = std::min<SInt32>(streamChunk_, textEnd - loadedEnd_);
  // An edit's parse, or an embedded block's, mostly ends within a few
  // lines: the text comes in a small piece first, then in pieces twice as
  // large each time.
  streamChunk_ = std::min<SInt32>(streamChunk_ * 2, kParserChunkLength);
  if (controller == nullptr || length <= 0) {
    streaming = false;
    return;
  }
  controller->SetDataOffset(bufferBase);
  Handle buffer = NewHandle(0);
  if (buffer == nullptr) {
    Err = memFullErr;
    textEnd = loadedEnd_;
    streaming = false;
    return;
  }
  controller->StreamText(CFRangeMake(loadedEnd_, loadedEnd_ + length), buffer);
  Size got = GetHandleSize(buffer) / Size(sizeof(UniChar));
  if (got > length) got = length;
  if (got > 0) {
    const UniChar* units = reinterpret_cast<const UniChar*>(*buffer);
    // A parse that has read a megabyte is reading a large text whole: room
    // for the rest is made once rather than again and again.
    constexpr size_t kWholeTextAfter = 1 << 20;
    if (text.size() >= kWholeTextAfter && text.size() + size_t(got) > text.capacity()) {
      text.reserve(std::max(text.size() + size_t(got), size_t(textEnd - bufferBase)));
      AdviseLargeBlock(text.data(), text.capacity() * sizeof(UniChar));
    }
    text.insert(text.end(), units, units + got);
  }
  DisposeHandle(buffer);
  chunkStart = loadedEnd_;
  chunkLength = SInt32(got);
  chunk = CFRangeMake(0, got);
  loadedEnd_ += SInt32(got);
  // A controller that gives less than asked ends the text there.
  if (got < length) {
    textEnd = loadedEnd_;
    if (spanEnd > textEnd) spanEnd = textEnd;
  }
  if (loadedEnd_ >= textEnd) streaming = false;
}

void TSyntaxParserProcess::EnsureLoaded(SInt32 absoluteEnd) {
  if (absoluteEnd > textEnd) absoluteEnd = textEnd;
  if (fromController) {
    while (streaming && loadedEnd_ < absoluteEnd) {
      const SInt32 before = loadedEnd_;
      StreamText();
      if (loadedEnd_ == before) break;
    }
  } else {
    while (fileInserted_ < absoluteEnd && fileInserted_ < textEnd) StreamRead();
    if (fileInserted_ >= textEnd) streaming = false;
  }
}

TSyntaxParserProcess* TSyntaxParserProcess::SpawnProcess(const SyntaxParserSource& childSource) {
  TSyntaxParserProcess* childProcess = new TSyntaxParserProcess();
  Err = childProcess->Create(childSource, destination);
  if (Err != noErr) {
    childProcess->Free();
    return nullptr;
  }
  childProcess->child = true;
  childProcess->SetParent(this);
  return childProcess;
}

void TSyntaxParserProcess::AppendHandler(TSyntaxParserHandler* handler) {
  if (handler == nullptr) return;
  if (handlers == nullptr) handlers = CFArrayCreateMutable(nullptr, 0, &kCFObjectPascal);
  CFArrayAppendValue(handlers, handler);
}

void TSyntaxParserProcess::SetParent(TSyntaxParserProcess* process) { parent = process; }
void TSyntaxParserProcess::SetOptions(SyntaxParserProcessOptions value) { options = value; }

void TSyntaxParserProcess::Release() {
  if (released_) return;
  released_ = true;
  if (handlers != nullptr) CFRelease(handlers);
  handlers = nullptr;
  if (fileStream != nullptr) fileStream->Close();
  fileStream = nullptr;
  // A file read's text memory goes to the thread's next file read, unless
  // it is large. A document's text came from its editor, which keeps it:
  // only file reads take the spare, so it would stay idle beside the text.
  if (!fromController && text.capacity() * sizeof(UniChar) <= kKeptBufferBytes &&
      text.capacity() > tSpareText.capacity()) {
    text.swap(tSpareText);
  }
  const bool large = text.capacity() * sizeof(UniChar) >= kTrimAfterBytes;
  ParserText().swap(text);
  std::vector<ParserStyledRange>().swap(styledRanges_);
  std::vector<ParserScopeRange>().swap(scopeRanges_);
  // The parse of a large text leaves the heap with as much free room as it
  // held: given back to the system, it is not held for the file's lifetime.
  if (large) malloc_trim(0);
}

void TSyntaxParserProcess::Notify(SInt16 kind, void* payload) {
  if (destination.notification != nullptr)
    destination.notification(descriptor, source, kind, payload, destination.userData);
}

// ---------------------------------------------------------------------------
// One character

SInt16 TSyntaxParserProcess::Run(TSyntaxParserProcess*& nextProcess) {
  nextProcess = nullptr;
  if (terminated_) return kParserStateFinished;
  processState = kParserStateRunning;
  if (paused_) {
    // Another parse may have used the controller in between.
    paused_ = false;
    if (source.controller != nullptr) {
      source.controller->Prepare(false);
      source.controller->SetDataOffset(fromController ? bufferBase : 0);
    }
  }
  ParserProcessState& st = state;
  st.lineBreak = false;
  st.atEnd = false;
  st.nonWord = false;
  st.reservedWord = false;

  const SInt32 previous = st.counter < 0 ? -1 : st.absoluteOffset;
  SInt32 position;
  if (st.counter < 0) {
    position = firstOffset_;
  } else {
    position = st.absoluteOffset + 1 + skip_;
    if (position > textEnd) position = textEnd;
  }
  skip_ = 0;
  st.absoluteOffset = position;
  st.offset = position - bufferBase;
  st.counter = st.offset;
  if (position + kParserLookahead > (fromController ? loadedEnd_ : fileInserted_) && streaming)
    EnsureLoaded(position + kParserLookahead);
  st.character = position < textEnd ? At(st.offset) : UniChar(0);

  if (destination.inspector != nullptr) destination.inspector(this, destination.userData);

  if (incremental && source.controller != nullptr) {
    st.languageChanged = false;
    const Str63 language = source.controller->GetEmbeddedLanguage(position);
    if (!(language == st.embeddedLanguage)) st.languageChanged = true;
    st.embeddedLanguage = language;
    // Text read in a language that holds blocks, outside any, is in none:
    // a mark of another language there is what is left of a block an edit
    // closed early or took away.
    const bool stale = !inEmbeddedLanguage && library != nullptr && !(language == kLanguageDefault) &&
                       !(language == library->language) && !Index()->embeddedLanguages.all.empty();
    // What was stepped over since the last character read went the same
    // way, short of the marks of a block that closed there.
    if (stale && staleFrom_ < 0) staleFrom_ = std::max(previous < 0 ? position : previous + 1, closedMarkEnd_);
    if (!stale) ClearStaleMarks(position);
  }

  st.atEnd = position >= textEnd;
  if (st.character == '\n' || st.character == '\r') {
    st.lineBreak = true;
    st.atLineStart = true;
  }

  // The clock is read every few steps only: a progress notice is due a few
  // ticks apart, and a clock read costs as much as a step.
  if (destination.notification != nullptr && !incremental && (!progressSent_ || (++progressSteps_ & 15) == 0)) {
    const UInt32 now = TickCount();
    if (!progressSent_ || now - lastNotification > 5) {
      progressSent_ = true;
      lastNotification = now;
      CFRange progress = textEnd > 0 ? CFRangeMake(CFIndex(SInt64(position) * 100 / textEnd), 100) : CFRangeMake(0, 0);
      Notify(kSyntaxParserNotifyProgress, &progress);
    }
  }

  ProcessOffset();

  if (!incremental) st.languageChanged = false;
  if (destination.stateCallback != nullptr)
    destination.stateCallback(st.character, st.word, st.reservedWord, st.offset, TopContext(), destination.userData);

  // Past its span a re-parse stops in the plain state (no prefix or
  // declaration waiting for the name it colours either), where the earlier
  // parse was plain after the same character too, in the same language:
  // from there on both read the same text the same way. Where the text tells
  // nothing of the earlier parse, it stops unless a range that an edit may
  // have unbalanced was opened (that one goes on to the end). In a block it
  // entered, only where that block is the earlier parse's too. Never in
  // the middle of an open or close text ("*/" read at its "*"): the earlier
  // parse may have read its other characters otherwise; nor inside a word
  // (its style is written at its end, and the old one is reset through
  // here). Nor where the scopes and scope blocks open differ from those the
  // earlier parse had there (an end typed or taken away): what they close
  // further on differs.
  if (marksScopes_) TrackScopes(position);
  if (incremental && position != firstOffset_ && position >= spanEnd && skip_ == 0 && st.word.empty() &&
      st.contextDepth <= 1 && !Waiting() && (!inEmbeddedLanguage || reenteredBlock_)) {
    const SInt16 before = source.controller != nullptr ? source.controller->NestedAfter(position) : SInt16(-1);
    if (before < 0) {
      if (!unbalancedOpen) processState = kParserStateFinished;
    } else if (before == 0 && data.rangeDepth == 0 &&
               // In a block only where the earlier parse was in it too.
               ((!inEmbeddedLanguage && st.embeddedLanguage == kLanguageDefault) ||
                st.embeddedLanguage == library->language)) {
      const bool differed = scopesDiffer_;
      scopesDiffer_ = marksScopes_ && !(source.controller->ScopesAfter(position) == scopeMark_);
      if (!scopesDiffer_) processState = kParserStateFinished;
      // The text reads the same, only what closes where differs: the rest
      // is for the slices, the key has done its part.
      else if (!differed && pauseAt > position) pauseAt = position;
    }
  }
  if (tracksNesting_) TrackNesting(position);
  if (position >= textEnd) processState = kParserStateFinished;

  SInt16 result = processState;
  if (processState == kParserStateFinished) {
    ClearStaleMarks(position + 1);
    MarkBlockRead(position + 1);
    Terminate();
  } else {
    SkipQuietCharacters();
    if (pauseAt >= 0 && position >= pauseAt) {
      ClearStaleMarks(position + 1);
      // The scopes as far as it has read stand for a key meanwhile.
      if (marksScopes_ && position + 1 > scopeMarkFrom_) {
        source.controller->MarkScopes(CFRangeMake(scopeMarkFrom_, position + 1), scopeMark_);
        scopeMarkFrom_ = position + 1;
      }
      paused_ = true;
      if (source.controller != nullptr) source.controller->Prepare(true);
      result = kParserStatePaused;
    }
  }
  nextProcess = next;
  return result;
}

// A re-parse in the language of a block, begun inside one the earlier parse
// marked, goes on as that block: it ends where the block's close text ends
// it, and the language holding the block reads on from there.
void TSyntaxParserProcess::ResumeEarlierBlock() {
  TSyntaxParserController* controller = source.controller;
  if (controller == nullptr || !tracksNesting_ || library == nullptr || library->rootLanguage.empty() ||
      library->rootLanguage == library->language)
    return;
  if (!(controller->GetEmbeddedLanguage(firstOffset_) == library->language)) return;
  TSyntaxCollection* languages = collection != nullptr ? collection : library->collection;
  SyntaxLibraryPtr root = languages != nullptr ? languages->GetLanguageLibrary(library->rootLanguage) : nullptr;
  if (root == nullptr) return;
  // Every definition of the root that opens this language must close alike.
  SyntaxEmbeddedLanguageDataPtr found = nullptr;
  for (SyntaxEmbeddedLanguageDataPtr def : GetLibraryIndex(root)->embeddedLanguages.all) {
    if (def == nullptr || !(def->language == library->language)) continue;
    if (found != nullptr && (!(def->close == found->close) || !(def->closeContext == found->closeContext) ||
                             (def->openContext == kContextAny) != (found->openContext == kContextAny)))
      return;
    if (found == nullptr) found = def;
  }
  if (found == nullptr) return;
  ParserEmbeddedLanguageData& embedded = data.embeddedLanguage;
  embedded.active = true;
  embedded.definition = *found;
  embedded.span = CFRangeMake(firstOffset_ - bufferBase, 0);
  embedded.close = found->close;
  embedded.outerLanguage = root->language;
  inEmbeddedLanguage = true;
  reenteredBlock_ = true;
}

// A re-parse in a language that holds blocks reads its whole span and marks
// again every block it finds there: the earlier parse's marks of the span
// go first, so that those of a block the edit spoilt do not end its ranges.
void TSyntaxParserProcess::ForgetBlocksOfSpan() {
  TSyntaxParserController* controller = source.controller;
  if (controller == nullptr || !tracksNesting_ || inEmbeddedLanguage || library == nullptr ||
      (options & kSyntaxParserProcessDontReset) != 0 || Index()->embeddedLanguages.all.empty())
    return;
  const SInt32 end = std::min(spanEnd, textEnd);
  if (end <= firstOffset_) return;
  controller->SetDataOffset(0);
  controller->ApplyEmbeddedLanguage(CFRangeMake(firstOffset_, end), kLanguageDefault);
  controller->SetDataOffset(bufferBase);
}

// A re-parse that stops inside a block marks what it read of it: text the
// earlier parse read in the outer language may have joined the block.
void TSyntaxParserProcess::MarkBlockRead(SInt32 absoluteEnd) {
  if (!inEmbeddedLanguage || !data.embeddedLanguage.active || source.controller == nullptr || library == nullptr)
    return;
  const SInt32 start = SInt32(data.embeddedLanguage.span.location) + bufferBase;
  const SInt32 end = std::min(absoluteEnd, textEnd);
  if (end <= start) return;
  for (SInt32 i = start; i < end; ++i) {
    if (!(source.controller->GetEmbeddedLanguage(i) == library->language)) {
      source.controller->SetDataOffset(bufferBase);
      source.controller->ApplyEmbeddedLanguage(CFRangeMake(start - bufferBase, end - bufferBase), library->language);
      return;
    }
  }
}

// The characters between stale marks were stepped over in the same
// language as those around them: they go too.
void TSyntaxParserProcess::ClearStaleMarks(SInt32 absoluteEnd) {
  if (staleFrom_ < 0) return;
  if (source.controller != nullptr && absoluteEnd > staleFrom_) {
    source.controller->SetDataOffset(bufferBase);
    source.controller->ApplyEmbeddedLanguage(CFRangeMake(staleFrom_ - bufferBase, std::min(absoluteEnd, textEnd) - bufferBase),
                                             kLanguageDefault);
  }
  staleFrom_ = -1;
}

Boolean TSyntaxParserProcess::TextChanged(SInt32 offset, SInt32 delta) {
  if (terminated_ || !fromController || source.controller == nullptr) return false;
  // What the handlers looked at around the current character must stand.
  if (offset <= state.absoluteOffset + skip_ + kParserLookahead) return false;
  if (loadedEnd_ > offset) {
    text.resize(size_t(offset - bufferBase));
    loadedEnd_ = offset;
  }
  textEnd = source.controller->GetTextLength();
  if (spanEnd > offset) spanEnd = std::max(offset, spanEnd + delta);
  spanEnd = std::min(spanEnd, textEnd);
  streaming = loadedEnd_ < textEnd;
  return true;
}

inline bool TSyntaxParserProcess::EmbeddedLanguageMayAct() {
  if (!data.embeddedLanguage.active)
    return !inEmbeddedLanguage && library != nullptr && !Index()->embeddedLanguages.Empty(state.character);
  return state.atEnd || MayMatchHere(data.embeddedLanguage.close);
}

inline bool TSyntaxParserProcess::RangeMayAct() {
  if (library == nullptr) return false;
  if (state.atEnd) return true;
  if (!Index()->ranges.Empty(state.character)) return true;
  if (data.pendingTag.definition != nullptr && state.lineBreak) return true;
  if (data.rangeDepth == 0) return false;
  if (state.languageChanged) return true;
  const ParserRangeData& entry = data.ranges[data.rangeDepth];
  const SyntaxRangeDataPtr top = entry.definition;
  return ((top->singleLine || top->tag) && state.lineBreak) ||
         (entry.nestOpen != 0 && state.character == entry.nestOpen) ||
         MayMatchHere(entry.close.empty() ? top->close : entry.close);
}

// At a word end with no prefix pending, a prefix acts only on a word that
// begins with a prefix character, is a prefix word, or follows a character
// some alternative prefix is keyed by.
inline bool TSyntaxParserProcess::PrefixMayActOnWord() {
  if (library == nullptr) return false;
  const ParserPrefixData& pending = data.prefix;
  if (pending.active) return pending.definition == nullptr || pending.definition->expression.empty();
  const ParserProcessState& st = state;
  if (st.word.len() <= 1) return true;
  const LibraryIndex* index = Index();
  if (index->prefixCharacters.test(At(st.wordSpan.location))) return true;
  if (index->hasAltPrefixes && fileSystem != nullptr && st.lastNonWordChar < 128 &&
      index->altPrefixKeys.test(st.lastNonWordChar))
    return true;
  const WordEntry* entry = CurrentWordEntry();
  return entry != nullptr && entry->prefix;
}

// Whether the word just ended names an expression (or a scope) definition.
inline bool TSyntaxParserProcess::WordNamesDefinitions(bool scopes) {
  if (library == nullptr || state.word.empty()) return false;
  const WordEntry* entry = CurrentWordEntry();
  return entry != nullptr && (scopes ? !entry->scopes.empty() : !entry->expressions.empty());
}

// Inside a tracked scope only its open and close characters count.
inline bool TSyntaxParserProcess::ScopeMayActOnCharacter() const {
  if (data.scopeDepth == 0) return false;
  const ParserScopeData& top = data.scopes[data.scopeDepth];
  if (!top.tracking) return false;
  const UniChar c = state.character;
  return (!top.trackOpen.empty() && c == FromMacRoman(top.trackOpen[1])) ||
         (!top.trackClose.empty() && c == FromMacRoman(top.trackClose[1]));
}

void TSyntaxParserProcess::ProcessOffset() {
  ParserProcessState& st = state;
  const UniChar c = st.character;
  // The look-ahead of the previous character already tested this one when
  // nothing ran in between.
  const bool known = nextIsWord_ && nextIsWordAt_ == st.absoluteOffset && nextIsWordLibrary_ == library;
  nextIsWord_ = false;
  if (!st.atEnd && (known || ValidWordCharacter(c))) {
    if (st.wordSpan.location == -1) st.wordSpan.location = st.offset;
    st.word += ToMacRoman(c);  // kept to 63 characters
    if (st.absoluteOffset + 1 < textEnd && ValidWordCharacter(At(st.offset + 1))) {
      nextIsWord_ = true;
      nextIsWordAt_ = st.absoluteOffset + 1;
      nextIsWordLibrary_ = library;
      return;
    }
    st.wordSpan.length = st.offset + 1;
    wordEntryIndex_ = nullptr;
    wordHashed_ = preHashAt_ == st.wordSpan.location + bufferBase;
    wordHash_ = preHash_;
    // Each handler is called only where its own first test would let it
    // act; the tests are made here, in order, as each handler may change
    // what the next one sees (a language entered, a prefix taken).
    if (EmbeddedLanguageMayAct()) HandleEmbededLanguage();
    if (PrefixMayActOnWord()) HandlePrefix();
    if (!preprocessor_) {
      HandleKeyword();
      if (data.expression.active || WordNamesDefinitions(false)) HandleExpression();
      if (WordNamesDefinitions(true)) HandleScope();
      if (st.reservedWord) HandleScopeBlock();
    }
    if (handlers != nullptr) HandleCustomClass();
    st.previousWord = st.word;
    st.previousWordSpan = st.wordSpan;
    st.word.Clear();
    st.wordSpan = CFRangeMake(-1, -1);
    st.atLineStart = false;
  } else {
    st.nonWord = true;
    st.lastNonWordChar = c;
    if (EmbeddedLanguageMayAct()) HandleEmbededLanguage();
    if (RangeMayAct()) HandleRange();
    if (data.prefix.active || (c != 0 && library != nullptr && Index()->prefixCharacters.test(c))) HandlePrefix();
    if (!preprocessor_) {
      if (data.expression.active) HandleExpression();
      if (ScopeMayActOnCharacter()) HandleScope();
    }
    if (handlers != nullptr) HandleCustomClass();
    if (c != 9 && c != 10 && c != 13 && c != 32) st.atLineStart = false;
  }
}

namespace {

// The units at which a text (an open or close text, a meta character) may
// match at a non-word character: the few a scan must stop at. A literal text
// of two units or more can only match where its second unit follows too
// ("*/" in a comment of many "*").
struct StopUnits {
  UniChar units[12];
  UniChar seconds[12];  // the unit that must follow, or 0 for any
  int count = 0;
  bool wide = false;  // a unit from 256 on
  [[gnu::always_inline]] void Add(UniChar c, UniChar second = 0) {
    if (count >= int(std::size(units))) return;
    units[count] = c;
    seconds[count++] = second;
    wide = wide || c >= 256;
  }
  bool Full() const { return count >= int(std::size(units)); }
  void Clear() {
    count = 0;
    wide = false;
  }
  bool AnyWide() const { return wide; }
  // Whether the scan stops at c, which next follows (0xFFFF: whatever
  // follows).
  bool Has(UniChar c, UniChar next) const {
    for (int i = 0; i < count; ++i)
      if (units[i] == c && (seconds[i] == 0 || next == 0xFFFF || seconds[i] == next)) return true;
    return false;
  }
  // A text compared from the current character on (ValidStringOffset).
  template <int N>
  [[gnu::always_inline]] void AddText(const ShortString<N>& s) {
    AddKind(s, true);
  }
  // A meta character compared with the current one (ValidOffsetMetaCharacter).
  template <int N>
  void AddMeta(const ShortString<N>& s) {
    AddKind(s, false);
  }

 private:
  // What either can start with: a line end, a tab, nothing for a form feed,
  // else its first character (and, for a literal text, the one after it).
  template <int N>
  [[gnu::always_inline]] void AddKind(const ShortString<N>& s, bool text) {
    if (s.empty()) return;
    switch (MetaCharacterKind(s)) {
      case 'r':
        Add('\r');
        Add('\n');
        return;
      case 't':
        Add('\t');
        return;
      case 'f':
        return;
      default:
        // A literal text is compared unit by unit; a meta text is not.
        if (text)
          Add(FromMacRoman(s[1]), s[1] != '\\' && s.len() >= 2 ? FromMacRoman(s[2]) : UniChar(0));
        else
          Add(FromMacRoman(s[1]));
    }
  }
};

}  // namespace

// Whether a range may open at a conditional stop (absolute offset q, not the
// first of the text; the previous word ends at wordEnd): the tests its
// definitions need of the units and the word around.
static inline bool ConditionalStopHolds(const LibraryIndex::ConditionalStop& stop, const UniChar* units, SInt32 q,
                                        const Str63& previousWord, SInt32 wordEnd) {
  const UniChar before = units[q - 1];
  const UniChar after = units[q + 1];
  if (wordEnd == q && ((stop.openWordLengths >> previousWord.len()) & 1) != 0)
    for (const Str63& word : stop.openWords)
      if (SameText(word, previousWord)) return true;
  if (after < 256 && stop.next.test(after)) return true;
  return stop.atLineStart && (before == '\r' || before == '\n') &&
         (stop.anyAtLineStart || (after < 256 && stop.nextAtLineStart.test(after)));
}

// Whether the line after a unit (absolute offset q; a line break or not)
// may begin with the heredoc's tag, as far as its first character tells:
// past limit nothing is known and it may.
static inline bool TagMayFollow(const ParserRangeData& range, const UniChar* units, SInt32 q, SInt32 limit) {
  if (units[q] != '\r' && units[q] != '\n') return false;
  SInt32 at = q + 1;
  if (range.definition->indentedClose)
    while (at <= limit && (units[at] == ' ' || units[at] == '\t')) ++at;
  return at > limit || units[at] == UniChar(range.tag[1]);
}

// Whether anything may open at a stop of the language where nothing of the
// state waits: a range, an embedded language or a prefix whose context (and
// scope) allows it here. Contexts and scopes change only where a handler
// acts, so the answer holds until the scan stops.
bool TSyntaxParserProcess::MayOpenHere(UniChar c) {
  if (library != indexedLibrary_) return MayOpenHereAsked(Index(), c);
  const LibraryIndex* index = libraryIndex_;
  // Most units are told by the contexts their definitions are bound to.
  if (c < 256 && !index->openAsks.empty() &&
      (index->openAsks[c].simple || (index->openAsks[c].simpleOutsideBody && !InScopeBody()))) {
    const LibraryIndex::OpenAsk& ask = index->openAsks[c];
    if (ask.rangeAlways || (protectedContext_ && ask.rangeUnprotected)) return true;
    const Str63& top = TopContext();
    for (const Str63& context : ask.rangeContexts)
      if (SameText(context, top)) return true;
    if (data.prefix.active || !ask.simple) return false;
    if (ask.prefixAlways || (protectedContext_ && ask.prefixUnprotected)) return true;
    for (const Str63& context : ask.prefixContexts)
      if (SameText(context, top)) return true;
    return false;
  }
  return MayOpenHereAsked(index, c);
}

// The same, each definition asked.
[[gnu::noinline]] bool TSyntaxParserProcess::MayOpenHereAsked(const LibraryIndex* index, UniChar c) {
  for (SyntaxRangeDataPtr def : index->ranges.Candidates(c))
    if (GetContext(*def)) return true;
  if (!data.embeddedLanguage.active && !inEmbeddedLanguage && !index->embeddedLanguages.Empty(c)) {
    const Str63& top = TopContext();
    for (SyntaxEmbeddedLanguageDataPtr def : index->embeddedLanguages.Candidates(c))
      if (SameText(def->openContext, top) || IsText(def->openContext, kContextAnyName)) return true;
  }
  if (!data.prefix.active && index->prefixCharacters.test(c)) {
    const auto starts = [&](const PrefixEntry& entry) {
      const SyntaxPrefixDataPtr def = entry.definition;
      if (def->prefixes == nullptr) return false;
      if (def->compileMode && !collecting) return false;
      if (def->scopeBody && !InScopeBody()) return false;
      return ValidScope(false, *def) && GetContext(*def);
    };
    if (c < 256 && index->prefixBits) {
      for (UInt64 m = index->prefixesAt[c]; m != 0; m &= m - 1)
        if (starts(index->prefixes[size_t(std::countr_zero(m))])) return true;
    } else {
      for (const PrefixEntry& entry : index->prefixes)
        if (entry.prefixes.ContainsUnit(c) && starts(entry)) return true;
    }
  }
  return false;
}

namespace {

// What a library's tables say of a word, whatever the state: kept per thread
// for the words met last, so that a word met again costs one look-up.
enum : UInt8 {
  kWordDigits = 1,   // all digits
  kWordHigh = 2,     // a character past ASCII
  kWordKeyword = 4,  // a keyword, in lower case
  kWordNamed = 8,    // names an expression, a scope or a prefix
  kWordColours = 16,  // a keyword with a set that only colours it (holds no styles back, and is not a
                      // reserved word a scope block opens or closes with)
  kWordBlock = 32,    // in lower case, a word a scope block opens or closes with
};

}  // namespace

// Words longer than a slot holds are rare in scripts and are looked at anew
// each time: the cache stays small however long a word may be. A slot is
// chosen by the word's folded hash, which the filter has made already; it
// keeps the word's own hash for the word's end.
struct SyntaxScan::WordFacts {
  const std::vector<SyntaxKeywordDataPtr>* keywords;  // the keyword sets of a keyword
  UInt64 hash;    // the word's hash
  UInt32 folded;  // its folded hash, the low half
  UInt32 serial;  // of the library index; 0: empty
  UInt8 length;
  UInt8 facts;
  unsigned char bytes[24];
};

namespace {

constexpr size_t kWordFactsSlots = 4096;
constexpr int kWordFactsLongest = int(sizeof(WordFacts::bytes));
static_assert(kWordFactsLongest % 8 == 0, "words are compared eight bytes at a time");

// The thread's cache: made on its first scan (zeroed: empty), freed with it.
WordFacts* ThreadWordFacts() {
  static thread_local std::unique_ptr<WordFacts[]> cache;
  if (cache == nullptr) cache.reset(new WordFacts[kWordFactsSlots]());
  return cache.get();
}

// Whether two words of n bytes (at most 63, each buffer holding n bytes
// rounded up to eight) are the same, eight bytes at a time.
inline bool SameWordBytes(const unsigned char* a, const unsigned char* b, int n) {
  if constexpr (std::endian::native != std::endian::little) return std::memcmp(a, b, size_t(n)) == 0;
  for (int i = 0; i < n; i += 8) {
    UInt64 x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    UInt64 d = x ^ y;
    if (n - i < 8) d &= ~UInt64(0) >> (64 - 8 * (n - i));
    if (d != 0) return false;
  }
  return true;
}

UInt8 FactsOfWord(const LibraryIndex& index, const unsigned char* bytes, int length, UInt64 hash,
                  const std::vector<SyntaxKeywordDataPtr>*& keywords) {
  UInt8 facts = 0;
  keywords = nullptr;
  bool digits = true, high = false, same = true;
  unsigned char lower[64];
  for (int i = 0; i < length; ++i) {
    const unsigned char c = bytes[i];
    digits = digits && c >= '0' && c <= '9';
    high = high || c >= 128;
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
    same = same && lower[i] == c;
  }
  if (digits) facts |= kWordDigits;
  if (high) facts |= kWordHigh;
  const std::string_view key(reinterpret_cast<const char*>(lower), size_t(length));
  if (!high && !index.keywords.empty()) {
    keywords = index.keywords.Find(key, same ? hash : HashWord(lower, size_t(length)));
    if (keywords != nullptr) {
      facts |= kWordKeyword;
      if (index.blockWords.count(std::string(key)) != 0) facts |= kWordBlock;
      for (SyntaxKeywordDataPtr def : *keywords)
        if (!(def->reserved && (facts & kWordBlock)) && !def->nest) facts |= kWordColours;
    }
  }
  if (index.words.Find(std::string_view(reinterpret_cast<const char*>(bytes), size_t(length)), hash) != nullptr)
    facts |= kWordNamed;
  return facts;
}

}  // namespace

namespace {
// Whether a word is all digits (its first unit is tested too).
inline bool AllDigits(const unsigned char* bytes, int length) {
  int i = 0;
  while (i < length && unsigned(bytes[i] - '0') < 10) ++i;
  return length > 0 && i == length;
}
}  // namespace

inline bool TSyntaxParserProcess::CloseMayBeginAtWord(UniChar last) const {
  const Str15& close = data.embeddedLanguage.close;
  return !close.empty() && (close[1] == '\\' || close[1] >= 128 || library->wordCharacters.test(close[1]) ||
                            FromMacRoman(close[1]) == last);
}

inline bool TSyntaxParserProcess::BlockMayActAtWord(const LibraryIndex* index, UniChar last) const {
  if (data.embeddedLanguage.active ? CloseMayBeginAtWord(last)
                                   : !inEmbeddedLanguage && !index->embeddedLanguages.Empty(last))
    return true;
  return index->hasAltPrefixes && fileSystem != nullptr;
}

// Whether a whole word (Mac Roman, at most 63 bytes in a buffer of 64; its
// last unit; where it starts) is one no handler acts on where it stands: the tests each handler
// makes first at a word end, with a pending prefix that waits for its line
// end and a collecting expression taken as doing nothing with a word, and
// the library's part of the answer kept per word. The caller has tested the
// word's first unit. A word that only a keyword's colour awaits is not
// quiet, but gives that keyword.
int TSyntaxParserProcess::QuietWordAsked(const LibraryIndex* index, const unsigned char* bytes, int length,
                                         UniChar last, SInt32 at, SyntaxKeywordDataPtr& keyword, UInt64 folded,
                                         bool high, int blockLineStart) {
  keyword = nullptr;
  if (library == nullptr || length == 0) return 0;
  if (BlockMayActAtWord(index, last)) return 0;
  // Most words are none of the library's: the filter tells so without the
  // tables, and the facts left are read off the bytes.
  UInt8 facts;
  const WordFacts* slot = nullptr;
  if (!index->wordFilter.MayHold(folded)) {
    facts = UInt8((high ? kWordHigh : 0) | (AllDigits(bytes, length) ? kWordDigits : 0));
    preHashAt_ = -1;
  } else {
    const WordFacts* cached = wordFacts_ != nullptr && length <= kWordFactsLongest
                                  ? &wordFacts_[folded & (kWordFactsSlots - 1)]
                                  : nullptr;
    if (cached == nullptr || !(cached->serial == index->serial && cached->folded == UInt32(folded) &&
                               cached->length == length && SameWordBytes(cached->bytes, bytes, length)))
      cached = LearnWordFacts(index, bytes, length, folded);
    slot = cached;
    facts = cached->facts;
    // The word's end hashes it again unless it is told.
    preHash_ = cached->hash;
    preHashAt_ = at;
  }
  if (facts & kWordNamed) return 0;
  if (!preprocessor_) {
    // A number is only coloured: with no text, that is nothing.
    if (emptyContext_ && !noText_ && (facts & kWordDigits)) return kNumberWord;
    if (!index->keywords.empty() && (facts & kWordHigh)) return 0;
    // The keyword the word is here: the first of its sets whose context
    // holds. One of no set that holds is a plain word ("p" in a quoted
    // value of HTML).
    SyntaxKeywordDataPtr here = nullptr;
    if (facts & kWordKeyword)
      for (SyntaxKeywordDataPtr def : *slot->keywords)
        if (GetContext(*def)) {
          here = def;
          break;
        }
    // A symbol's name takes the symbol's colour: with no text to colour
    // (an index's parse) that is all it would do here. A reserved word
    // keeps its own colour but as a member.
    if (fileSystem != nullptr && emptyContext_ && source.controller != nullptr) {
      const int symbol = SymbolSlotHere(bytes, length, at, here);
      if (symbol <= 0) return symbol;
    }
    if (here != nullptr) {
      if (!(here->reserved && (facts & kWordBlock)) && !here->nest) {
        keyword = here;
      } else if (blockLineStart >= 0 && !here->nest && destination.inspector == nullptr &&
                 destination.stateCallback == nullptr && !incremental && pauseAt < 0 &&
                 !(index->unitClass[bytes[0]] & LibraryIndex::kPrefix)) {
        // Its block is opened or closed on the way too, where nothing
        // watches the words, a whole parse reads on, and no prefix may take
        // the word first.
        return BlockWordOnTheWay(here, bytes, length, at, blockLineStart != 0);
      }
      return 0;
    }
  }
  return 1;
}

// What the library's tables say of a word its filter may hold, looked up
// anew: kept in the thread's cache, or for a word longer than a slot holds
// in the thread's one spare record, until the next such word.
[[gnu::noinline]] const WordFacts* TSyntaxParserProcess::LearnWordFacts(const LibraryIndex* index,
                                                                       const unsigned char* bytes, int length,
                                                                       UInt64 folded) {
  static thread_local WordFacts spare;
  if (wordFacts_ == nullptr) wordFacts_ = ThreadWordFacts();
  WordFacts& facts = length <= kWordFactsLongest ? wordFacts_[folded & (kWordFactsSlots - 1)] : spare;
  facts.serial = index->serial;
  facts.folded = UInt32(folded);
  facts.length = UInt8(std::min(length, kWordFactsLongest));
  std::memcpy(facts.bytes, bytes, size_t(std::min(length, kWordFactsLongest)));
  facts.hash = HashWordPadded(bytes, size_t(length));
  facts.facts = FactsOfWord(*index, bytes, length, facts.hash, facts.keywords);
  return &facts;
}

// The same, at once for the common word: none the library names, outside
// embedded languages' open and close texts; the others are asked in full.
// The word's buffer holds zeros after it to the end of its last eight-byte
// step.
[[gnu::always_inline]] inline int TSyntaxParserProcess::QuietWord(const LibraryIndex* index, const unsigned char* bytes, int length,
                                            UniChar last, SInt32 at, SyntaxKeywordDataPtr& keyword,
                                            int blockLineStart) {
  bool high;
  const UInt64 folded = FoldedZeroPaddedWordHash(bytes, size_t(length), high);
  if ((noText_ ? index->actFilter : index->wordFilter).MayHold(folded) ||
      (!data.embeddedLanguage.active && !inEmbeddedLanguage && !index->embeddedLanguages.Empty(last)) ||
      (index->hasAltPrefixes && fileSystem != nullptr))
    return QuietWordAsked(index, bytes, length, last, at, keyword, folded, high, blockLineStart);
  keyword = nullptr;
  // In a block, a word at which its close text may begin is read at its end.
  if (data.embeddedLanguage.active && CloseMayBeginAtWord(last)) return 0;
  preHashAt_ = -1;
  if (preprocessor_) return 1;
  if (high && !index->keywords.empty()) return 0;
  if (emptyContext_ && !noText_ && AllDigits(bytes, length)) return kNumberWord;
  if (fileSystem == nullptr || !emptyContext_ || source.controller == nullptr) return 1;
  return SymbolSlotHere(bytes, length, at, nullptr);
}

// Whether no handler but a prefix waiting for it and a keyword acts on a
// whole word (Mac Roman, padded as for QuietWord; its last unit): no
// embedded language may open or close at it, it names no definition.
bool TSyntaxParserProcess::WordNamesNothing(const LibraryIndex* index, const unsigned char* bytes, int length,
                                            UniChar last) {
  if (BlockMayActAtWord(index, last)) return false;
  bool high;
  // The filter of the named words alone: a keyword (a tag name) is none.
  if (!index->namedFilter.MayHold(FoldedZeroPaddedWordHash(bytes, size_t(length), high))) return true;
  return index->words.Find(std::string_view(reinterpret_cast<const char*>(bytes), size_t(length)),
                           HashWordPadded(bytes, size_t(length))) == nullptr;
}

// The prefix a word (Mac Roman, n bytes in a buffer padded to eight more)
// whose first unit c is a prefix character makes at its end, when it only
// colours the word: the first prefix whose tests hold there, as a scan
// stopped there would find it. Nil otherwise; none is true when no prefix
// acts on the word at all.
SyntaxPrefixDataPtr TSyntaxParserProcess::WordPrefixOnTheWay(const LibraryIndex* index, UniChar c,
                                                             const unsigned char* bytes, int n, bool lineStart,
                                                             bool& none) {
  none = false;
  const std::string_view word(reinterpret_cast<const char*>(bytes), size_t(n));
  const UInt64 hash = HashWordPadded(bytes, size_t(n));
  for (const PrefixEntry& entry : index->prefixes) {
    const SyntaxPrefixDataPtr def = entry.definition;
    if (def->compileMode && !collecting) continue;
    if (def->prefixes == nullptr) continue;
    if (def->scopeBody && !InScopeBody()) continue;
    if (entry.prefixes.ContainsUnit(c) && ValidScope(false, *def) && GetContext(*def) &&
        (!def->lineStart || lineStart))
      return def->expression.empty() && (def->actions & ~(UInt32(1) << kSyntaxActionStyle)) == 0 ? def : nullptr;
    // A prefix word waits for the word after it.
    if (entry.prefixes.ContainsWord(word, hash) && ValidScope(false, *def) &&
        GetContext(*def))
      return nullptr;
  }
  none = true;
  return nullptr;
}

bool TSyntaxParserProcess::StopsOtherwise(const LibraryIndex* index, UniChar u) const {
  return StopsOtherwiseHere(index, u);
}

// The same, in place where a quiet range's body is read.
[[gnu::always_inline]] inline bool TSyntaxParserProcess::StopsOtherwiseHere(const LibraryIndex* index,
                                                                           UniChar u) const {
  if (u >= 128 || index->actsAlways[u]) return true;
  if (data.embeddedLanguage.active && u == BlockCloseUnit()) return true;
  if (data.rangeDepth > 0) {
    const ParserRangeData& top = data.ranges[data.rangeDepth];
    const Str15& close = top.close.empty() ? top.definition->close : top.close;
    if (!close.empty() && (close[1] == u || close[1] == '\\' || close[1] >= 128)) return true;
    if (top.nestOpen == u) return true;
  }
  if (data.scopeDepth > 0) {
    const ParserScopeData& top = data.scopes[data.scopeDepth];
    if (top.tracking && ((!top.trackOpen.empty() && top.trackOpen[1] == u) ||
                         (!top.trackClose.empty() && top.trackClose[1] == u)))
      return true;
  }
  return false;
}

bool TSyntaxParserProcess::EndsHopelessPrefix(UniChar u) const { return EndsHopelessPrefixHere(u); }

// The same, in place where a range closes on the way or a quiet range's
// body is read.
[[gnu::always_inline]] inline bool TSyntaxParserProcess::EndsHopelessPrefixHere(UniChar u) const {
  const ParserPrefixData& pending = data.prefix;
  if (!pending.active || !pending.hopeless || pending.definition == nullptr || pending.definition->expression.empty())
    return false;
  const SyntaxPrefixDataPtr def = pending.definition;
  if (!def->alsoBreak.empty() && u == FromMacRoman(def->alsoBreak[1])) return true;
  switch (MetaCharacterKind(def->lineBreak)) {
    case 't':
      return u == 9;
    case 0:
      return !def->lineBreak.empty() && u == FromMacRoman(def->lineBreak[1]);
    default:
      return false;
  }
}

void TSyntaxParserProcess::EndHopelessPrefix(SInt32 at) {
  if (data.prefix.definition->token == 0) data.prefix.definition->token = 1;
  ResetRecord(data.prefix);
  if (tracksNesting_) TrackNesting(at);
}

// A range's context ends, as ClearContext ends it, in place where the scan
// closes a range on the way.
[[gnu::always_inline]] inline void TSyntaxParserProcess::ClearContextHere() {
  if (state.contextDepth <= 1) return;
  state.context[state.contextDepth] = kContextEmpty;
  --state.contextDepth;
  const Str63& top = TopContext();
  preprocessor_ = IsText(top, kPreprocessorName);
  emptyContext_ = IsText(top, kEmptyName);
  protectedContext_ = IsText(top, kProtectedName);
}

// Whether a block of another language opens at q (absolute; its unit c
// below 128 has such blocks).
[[gnu::noinline]] bool TSyntaxParserProcess::BlockOpensAt(const LibraryIndex* index, const UniChar* units, SInt32 q,
                                                          SInt32 limit) {
  const UniChar c = units[q];
  // Any of them that opens here stops the scan, whichever it is: only
  // those whose second unit is the one here are compared.
  const auto OpensHere = [&](SyntaxEmbeddedLanguageDataPtr def) {
    const Str15& open = def->open;
    if (open.empty() || open[1] == '\\') return true;
    // Its last unit first: most texts that begin the same end otherwise.
    const int n = open.len();
    bool same = q + n - 1 < limit && (n < 2 || units[q + n - 1] == FromMacRoman(open[n]));
    for (int i = 2; same && i < n; ++i) same = units[q + i - 1] == FromMacRoman(open[i]);
    return same && (SameText(def->openContext, TopContext()) || IsText(def->openContext, kContextAnyName));
  };
  for (SyntaxEmbeddedLanguageDataPtr def : index->embeddedOther[c])
    if (OpensHere(def)) return true;
  const UniChar next = units[q + 1];
  if (next < 128)
    for (int k = index->embeddedNextStart[c][next]; k < index->embeddedNextStart[c][next + 1]; ++k)
      if (OpensHere(index->embeddedByNext[c][size_t(k)])) return true;
  return false;
}

// Whether a plain open text of more than one unit, whose second unit follows
// the first at absolute offset q, opens there in its context: 1 where it
// does, 0 where it does not (the next range is tried), -1 where its units
// are not all in reach (the handlers read it).
[[gnu::noinline]] int TSyntaxParserProcess::TextOpensAt(const SyntaxRangeData& d, const UniChar* units, SInt32 q,
                                                       SInt32 limit) {
  const int n = d.open.len();
  if (q + n - 1 >= limit) return -1;
  int i = 2;
  while (i < n && units[q + i] == UniChar(d.open[i + 1])) ++i;
  return i == n && GetContext(d) ? 1 : 0;
}

SyntaxRangeDataPtr TSyntaxParserProcess::RangeOpeningAt(const LibraryIndex* index, const UInt8* kinds,
                                                        const UniChar* units, SInt32 q, SInt32 limit, bool& none) {
  ParserProcessState& st = state;
  none = false;
  const UniChar c = units[q];
  if (c >= 128 || q - 2 < bufferBase || data.rangeDepth >= kParserStackDepth - 1 || st.contextDepth >= kParserStackDepth - 1)
    return nullptr;
  // Nothing but a range and a prefix may act at the open unit.
  if ((kinds[c] & ~(LibraryIndex::kStop | LibraryIndex::kPrefix | LibraryIndex::kBlank)) != 0) return nullptr;
  // An escaped unit inside a range opens nothing.
  if (data.rangeDepth > 0) {
    const XMLChar& escape = data.ranges[data.rangeDepth].definition->breakChar;
    if (!escape.empty() && units[q - 1] == FromMacRoman(escape[1])) return nullptr;
  }
  // No block of another language opens here: each open text tried at c
  // is not the text here, or not in this context.
  if (!inEmbeddedLanguage && !index->embeddedLanguages.Empty(c) &&
      !index->embeddedLanguages.MissesAtSecond(c, units[q + 1]) && BlockOpensAt(index, units, q, limit))
    return nullptr;
  for (const LibraryIndex::RangeTry& t : index->rangeTries[c]) {
    const SyntaxRangeDataPtr candidate = t.definition;
    const SyntaxRangeData& d = *candidate;
    switch (t.shape) {
      case LibraryIndex::kTryOpenWord:
        // One whose word must stand right before ("q#") opens nothing elsewhere.
        if (!SameText(d.openWord, st.previousWord) || st.previousWordSpan.length != q - bufferBase) continue;
        return nullptr;
      case LibraryIndex::kTrySecond:
        // A longer open text whose second unit is not the one here ("<!--").
        if (units[q + 1] == UniChar(t.second)) [[unlikely]] {
          // One that is the text here, where only its units and its context
          // decide ("/*"), opens like a one-unit text.
          const int here = t.plain ? TextOpensAt(d, units, q, limit) : -1;
          if (here < 0) return nullptr;
          if (here == 0) continue;
          openingFacts_ = t.facts;
          return candidate;
        }
        continue;
      case LibraryIndex::kTryStop:
        return nullptr;
      default:
        break;
    }
    // "$'" and "$\"" name variables where "$" is a sigil.
    if ((c == '\'' || c == '"') && units[q - 1] == '$' &&
        (index->prefixCharacters.test('$') || !library->wordCharacters.test('$')))
      continue;
    if (d.notAfterMark != nullptr) {
      const UniChar mark = units[q - 1];
      const UniChar beforeMark = units[q - 2];
      const bool alone = !library->wordCharacters.test(beforeMark) && beforeMark != ')' && beforeMark != ']' &&
                         beforeMark != '}';
      const UniChar after = units[q + 1];
      const char markText = char(ToMacRoman(mark));
      if (mark < 0x80 && alone && !(after != 0 && library->wordCharacters.test(after)) &&
          SyntaxSetContainsWord(d.notAfterMark, std::string_view(&markText, 1)))
        continue;
    }
    if (!GetContext(d)) continue;
    openingFacts_ = t.facts;
    return candidate;
  }
  none = true;
  return nullptr;
}

// Styles held back while ranges nest go out when the outermost closes:
// in place where none were held (an index's parse holds none).
[[gnu::always_inline]] inline void TSyntaxParserProcess::DumpStyleRangesHere() {
  if (styledRanges_.empty()) state.deferStyles = false;
  else DumpStyleRanges();
}

// Whether an expression collecting its text may take a range read on the way,
// as units, the words among them cut as a word is: it ends in none of them.
// The body's context is not the expression's (nor one where contexts are not
// asked, nor one where nothing is collected), and neither the open unit nor
// the close unit, where the outer context holds, is one it ends at. A range
// read to its line's end leaves the line break, where it may end, to the
// handlers.
// bodyAsked: the body has a context of its own where contexts are asked and
// text is collected, and the range ends before its line's end.
[[gnu::noinline]] bool TSyntaxParserProcess::CollectsRange(SyntaxRangeDataPtr def, bool bodyAsked, UniChar open,
                                                          UniChar close) const {
  const SyntaxExpressionDataPtr e = data.expression.definition;
  if (e == nullptr || !bodyAsked || e->context.empty() || IsText(e->context, kContextAnyName) ||
      SameText(e->context, def->applyContext))
    return false;
  const auto EndsAt = [&](UniChar u) {
    if (!e->alsoBreak.empty() && u == FromMacRoman(e->alsoBreak[1])) return true;
    const MetaCharacterString& lineBreak = data.expression.lineBreak;
    switch (MetaCharacterKind(lineBreak)) {
      case 'r': return u == '\r' || u == '\n';
      case 't': return u == 9;
      case 'f': return false;
      default: return !lineBreak.empty() && u == FromMacRoman(lineBreak[1]);
    }
  };
  return !EndsAt(open) && !EndsAt(close);
}

// The units from q to end (a range read on the way) into the collecting
// expression's text, as the handlers would have collected them: a word at
// most 63 of them.
[[gnu::noinline]] void TSyntaxParserProcess::CollectRange(const UInt8* kinds, const UniChar* units, SInt32 q,
                                                         SInt32 end) {
  Str255& collected = data.expression.collected;
  for (SInt32 r = q; r <= end && collected.len() < 255;) {
    const UniChar u = units[r];
    if (kinds[u] & LibraryIndex::kWord) {
      SInt32 e = r + 1;
      while (e <= end && (kinds[units[e]] & LibraryIndex::kWord)) ++e;
      for (SInt32 i = r; i < std::min(e, r + 63); ++i) collected += static_cast<unsigned char>(units[i]);
      r = e;
    } else {
      collected += static_cast<unsigned char>(u);
      ++r;
    }
  }
}

// The caller has found that def opens at q, that nothing else acts there and
// no prefix may start there, and has made sure that nothing waits that a
// word or the body's units could end: no word being read, no expression collecting, no prefix waiting for
// a word, no block of another language open, no callback watching. Each
// test below is one HandleRangeBody and the other handlers would make at
// the close unit and at the body's units and words; whatever they would do
// otherwise, it answers false and the scan stops.
bool TSyntaxParserProcess::ReadQuietRange(const LibraryIndex* index, SyntaxRangeDataPtr def, const UInt8* kinds,
                                          UInt8 loud, const UniChar* units, SInt32 q, SInt32 limit, SInt32& close) {
  ParserProcessState& st = state;
  // The range's own tests, as the index worked them out.
  const LibraryIndex::RangeFacts* known = index->FactsAt(openingFacts_, def);
  if (known == nullptr) {
    static thread_local LibraryIndex::RangeFacts made;
    made = MakeRangeFacts(*index, def);
    known = &made;
  }
  const LibraryIndex::RangeFacts& f = *known;
  // A one-line range may end at the line's end ("# note").
  if (!f.quiet) return false;
  // An expression collecting its text takes the range's units.
  const bool collects = data.expression.active;
  if (collects && !CollectsRange(def, !f.toLineEnd && f.newContext && !f.protectedContext && !f.preprocessor, units[q],
                                 f.closeUnit))
    return false;
  const bool toLineEnd = f.toLineEnd;
  const UniChar closeUnit = f.closeUnit;
  const UniChar escape = f.escape;
  if (toLineEnd) {
    // The line break closes it, and every one-line range open around it.
    if (data.pendingTag.definition != nullptr ||
        (data.rangeDepth > 0 && data.ranges[data.rangeDepth].definition->singleLine))
      return false;
    for (const UniChar u : {UniChar('\r'), UniChar('\n')})
      if ((kinds[u] & ~(LibraryIndex::kLineBreak | LibraryIndex::kBlank)) != 0) return false;
    if (!inEmbeddedLanguage && f.lineEndInBlock) return false;
  } else if ((kinds[closeUnit] & ~(LibraryIndex::kStop | LibraryIndex::kBlank)) != 0 ||
             (!inEmbeddedLanguage && f.closeInBlock) ||
             (data.embeddedLanguage.active && closeUnit == BlockCloseUnit())) {
    return false;
  }

  // The body's words are asked in the range's context.
  const bool hadPreprocessor = preprocessor_, hadEmpty = emptyContext_, hadProtected = protectedContext_;
  const bool newContext = f.newContext;
  // The slot the context takes, kept as it was (copied only when taken).
  static_assert(std::is_trivially_copyable_v<Str63>, "a context is its bytes");
  alignas(8) unsigned char kept[sizeof(Str63)];
  if (newContext) {
    std::memcpy(kept, static_cast<const void*>(&st.context[st.contextDepth + 1]), sizeof kept);
    PutContextHere(def->applyContext);
    preprocessor_ = f.preprocessor;
    emptyContext_ = f.empty;
    protectedContext_ = f.protectedContext;
  }
  const auto restore = [&]() {
    if (!newContext) return;
    std::memcpy(static_cast<void*>(&st.context[st.contextDepth--]), kept, sizeof kept);
    preprocessor_ = hadPreprocessor;
    emptyContext_ = hadEmpty;
    protectedContext_ = hadProtected;
  };
  SInt32 end = -1;
  SInt32 wordStart = -1, wordEnd = -1;
  SInt32 prefixEnd = -1;
  // Where every word is only stepped over, none is asked (an all-digit one
  // in the "empty" context still is).
  const bool dead = newContext ? !f.contextActsOnWords && WordsMayBeSteppedOver(index) : WordsOnlySteppedOver(index);
  const bool digitsAsked = emptyContext_ && !preprocessor_ && !noText_;
  unsigned char bytes[64 + 8];
  for (SInt32 r = q + 1; r < limit; ++r) {
    const UniChar u = units[r];
    if (u >= 128) break;
    if (toLineEnd) {
      if (u == '\r' || u == '\n') {
        end = r;
        break;
      }
    } else if (u == closeUnit) {
      SInt32 run = 0;
      while (escape != 0 && units[r - 1 - run] == escape) ++run;
      if ((run & 1) == 0) {
        end = r;
        break;
      }
      continue;
    }
    const UInt8 kind = kinds[u];
    // A stop where nothing may open in the range's context is quiet there
    // ("'" in a comment).
    if ((kind & loud) == LibraryIndex::kStop && !index->conditional.test(u) && index->contextual.test(u) &&
        !(emptyContext_ && index->opensInEmpty.test(u)) && !MayOpenHere(u))
      continue;
    if (kind & loud) {
      // The unit that ends a waiting prefix that cannot match only ends it
      // (that done, it is quiet).
      if (StopsOtherwiseHere(index, u) || (prefixEnd < 0 && !EndsHopelessPrefixHere(u))) break;
      if (prefixEnd < 0) prefixEnd = r;
      continue;
    }
    if (def->singleLine && (u == '\r' || u == '\n')) break;
    if (!(kind & LibraryIndex::kWord)) continue;
    SInt32 e = r + 1;
    while (e < limit && units[e] < 128 && (kinds[units[e]] & LibraryIndex::kWord)) ++e;
    if (e >= limit || units[e] >= 128) break;
    if (dead && !(digitsAsked && unsigned(u - '0') < 10)) {
      wordStart = r;
      wordEnd = e;
      r = e - 1;
      continue;
    }
    const int n = int(std::min<SInt32>(e - r, 63));
    NarrowUnits(units + r, n, r + ((n + 7) & ~7) <= limit, bytes);
    std::memset(bytes + n, 0, 8);
    SyntaxKeywordDataPtr keyword = nullptr;
    if (QuietWord(index, bytes, n, units[e - 1], r, keyword) <= 0) break;
    wordStart = r;
    wordEnd = e;
    r = e - 1;
  }
  if (end < 0) {
    restore();
    return false;
  }

  // The open unit, as its stop reads it: the range's context, set for its
  // body, is the one its open sets.
  if (!fromController && streaming && q + kParserLookahead > fileInserted_) EnsureLoaded(q + kParserLookahead);
  ParserRangeData& entry = BeginRangeHere(def, q - bufferBase);
  if (tracksNesting_) TrackNesting(q);
  if (prefixEnd >= 0) EndHopelessPrefix(prefixEnd);
  // Its last word.
  if (wordStart >= 0) {
    // Its units are ASCII: narrowed eight at a time where the word and the
    // text have room.
    const int n = int(std::min<SInt32>(wordEnd - wordStart, 63));
    std::memset(st.previousWord.s + 1, 0, 63);
    NarrowUnits(units + wordStart, n, n <= 56 && wordStart + ((n + 7) & ~7) <= limit, st.previousWord.s + 1);
    st.previousWord.SetLength(n);
    st.previousWordSpan = CFRangeMake(wordStart - bufferBase, wordEnd - bufferBase);
  }
  // The close unit.
  if (!fromController && streaming && end + kParserLookahead > fileInserted_) EnsureLoaded(end + kParserLookahead);
  const CFRange span = CFRangeMake(entry.span.location, end - bufferBase + (toLineEnd ? 0 : 1));
  ResetRecord(entry);
  --data.rangeDepth;
  // With no controller there is no text to colour.
  if (source.controller != nullptr) ApplyRangeStyle(def->styleData, span);
  if (newContext) ClearContextHere();
  if (def->nestStyles) {
    bool outerNests = false;
    for (SInt16 i = 1; i <= data.rangeDepth; ++i) outerNests = outerNests || data.ranges[i].definition->nestStyles;
    if (!outerNests) DumpStyleRangesHere();
  }
  if (tracksNesting_) TrackNesting(end);
  if (collects) CollectRange(kinds, units, q, end);
  close = end;
  return true;
}

const PrefixEntry* TSyntaxParserProcess::PrefixStartingAt(const LibraryIndex* index, UniChar c) {
  // Prefixes bound to no scope and no scope body are told in place, with no
  // call made; the others take the general path.
  if (c < 256 && index->prefixBits) {
    for (UInt64 m = index->prefixesAt[c]; m != 0; m &= m - 1) {
      const PrefixEntry& entry = index->prefixes[size_t(std::countr_zero(m))];
      const SyntaxPrefixDataPtr def = entry.definition;
      if (def->scopeBody || def->scopes != nullptr) return PrefixStartingWide(index, c);
      if (def->compileMode && !collecting) continue;
      if (def->prefixes == nullptr) continue;
      if (GetContext(*def)) return &entry;
    }
    return nullptr;
  }
  return PrefixStartingWide(index, c);
}

[[gnu::noinline]] const PrefixEntry* TSyntaxParserProcess::PrefixStartingWide(const LibraryIndex* index, UniChar c) {
  return PrefixStartingHere(index, c);
}

// The same, in place where a range opens on the way.
[[gnu::always_inline]] inline const PrefixEntry* TSyntaxParserProcess::PrefixStartingHere(const LibraryIndex* index,
                                                                                         UniChar c) {
  if (c < 256 && index->prefixBits) {
    // Only the prefixes whose strings hold c, in their order.
    for (UInt64 m = index->prefixesAt[c]; m != 0; m &= m - 1) {
      const PrefixEntry& entry = index->prefixes[size_t(std::countr_zero(m))];
      const SyntaxPrefixDataPtr def = entry.definition;
      if (def->compileMode && !collecting) continue;
      if (def->prefixes == nullptr) continue;
      if (def->scopeBody && !InScopeBody()) continue;
      if (ValidScope(false, *def) && GetContext(*def)) return &entry;
    }
    return nullptr;
  }
  for (const PrefixEntry& entry : index->prefixes) {
    const SyntaxPrefixDataPtr def = entry.definition;
    if (def->compileMode && !collecting) continue;
    if (def->prefixes == nullptr) continue;
    if (def->scopeBody && !InScopeBody()) continue;
    if (entry.prefixes.ContainsUnit(c) && ValidScope(false, *def) && GetContext(*def)) return &entry;
  }
  return nullptr;
}

void TSyntaxParserProcess::StartPrefix(const PrefixEntry& entry, UniChar c, SInt32 at, UniChar after) {
  // ASCII units at once, with no call made (a unit past ASCII is asked of
  // the tables).
  if (c >= 128 || after >= 128) {
    StartPrefixWide(entry, c, at, after);
    return;
  }
  const SyntaxPrefixDataPtr def = entry.definition;
  ParserPrefixData& pending = data.prefix;
  pending.active = true;
  pending.prefix.Clear();
  pending.prefix += static_cast<unsigned char>(c);
  pending.span = CFRangeMake(at - bufferBase + (def->ignorePrefix ? 1 : 0), 0);
  pending.definition = def;
  if (entry.secondKnown && c == entry.secondAfter && at + 1 < textEnd) pending.hopeless = !entry.seconds.test(after);
}

[[gnu::noinline]] void TSyntaxParserProcess::StartPrefixWide(const PrefixEntry& entry, UniChar c, SInt32 at,
                                                             UniChar after) {
  StartPrefixHere(entry, c, at, after);
}

// The same, in place where a range opens on the way.
[[gnu::always_inline]] inline void TSyntaxParserProcess::StartPrefixHere(const PrefixEntry& entry, UniChar c, SInt32 at,
                                                                         UniChar after) {
  const SyntaxPrefixDataPtr def = entry.definition;
  ParserPrefixData& pending = data.prefix;
  pending.active = true;
  pending.prefix.Clear();
  pending.prefix += ToMacRoman(c);
  pending.span = CFRangeMake(at - bufferBase + (def->ignorePrefix ? 1 : 0), 0);
  pending.definition = def;
  if (entry.secondKnown && c == entry.secondAfter && at + 1 < textEnd)
    pending.hopeless = after < 256 && !entry.seconds.test(ToMacRoman(after));
}

bool TSyntaxParserProcess::OpenRangeOnTheWay(const LibraryIndex* index, SyntaxRangeDataPtr def, const UniChar* units,
                                             SInt32 q) {
  const UniChar c = units[q];
  if (data.pendingTag.definition != nullptr || def->balanced) return false;
  if (!fromController && streaming && q + kParserLookahead > fileInserted_) EnsureLoaded(q + kParserLookahead);
  BeginRangeHere(def, q - bufferBase);
  const LibraryIndex::RangeFacts* f = index->FactsAt(openingFacts_, def);
  if (f != nullptr && f->newContext) {
    PutContextHere(def->applyContext);
    preprocessor_ = f->preprocessor;
    emptyContext_ = f->empty;
    protectedContext_ = f->protectedContext;
  } else if (!def->applyContext.empty()) {
    SetContextHere(def->applyContext);
  }
  // Then a prefix, in the context the range made: told by the range's facts
  // where its context alone decides.
  if (!data.prefix.active && index->prefixCharacters.test(c)) {
    const PrefixEntry* found = f != nullptr && f->prefixKnown && c == f->openUnit ? f->prefix
                                                                                  : PrefixStartingHere(index, c);
    if (found != nullptr) StartPrefixHere(*found, c, q, units[q + 1]);
  }
  if (tracksNesting_) TrackNesting(q);
  // Its other units are stepped over, as its stop steps over them.
  textTail_ = def->open.len() - 1;
  return true;
}

// One call of Run handles one character; the characters after it that no
// definition can start or end on, and that no pending prefix, expression,
// range, scope or embedded language waits for, are stepped over at once,
// with what the handlers would have kept of them (the last non-word
// character, the line-start flag, the word read so far, the text an
// expression collects). A parse that reports every character to a callback
// still takes them one at a time.
// A range opened or closed on the way changes the stops, and the scan
// reads on in the state that made; only where that state has more stops
// than a stretch holds does the stretch end there, the next one taking it.
void TSyntaxParserProcess::SkipQuietCharacters() {
  while (SkipQuietStretch()) {
  }
}


ParserRangeData& TSyntaxParserProcess::BeginRange(SyntaxRangeDataPtr def, SInt32 location) {
  return BeginRangeHere(def, location);
}

// The same, in place where the scan opens a range on the way.
[[gnu::always_inline]] inline ParserRangeData& TSyntaxParserProcess::BeginRangeHere(SyntaxRangeDataPtr def,
                                                                                    SInt32 location) {
  ParserRangeData& entry = data.ranges[++data.rangeDepth];
  ResetRecord(entry);
  entry.span = CFRangeMake(location, 0);
  entry.definition = def;
  entry.partsLeft = def->parts;
  if (def->nestStyles) state.deferStyles = true;
  if (def->unbalanced) unbalancedOpen = true;
  return entry;
}

void TSyntaxParserProcess::EndRange(ParserRangeData& top, CFRange span) { EndRangeHere(top, span); }

// The same, in place where the scan closes a range on the way.
[[gnu::always_inline]] inline void TSyntaxParserProcess::EndRangeHere(ParserRangeData& top, CFRange span) {
  const SyntaxRangeDataPtr def = top.definition;
  ResetRecord(top);
  --data.rangeDepth;
  if (source.controller != nullptr) ApplyRangeStyle(def->styleData, span);
  if (!def->applyContext.empty()) ClearContextHere();
  if (def->nestStyles) {
    bool outerNests = false;
    for (SInt16 i = 1; i <= data.rangeDepth; ++i) outerNests = outerNests || data.ranges[i].definition->nestStyles;
    if (!outerNests) DumpStyleRangesHere();
  }
}

// 2 where a close text of two ASCII units stands at absolute offset q, both
// before limit, and is no line break; 0 otherwise.
[[gnu::noinline]] static int TwoUnitCloseAt(const Str15& close, const UniChar* units, SInt32 q, SInt32 limit) {
  if (close.len() != 2 || close[1] == '\\' || close[1] >= 128 || close[2] >= 128 || q + 1 >= limit) return 0;
  const UniChar u = units[q];
  if (u == '\r' || u == '\n' || u != UniChar(close[1]) || units[q + 1] != UniChar(close[2])) return 0;
  return 2;
}

bool TSyntaxParserProcess::CloseRangeOnTheWay(const LibraryIndex* index, const UniChar* units, SInt32 q,
                                            SInt32 limit) {
  const UniChar u = units[q];
  if (u >= 128 || data.pendingTag.definition != nullptr) return false;
  if (data.embeddedLanguage.active && u == BlockCloseUnit()) return false;
  ParserRangeData& top = data.ranges[data.rangeDepth];
  const SyntaxRangeDataPtr def = top.definition;
  if (!top.tag.empty() || top.nestOpen != 0 || top.partsLeft > 1 || def->tag) return false;
  // Its close text first: most units held here close something else (a
  // blank that ends a waiting prefix). A text of two units is read whole
  // where both are in reach; its second is then stepped over, as its stop
  // steps over it.
  const bool lineBreak = u == '\r' || u == '\n';
  const bool atLineEnd = def->singleLine && lineBreak;
  const Str15& close = top.close.empty() ? def->close : top.close;
  int read = 1;
  if (!atLineEnd &&
      (lineBreak || close.len() != 1 || close[1] == '\\' || close[1] >= 128 || u != UniChar(close[1])) &&
      (close.len() != 2 || u != UniChar(close[1]) || (read = TwoUnitCloseAt(close, units, q, limit)) == 0))
    return false;
  // Nothing but the range (and a prefix that cannot match) acts at u.
  if ((index->unitClass[u] & (LibraryIndex::kWord | LibraryIndex::kPrefix)) != 0 ||
      (!inEmbeddedLanguage && !index->embeddedLanguages.Empty(u)))
    return false;
  if (data.scopeDepth > 0) {
    const ParserScopeData& scope = data.scopes[data.scopeDepth];
    if (scope.tracking && ((!scope.trackOpen.empty() && scope.trackOpen[1] == u) ||
                           (!scope.trackClose.empty() && scope.trackClose[1] == u)))
      return false;
  }
  const bool endsPrefix = data.prefix.active && EndsHopelessPrefixHere(u);
  if (data.prefix.active && !endsPrefix && data.prefix.definition != nullptr &&
      !data.prefix.definition->expression.empty()) {
    const SyntaxPrefixDataPtr pre = data.prefix.definition;
    if ((!pre->alsoBreak.empty() && u == FromMacRoman(pre->alsoBreak[1])) ||
        (MetaCharacterKind(pre->lineBreak) == 'r' && lineBreak) || (MetaCharacterKind(pre->lineBreak) == 't' && u == 9) ||
        (MetaCharacterKind(pre->lineBreak) == 0 && !pre->lineBreak.empty() && u == FromMacRoman(pre->lineBreak[1])))
      return false;
  }
  SInt32 end;
  if (atLineEnd) {
    // A line break ends every one-line range open on that line.
    if (data.rangeDepth > 1 && data.ranges[data.rangeDepth - 1].definition->singleLine) return false;
    end = q - bufferBase;
  } else {
    if (!def->breakChar.empty()) {
      const UniChar escape = FromMacRoman(def->breakChar[1]);
      SInt32 run = 0;
      while (units[q - 1 - run] == escape) {
        if (q - 1 - run <= bufferBase) return false;
        ++run;
      }
      if (run & 1) return false;
    }
    end = q - bufferBase + read;
  }
  if (!fromController && streaming && q + kParserLookahead > fileInserted_) EnsureLoaded(q + kParserLookahead);
  const CFRange span = CFRangeMake(top.span.location, end);
  EndRangeHere(top, span);
  if (endsPrefix) EndHopelessPrefix(q);
  if (tracksNesting_) TrackNesting(q);
  textTail_ = read - 1;
  return true;
}

// A word (its bytes, from absolute offset q) that only colours (keyword) and
// opens or closes a scope block, met on the way: coloured, then the block as
// its end would make it, with the view's scope marks. Quiet after that.
[[gnu::noinline]] int TSyntaxParserProcess::BlockWordOnTheWay(SyntaxKeywordDataPtr keyword, const unsigned char* bytes,
                                                             int n, SInt32 q, bool atLineStart) {
  const SInt32 end = q + n;
  if (!fromController && streaming && end - 1 + kParserLookahead > fileInserted_) EnsureLoaded(end - 1 + kParserLookahead);
  if (source.controller != nullptr) ApplyRangeStyle(keyword->styleData, CFRangeMake(q - bufferBase, end - bufferBase));
  ScopeBlockWordAt(std::string_view(reinterpret_cast<const char*>(bytes), size_t(n)), HashWord(bytes, size_t(n)),
                   end - 1 - bufferBase, q - bufferBase, atLineStart);
  if (marksScopes_) TrackScopes(end - 1);
  return 1;
}

// A bracket the innermost scope counts, where nothing else acts on it: counted
// on the way, as HandleScopeBody counts it. The one that closes the scope is
// left to the handlers, and so is any unit something else may act on.
bool TSyntaxParserProcess::CountBracketOnTheWay(const LibraryIndex* index, const UniChar* units, SInt32 q,
                                                UniChar lastNonWord) {
  const UniChar c = units[q];
  if (c >= 128 || data.scopeDepth == 0 || data.prefix.active || preprocessor_ || data.pendingTag.definition != nullptr)
    return false;
  ParserScopeData& top = data.scopes[data.scopeDepth];
  if (!top.tracking) return false;
  const bool opens = !top.trackOpen.empty() && c == FromMacRoman(top.trackOpen[1]);
  const bool closes = !opens && !top.trackClose.empty() && c == FromMacRoman(top.trackClose[1]);
  if (!opens && !closes) return false;
  const bool counts = state.contextDepth == top.contextDepth;
  if (counts && closes && top.nesting <= 1) return false;
  // Nothing else acts there: no word or prefix, no block of another language
  // opening or this one's closing, no close of the open range, no range
  // that may open in this context.
  const UInt8 kind = index->unitClass[c];
  if ((kind & (LibraryIndex::kWord | LibraryIndex::kPrefix | LibraryIndex::kLineBreak)) != 0) return false;
  if (data.embeddedLanguage.active ? c == BlockCloseUnit() : !inEmbeddedLanguage && !index->embeddedLanguages.Empty(c))
    return false;
  if (data.rangeDepth > 0) {
    const ParserRangeData& range = data.ranges[data.rangeDepth];
    const Str15& close = range.close.empty() ? range.definition->close : range.close;
    if (!close.empty() && (close[1] == c || close[1] == '\\' || close[1] >= 128)) return false;
    if (range.nestOpen == c) return false;
  }
  // A stop is passed where the scan passes it: its condition fails, or
  // nothing may open at it here.
  if (!index->ranges.Empty(c) || (kind & LibraryIndex::kStop)) {
    if (!(kind & LibraryIndex::kStop)) return false;
    if (index->conditional.test(c)) {
      if (ConditionalStopHolds(index->conditions[size_t(c)], units, q, state.previousWord,
                               SInt32(state.previousWordSpan.length) + bufferBase))
        return false;
    } else {
      if (!index->contextual.test(c) || (emptyContext_ && index->opensInEmpty.test(c))) return false;
      state.lastNonWordChar = lastNonWord;
      if (MayOpenHere(c)) return false;
    }
  }
  if (counts) {
    if (opens) ++top.nesting;
    else --top.nesting;
    if (marksScopes_) TrackScopes(q);
  }
  return true;
}

// What a prefix may do at the word it takes for the scan to take the word on
// the way: colour it, and name a symbol by it, which changes nothing the scan
// reads.
constexpr UInt32 kPrefixActionsOnTheWay =
    UInt32(1) << kSyntaxActionStyle | UInt32(1) << kSyntaxActionSymbol | UInt32(1) << kSyntaxActionMenu |
    UInt32(1) << kSyntaxActionNavigate | UInt32(1) << kSyntaxActionTrack;

bool TSyntaxParserProcess::SkipQuietStretch() {
  ParserProcessState& st = state;
  if (((destination.inspector != nullptr || destination.stateCallback != nullptr) && !destination.quietSkips) ||
      handlers != nullptr || library == nullptr)
    return false;
  // Inside a range an incremental parse asks the text at every character
  // whether its language changed.
  if (incremental && data.rangeDepth > 0) return false;
  const SInt32 first = st.absoluteOffset + 1 + skip_;
  // The last character is always visited, and a controller's text only as
  // far as it has been brought in (one past for the word look-ahead).
  SInt32 limit = std::min(textEnd - 1, (fromController ? loadedEnd_ : textEnd) - 1);
  // An incremental parse that may stop at the end of its span stops there.
  if (incremental && st.contextDepth <= 1 && !unbalancedOpen && !scopesDiffer_ &&
      (!inEmbeddedLanguage || reenteredBlock_))
    limit = std::min(limit, spanEnd);
  // The callbacks see the edit offset.
  if ((destination.inspector != nullptr || destination.stateCallback != nullptr) && source.unused >= first)
    limit = std::min(limit, source.unused);
  if (first >= limit) return false;

  const LibraryIndex* index = Index();
  StopUnits stops;
  const ParserRangeData* tagRange = nullptr;
  // The stops of the open range, of a prefix waiting for its line end and
  // of a scope that counts its brackets: all that a range opened or closed
  // on the way may change.
  const auto AddRangeStops = [&]() __attribute__((always_inline)) {
    if (data.embeddedLanguage.active) stops.AddText(data.embeddedLanguage.close);
    if (data.rangeDepth > 0) {
      const ParserRangeData& top = data.ranges[data.rangeDepth];
      const SyntaxRangeDataPtr def = top.definition;
      stops.AddText(top.close.empty() ? def->close : top.close);
      // A heredoc's body ends only at a line that holds its tag: a line
      // break is tested for the tag's first character after it.
      if (def->tag && !def->singleLine && !top.tag.empty()) {
        tagRange = &top;
      } else if (def->singleLine || def->tag) {
        stops.Add('\r');
        stops.Add('\n');
      }
      if (top.nestOpen != 0) stops.Add(top.nestOpen);
    }
    if (data.prefix.active && data.prefix.definition != nullptr && !data.prefix.definition->expression.empty()) {
      stops.AddMeta(data.prefix.definition->lineBreak);
      if (!data.prefix.definition->alsoBreak.empty()) stops.Add(FromMacRoman(data.prefix.definition->alsoBreak[1]));
    }
    if (data.scopeDepth > 0) {
      const ParserScopeData& top = data.scopes[data.scopeDepth];
      if (top.tracking) {
        if (!top.trackOpen.empty()) stops.Add(FromMacRoman(top.trackOpen[1]));
        if (!top.trackClose.empty()) stops.Add(FromMacRoman(top.trackClose[1]));
      }
    }
  };
  if (data.pendingTag.definition != nullptr) {
    stops.Add('\r');
    stops.Add('\n');
  }
  const bool collecting = data.expression.active && !preprocessor_;
  if (collecting) {
    stops.AddMeta(data.expression.lineBreak);
    const SyntaxExpressionDataPtr def = data.expression.definition;
    if (def != nullptr && !def->alsoBreak.empty()) stops.Add(FromMacRoman(def->alsoBreak[1]));
  }
  AddRangeStops();
  if (stops.Full()) return false;

  const UniChar* units = text.data() - bufferBase;  // by absolute offset
  // A word being read takes its next characters; at anything else it ends,
  // and its end is handled.
  const bool wordPending = !st.word.empty();
  const bool wordsMayBeFree = !wordPending && st.wordSpan.location == -1 &&
                              !(index->hasAltPrefixes && fileSystem != nullptr);
  // Keywords, and words a prefix only colours, are coloured on the way
  // unless a callback watches the words.
  const bool actOnTheWay = destination.inspector == nullptr && destination.stateCallback == nullptr;
  // A range whose body holds nothing to act on is read on the way, where
  // nothing else waits for what its units or words could end.
  // In a block of this language inside another, what its close may begin at
  // is left to the handlers (see BlockCloseUnit).
  const bool onTheWay = actOnTheWay && !incremental && pauseAt < 0 && !data.expression.active &&
                        (!data.embeddedLanguage.active || BlockCloseUnit() != 0);
  // While an expression collects its text, a range in whose body it cannot
  // end is read on the way too, and its text collected (ReadQuietRange).
  const bool readsCollecting = collecting && actOnTheWay && !incremental && pauseAt < 0 &&
                               (!data.embeddedLanguage.active || BlockCloseUnit() != 0);
  // The units below 256 in one table: the library's classes, and the stops
  // of this state (to be tested with the unit after them). kDigit: a digit,
  // of which an all-digit word in the "empty" context is made.
  enum : UInt8 { kHeld = 32, kDigit = 64 };
  bool wordsMayBeQuiet;
  bool prefixTakesWord;
  bool rangesOnTheWay;
  // Where every word is only stepped over, the scan runs to the next unit
  // that may stop it without reading the words on the way (deadWords);
  // deadStops: the classes that stop it there.
  // deadContext: -1 until a word asks it.
  SInt8 deadContext;
  bool deadWords;
  UInt8 deadStops;
  // In a context where nothing may open at any stop (sealedContexts), the
  // dead scan runs on past the language's stops to what the state waits
  // for: the held units whose next unit may complete a text (deadStops is
  // then kHeld alone; fullDeadStops keeps the stops it had before).
  UInt8 fullDeadStops;
  bool sealed = false;
  // The held units of a sealed scan, to be compared eight at a time: none
  // when they are more than four (the scan then classes each unit).
  UniChar sealedUnits[4];
  int sealedCount = 0;
  // What the waiting prefix leaves to the scan: words stepped over, the
  // name right after its character (the name after "<") coloured on the
  // way when nothing else acts on it, ranges read on the way.
  const auto SetPrefixFlags = [&]() __attribute__((always_inline)) {
    const bool wordsMayWait = !data.prefix.active || (data.prefix.definition != nullptr &&
                                                      !data.prefix.definition->expression.empty());
    wordsMayBeQuiet = wordsMayBeFree && wordsMayWait;
    prefixTakesWord = false;
    if (wordsMayBeFree && actOnTheWay && data.prefix.active && data.prefix.definition != nullptr) {
      const SyntaxPrefixDataPtr def = data.prefix.definition;
      prefixTakesWord = def->expression.empty() && data.prefix.prefixName.empty() && !def->ignorePrefix &&
                        (def->actions & ~kPrefixActionsOnTheWay) == 0;
    }
    rangesOnTheWay = onTheWay && !(data.prefix.active && (data.prefix.definition == nullptr ||
                                                          data.prefix.definition->expression.empty()));
    deadContext = collecting ? 0 : -1;
    deadWords = !collecting && wordsMayBeQuiet && !prefixTakesWord;
    deadStops = UInt8(LibraryIndex::kStop | LibraryIndex::kPrefix | kHeld |
                      (emptyContext_ && !preprocessor_ && !noText_ ? kDigit : 0));
    fullDeadStops = deadStops;
    sealed = false;
  };
  // Asked with deadContext, once a word comes: whether words are only
  // stepped over here, and whether the context is sealed too.
  const auto DecideDead = [&]() -> bool {
    deadContext = WordsOnlySteppedOver(index) ? 1 : 0;
    if (deadContext > 0 && !index->sealedContexts.empty() && !data.prefix.active && !protectedContext_ &&
        !emptyContext_ && !preprocessor_) {
      const Str63& top = TopContext();
      for (const Str63& context : index->sealedContexts)
        if (SameText(context, top)) {
          sealed = true;
          deadStops = kHeld;
          // The units MarkStops holds (and a heredoc's line breaks), once
          // each.
          sealedCount = 0;
          const auto Hold = [&](UniChar u) {
            if (u >= 128 || sealedCount < 0) return;
            for (int i = 0; i < sealedCount; ++i)
              if (sealedUnits[i] == u) return;
            if (sealedCount == 4) sealedCount = -1;
            else sealedUnits[sealedCount++] = u;
          };
          for (int i = 0; i < stops.count; ++i) Hold(stops.units[i]);
          if (tagRange != nullptr) {
            Hold('\r');
            Hold('\n');
          }
          break;
        }
    }
    return deadContext > 0;
  };
  SetPrefixFlags();
  if (quietKindsSerial_ != index->serial) {
    std::memcpy(quietKinds_, index->unitClass, sizeof quietKinds_);
    for (int d = '0'; d <= '9'; ++d) quietKinds_[d] |= kDigit;
    quietKindsSerial_ = index->serial;
  }
  UInt8* const kinds = quietKinds_;
  const auto MarkStops = [&]() __attribute__((always_inline)) {
    for (int i = 0; i < stops.count; ++i)
      if (stops.units[i] < 256) kinds[stops.units[i]] |= kHeld;
    if (tagRange != nullptr) {
      kinds[size_t('\r')] |= kHeld;
      kinds[size_t('\n')] |= kHeld;
    }
  };
  const auto UnmarkStops = [&]() __attribute__((always_inline)) {
    for (int i = 0; i < stops.count; ++i)
      if (stops.units[i] < 256) kinds[stops.units[i]] &= UInt8(~kHeld);
    kinds[size_t('\r')] &= UInt8(~kHeld);
    kinds[size_t('\n')] &= UInt8(~kHeld);
  };
  MarkStops();
  constexpr UInt8 kEvent = LibraryIndex::kWord | LibraryIndex::kStop | kHeld;
  // A prefix starts on the way at a unit where nothing else acts, as
  // HandlePrefixBody starts it; the units that end it become stops.
  const auto PrefixOnTheWay = [&](SInt32 at) -> bool {
    const UniChar c = units[at];
    if (c >= 128 || data.prefix.active || (kinds[c] & (LibraryIndex::kWord | LibraryIndex::kLineBreak | kHeld)) != 0)
      return false;
    {
      const PrefixEntry* found = PrefixStartingAt(index, c);
      if (found == nullptr) return false;
      const PrefixEntry& entry = *found;
      const SyntaxPrefixDataPtr def = entry.definition;
      const bool waits = !def->expression.empty();
      if (waits) {
        if (stops.count + 3 > int(std::size(stops.units)) || def->lineBreak.empty() ||
            (def->lineBreak[1] >= 128 && MetaCharacterKind(def->lineBreak) == 0) ||
            (!def->alsoBreak.empty() && def->alsoBreak[1] >= 128))
          return false;
      }
      StartPrefix(entry, c, at, units[at + 1]);
      sealed = false;
      deadStops = fullDeadStops;
      const ParserPrefixData& pending = data.prefix;
      if (tracksNesting_) TrackNesting(at);
      if (waits) {
        const int had = stops.count;
        stops.AddMeta(def->lineBreak);
        if (!def->alsoBreak.empty()) stops.Add(FromMacRoman(def->alsoBreak[1]));
        for (int i = had; i < stops.count; ++i) kinds[stops.units[i]] |= kHeld;
      } else {
        wordsMayBeQuiet = false;
        deadWords = false;
        rangesOnTheWay = false;
        prefixTakesWord = wordsMayBeFree && pending.prefixName.empty() && !def->ignorePrefix &&
                          (def->actions & ~kPrefixActionsOnTheWay) == 0;
      }
      return true;
    }
  };
  bool wideStops = stops.AnyWide();
  SInt32 q = first;
  bool closedOnTheWay = false;
  bool lineStart = st.atLineStart;
  UniChar lastNonWord = st.lastNonWordChar;
  // A range opened or closed on the way, at q, changes the state: the scan
  // goes on after it with the stops and the flags a stretch begun there
  // would take. Only those of the range, the prefix and the scope change
  // (a block of another language, a tag or an expression waiting there
  // would have kept the range from opening or closing on the way), and
  // what the scan keeps of the text it passed is kept as it goes. Where
  // that state has too many stops to hold, the stretch ends there.
  for (;;) {
    bool changed = false;
    for (; q < limit; ++q) {
      const UniChar c = units[q];
      const UInt8 kind =
          c < 256 ? kinds[c] : UInt8(index->ClassOf(c) | (wideStops && stops.Has(c, 0xFFFF) ? kHeld : 0));
      if (deadWords && c < 128 && !(kind & deadStops) && (deadContext > 0 || (deadWords = DecideDead()))) {
        // Words here are only stepped over: the scan runs on to the next
        // unit that may stop it, back to the start of a word that unit may
        // belong to, and leaves what the units passed would have left.
        SInt32 r = q + 1;
        if (sealed) {
          // Past a held unit too where the text it may begin does not
          // follow: a unit of the language's stops would be quiet there.
          while (r < limit) {
#if defined(__SSE2__)
            // Eight units at a time to the next that is held or past ASCII.
            if (sealedCount >= 0) {
              while (r + 8 <= limit) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + r));
                __m128i hit = _mm_cmpeq_epi16(_mm_srli_epi16(v, 7), _mm_setzero_si128());
                hit = _mm_xor_si128(hit, _mm_set1_epi16(-1));
                for (int i = 0; i < sealedCount; ++i)
                  hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, _mm_set1_epi16(short(sealedUnits[i]))));
                const int mask = _mm_movemask_epi8(hit);
                if (mask != 0) {
                  r += std::countr_zero(unsigned(mask)) / 2;
                  break;
                }
                r += 8;
              }
              if (r >= limit) break;
            }
#endif
            const UniChar u = units[r];
            if (u >= 128) break;
            const UInt8 k = kinds[u];
            if ((k & kHeld) && ((k & LibraryIndex::kWord) || stops.Has(u, units[r + 1]) ||
                                (tagRange != nullptr && TagMayFollow(*tagRange, units, r, limit))))
              break;
            ++r;
          }
        } else {
          while (r < limit) {
            const UniChar u = units[r];
            if (u >= 128 || (kinds[u] & deadStops)) break;
            ++r;
          }
        }
        SInt32 b = r;
        if (r >= limit || units[r] >= 128 || (kinds[units[r]] & LibraryIndex::kWord))
          while (b > q && (kinds[units[b - 1]] & LibraryIndex::kWord)) --b;
        if (b > q) {
          // The line start follows the last unit that is not a blank.
          SInt32 i = b - 1;
          while (i >= q && (kinds[units[i]] & LibraryIndex::kBlank)) --i;
          if (i >= q) lineStart = (kinds[units[i]] & LibraryIndex::kLineBreak) != 0;
          // The last unit that is not a word character, and the last word.
          i = b - 1;
          while (i >= q && (kinds[units[i]] & LibraryIndex::kWord)) --i;
          if (i >= q) lastNonWord = units[i];
          SInt32 wordEnd = i + 1 < b ? b : -1;
          if (wordEnd < 0) {
            while (i >= q && !(kinds[units[i]] & LibraryIndex::kWord)) --i;
            if (i >= q) {
              wordEnd = i + 1;
              while (i >= q && (kinds[units[i]] & LibraryIndex::kWord)) --i;
            }
          }
          if (wordEnd >= 0) {
            const SInt32 wordStart = i + 1;
            const int n = int(std::min<SInt32>(wordEnd - wordStart, 63));
            static_assert(sizeof st.previousWord.s == 64, "a word of 63 bytes and its length");
            NarrowUnits(units + wordStart, n, n <= 56 && wordStart + ((n + 7) & ~7) <= limit, st.previousWord.s + 1);
            st.previousWord.SetLength(n);
            st.previousWordSpan = CFRangeMake(wordStart - bufferBase, wordEnd - bufferBase);
          }
          q = b - 1;
          continue;
        }
      }
      if (kind & LibraryIndex::kWord) {
        // Inside a word only the word grows; its last character is handled.
        // The run is found first, its first 63 characters taken as the word
        // on the way (Mac Roman, the form words take), then taken whole.
        // Its first 63 units are taken as bytes on the way; read eight bytes
        // at a time, the bytes past the word are zeros.
        unsigned char bytes[64 + 8];
        // The previous word is the buffer's first bytes, cut to the word (what
        // lies past its length is no part of it): sixteen for a short word.
        const auto SetPreviousWord = [&st](const unsigned char* from, int length) {
          static_assert(sizeof st.previousWord.s == 64, "a word of 63 bytes and its length");
          if (length <= 16) std::memcpy(st.previousWord.s + 1, from, 16);
          else std::memcpy(st.previousWord.s + 1, from, 63);
          st.previousWord.SetLength(length);
        };
        bytes[0] = static_cast<unsigned char>(c);
        UniChar high = c;
        SInt32 end = q + 1;
        const SInt32 taken = std::min(limit + 1, q + 63);
        bool ended = false;
#if defined(__SSE2__)
        // Eight ASCII units at a time are narrowed at once, then classed byte
        // by byte; the bytes past the word are zeroed below.
        while (end + 8 <= taken) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + end));
          if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(v, 7), _mm_setzero_si128())) != 0xFFFF) break;
          const __m128i narrow = _mm_packus_epi16(v, v);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + (end - q)), narrow);
          UInt64 eight = UInt64(_mm_cvtsi128_si64(narrow));
          int k = 0;
          while (k < 8 && (kinds[eight & 0xFF] & LibraryIndex::kWord)) {
            eight >>= 8;
            ++k;
          }
          end += k;
          if (k < 8) {
            ended = true;
            break;
          }
        }
#endif
        for (; !ended && end < taken; ++end) {
          const UniChar v = units[end];
          if (v >= 128) {
            if (!(v < 256 ? (kinds[v] & LibraryIndex::kWord) : library->wordCharacters.test(v))) break;
            high |= v;
          } else if (!(kinds[v] & LibraryIndex::kWord)) {
            break;
          }
          bytes[end - q] = static_cast<unsigned char>(v);
        }
        if (end == taken)
          for (; end <= limit; ++end) {
            const UniChar v = units[end];
            if (!(v < 256 ? (kinds[v] & LibraryIndex::kWord) : library->wordCharacters.test(v))) break;
          }
        const int n = int(std::min<SInt32>(end - q, 63));
        if (high >= 128)
          for (int i = 0; i < n; ++i) bytes[i] = ToMacRoman(units[q + i]);
        std::memset(bytes + n, 0, 8);
        // A whole word no handler acts on is stepped over too, leaving what
        // its end would have left: the previous word, the line start gone.
        // A prefix waiting for the end of its line, and an expression that
        // collects its text, do nothing else with a word: such a word is
        // stepped over too when nothing else acts on it (the expression takes
        // it into its text).
        // A word that begins with a prefix character ("$total") is taken
        // too when the prefix it makes only colours it.
        // Further on ("</span" after "<") the prefix colours it all the
        // same, and the word is what it would be without it: plain, or a
        // keyword coloured after the prefix.
        SyntaxKeywordDataPtr keyword = nullptr;
        const bool adjacent = q - bufferBase == data.prefix.span.location + 1;
        if (prefixTakesWord && end <= limit &&
            (adjacent ? WordNamesNothing(index, bytes, n, units[end - 1])
                      : QuietWord(index, bytes, n, units[end - 1], q, keyword) > 0 || keyword != nullptr)) {
          if (!fromController && streaming && end - 1 + kParserLookahead > fileInserted_)
            EnsureLoaded(end - 1 + kParserLookahead);
          const SyntaxPrefixDataPtr def = data.prefix.definition;
          const CFRange span = CFRangeMake(data.prefix.span.location, end - bufferBase);
          // A prefix that only colours has nothing more to do than end
          // where there is no text to colour; one that names a symbol (a
          // class selector) enters it all the same.
          if (source.controller != nullptr || (def->actions & ~(UInt32(1) << kSyntaxActionStyle)) != 0) {
            // The prefix's text and the word, cut at 63 (zeros after).
            Str63 name;
            {
              const int had = data.prefix.prefix.len();
              const int more = std::min(n, 63 - had);
              for (int i = 1; i <= had; ++i) name.s[i] = data.prefix.prefix.s[i];
              for (int i = 0; i < more; ++i) name.s[had + 1 + i] = bytes[i];
              name.s[0] = static_cast<unsigned char>(had + more);
            }
            ResetRecord(data.prefix);
            ApplyDefinitionAction(name, span, data.scopeDepth, *def);
          } else {
            ResetRecord(data.prefix);
          }
          // Its keyword, if any, gives way to the prefix.
          if (adjacent) prefixWordAt_ = q;
          if (keyword != nullptr && source.controller != nullptr)
            ApplyRangeStyle(keyword->styleData, CFRangeMake(q - bufferBase, end - bufferBase));
          if (collecting) data.expression.collected += Str63::FromBytes(bytes, n);
          SetPreviousWord(bytes, n);
          st.previousWordSpan = CFRangeMake(q - bufferBase, end - bufferBase);
          lineStart = false;
          q = end - 1;
          prefixTakesWord = false;
          wordsMayBeQuiet = wordsMayBeFree;
          deadWords = deadContext != 0 && wordsMayBeQuiet;
          rangesOnTheWay = onTheWay;
          continue;
        }
        SyntaxPrefixDataPtr prefix = nullptr;
        bool prefixQuiet = !(kind & LibraryIndex::kPrefix);
        if (!prefixQuiet && end <= limit && wordsMayBeQuiet && actOnTheWay && !data.prefix.active)
          prefix = WordPrefixOnTheWay(index, c, bytes, n, lineStart, prefixQuiet);
        int quiet = 0;
        if (end <= limit && wordsMayBeQuiet && (prefixQuiet || prefix != nullptr) &&
            ((quiet = QuietWord(index, bytes, n, units[end - 1], q, keyword, lineStart)) > 0 ||
             (keyword != nullptr && actOnTheWay) || (quiet < 0 && actOnTheWay && prefix == nullptr))) {
          // The prefix and a keyword colour it as its end would, once a
          // file's text has reached the controller as far as it would have;
          // so does a number's colour or an indexed symbol's.
          if (prefix != nullptr || keyword != nullptr || quiet < 0) {
            if (!fromController && streaming && end - 1 + kParserLookahead > fileInserted_)
              EnsureLoaded(end - 1 + kParserLookahead);
          }
          // Both only colour.
          if (source.controller != nullptr) {
            if (prefix != nullptr)
              ApplyDefinitionAction(Str63::FromBytes(bytes, n), CFRangeMake(q - bufferBase, end - bufferBase),
                                    data.scopeDepth, *prefix);
            if (keyword != nullptr) ApplyRangeStyle(keyword->styleData, CFRangeMake(q - bufferBase, end - bufferBase));
            else if (quiet < 0 && prefix == nullptr)
              ApplyWordSlot(quiet, CFRangeMake(q - bufferBase, end - bufferBase));
          }
          if (collecting) data.expression.collected += Str63::FromBytes(bytes, n);
          SetPreviousWord(bytes, n);
          st.previousWordSpan = CFRangeMake(q - bufferBase, end - bufferBase);
          lineStart = false;
          q = end - 1;
          continue;
        }
        const SInt32 last = std::min(end - 1, limit);
        if (last > q && st.wordSpan.location == -1) st.wordSpan.location = q - bufferBase;
        const int had = st.word.len();
        const int take = std::min<int>(int(last - q), 63 - had);
        if (take > 0) {
          std::memcpy(st.word.s + 1 + had, bytes, size_t(take));
          st.word.SetLength(had + take);
        }
        q = last;
        break;
      }
      if (wordPending) break;
      if (!(kind & kEvent) && !collecting) {
        // A run of units that are neither word characters nor stops: only
        // the last of them, and the last that is not a blank, leave a trace.
        // The line start follows the last that is not a blank: set by a
        // line break, cleared by anything else, kept when all are blanks.
        SInt32 r = q + 1;
        SInt32 solid = c < 256 && (kinds[c] & LibraryIndex::kBlank) ? -1 : q;
        while (r < limit) {
          const UniChar u = units[r];
          if (u >= 256) break;
          const UInt8 t = kinds[u];
          if (t & kEvent) break;
          solid = (t & LibraryIndex::kBlank) ? solid : r;
          ++r;
        }
        lastNonWord = units[r - 1];
        if (solid >= 0) lineStart = units[solid] < 256 && (kinds[units[solid]] & LibraryIndex::kLineBreak) != 0;
        q = r - 1;
        continue;
      }
      if ((kind & kHeld) &&
          (stops.Has(c, units[q + 1]) || (tagRange != nullptr && TagMayFollow(*tagRange, units, q, limit)))) {
        // The open range's close: the scan goes on in the state it leaves.
        if (onTheWay && data.rangeDepth > 0 && CloseRangeOnTheWay(index, units, q, limit)) {
          lastNonWord = c;
          if (kind & LibraryIndex::kLineBreak) lineStart = true;
          else if (!(kind & LibraryIndex::kBlank)) lineStart = false;
          changed = true;
          break;
        }
        // A bracket the scope counts.
        if (onTheWay && data.scopeDepth > 0 && CountBracketOnTheWay(index, units, q, lastNonWord)) {
          lastNonWord = c;
          if (!(kind & LibraryIndex::kBlank)) lineStart = false;
          continue;
        }
        // Held for a prefix alone: one that cannot match ends there, one
        // that has ended is gone.
        if (!onTheWay || StopsOtherwise(index, c)) break;
        if (EndsHopelessPrefix(c)) {
          EndHopelessPrefix(q);
        } else if (data.prefix.active) {
          break;
        }
        lastNonWord = c;
        if (kind & LibraryIndex::kLineBreak) lineStart = true;
        else if (!(kind & LibraryIndex::kBlank)) lineStart = false;
        continue;
      }
      if (kind & LibraryIndex::kStop) {
        // A conditional or contextual stop below 256 where its test fails
        // is stepped over like any other character.
        bool quiet = false;
        if (c < 256) {
          if (index->conditional.test(c) &&
              !ConditionalStopHolds(index->conditions[size_t(c)], units, q, st.previousWord,
                                    SInt32(st.previousWordSpan.length) + bufferBase)) {
            quiet = true;
          } else if (index->contextual.test(c) && !(emptyContext_ && index->opensInEmpty.test(c))) {
            st.lastNonWordChar = lastNonWord;
            quiet = !MayOpenHere(c);
          }
        }
        if (!quiet) {
          SInt32 close;
          bool none = false;
          const bool readsHere = onTheWay || (readsCollecting && !data.prefix.active);
          const SyntaxRangeDataPtr def = readsHere && wordsMayBeFree && !(kind & kHeld)
                                             ? RangeOpeningAt(index, kinds, units, q, limit, none)
                                             : nullptr;
          // The body of a range that opens at a unit a prefix may start at
          // is that prefix's: it is opened and read on.
          if (def != nullptr && (rangesOnTheWay || !onTheWay) && wordsMayBeQuiet && !(kind & LibraryIndex::kPrefix) &&
              ReadQuietRange(index, def, kinds, LibraryIndex::kStop | LibraryIndex::kPrefix | kHeld, units, q, limit,
                             close)) {
            lastNonWord = units[close];
            lineStart = units[close] == '\r' || units[close] == '\n';
            q = close;
            continue;
          }
          if (def != nullptr && onTheWay && OpenRangeOnTheWay(index, def, units, q)) {
            lastNonWord = c;
            lineStart = false;
            changed = true;
            break;
          }
          if (none && onTheWay && PrefixOnTheWay(q)) {
            lastNonWord = c;
            if (kind & LibraryIndex::kLineBreak) lineStart = true;
            else if (!(kind & LibraryIndex::kBlank)) lineStart = false;
            continue;
          }
          break;
        }
      }
      lastNonWord = c;
      if (kind & LibraryIndex::kLineBreak) lineStart = true;
      else if (!(kind & LibraryIndex::kBlank)) lineStart = false;
      if (collecting && c != 0) data.expression.collected += ToMacRoman(c);
    }
    UnmarkStops();
    if (!changed) break;
    stops.Clear();
    tagRange = nullptr;
    AddRangeStops();
    if (stops.Full()) {
      q += textTail_;
      textTail_ = 0;
      closedOnTheWay = true;
      break;
    }
    MarkStops();
    wideStops = stops.AnyWide();
    SetPrefixFlags();
    // Past the other units of a text of more than one read there.
    q += 1 + textTail_;
    textTail_ = 0;
  }
  st.lastNonWordChar = lastNonWord;
  st.atLineStart = lineStart;
  nextIsWord_ = false;
  skip_ = q - st.absoluteOffset - (closedOnTheWay ? 0 : 1);
  return closedOnTheWay;
}

void TSyntaxParserProcess::SkipCharacters(SInt32 count) {
  if (count <= 0) return;
  // Never past the last character: the end position is always visited.
  const SInt32 room = textEnd - 1 - (state.absoluteOffset + skip_);
  if (count > room) count = room;
  if (count > 0) skip_ += count;
}

void TSyntaxParserProcess::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  processState = kParserStateFinished;
  TSyntaxParserController* controller = source.controller;
  if (descriptor != nullptr && parent != nullptr && parent->descriptor != nullptr)
    IndexAppendHeaders(parent->descriptor, descriptor);
  // Styles and scope spans still recorded when the text ends are applied,
  // not dropped.
  DumpStyleRanges();
  DumpScopeRanges();
  if (controller != nullptr) {
    ResetThrough(std::min(state.absoluteOffset + 1, textEnd));
    if (nestedSince_ >= 0) controller->MarkNested(CFRangeMake(nestedSince_, textEnd));
    nestedSince_ = -1;
    if (marksScopes_)
      controller->MarkScopes(CFRangeMake(scopeMarkFrom_, std::min(state.absoluteOffset + 1, textEnd)), scopeMark_);
    marksScopes_ = false;
  }
  if (!incremental) {
    FinishDescriptor();
    Notify(kSyntaxParserNotifyFinished, nullptr);
    if (controller != nullptr) controller->Redraw();
    if (source.document != nullptr) source.document->Loaded();
  }
  if (controller != nullptr) controller->Prepare(true);
  Release();
}

void TSyntaxParserProcess::FinishDescriptor() {
  if (descriptor == nullptr || incremental) return;
  IndexSetDescriptorDate(descriptor, descriptorDate_);
  IndexSymbolsDone(descriptor);
}

// ---------------------------------------------------------------------------
// Contexts, tests and character access

void TSyntaxParserProcess::SetContext(const Str63& name) {
  if (state.contextDepth >= kParserStackDepth) state.context[kParserStackDepth] = name;
  else state.context[++state.contextDepth] = name;
  preprocessor_ = IsText(TopContext(), kPreprocessorName);
  emptyContext_ = IsText(TopContext(), kEmptyName);
  protectedContext_ = IsText(TopContext(), kProtectedName);
}

// A definition's context, put as the Str63 made of it would be: its bytes,
// and zeros after them (with no copy made first).
void TSyntaxParserProcess::SetContext(const Str15& name) { SetContextHere(name); }

// The same, in place where the scan opens a range on the way.
[[gnu::always_inline]] inline void TSyntaxParserProcess::SetContextHere(const Str15& name) {
  const Str63& slot = PutContextHere(name);
  preprocessor_ = IsText(slot, kPreprocessorName);
  emptyContext_ = IsText(slot, kEmptyName);
  protectedContext_ = IsText(slot, kProtectedName);
}

// The context put on the stack, its flags left to the caller (a range's
// facts know them).
[[gnu::always_inline]] inline Str63& TSyntaxParserProcess::PutContextHere(const Str15& name) {
  Str63& slot = state.contextDepth >= kParserStackDepth ? state.context[kParserStackDepth]
                                                        : state.context[++state.contextDepth];
  const int n = name.len();
  UInt64 lo, hi;
  std::memcpy(&lo, name.s, 8);
  std::memcpy(&hi, name.s + 8, 8);
  if constexpr (std::endian::native == std::endian::little) {
    // The length byte and n bytes after it are kept.
    if (n < 7) {
      lo &= (UInt64(1) << (8 * (n + 1))) - 1;
      hi = 0;
    } else if (n < 15) {
      hi &= (UInt64(1) << (8 * (n - 7))) - 1;
    }
    std::memcpy(slot.s, &lo, 8);
    std::memcpy(slot.s + 8, &hi, 8);
    std::memset(slot.s + 16, 0, sizeof slot.s - 16);
  } else {
    std::memset(slot.s, 0, sizeof slot.s);
    slot.s[0] = static_cast<unsigned char>(n);
    for (int i = 1; i <= n; ++i) slot.s[i] = name.s[i];
  }
  return slot;
}
void TSyntaxParserProcess::ClearContext() { ClearContextHere(); }


UniChar TSyntaxParserProcess::GetCharacterAtOffset(SInt16 n) {
  const SInt32 absolute = state.absoluteOffset + n;
  if (absolute < 0 || absolute >= textEnd) return 0;
  if (absolute >= bufferBase + SInt32(text.size())) EnsureLoaded(absolute + 1);
  return At(absolute - bufferBase);
}

Boolean TSyntaxParserProcess::ValidWordCharacter(UniChar c) { return SyntaxLibraryIsWordCharacter(library, c); }

bool TSyntaxParserProcess::Matches(SInt32 bufferOffset, const Str15& s) const {
  const int n = s.len();
  if (n == 0) return false;
  if (bufferBase + bufferOffset + n > textEnd) return false;
  if (bufferOffset >= 0 && size_t(bufferOffset) + size_t(n) <= text.size()) {
    const UniChar* here = text.data() + bufferOffset;
    for (int i = 0; i < n; ++i)
      if (here[i] != FromMacRoman(s[i + 1])) return false;
    return true;
  }
  for (int i = 0; i < n; ++i)
    if (At(bufferOffset + i) != FromMacRoman(s[i + 1])) return false;
  return true;
}

UInt64 TSyntaxParserProcess::HashCurrentWord() const { return HashWord(state.word.data() + 1, size_t(state.word.len())); }

Boolean TSyntaxParserProcess::ValidStringOffset(const Str15& s) {
  if (s.empty()) return false;  // an empty text would match everywhere
  if (SameText(s, state.word)) return true;
  if (s[1] != '\\') {
    // A literal text: it starts with the current character (the common
    // miss), and the rest is compared in place.
    if (FromMacRoman(s[1]) != state.character) return false;
    const int n = s.len();
    const SInt32 at = state.offset;
    if (bufferBase + at + n > textEnd) return false;
    if (at < 0 || size_t(at) + size_t(n) > text.size()) return Matches(at, s);
    const UniChar* here = text.data() + at;
    for (int i = 2; i <= n; ++i)
      if (here[i - 1] != FromMacRoman(s[i])) return false;
    return true;
  }
  switch (MetaCharacterKind(s)) {
    case 'r':
      return state.lineBreak;
    case 'f':
      return state.atEnd;
    case 't':
      return state.character == 9;
    default:
      break;
  }
  return Matches(state.offset, s);
}

Boolean TSyntaxParserProcess::ValidOffsetMetaCharacter(const MetaCharacterString& meta) {
  switch (MetaCharacterKind(meta)) {
    case 'r':
      return state.lineBreak;
    case 'f':
      return state.atEnd;
    case 't':
      return state.nonWord && state.character == 9;
    default:
      break;
  }
  return state.nonWord && !meta.empty() && state.character == FromMacRoman(meta[1]);
}

Str255 TSyntaxParserProcess::TextRange(SInt32 first, SInt32 last) const {
  Str255 r;
  if (first < 0) first = 0;
  // At most 255 characters, none at or past the text's end; those not
  // brought in yet read as zeros.
  last = std::min({last, textEnd - bufferBase - 1, first + 254});
  if (last < first) return r;
  const SInt32 loaded = std::min(last + 1, SInt32(text.size()));
  int n = 0;
  for (SInt32 i = first; i < loaded; ++i) r.s[++n] = ToMacRoman(text[size_t(i)]);
  for (SInt32 i = std::max(first, loaded); i <= last; ++i) r.s[++n] = 0;
  r.SetLength(n);
  return r;
}

// ---------------------------------------------------------------------------
// Styles and scope spans

void TSyntaxParserProcess::ApplyRangeStyle(const SyntaxStyleData& style, CFRange span) {
  if (source.controller == nullptr || style.styleIndex <= 0) return;
  StyleSpan(style.style, style.protectStyle, span);
}

void TSyntaxParserProcess::ApplySlotStyle(SInt16 slot, CFRange span) {
  if (source.controller == nullptr) return;
  static const ExtendedTextStyle kNoLook{};
  StyleSpan(library != nullptr && slot >= 1 && slot <= kSyntaxStyleSlots ? library->styles[slot] : kNoLook, false,
            span);
}

void TSyntaxParserProcess::StyleSpan(const ExtendedTextStyle& look, Boolean protect, CFRange span) {
  // Spans never reach past the text (a close text assumed at the end).
  const SInt32 limit = textEnd - bufferBase;
  if (span.length > limit) span.length = limit;
  if (span.location < 0) span.location = 0;
  if (span.length < span.location) return;
  if (state.deferStyles) {
    styledRanges_.push_back(ParserStyledRange{span, &look, protect});
    return;
  }
  TSyntaxParserController* controller = source.controller;
  if (resetEnd_ >= 0) ResetBefore(SInt32(span.location) + bufferBase, SInt32(span.length) + bufferBase);
  controller->StyleRange(span, look);
  if (protect) controller->ProtectRange(span);
}

// Only the gap before a write is reset: the written characters take their
// new style over the old one.
void TSyntaxParserProcess::ResetBefore(SInt32 absoluteStart, SInt32 absoluteEnd) {
  if (resetEnd_ < 0 || absoluteEnd <= resetEnd_) return;
  ResetThrough(absoluteStart);
  resetEnd_ = std::min(absoluteEnd, textEnd);
}

void TSyntaxParserProcess::ResetThrough(SInt32 absoluteEnd) {
  if (resetEnd_ < 0 || absoluteEnd <= resetEnd_ || source.controller == nullptr) return;
  source.controller->ResetRange(CFRangeMake(resetEnd_, absoluteEnd));
  resetEnd_ = absoluteEnd;
}

// The marks a later re-parse compares its state with. The characters a
// nested stretch covers are reset first, so that no later reset wipes the
// mark.
void TSyntaxParserProcess::TrackNesting(SInt32 position) {
  if (!Plain()) {
    if (nestedSince_ < 0) nestedSince_ = position;
    return;
  }
  if (nestedSince_ < 0) return;
  ResetThrough(position);
  source.controller->MarkNested(CFRangeMake(nestedSince_, position));
  nestedSince_ = -1;
}

// Scopes are told apart by where they opened and how deep their brackets
// are, scope blocks by how many are open and where the innermost opened:
// enough to see the stack change from one character to the next, without
// packing it at every character.
UInt64 TSyntaxParserProcess::ScopePrint() const {
  UInt64 print = UInt64(data.scopeDepth) + 1;
  for (SInt16 level = 1; level <= data.scopeDepth; ++level) {
    const ParserScopeData& scope = data.scopes[level];
    print = (print ^ (UInt64(UInt32(scope.span.location)) << 16 ^ UInt64(UInt16(scope.nesting)))) *
            0x9E3779B97F4A7C15ull;
  }
  if (data.scopeBlockDepth > 0)
    print = (print ^ (UInt64(UInt32(data.scopeBlocks[data.scopeBlockDepth].span.location)) << 16 ^
                      UInt64(UInt16(data.scopeBlockDepth)))) *
            0x9E3779B97F4A7C15ull;
  return print;
}

// The scope blocks first, outermost first: their count, then per block its
// word (a length and the bytes) and the level of the scope it closes. Then
// per scope, outermost first: its name and its symbol's name (each a length
// and the bytes), its bracket depth and the context depth it opened in.
// Scopes that no longer fit are left out, the innermost first.
Str255 TSyntaxParserProcess::PackScopes() const {
  Str255 packed;
  packed += static_cast<unsigned char>(0);
  for (SInt16 level = 1; level <= data.scopeBlockDepth; ++level) {
    const ParserScopeBlockData& block = data.scopeBlocks[level];
    if (packed.len() + 2 + block.blockName.len() > 255) break;
    packed += static_cast<unsigned char>(block.blockName.len());
    packed += block.blockName;
    packed += static_cast<unsigned char>(std::clamp<SInt16>(block.scopeLevel, 0, 255));
    ++packed[1];
  }
  for (SInt16 level = 1; level <= data.scopeDepth; ++level) {
    const ParserScopeData& scope = data.scopes[level];
    const int need = 4 + scope.scopeName.len() + scope.symbolName.len();
    if (packed.len() + need > 255) break;
    packed += static_cast<unsigned char>(scope.scopeName.len());
    packed += scope.scopeName;
    packed += static_cast<unsigned char>(scope.symbolName.len());
    packed += scope.symbolName;
    packed += static_cast<unsigned char>(std::clamp<SInt16>(scope.nesting, 0, 255));
    packed += static_cast<unsigned char>(std::clamp<SInt16>(scope.contextDepth, 0, 255));
  }
  // Nothing open packs as nothing.
  if (packed.len() == 1) packed.Clear();
  return packed;
}

// The stack after the character at position is new: the characters since
// the last change had the old one after them.
void TSyntaxParserProcess::TrackScopes(SInt32 position) {
  const UInt64 print = ScopePrint();
  if (print == scopePrint_) return;
  source.controller->MarkScopes(CFRangeMake(scopeMarkFrom_, position), scopeMark_);
  scopePrint_ = print;
  scopeMark_ = PackScopes();
  scopeMarkFrom_ = position;
}

// The definition that opens scopes of that name in the library in force: a
// scope of its own, else a declaration that opens one.
SyntaxStandardDataPtr TSyntaxParserProcess::FindScopeDefinition(const Str63& scopeName) {
  if (library == nullptr || scopeName.empty()) return nullptr;
  const WordEntry* entry = Index()->words.Find(scopeName.view());
  if (entry == nullptr) return nullptr;
  if (!entry->scopes.empty()) return entry->scopes.front();
  for (SyntaxExpressionDataPtr def : entry->expressions)
    if (SyntaxActionsContain(def->actions, kSyntaxActionScopeBlock) ||
        SyntaxActionsContain(def->actions, kSyntaxActionScope))
      return def;
  return nullptr;
}

void TSyntaxParserProcess::SeedScopes(const Str255& packed) {
  const int n = packed.len();
  if (n == 0) return;
  int i = 1;
  const int blocks = packed[i++];
  const LibraryIndex* index = library != nullptr ? Index() : nullptr;
  // A pack that does not read takes no scopes after its blocks.
  for (int b = 0; b < blocks; ++b) {
    const int nameLength = i <= n ? packed[i++] : 0;
    if (i > n || nameLength > 31 || i + nameLength > n || data.scopeBlockDepth >= kParserStackDepth) {
      i = n + 1;
      break;
    }
    const Str31 name = Str31::FromBytes(packed.s + i, size_t(nameLength));
    i += nameLength;
    const SInt16 scopeLevel = packed[i++];
    // The block closes as the definition that opens it says (the first
    // one when none does any more).
    SyntaxScopeBlockDataPtr definition = nullptr;
    if (index != nullptr && !index->scopeBlocks.empty()) {
      const UInt64 hash = HashWord(name.view());
      definition = index->scopeBlocks.front().definition;
      for (const ScopeBlockEntry& entry : index->scopeBlocks)
        if (entry.open.ContainsWord(name.view(), hash) || entry.openNewline.ContainsWord(name.view(), hash)) {
          definition = entry.definition;
          break;
        }
    }
    ParserScopeBlockData& block = data.scopeBlocks[++data.scopeBlockDepth];
    block = ParserScopeBlockData();
    block.blockName = name;
    block.span = CFRangeMake(-1, 0);
    block.definition = definition;
    block.scopeLevel = scopeLevel;
  }
  while (i <= n) {
    Str63 scopeName, symbolName;
    const int nameLength = packed[i++];
    if (nameLength > 63 || i + nameLength > n + 1) break;
    scopeName = Str63::FromBytes(packed.s + i, size_t(nameLength));
    i += nameLength;
    if (i > n) break;
    const int symbolLength = packed[i++];
    if (symbolLength > 63 || i + symbolLength + 2 > n + 1) break;
    symbolName = Str63::FromBytes(packed.s + i, size_t(symbolLength));
    i += symbolLength;
    const SInt16 nesting = packed[i++];
    const SInt16 contextDepth = packed[i++];
    if (!PushScope()) break;
    ParserScopeData& scope = data.scopes[data.scopeDepth];
    scope.scopeName = scopeName;
    scope.symbolName = symbolName;
    scope.contextDepth = contextDepth;
    scope.definition = FindScopeDefinition(scopeName);
    scope.symbol = fileSystem != nullptr && !symbolName.empty() ? IndexGetSymbol(fileSystem, symbolName.view()) : nullptr;
    if (scope.definition != nullptr) SetScopeRangeTracking(data.scopeDepth, scope.symbol, *scope.definition);
    scope.nesting = nesting;
  }
  // A block ties only to a scope that came along.
  for (SInt16 level = 1; level <= data.scopeBlockDepth; ++level)
    if (data.scopeBlocks[level].scopeLevel > data.scopeDepth) data.scopeBlocks[level].scopeLevel = 0;
}

void TSyntaxParserProcess::DumpStyleRanges() {
  state.deferStyles = false;
  TSyntaxParserController* controller = source.controller;
  if (controller != nullptr) {
    for (auto it = styledRanges_.rbegin(); it != styledRanges_.rend(); ++it) {
      if (resetEnd_ >= 0) ResetBefore(SInt32(it->span.location) + bufferBase, SInt32(it->span.length) + bufferBase);
      controller->StyleRange(it->span, *it->look);
      if (it->protect) controller->ProtectRange(it->span);
    }
  }
  styledRanges_.clear();
}

void TSyntaxParserProcess::AppendScopeDump(SymbolInfoPtr symbol, CFRange span) {
  scopeRanges_.push_back(ParserScopeRange{span, symbol});
}

void TSyntaxParserProcess::DumpScopeRanges() {
  TSyntaxParserController* controller = source.controller;
  if (controller != nullptr) {
    for (auto it = scopeRanges_.rbegin(); it != scopeRanges_.rend(); ++it)
      if (it->symbol != nullptr) controller->ApplySymbol(it->span, it->symbol);
  }
  scopeRanges_.clear();
}

void TSyntaxParserProcess::ClearSpans() {
  DumpStyleRanges();
  DumpScopeRanges();
  state.contextDepth = 0;
  SetContext(kContextEmpty);
  for (SInt16 i = 1; i <= data.rangeDepth; ++i) data.ranges[i] = ParserRangeData();
  data.rangeDepth = 0;
  data.pendingTag = ParserRangeData();
  for (SInt16 i = 1; i <= data.scopeDepth; ++i) data.scopes[i] = ParserScopeData();
  data.scopeDepth = 0;
}

void TSyntaxParserProcess::HandleCustomClass() {
  if (handlers == nullptr) return;
  const CFIndex count = CFArrayGetCount(handlers);
  for (CFIndex i = 0; i < count; ++i) {
    auto* handler = static_cast<TSyntaxParserHandler*>(const_cast<void*>(CFArrayGetValueAtIndex(handlers, i)));
    handler->process = this;
    handler->state = state;
    handler->HandleState();
  }
}

// ---------------------------------------------------------------------------
// Custom-class handlers

Str63 TSyntaxParserHandler::GetContext() {
  if (process == nullptr) return Str63();
  SInt16 depth = state.contextDepth;
  if (depth < 1) depth = 1;
  if (depth > kParserStackDepth) depth = kParserStackDepth;
  return process->state.context[depth];
}

Str63 TSyntaxParserHandler::GetScope() {
  if (process == nullptr || process->data.scopeDepth == 0) return Str63();
  return process->data.scopes[process->data.scopeDepth].scopeName;
}

SyntaxCustomDataPtr TSyntaxParserHandler::GetDefinition(const Str255& name) {
  if (process == nullptr || process->library == nullptr || process->library->customs == nullptr) return nullptr;
  const CFIndex count = CFArrayGetCount(process->library->customs);
  for (CFIndex i = 0; i < count; ++i) {
    auto* def = static_cast<SyntaxCustomDataPtr>(const_cast<void*>(CFArrayGetValueAtIndex(process->library->customs, i)));
    if (def != nullptr && def->definitionName == name) return def;
  }
  return nullptr;
}

Str63 TSyntaxParserHandler::GetScopeBlock() {
  if (process == nullptr || process->data.scopeBlockDepth == 0) return Str63();
  return process->data.scopeBlocks[process->data.scopeBlockDepth].blockName;
}

UniChar TSyntaxParserHandler::GetRelativeCharacter(SInt16 n) {
  return process != nullptr ? process->GetCharacterAtOffset(n) : UniChar(0);
}

void TSyntaxParserHandler::CloseScopeBlock() {
  if (process == nullptr || process->data.scopeBlockDepth == 0) return;
  process->data.scopeBlocks[process->data.scopeBlockDepth--] = ParserScopeBlockData();
}

void TSyntaxParserHandler::CloseScope() {
  if (process == nullptr || process->data.scopeDepth == 0) return;
  process->data.scopes[process->data.scopeDepth--] = ParserScopeData();
}

void TSyntaxParserHandler::OpenScope(const Str63& name, SymbolInfoPtr symbol) {
  if (process == nullptr || process->data.scopeDepth >= kParserStackDepth) return;
  ParserScopeData& scope = process->data.scopes[++process->data.scopeDepth];
  scope = ParserScopeData();
  scope.scopeName = name;
  scope.symbol = symbol;
  scope.contextDepth = process->state.contextDepth;
}

void TSyntaxParserHandler::PrintLocation() {
  if (process == nullptr) return;
  std::fprintf(stderr, "---------- PARSER LOCATION ----------\n");
  std::string around;
  for (SInt16 n = -60; n <= 60; ++n) {
    const UniChar c = process->GetCharacterAtOffset(n);
    around += c == 0 ? ' ' : char(ToMacRoman(c));
  }
  std::fprintf(stderr, "%s\n", around.c_str());
}

void TSyntaxParserHandler::PrintState() {
  std::fprintf(stderr, "---------- PARSER STATE ----------\n");
  std::fprintf(stderr, "word: %s\n", state.word.str().c_str());
  std::fprintf(stderr, "trailing word: %s\n", state.word.str().c_str());
}

SInt16 TSyntaxParserHandler::HandleState() { return 1; }
