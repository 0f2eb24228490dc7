// The text engine's input: typed text and keys, clicks, activation, the edit
// commands, the pasteboard, drags, and files.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "EventTargetInternal.h"
#include "HIView.h"
#include "MacMemory.h"
#include "MacWindows.h"
#include "WEFileCodec.h"
#include "WEInternal.h"

using namespace we;

namespace {

// Short aliases for the modifier-key masks that HandleKey, WETextInput and WEReceiveDrag test.
constexpr UInt32 kCmd = kCmdKey, kShift = kShiftKey, kOption = kOptionKey;

// WESave passes the save option's end-of-line bits straight to the codec as a line ending, and
// WELoadTextFile stores the codec's ending in the engine. That only works while the two sets of
// values agree, which this check enforces at compile time.
static_assert(weEndOfLineCR == UInt32(weLineEndingCR) && weEndOfLineLF == UInt32(weLineEndingLF) &&
                  weEndOfLineCRLF == UInt32(weLineEndingCRLF),
              "the engine's line endings are the codec's");

// Read-only text still handles moves, scrolling, copy and select-all. Only the commands and keys
// that change the text test this.
bool Editable(WEReference we) { return !we->Feature(weFReadOnly); }

void AutoScroll(WEReference we) {
  if (we->Feature(weFAutoScroll)) ScrollToSelection(we);
}

// The anchor is the fixed end of the selection, so the end that moves is the other one. With
// anchor 5 and selection 5..9 this answers 9. With anchor 9 and selection 5..9 it answers 5.
SInt32 ActiveEnd(WEReference we) { return we->sel.anchor == we->sel.start ? we->sel.end : we->sel.start; }

bool HighSurrogate(UniChar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool LowSurrogate(UniChar c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Steps back one character, treating a surrogate pair as one. For text [H, L] and p = 2, p drops
// to 1; L sits at 1 and H at 0, so it drops to 0. It never goes below 0.
SInt32 PrevChar(WEReference we, SInt32 p) {
  if (p <= 0) return 0;
  --p;
  if (p > 0 && LowSurrogate(we->text.ValueAt(p)) && HighSurrogate(we->text.ValueAt(p - 1))) --p;
  return p;
}

// The forward twin of PrevChar. For [H, L] and p = 0, p goes to 1; then L at 1 follows H at 0, so
// it goes to 2. The result never passes the text's length.
SInt32 NextChar(WEReference we, SInt32 p) {
  const SInt32 n = Length(we);
  if (p >= n) return n;
  ++p;
  if (p < n && LowSurrogate(we->text.ValueAt(p)) && HighSurrogate(we->text.ValueAt(p - 1))) ++p;
  return p;
}

// Skips any non-word characters before p, then the word before them, and lands on that word's
// first character. From the end of "ab  cd" (p = 6) it skips nothing, then "cd", and lands on 4.
SInt32 PrevWord(WEReference we, SInt32 p) {
  while (p > 0 && !IsWordClass(CharClass(we->text.ValueAt(p - 1)))) --p;
  while (p > 0 && IsWordClass(CharClass(we->text.ValueAt(p - 1)))) --p;
  return p;
}

// Mirrors PrevWord. It skips non-word characters and then one word, landing just past the word.
// From 2 in "ab  cd" it skips the two spaces, then "cd", and ends at 6.
SInt32 NextWord(WEReference we, SInt32 p) {
  const SInt32 n = Length(we);
  while (p < n && !IsWordClass(CharClass(we->text.ValueAt(p)))) ++p;
  while (p < n && IsWordClass(CharClass(we->text.ValueAt(p)))) ++p;
  return p;
}

// Line breaks from outside (LF, CR LF) become the engine's CR.
std::vector<UniChar> ToCR(const UniChar* chars, size_t count) {
  // A CR followed by LF is dropped so that the LF alone becomes one CR. A lone CR is kept.
  // "a\r\nb\n" becomes a, CR, b, CR, which is four characters.
  std::vector<UniChar> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (chars[i] == 13 && i + 1 < count && chars[i + 1] == 10) continue;
    out.push_back(chars[i] == 10 ? 13 : chars[i]);
  }
  return out;
}

void UserReplace(WEReference we, SInt32 start, SInt32 end, const UniChar* chars, SInt32 count, WEActionKind kind,
                 bool typing) {
  // Typing passes true, so a run of keystrokes stays in one open typing action. Any other user
  // change closes that action first.
  if (!typing) CloseTyping(we);
  BeginImplicit(we, kind);
  // The replacement leaves the insertion point after the new text before it
  // reports the change, so a hook that moves it (an auto-indent) has the
  // last word.
  Replace(we, start, end, chars, count, nullptr, typing);
  EndImplicit(we);
  // Clears the column kept for up/down moves, so the next vertical move starts from the caret's
  // new horizontal place.
  we->preferredX = -1;
  // The key's rows are drawn with the layout the change and its report
  // left (see RedrawEdit).
  SettleEdit(we);
}

// Extending keeps the anchor and moves only the other end. Without extending, the selection
// collapses to an insertion point at the offset.
void MoveTo(WEReference we, SInt32 offset, bool extend) {
  if (extend)
    SetSelectionInternal(we, we->sel.anchor, offset);
  else
    SetSelectionInternal(we, offset, offset);
  AutoScroll(we);
}

// Where a move up or down starts: the point and line height of the active end
// (of the selection's end it goes towards, when not extending); answers the
// column the move keeps, taking the point's own when none is kept yet.
SInt32 VerticalStart(WEReference we, bool down, bool extend, LongPt* pt, SInt16* lh) {
  // Without extending, a down move starts from the selection's end and an up move from its start.
  // So a selection collapses towards the direction of travel.
  const SInt32 from = extend ? ActiveEnd(we) : (down ? we->sel.end : we->sel.start);
  WEGetPoint(from, 1, pt, lh, we);
  // A negative value means no column is kept. The first vertical move in a series records the
  // current point's horizontal position, and later moves reuse it.
  if (we->preferredX < 0) we->preferredX = pt->h;
  return we->preferredX;
}

void VerticalMove(WEReference we, bool down, bool extend) {
  LongPt pt{};
  SInt16 lh = 0;
  const SInt32 keep = VerticalStart(we, down, extend, &pt, &lh);
  // The target is one pixel below the line when going down (point plus line height plus one), or
  // one pixel above the point when going up, at the kept column.
  LongPt target{down ? pt.v + lh + 1 : pt.v - 1, keep};
  SInt32 offset;
  LongRect dest;
  WEGetDestRect(&dest, we);
  // A target above the destination's top goes to the text's start, and one past its bottom goes to
  // the end. So up on the first line reaches offset 0, and down on the last line reaches the
  // length.
  if (!down && target.v < dest.top)
    offset = 0;
  else if (down && target.v >= dest.bottom)
    offset = Length(we);
  else
    offset = WEGetOffset(&target, nullptr, we);
  MoveTo(we, offset, extend);
  // Stored again after the move so that repeated up/down presses stay in the original column, even
  // through short lines.
  we->preferredX = keep;
}

// Option-page up/down: the view scrolls a page and the caret goes with it,
// keeping its place on the screen (and its column).
void PageMove(WEReference we, bool down, bool extend) {
  // A page is the view's height less 10 pixels, with a minimum of 1. A view 400 pixels tall pages
  // by 390.
  const SInt32 page = std::max<SInt32>(1, we->view.bottom - we->view.top - 10);
  LongPt pt{};
  SInt16 lh = 0;
  const SInt32 keep = VerticalStart(we, down, extend, &pt, &lh);
  LongRect dest;
  WEGetDestRect(&dest, we);
  // Aims at the middle of the active line, moved by one page. This is the point whose place on
  // screen the caret keeps once the view has scrolled by the same amount.
  const SInt32 v = pt.v + lh / 2 + (down ? page : -page);
  SInt32 offset;
  if (v < dest.top) {
    offset = 0;
  } else if (v >= dest.bottom) {
    offset = Length(we);
  } else {
    LongPt target{v, keep};
    offset = WEGetOffset(&target, nullptr, we);
  }
  // A negative scroll moves the text up, which reveals what lies below. So paging down scrolls by
  // minus a page.
  ScrollBy(we, down ? -page : page);
  MoveTo(we, offset, extend);
  we->preferredX = keep;
}

OSStatus HandleKey(WEReference we, UniChar key, UInt32 modifiers) {
  const bool extend = modifiers & kShift;
  const bool word = modifiers & kOption;
  const bool line = modifiers & kCmd;
  switch (key) {
    case 28: case 29: {  // left, right
      const bool left = key == 28;
      we->preferredX = -1;
      // A plain left or right with a selection collapses it to the edge in that direction, without
      // moving a further character.
      if (!extend && we->sel.start != we->sel.end && !word && !line) {
        MoveTo(we, left ? we->sel.start : we->sel.end, false);
        return noErr;
      }
      SInt32 p = extend ? ActiveEnd(we) : (left ? we->sel.start : we->sel.end);
      if (line) {
        // Command-left/right goes to the ends of the caret's line. The line's end is stepped back
        // before its trailing CR so the caret stays on that line. For a line holding "ab" plus CR
        // starting at 10, the next line starts at 13, so the end is 12.
        const SInt32 l = we->lines.PartitionOf(p);
        SInt32 end = we->lines.Start(l + 1);
        if (end > we->lines.Start(l) && we->text.ValueAt(end - 1) == 13) --end;
        p = left ? we->lines.Start(l) : end;
      } else if (word) {
        p = left ? PrevWord(we, p) : NextWord(we, p);
      } else {
        p = left ? PrevChar(we, p) : NextChar(we, p);
      }
      MoveTo(we, p, extend);
      return noErr;
    }
    case 30: case 31:  // up, down
      if (line) {
        we->preferredX = -1;
        // Command-up/down jumps to the very start or end of the text and drops any kept column.
        MoveTo(we, key == 30 ? 0 : Length(we), extend);
      } else {
        VerticalMove(we, key == 31, extend);
      }
      return noErr;
    // Half the range is big enough to reach either end, because ScrollBy clamps the scroll. It
    // also stays clear of overflow when added to the destination's top.
    case 1: ScrollBy(we, INT32_MAX / 2); return noErr;   // home: to the top
    case 4: ScrollBy(we, -INT32_MAX / 2); return noErr;  // end: to the bottom
    case 11: case 12:  // page up, page down: with option the caret goes along
      // With option or shift, the caret travels with the page. Otherwise only the view scrolls,
      // and the selection stays where it was.
      if (word || extend)
        PageMove(we, key == 12, extend);
      else
        ScrollBy(we, (key == 11 ? 1 : -1) * std::max<SInt32>(1, we->view.bottom - we->view.top - 10));
      return noErr;
    case 8: case 127: {  // backspace, forward delete
      if (!Editable(we)) return noErr;
      SInt32 s = we->sel.start, e = we->sel.end;
      // With an empty selection, backspace takes the character (or, with option, the word) before
      // the caret. Forward delete takes the one after it. With a selection, both delete exactly
      // the selection.
      if (s == e) {
        if (key == 8)
          s = word ? PrevWord(we, s) : PrevChar(we, s);
        else
          e = word ? NextWord(we, e) : NextChar(we, e);
      }
      // At the start of the text, backspace leaves s equal to e, so nothing is replaced and no
      // undo step is made.
      if (s != e) UserReplace(we, s, e, nullptr, 0, weAKTyping, true);
      AutoScroll(we);
      return noErr;
    }
  }
  // Any other key is left for the caller or for WETextInput to treat as text.
  return eventNotHandledErr;
}

OSStatus TextInputHandler(EventHandlerCallRef, EventRef event, void* userData) {
  // userData is the engine instance that WESetEventTarget installed with this handler.
  auto* we = static_cast<WEReference>(userData);
  if (GetEventClass(event) != kEventClassTextInput || GetEventKind(event) != kEventTextInputUnicodeForKeyEvent)
    return eventNotHandledErr;
  // The first call asks only for the byte size. A size below one UTF-16 unit means there is no
  // text, and the event is passed on.
  ByteCount size = 0;
  if (GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, 0, &size, nullptr) != noErr ||
      size < sizeof(UniChar))
    return eventNotHandledErr;
  std::vector<UniChar> chars(size / sizeof(UniChar));
  GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, chars.size() * sizeof(UniChar),
                    nullptr, chars.data());
  UInt32 keyCode = 0, modifiers = 0;
  EventRef raw = nullptr;
  // The key code and modifiers come from the keyboard event the text was made from. When there is
  // none, both stay 0, so no modifier-dependent moves apply.
  if (GetEventParameter(event, kEventParamTextInputSendKeyboardEvent, typeEventRef, nullptr, sizeof raw, nullptr,
                        &raw) == noErr &&
      raw != nullptr) {
    GetEventParameter(raw, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode, nullptr, &keyCode);
    GetEventParameter(raw, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  }
  return WETextInput(chars.data(), UniCharCount(chars.size()), keyCode, modifiers, we);
}

// --- Pasteboard ------------------------------------------------------------------------

const CFStringRef kUTF16Flavor = CFStringMakeConstantUTF8("public.utf16-plain-text");
const CFStringRef kUTF8Flavor = CFStringMakeConstantUTF8("public.utf8-plain-text");

// Created once, on first use, and shared by every instance. If creation fails, it stays null, and
// PasteboardText then reports no text.
PasteboardRef Clipboard() {
  static PasteboardRef clipboard = [] {
    PasteboardRef p = nullptr;
    PasteboardCreate(kPasteboardClipboard, &p);
    return p;
  }();
  return clipboard;
}

// Items are numbered from 1. The first item carrying UTF-16 text wins. Otherwise the first item
// whose UTF-8 decodes wins. UTF-16 data with an odd byte count loses its last byte.
bool PasteboardText(PasteboardRef pb, std::vector<UniChar>* out) {
  if (pb == nullptr) return false;
  // Brings the local view of the pasteboard up to date with changes other applications made since
  // the last read.
  PasteboardSynchronize(pb);
  ItemCount count = 0;
  if (PasteboardGetItemCount(pb, &count) != noErr) return false;
  for (CFIndex i = 1; i <= CFIndex(count); ++i) {
    PasteboardItemID item = nullptr;
    if (PasteboardGetItemIdentifier(pb, i, &item) != noErr) continue;
    CFDataRef data = nullptr;
    if (PasteboardCopyItemFlavorData(pb, item, kUTF16Flavor, &data) == noErr && data) {
      const CFIndex n = CFDataGetLength(data) / 2;
      out->resize(size_t(n));
      if (n > 0) std::memcpy(out->data(), CFDataGetBytePtr(data), size_t(n) * 2);
      CFRelease(data);
      return true;
    }
    if (PasteboardCopyItemFlavorData(pb, item, kUTF8Flavor, &data) == noErr && data) {
      CFStringRef s = CFStringCreateWithBytes(nullptr, CFDataGetBytePtr(data), CFDataGetLength(data),
                                              kCFStringEncodingUTF8, false);
      CFRelease(data);
      if (s == nullptr) continue;
      out->resize(size_t(CFStringGetLength(s)));
      CFStringGetCharacters(s, CFRangeMake(0, CFIndex(out->size())), out->data());
      CFRelease(s);
      return true;
    }
  }
  return false;
}

// --- Files -----------------------------------------------------------------------------

// A file's bytes, read into one block of its size (not cleared first).
struct FileBytes {
  // The deleter matches the std::realloc path in Reserve.
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> data;
  size_t size = 0;
  size_t capacity = 0;
  // Grows only. It answers true without change when n already fits. Bytes up to size are kept
  // across the growth. On failure, the old block and capacity are untouched and it answers false.
  bool Reserve(size_t n) {
    if (n <= capacity) return true;
    char* p = nullptr;
    // Blocks of at least kLargeBlock come from AllocateLargeBlock. That is a fresh block, so the
    // bytes held so far are copied over before the old block is released.
    if (n >= kLargeBlock) {
      p = static_cast<char*>(AllocateLargeBlock(n));
      if (p != nullptr && size > 0) std::memcpy(p, data.get(), size);
      if (p != nullptr) data.reset(p);
    } else {
      p = static_cast<char*>(std::realloc(data.get(), n));
      // realloc may already have moved the data, so the old pointer is released without being
      // freed before the new one is adopted.
      if (p != nullptr) (void)data.release(), data.reset(p);
    }
    if (p == nullptr) return false;
    capacity = n;
    return true;
  }
};

bool ReadFile(const FSRef* ref, FileBytes* out, OSStatus* status) {
  UInt8 path[4096];
  // The path is built into a fixed 4096-byte buffer. A path that does not fit fails here with the
  // status FSRefMakePath gives.
  if ((*status = FSRefMakePath(ref, path, sizeof path)) != noErr) return false;
  // Only a regular file (a link to a device or a pipe is refused), and no
  // more of it than its size when opened.
  int fd = -1;
  struct stat info {};
  if ((*status = FSOpenRegularFile(reinterpret_cast<const char*>(path), O_RDONLY, &fd, &info)) != noErr) {
    // Open failures other than not-a-file and permission errors are all reported as
    // file-not-found.
    if (*status != notAFileErr && *status != permErr) *status = fnfErr;
    return false;
  }
  // Files of 2^31 bytes or more are refused as out of memory. This keeps every size within the
  // SInt32 offsets the engine uses.
  if (info.st_size >= (off_t(1) << 31)) {
    close(fd);
    *status = memFullErr;
    return false;
  }
  const size_t expected = size_t(info.st_size);
  // One byte beyond the file's size is reserved. The read asks for no more than the size reported
  // when the file was opened.
  if (!out->Reserve(expected + 1)) {
    close(fd);
    *status = memFullErr;
    return false;
  }
  size_t count = 0;
  *status = FSReadOpenFile(fd, out->data.get(), expected, &count);
  close(fd);
  if (*status != noErr) {
    *status = ioErr;
    return false;
  }
  // The size is what was actually read, which can be less than the size when the file was opened
  // if the file shrank in between.
  out->size = count;
  return true;
}

// The file is replaced at once: a failure or a crash during the save leaves
// its old contents whole.
OSStatus WriteFile(const FSRef* ref, const std::string& bytes) {
  return FSRefWriteFileAtomically(ref, bytes.data(), bytes.size());
}

// Builds an engine style from a codec style, storing only what differs from a plain style, and
// answers the interned style's index.
UInt32 StyleFromCodec(WEReference we, const WECodecStyle& cs) {
  we::Style s;
  if (!cs.fontName.empty()) {
    unsigned char name[256];
    // A name past 255 bytes is cut before a whole character, never inside one.
    size_t n = std::min<size_t>(cs.fontName.size(), 255);
    while (n > 0 && n < cs.fontName.size() && (UInt8(cs.fontName[n]) & 0xC0) == 0x80) --n;
    name[0] = UInt8(n);
    std::memcpy(name + 1, cs.fontName.data(), n);
    const FMFontFamily family = FMGetFontFamilyFromName(name);
    // An unknown family name leaves the style without a font entry.
    if (family != kInvalidFontFamily) s.Set('font', std::string(reinterpret_cast<const char*>(&family), 2));
  }
  // A size of exactly 12<<16 is not stored. Any other size is stored as its four raw bytes.
  if (cs.size != (12 << 16)) s.Set('ptsz', std::string(reinterpret_cast<const char*>(&cs.size), 4));
  // Black (all channels zero) is not stored. Other colours are stored as the six raw bytes of the
  // RGB colour.
  if (cs.color.red || cs.color.green || cs.color.blue)
    s.Set('colr', std::string(reinterpret_cast<const char*>(&cs.color), 6));
  if (cs.bold) s.Set('bold', std::string(1, '\1'));
  if (cs.italic) s.Set('ital', std::string(1, '\1'));
  if (cs.underline) s.Set('undl', std::string(1, '\1'));
  return InternStyle(we, s);
}

// The reverse of StyleFromCodec. Missing entries leave the codec's defaults, and short entries are
// ignored.
WECodecStyle CodecFromStyle(WEReference we, UInt32 index) {
  WECodecStyle cs;
  const we::StyleView s = we->styles[index];
  // The family stays 4 when the style has no usable font entry. If the family has no name,
  // fontName stays empty.
  SInt16 family = 4;
  if (const we::StyleValue v = s.Find('font'); v && v->size() >= 2) std::memcpy(&family, v->data(), 2);
  unsigned char name[256] = {};
  if (FMGetFontFamilyName(family, name)) cs.fontName.assign(reinterpret_cast<const char*>(name + 1), name[0]);
  if (const we::StyleValue v = s.Find('ptsz'); v && v->size() >= 4) std::memcpy(&cs.size, v->data(), 4);
  if (const we::StyleValue v = s.Find('colr'); v && v->size() >= 6) std::memcpy(&cs.color, v->data(), 6);
  auto flag = [&](FourCharCode tag) {
    const we::StyleValue v = s.Find(tag);
    // A flag counts as set only when its entry exists, is non-empty and its first byte is
    // non-zero.
    return v && !v->empty() && (*v)[0] != 0;
  };
  cs.bold = flag('bold');
  cs.italic = flag('ital');
  cs.underline = flag('undl');
  return cs;
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal

namespace we {

// Clamps the scroll so the text can never be moved past either end of the view.
void ScrollBy(WEReference we, SInt32 dv) {
  LongRect dest;
  WEGetDestRect(&dest, we);
  const SInt32 viewHeight = we->view.bottom - we->view.top;
  // Keep the destination between its top at the view's top and its bottom at the view's bottom.
  const SInt32 minTop = std::min(we->view.top, we->view.top - ((dest.bottom - dest.top) - viewHeight));
  const SInt32 newTop = std::clamp(dest.top + dv, minTop, we->view.top);
  WEScroll(0, newTop - dest.top, we);
}

// Each item's flavours are tried in the order listed, and the first one read becomes the text.
// Items with none of them go to the host's hook. If no item gives text, the answer is false.
bool DragText(DragRef drag, std::vector<UniChar>* out, WEReference we) {
  UInt16 items = 0;
  if (CountDragItems(drag, &items) != noErr) return false;
  for (UInt16 i = 1; i <= items; ++i) {
    DragItemRef item = 0;
    if (GetDragItemReferenceNumber(drag, i, &item) != noErr) continue;
    for (FlavorType type : {FlavorType('utxt'), FlavorType('utf8'), FlavorType('TEXT'), FlavorType('RTF ')}) {
      Size size = 0;
      // A flavour the item lacks, or a negative size, moves on to the next flavour.
      if (GetFlavorDataSize(drag, item, type, &size) != noErr || size < 0) continue;
      std::string bytes(size_t(size), '\0');
      if (size > 0 && GetFlavorData(drag, item, type, bytes.data(), &size, 0) != noErr) continue;
      // GetFlavorData reports how many bytes it wrote, so the buffer is cut to that count.
      bytes.resize(size_t(size));
      if (type == 'utxt') {
        out->resize(bytes.size() / 2);
        std::memcpy(out->data(), bytes.data(), out->size() * 2);
      } else if (type == 'RTF ') {
        // Styled text dropped in: its characters (the drop takes the style
        // of where it lands, as typed text does).
        WECodecText doc;
        if (WEReadRTF(bytes.data(), bytes.size(), doc) != noErr) continue;
        out->assign(doc.text.begin(), doc.text.end());
      } else {
        // 'utf8' is decoded as UTF-8 and 'TEXT' as Mac Roman. Bytes that do not decode move on to
        // the next flavour.
        CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                                CFIndex(bytes.size()),
                                                type == 'utf8' ? kCFStringEncodingUTF8 : kCFStringEncodingMacRoman,
                                                false);
        if (s == nullptr) continue;
        out->resize(size_t(CFStringGetLength(s)));
        CFStringGetCharacters(s, CFRangeMake(0, CFIndex(out->size())), out->data());
        CFRelease(s);
      }
      return true;
    }
    // No flavour the engine reads: the host's hook may supply the item as
    // UTF-16 text.
    if (we && we->translateDragHook) {
      Handle h = NewHandle(0);
      if (h == nullptr) continue;
      // The hook fills the handle with UTF-16 data. Fewer than two bytes count as no text, and any
      // odd last byte is dropped.
      const bool got = we->translateDragHook(drag, item, 'utxt', h, we) == noErr && GetHandleSize(h) >= 2;
      if (got) {
        out->resize(size_t(GetHandleSize(h)) / 2);
        std::memcpy(out->data(), *h, out->size() * 2);
      }
      DisposeHandle(h);
      if (got) return true;
    }
  }
  return false;
}

// The drop point (global) in the root view's coordinates.
bool DropOffset(WEReference we, DragRef drag, SInt32* outOffset) {
  Point mouse{0, 0};
  if (GetDragMouse(drag, &mouse, nullptr) != noErr) return false;
  // Without a view or window, the mouse point stays in global coordinates. The current port is
  // saved and restored around the conversion, so the caller's drawing port is unchanged.
  if (we->hiView) {
    if (WindowRef window = HIViewGetWindow(we->hiView)) {
      GrafPtr saved = nullptr;
      GetPort(&saved);
      SetPortWindowPort(window);
      GlobalToLocal(&mouse);
      SetPort(saved);
    }
  }
  LongPt pt{};
  WEPointToLongPoint(mouse, &pt);
  *outOffset = WEGetOffset(&pt, nullptr, we);
  return true;
}

// Removes the installed text-input handler, if any. Calling it twice is harmless because the
// handle is cleared.
void EventsDispose(WEReference we) {
  if (we->targetHandler) RemoveEventHandler(we->targetHandler);
  we->targetHandler = nullptr;
}

}  // namespace we

// ---------------------------------------------------------------------------
// Typing

OSStatus WETextInput(const UniChar* inText, UniCharCount inCount, UInt32 inKeyCode, UInt32 inModifiers,
                     WEReference we) {
  // A null text with a zero count is allowed and does nothing.
  if (we == nullptr || (inText == nullptr && inCount > 0)) return paramErr;
  if (inCount == 0) return noErr;
  // Keys that only move or scroll are not text: the filter hears typing.
  if (inCount == 1) {
    const UniChar k = inText[0];
    // Home, end, page up/down and the arrows move or scroll, so they skip the filter hook. Escape,
    // function keys, help and NUL go unhandled, which leaves them for other handlers.
    if (k == 1 || k == 4 || k == 11 || k == 12 || (k >= 28 && k <= 31)) return HandleKey(we, k, inModifiers);
    if (k == 27 || k == 16 || k == 5 || k == 0) return eventNotHandledErr;
  }
  std::vector<UniChar> text(inText, inText + inCount);
  // The filter hook sees the typed text in a handle and may rewrite or empty it. If it answers
  // true, it has handled the keystroke itself and nothing is inserted.
  if (we->filterHook) {
    Handle h = NewHandle(Size(text.size() * sizeof(UniChar)));
    if (h == nullptr) return memFullErr;
    std::memcpy(*h, text.data(), text.size() * sizeof(UniChar));
    const Boolean consumed = we->filterHook(nullptr, h, inModifiers, inKeyCode, we);
    const Size size = GetHandleSize(h);
    text.assign(reinterpret_cast<UniChar*>(*h), reinterpret_cast<UniChar*>(*h) + (size > 0 ? size / 2 : 0));
    DisposeHandle(h);
    if (consumed) return noErr;
    if (text.empty()) return noErr;
  }
  // Backspace and forward delete are checked after the filter, so the hook can remap or swallow
  // them.
  if (text.size() == 1 && (text[0] == 8 || text[0] == 127)) return HandleKey(we, text[0], inModifiers);
  if (!Editable(we)) return noErr;
  // Enter types a line break; other control characters are not text.
  std::vector<UniChar> typed;
  typed.reserve(text.size());
  for (UniChar c : ToCR(text.data(), text.size())) {
    // Enter (3) becomes a line break. Other control characters below 0x20 except CR and tab are
    // dropped, and so is DEL (0x7F). Text reduced to nothing inserts nothing.
    if (c == 3) c = 13;
    if (c < 0x20 && c != 13 && c != 9) continue;
    if (c == 0x7F) continue;
    typed.push_back(c);
  }
  if (typed.empty()) return noErr;
  // Typed text replaces the selection and leaves the insertion point after it.
  UserReplace(we, we->sel.start, we->sel.end, typed.data(), SInt32(typed.size()), weAKTyping, true);
  AutoScroll(we);
  return noErr;
}

OSStatus WESetEventTarget(EventTargetRef inTarget, OptionBits inEventClasses, WEReference we) {
  if (we == nullptr) return paramErr;
  // Any handler on the previous target is removed first, so re-targeting never leaves two handlers
  // calling into this instance.
  EventsDispose(we);
  we->target = inTarget;
  we->hiView = nullptr;
  if (inTarget == nullptr) return noErr;
  // The view behind the target, when it is one, is redrawn after changes.
  auto* owner = static_cast<HIViewRef>(EventTargetGetOwner(inTarget));
  // The owner is taken as the view only when the target is that view's own event target. For other
  // targets, hiView stays null.
  if (owner && HIViewGetEventTarget(owner) == inTarget) we->hiView = owner;
  // Text-input events are the only class handled here. Without that bit, the target is recorded
  // but no handler is installed.
  if (inEventClasses & weTextInputEvents) {
    static const EventTypeSpec kTypes[] = {{kEventClassTextInput, kEventTextInputUnicodeForKeyEvent}};
    return InstallEventHandler(inTarget, TextInputHandler, 1, kTypes, we, &we->targetHandler);
  }
  return noErr;
}

// ---------------------------------------------------------------------------
// Activation

OSStatus WEActivate(WEReference we) {
  if (we == nullptr) return paramErr;
  // Only a real change restarts or stops the caret's blinking and redraws, so repeated calls cost
  // nothing.
  if (!we->active) {
    we->active = true;
    BlinkStart(we);
    Redraw(we);
  }
  return noErr;
}

OSStatus WEDeactivate(WEReference we) {
  if (we == nullptr) return paramErr;
  if (we->active) {
    we->active = false;
    BlinkStop(we);
    Redraw(we);
  }
  return noErr;
}

Boolean WEIsActive(WEReference we) { return we && we->active; }

// ---------------------------------------------------------------------------
// Commands

OSStatus WEProcessHICommand(const HICommand* inCommand, WEReference we) {
  if (we == nullptr || inCommand == nullptr) return paramErr;
  switch (inCommand->commandID) {
    // Undo and redo are refused on read-only text with weReadOnlyErr, and copy and select-all
    // still work. Commands not listed go back unhandled.
    case kHICommandUndo: return Editable(we) ? WEUndo(we) : weReadOnlyErr;
    case kHICommandRedo: return Editable(we) ? WERedo(we) : weReadOnlyErr;
    case kHICommandCopy: return WECopyToPasteboard(kCurrentSelection, kCurrentSelection, nullptr, we);
    case kHICommandCut: {
      if (!Editable(we)) return weReadOnlyErr;
      // Cutting an empty selection does nothing. If the copy fails, its status is returned and the
      // text is left as it was.
      if (we->sel.start == we->sel.end) return noErr;
      if (OSStatus s = WECopyToPasteboard(kCurrentSelection, kCurrentSelection, nullptr, we); s != noErr) return s;
      CloseTyping(we);
      // The deletion is one undoable cut step, kept separate from any typing in progress.
      BeginImplicit(we, weAKCut);
      Replace(we, we->sel.start, we->sel.end, nullptr, 0, nullptr, false);
      EndImplicit(we);
      AutoScroll(we);
      return noErr;
    }
    case kHICommandPaste:
      if (!Editable(we)) return weReadOnlyErr;
      return WEPasteFromPasteboard(nullptr, we);
    case kHICommandClear:
      if (!Editable(we)) return weReadOnlyErr;
      return WEDelete(we);
    case kHICommandSelectAll:
      WESetSelection(0, Length(we), we);
      return noErr;
  }
  return eventNotHandledErr;
}

// ---------------------------------------------------------------------------
// Pasteboard

Boolean WECanPaste(WEReference we) {
  // Only tests whether the shared clipboard holds readable text. The text is read into a throwaway
  // buffer.
  if (we == nullptr || !Editable(we)) return false;
  std::vector<UniChar> text;
  return PasteboardText(Clipboard(), &text);
}

OSStatus WECopyToPasteboard(SInt32 inStart, SInt32 inEnd, PasteboardRef inPasteboard, WEReference we) {
  if (we == nullptr) return paramErr;
  PasteboardRef pb = inPasteboard ? inPasteboard : Clipboard();
  if (pb == nullptr) return paramErr;
  // kCurrentSelection takes that end from the selection. Explicit ends are used as given, and
  // swapped if reversed.
  SInt32 start = inStart == kCurrentSelection ? we->sel.start : inStart;
  SInt32 end = inEnd == kCurrentSelection ? we->sel.end : inEnd;
  if (start > end) std::swap(start, end);
  std::u16string chars = Copy(we, start, end);
  for (auto& c : chars)
    if (c == 13) c = 10;  // the desktop's line breaks
  // The pasteboard is cleared before writing. A failure here leaves it as it was and is returned.
  if (OSStatus s = PasteboardClear(pb); s != noErr) return s;
  CFDataRef utf16 = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(chars.data()), CFIndex(chars.size() * 2));
  const std::string utf8 = ToUTF8(chars);
  CFDataRef utf8Data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(utf8.data()), CFIndex(utf8.size()));
  // A single item, with ID 1, carries both the UTF-16 and the UTF-8 flavour of the same text. The
  // UTF-8 flavour is added only if the UTF-16 one went in.
  auto item = reinterpret_cast<PasteboardItemID>(uintptr_t(1));
  OSStatus status = PasteboardPutItemFlavor(pb, item, kUTF16Flavor, utf16, kPasteboardFlavorNoFlags);
  if (status == noErr) status = PasteboardPutItemFlavor(pb, item, kUTF8Flavor, utf8Data, kPasteboardFlavorNoFlags);
  if (utf16) CFRelease(utf16);
  if (utf8Data) CFRelease(utf8Data);
  return status;
}

OSStatus WEPasteFromPasteboard(PasteboardRef inPasteboard, WEReference we) {
  if (we == nullptr) return paramErr;
  std::vector<UniChar> text;
  // With no pasteboard given, the clipboard is read. A pasteboard with no readable text gives
  // weUnsupportedFlavorErr.
  if (!PasteboardText(inPasteboard ? inPasteboard : Clipboard(), &text)) return weUnsupportedFlavorErr;
  const std::vector<UniChar> chars = ToCR(text.data(), text.size());
  // Pasting nothing over an insertion point makes no undo step. Pasting nothing over a selection
  // deletes it.
  if (chars.empty() && we->sel.start == we->sel.end) return noErr;
  UserReplace(we, we->sel.start, we->sel.end, chars.data(), SInt32(chars.size()), weAKPaste, false);
  AutoScroll(we);
  return noErr;
}

// ---------------------------------------------------------------------------
// Drags

OSStatus WETrackDrag(DragTrackingMessage inMessage, DragRef inDrag, WEReference we) {
  if (we == nullptr || inDrag == nullptr) return paramErr;
  if (!Editable(we) || !we->Feature(weFDragAndDrop)) return dragNotAcceptedErr;
  std::vector<UniChar> text;
  if (!DragText(inDrag, &text, we)) return dragNotAcceptedErr;
  // Only while the drag is inside the window is the view scrolled, one line height at a time, when
  // the drop point lies above or below it.
  if (inMessage == kDragTrackingInWindow || inMessage == kDragTrackingEnterWindow) {
    SInt32 offset = 0;
    if (DropOffset(we, inDrag, &offset) && we->Feature(weFAutoScroll)) {
      // Bring the drop point into view while the drag rests near an edge.
      LongPt pt{};
      SInt16 lh = 0;
      WEGetPoint(offset, 1, &pt, &lh, we);
      if (pt.v < we->view.top || pt.v + lh > we->view.bottom) ScrollBy(we, pt.v < we->view.top ? lh : -lh);
    }
  }
  return noErr;
}

OSStatus WEReceiveDrag(DragRef inDrag, WEReference we) {
  if (we == nullptr || inDrag == nullptr) return paramErr;
  if (!Editable(we) || !we->Feature(weFDragAndDrop)) return dragNotAcceptedErr;
  std::vector<UniChar> text;
  if (!DragText(inDrag, &text, we)) return dragNotAcceptedErr;
  // When the drop point cannot be read, the text goes in at the selection's end.
  SInt32 offset = we->sel.end;
  DropOffset(we, inDrag, &offset);
  const std::vector<UniChar> chars = ToCR(text.data(), text.size());
  if (chars.empty()) return noErr;
  SInt16 modifiers = 0;
  GetDragModifiers(inDrag, &modifiers, nullptr, nullptr);
  // Option makes the drop a copy, and the action is reported back to the drag so the source can
  // tell.
  const bool copy = (UInt16(modifiers) & kOption) != 0;
  SetDragDropAction(inDrag, copy ? kDragActionCopy : kDragActionMove);
  const SInt32 n = SInt32(chars.size());
  CloseTyping(we);
  if (inDrag == we->outgoingDrag) {
    // The text's own selection dropped back into it: moved (one step of
    // undo) unless option copies it; dropped onto itself, nothing changes.
    we->droppedInside = true;
    // Example: the dragged range is 10..20. A move dropped at 30 deletes 10..20 first, so the drop
    // point shifts to 20. A move dropped anywhere from 10 to 20 changes nothing.
    const SInt32 s = ClampOffset(we, we->dragStart), e = ClampOffset(we, we->dragEnd);
    if (!copy && offset >= s && offset <= e) return noErr;
    const std::vector<RunCopy> runs = CopyStyleRuns(we, s, e);
    // When the dropped text has the dragged range's length, the range's own style runs go with it.
    // Otherwise it takes the style where it lands.
    const bool sameText = SInt32(chars.size()) == e - s;
    BeginImplicit(we, weAKDrag);
    SInt32 at = offset;
    if (!copy) {
      Replace(we, s, e, nullptr, 0, nullptr, false);
      if (at > e) at -= e - s;
    }
    Replace(we, at, at, chars.data(), n, sameText ? &runs : nullptr, false);
    SetSelectionInternal(we, at, at + n);
    EndImplicit(we);
    AutoScroll(we);
    return noErr;
  }
  // Text from outside is inserted as one undoable drag step and left selected.
  BeginImplicit(we, weAKDrag);
  Replace(we, offset, offset, chars.data(), n, nullptr, false);
  SetSelectionInternal(we, offset, offset + n);
  EndImplicit(we);
  AutoScroll(we);
  return noErr;
}

// ---------------------------------------------------------------------------
// Files

OSStatus WELoad(SInt32 inStart, SInt32 inEnd, const FSRef* inFile, OSType inFileType, TextEncoding inEncoding,
                OptionBits, WEReference we) {
  if (we == nullptr || inFile == nullptr) return paramErr;
  FileBytes bytes;
  OSStatus status = noErr;
  if (!ReadFile(inFile, &bytes, &status)) return status;
  // Explicit ends are clamped into the text. Reversed ends are swapped.
  SInt32 start = inStart == kCurrentSelection ? we->sel.start : ClampOffset(we, inStart);
  SInt32 end = inEnd == kCurrentSelection ? we->sel.end : ClampOffset(we, inEnd);
  if (start > end) std::swap(start, end);
  WECodecText doc;
  // A type of 'TEXT' or 0 is plain text in the given encoding, 'RTF ' is styled text, and any
  // other type is refused before the text is touched.
  const bool plain = inFileType == 'TEXT' || inFileType == 0;
  WELineEnding found = weLineEndingKeep;
  if (inFileType == 'RTF ') {
    status = WEReadRTF(bytes.data.get(), bytes.size, doc);
  } else if (plain) {
    status = WEDecodeText(bytes.data.get(), bytes.size, inEncoding, weLineEndingKeep, doc.text);
    if (status == noErr) {
      // The file's own ending is detected before its line breaks are turned into the engine's CR.
      found = WEDetectLineEnding(doc.text.data(), doc.text.size());
      WEConvertLineEndings(doc.text, weLineEndingCR);
    }
  } else {
    return weUnsupportedFlavorErr;
  }
  if (status != noErr) return status;
  // A document keeps the ending it was read with; a file put into part of
  // the text does not change it.
  if (plain && start == 0 && end == Length(we)) we->lineEnding = found == weLineEndingKeep ? weLineEndingLF : found;
  std::vector<RunCopy> runs;
  for (const WECodecRun& r : doc.runs) runs.push_back({SInt32(r.start), StyleFromCodec(we, r.style)});
  CloseTyping(we);
  BeginImplicit(we, weAKUnspecified);
  Replace(we, start, end, doc.text.data(), SInt32(doc.text.size()), runs.empty() ? nullptr : &runs, false);
  // An empty styled file leaves the text empty, so its last style is set on the empty text's
  // single run. Later typing then takes that style.
  if (doc.text.empty() && !runs.empty() && Length(we) == 0) {
    ForgetExtents(we);
    we->runStyles.SetValueAt(0, runs.back().style);
  }
  EndImplicit(we);
  return noErr;
}

OSStatus WELoadTextFile(const FSRef* inFile, TextEncoding inHint, WETextFileFormat* outFormat, WEReference we) {
  if (we == nullptr || inFile == nullptr) return paramErr;
  FileBytes bytes;
  OSStatus status = noErr;
  if (!ReadFile(inFile, &bytes, &status)) return status;
  std::vector<UniChar> text;
  WETextFileFormat format;
  // The codec decodes the bytes and reports the encoding and line ending it found, which are
  // returned through outFormat.
  status = WEReadTextFile(bytes.data.get(), bytes.size, inHint, &text, &format);
  if (status != noErr) return status;
  we->lineEnding = UInt8(format.endOfLine);
  CloseTyping(we);
  BeginImplicit(we, weAKUnspecified);
  // The whole text is replaced as one undoable step. The document takes the file's line ending.
  Replace(we, 0, Length(we), text.data(), SInt32(text.size()), nullptr, false);
  EndImplicit(we);
  if (outFormat != nullptr) *outFormat = format;
  return noErr;
}

OSStatus WESave(SInt32 inStart, SInt32 inEnd, const FSRef* inFile, OSType inFileType, TextEncoding inEncoding,
                OptionBits inOptions, WEReference we) {
  if (we == nullptr || inFile == nullptr) return paramErr;
  SInt32 start = inStart == kCurrentSelection ? we->sel.start : ClampOffset(we, inStart);
  SInt32 end = inEnd == kCurrentSelection ? we->sel.end : ClampOffset(we, inEnd);
  if (start > end) std::swap(start, end);
  const std::u16string chars = Copy(we, start, end);
  std::string bytes;
  OSStatus status;
  if (inFileType == 'RTF ') {
    WECodecText doc;
    doc.text.assign(chars.begin(), chars.end());
    // Walks every style run touching start..end. Using max(end, start + 1) keeps the run at start
    // even for an empty range, so an empty RTF file still carries a style.
    for (SInt32 r = we->runs.PartitionOf(start); r < we->runs.Partitions() && we->runs.Start(r) < std::max(end, start + 1);
         ++r) {
      WECodecStyle cs = CodecFromStyle(we, we->runStyles.ValueAt(r));
      const UInt32 at = UInt32(std::max(we->runs.Start(r), start) - start);
      // Neighbouring runs whose codec styles come out equal are merged into the first one.
      if (!doc.runs.empty() && doc.runs.back().style == cs) continue;
      doc.runs.push_back({at, cs});
    }
    status = WEWriteRTF(doc, bytes);
  } else if (inFileType == 'TEXT' || inFileType == 0) {
    const UInt32 named = inOptions & weEndOfLineMask;
    WETextFileFormat format;
    format.encoding = inEncoding;
    // An explicit line ending in the options wins. weEndOfLineAsRead uses the ending the document
    // was read with.
    format.endOfLine = named != weEndOfLineAsRead ? named : UInt32(we->lineEnding);
    format.byteOrderMark = (inOptions & weSaveByteOrderMark) != 0;
    status = WEWriteTextFile(reinterpret_cast<const UniChar*>(chars.data()), chars.size(), &format, &bytes, nullptr);
  } else {
    return weUnsupportedFlavorErr;
  }
  if (status != noErr) return status;
  // Bytes that could not be encoded never reach the file, so a failed encoding leaves the file
  // untouched.
  return WriteFile(inFile, bytes);
}
