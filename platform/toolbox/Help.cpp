// Help tags of controls, menu items and windows. The content is kept as
// bytes in a private property of its owner, so it goes with the control,
// menu or window and holds no reference to the caller's strings.
#include <cstring>
#include <string>
#include <vector>

#include "CFStringInternal.h"
#include "CFData.h"
#include "CFString.h"
#include "HelpInternal.h"

namespace {

// The help content is kept as a property under this creator and the 'cont' tag. The content
// procedure of a menu is stored under 'proc' on item 0 of that menu.
constexpr OSType kHelpCreator = 'QHlp';
constexpr OSType kHelpTag = 'cont';
constexpr OSType kHelpProcTag = 'proc';  // on a menu: its items' content procedure

// State shared by the whole process: whether tags are shown, the delay that HMGetTagDelay hands
// back, and the last tag shown while no presenter is set, which HelpGetShownTag reports.
bool gTagsShown = true;
Duration gDelay = 500;
bool gHeadlessShown = false;
std::string gHeadlessText;
Rect gHeadlessRect{};
const HelpTagPresenter* gPresenter = nullptr;

std::string UTF8(CFStringRef s) { return __CFStringGetLossyUTF8(s); }

// Appends the low `bytes` bytes of v, most significant first; e.g. Put(out, 0x0102, 2) appends
// 0x01 then 0x02. Higher bits beyond that count are dropped.
void Put(std::vector<UInt8>& out, UInt32 v, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(UInt8(v >> shift));
}
// The reverse of Put, reading big-endian: bytes 0x01, 0x02 with a count of 2 give 0x0102. The
// caller must make sure p holds that many bytes.
UInt32 Get(const UInt8* p, int bytes) {
  UInt32 v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// A null record counts as empty, so setting null content removes the stored property instead of
// storing something.
bool Empty(const HMHelpContentRec* rec) {
  return rec == nullptr ||
         (rec->content[0].contentType == kHMNoContent && rec->content[1].contentType == kHMNoContent);
}

// version, rectangle, side, then per content: type, length, bytes.
OSStatus Encode(const HMHelpContentRec& rec, std::vector<UInt8>* out) {
  // The header is 14 bytes: 4 for the version, 2 for each rectangle edge, 2 for the side. Signed
  // edges go through UInt16 and come back through SInt16 in Decode, so -1 is stored as 0xFFFF and
  // read back as -1.
  Put(*out, UInt32(rec.version), 4);
  Put(*out, UInt16(rec.absHotRect.top), 2);
  Put(*out, UInt16(rec.absHotRect.left), 2);
  Put(*out, UInt16(rec.absHotRect.bottom), 2);
  Put(*out, UInt16(rec.absHotRect.right), 2);
  Put(*out, UInt16(rec.tagSide), 2);
  // Both contents are always written, and kHMNoContent as type plus a zero length. This lets
  // Decode expect exactly two entries.
  for (const HMHelpContent& c : rec.content) {
    std::string bytes;
    switch (c.contentType) {
      case kHMNoContent: break;
      case kHMCFStringContent:
      case kHMCFStringLocalizedContent:
        // A CF string content with a nil string is refused; Store then drops the partly filled
        // bytes, so nothing is stored.
        if (c.u.tagCFString == nullptr) return paramErr;
        bytes = UTF8(c.u.tagCFString);
        break;
      case kHMPascalStrContent:
        // The first byte of a Pascal string is its length, so at most 255 bytes follow.
        bytes.assign(reinterpret_cast<const char*>(c.u.tagString + 1), c.u.tagString[0]);
        break;
      default: return paramErr;
    }
    Put(*out, c.contentType, 4);
    Put(*out, UInt32(bytes.size()), 4);
    out->insert(out->end(), bytes.begin(), bytes.end());
  }
  return noErr;
}

OSStatus Decode(const std::vector<UInt8>& in, HMHelpContentRec* rec) {
  // Cleared first, so input shorter than the 14-byte header gives a record with both contents set
  // to kHMNoContent.
  std::memset(rec, 0, sizeof *rec);
  rec->content[0].contentType = rec->content[1].contentType = kHMNoContent;
  if (in.size() < 14) return errHMContentNotFound;
  const UInt8* p = in.data();
  rec->version = SInt32(Get(p, 4));
  // Edges in the order Encode wrote them: top, left, bottom, right.
  rec->absHotRect = Rect{SInt16(Get(p + 4, 2)), SInt16(Get(p + 6, 2)), SInt16(Get(p + 8, 2)), SInt16(Get(p + 10, 2))};
  rec->tagSide = HMTagDisplaySide(Get(p + 12, 2));
  size_t at = 14;
  for (HMHelpContent& c : rec->content) {
    if (at + 8 > in.size()) return errHMContentNotFound;
    const OSType type = Get(p + at, 4);
    const size_t length = Get(p + at + 4, 4);
    at += 8;
    // Written as a subtraction so that at + length cannot overflow. The check above already keeps
    // at within the size here.
    if (length > in.size() - at) return errHMContentNotFound;
    c.contentType = type;
    if (type == kHMPascalStrContent) {
      // Stored text longer than 255 bytes is cut to fit the Pascal length byte.
      const size_t n = length > 255 ? 255 : length;
      c.u.tagString[0] = UInt8(n);
      std::memcpy(c.u.tagString + 1, p + at, n);
    } else if (type == kHMCFStringContent || type == kHMCFStringLocalizedContent) {
      // String types get a newly created CFString that the receiver of the record must release.
      // Other types keep only their type.
      c.u.tagCFString = CFStringCreateWithBytes(nullptr, p + at, CFIndex(length), kCFStringEncodingUTF8, false);
    }
    // Skips the full stored length even when the text was cut, so the next entry's header is read
    // from the right place.
    at += length;
  }
  return noErr;
}

// Empty content removes the property and succeeds. Otherwise the bytes are encoded and the
// setter's status is returned. If encoding fails, the setter is never called.
template <typename Setter, typename Remover>
OSStatus Store(const HMHelpContentRec* content, Setter set, Remover remove) {
  if (Empty(content)) {
    remove();
    return noErr;
  }
  std::vector<UInt8> bytes;
  if (OSStatus status = Encode(*content, &bytes)) return status;
  return set(bytes);
}

void Clear(HMHelpContentRec* out) {
  if (out == nullptr) return;
  std::memset(out, 0, sizeof *out);
  out->content[0].contentType = out->content[1].contentType = kHMNoContent;
}

// The content stored under the help tag, read with the size and property
// readers of its owner.
template <typename SizeReader, typename Reader>
OSStatus Load(HMHelpContentRec* outContent, SizeReader sizeOf, Reader read) {
  // Clear accepts null, so the output is reset before the null check and before any read.
  Clear(outContent);
  if (outContent == nullptr) return paramErr;
  ByteCount size = 0;
  // Any failure of the size reader, a missing property included, is reported as
  // errHMContentNotFound rather than as the reader's own status.
  if (sizeOf(&size) != noErr) return errHMContentNotFound;
  std::vector<UInt8> bytes(size);
  if (read(size, &size, bytes.data()) != noErr) return errHMContentNotFound;
  return Decode(bytes, outContent);
}

// Store and Load through the property functions of an owner that names the
// property by itself, creator and tag (controls, windows).
template <typename Owner, typename SetFn, typename RemoveFn>
OSStatus StoreProperty(Owner owner, const HMHelpContentRec* content, SetFn set, RemoveFn remove) {
  return Store(
      content,
      [&](const std::vector<UInt8>& b) { return set(owner, kHelpCreator, kHelpTag, ByteCount(b.size()), b.data()); },
      [&] { remove(owner, kHelpCreator, kHelpTag); });
}

template <typename Owner, typename SizeFn, typename GetFn>
OSStatus LoadProperty(Owner owner, HMHelpContentRec* outContent, SizeFn sizeOf, GetFn get) {
  return Load(
      outContent, [&](ByteCount* size) { return sizeOf(owner, kHelpCreator, kHelpTag, size); },
      [&](ByteCount n, ByteCount* size, void* data) { return get(owner, kHelpCreator, kHelpTag, n, size, data); });
}

}  // namespace

// Only null is checked here; other problems with the control come back as the status of the
// property calls.
OSStatus HMSetControlHelpContent(ControlRef inControl, const HMHelpContentRec* inContent) {
  if (inControl == nullptr) return errUnknownControl;
  return StoreProperty(inControl, inContent, SetControlProperty, RemoveControlProperty);
}

OSStatus HMSetMenuItemHelpContent(MenuRef inMenu, MenuItemIndex inItem, const HMHelpContentRec* inContent) {
  if (!IsValidMenu(inMenu)) return errInvalidMenuRef;
  // The index is checked only against the item count, so 0 passes.
  if (inItem > CountMenuItems(inMenu)) return menuItemNotFoundErr;
  return Store(
      inContent,
      [&](const std::vector<UInt8>& b) {
        return SetMenuItemProperty(inMenu, inItem, kHelpCreator, kHelpTag, ByteCount(b.size()), b.data());
      },
      [&] { RemoveMenuItemProperty(inMenu, inItem, kHelpCreator, kHelpTag); });
}

OSStatus HMSetWindowHelpContent(WindowRef inWindow, const HMHelpContentRec* inContent) {
  if (inWindow == nullptr) return errInvalidWindowRef;
  return StoreProperty(inWindow, inContent, SetWindowProperty, RemoveWindowProperty);
}

OSStatus HMGetControlHelpContent(ControlRef inControl, HMHelpContentRec* outContent) {
  return LoadProperty(inControl, outContent, GetControlPropertySize, GetControlProperty);
}

// The procedure pointer is stored as raw bytes on item 0; passing nil removes it.
OSStatus HMInstallMenuItemContentCallback(MenuRef inMenu, HMMenuItemContentProcPtr inProc) {
  if (!IsValidMenu(inMenu)) return errInvalidMenuRef;
  if (inProc == nullptr) {
    RemoveMenuItemProperty(inMenu, 0, kHelpCreator, kHelpProcTag);
    return noErr;
  }
  return SetMenuItemProperty(inMenu, 0, kHelpCreator, kHelpProcTag, sizeof inProc, &inProc);
}

// Content stored for the item takes precedence; the installed procedure is asked only when the
// item has none.
OSStatus HMGetMenuItemHelpContent(MenuRef inMenu, MenuItemIndex inItem, HMHelpContentRec* outContent) {
  Clear(outContent);
  if (outContent == nullptr) return paramErr;
  ByteCount size = 0;
  if (GetMenuItemPropertySize(inMenu, inItem, kHelpCreator, kHelpTag, &size) != noErr) {
    HMMenuItemContentProcPtr proc = nullptr;
    // The procedure is asked only for a real item (1 to the item count) and only when one is
    // installed.
    if (inItem == 0 || inItem > CountMenuItems(inMenu) ||
        GetMenuItemProperty(inMenu, 0, kHelpCreator, kHelpProcTag, sizeof proc, nullptr, &proc) != noErr ||
        proc == nullptr)
      return errHMContentNotFound;
    // The procedure fills outContent directly, which Clear has already reset.
    const OSStatus status = proc(inMenu, inItem, outContent);
    // On failure or empty output, any CF strings the procedure put in are released before the
    // record is cleared, so none leak. The caller gets errHMContentNotFound.
    if (status != noErr || Empty(outContent)) {
      for (HMHelpContent& c : outContent->content)
        if ((c.contentType == kHMCFStringContent || c.contentType == kHMCFStringLocalizedContent) &&
            c.u.tagCFString != nullptr)
          CFRelease(c.u.tagCFString);
      Clear(outContent);
      return errHMContentNotFound;
    }
    return noErr;
  }
  std::vector<UInt8> bytes(size);
  if (GetMenuItemProperty(inMenu, inItem, kHelpCreator, kHelpTag, size, &size, bytes.data()) != noErr)
    return errHMContentNotFound;
  return Decode(bytes, outContent);
}

OSStatus HMGetWindowHelpContent(WindowRef inWindow, HMHelpContentRec* outContent) {
  return LoadProperty(inWindow, outContent, GetWindowPropertySize, GetWindowProperty);
}

// The text is taken from the maximum or the minimum content. The result is a new string the caller
// must release. It is nil for no content or an unknown type.
CFStringRef HMCopyHelpContentText(const HMHelpContentRec* inContent, Boolean inMaximum) {
  if (inContent == nullptr) return nullptr;
  const HMHelpContent& c = inContent->content[inMaximum ? kHMMaximumContentIndex : kHMMinimumContentIndex];
  switch (c.contentType) {
    case kHMCFStringContent:
    case kHMCFStringLocalizedContent:  // no localized tables: the key is the text
      return c.u.tagCFString ? CFStringCreateCopy(nullptr, c.u.tagCFString) : nullptr;
    case kHMPascalStrContent:
      return CFStringCreateWithPascalString(nullptr, c.u.tagString, kCFStringEncodingMacRoman);
  }
  return nullptr;
}

// Only the minimum content is shown; a record with just maximum text gets
// errHMIllegalContentForMinimumState. While tags are turned off, the call still returns noErr and
// shows nothing.
OSStatus HMDisplayTag(const HMHelpContentRec* inContent) {
  if (inContent == nullptr) return paramErr;
  CFStringRef text = HMCopyHelpContentText(inContent, false);
  if (text == nullptr) return errHMIllegalContentForMinimumState;
  if (gTagsShown) {
    if (gPresenter != nullptr && gPresenter->show != nullptr) {
      // The text is released once show returns, so a presenter that keeps it must retain it.
      gPresenter->show(text, inContent->absHotRect, inContent->tagSide);
    } else {
      // With no presenter, the tag is only recorded, so HelpGetShownTag can report it.
      gHeadlessShown = true;
      gHeadlessText = UTF8(text);
      gHeadlessRect = inContent->absHotRect;
    }
  }
  CFRelease(text);
  return noErr;
}

// The recorded tag is cleared even when a presenter is set.
OSStatus HMHideTag() {
  if (gPresenter != nullptr && gPresenter->hide != nullptr) gPresenter->hide();
  gHeadlessShown = false;
  gHeadlessText.clear();
  return noErr;
}

OSStatus HMSetHelpTagsDisplayed(Boolean inDisplayTags) {
  gTagsShown = inDisplayTags != 0;
  // Turning tags off also hides any tag already showing.
  if (!gTagsShown) HMHideTag();
  return noErr;
}
Boolean HMAreHelpTagsDisplayed() { return gTagsShown; }

OSStatus HMSetTagDelay(Duration inDelay) {
  // Negative delays are refused, while 0 is accepted.
  if (inDelay < 0) return paramErr;
  gDelay = inDelay;
  return noErr;
}
OSStatus HMGetTagDelay(Duration* outDelay) {
  if (outDelay == nullptr) return paramErr;
  *outDelay = gDelay;
  return noErr;
}

// The pointer itself is kept, so the presenter must stay valid for as long as it is set.
void HelpSetTagPresenter(const HelpTagPresenter* presenter) { gPresenter = presenter; }

// Either output pointer may be null.
bool HelpGetShownTag(std::string* text, Rect* hotRect) {
  if (!gHeadlessShown) return false;
  if (text) *text = gHeadlessText;
  if (hotRect) *hotRect = gHeadlessRect;
  return true;
}
