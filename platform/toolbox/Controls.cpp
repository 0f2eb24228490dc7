// The standard controls: their kinds, parts, control data and behaviour on a
// hit, and the calls that create them. Their look comes from the theme.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ChasingArrowsInternal.h"
#include "HIView.h"
#include "HIViewRecord.h"
#include "Icons.h"
#include "NativeViewInternal.h"
#include "MacWindows.h"
#include "ComboBoxInternal.h"
#include "SearchFieldInternal.h"
#include "WindowInternal.h"

namespace {

// Stores the bytes of a plain value under the tag.
template <typename T>
void SetValueData(__CView* view, ResType tag, const T& value) {
  // The raw bytes are copied, so T must be a plain value. Anything stored before under the tag is
  // replaced.
  const auto* bytes = reinterpret_cast<const UInt8*>(&value);
  view->data[tag].assign(bytes, bytes + sizeof value);
}

// Matches only the standard kinds under kControlKindSignatureApple. A view with another signature
// never matches.
bool Is(__CView* view, OSType kind) {
  return view->kind.signature == kControlKindSignatureApple && view->kind.kind == kind;
}

// A search field is an edit text with two buttons, a combo box one with a list.
bool IsEditText(__CView* view) {
  return Is(view, kControlKindEditText) || Is(view, kControlKindEditUnicodeText) ||
         Is(view, kControlKindHISearchField) || Is(view, kControlKindHIComboBox);
}
bool IsTextKind(__CView* view) { return IsEditText(view) || Is(view, kControlKindStaticText); }
// These are the kinds whose menu lives in view->menu.
bool HasMenu(__CView* view) { return Is(view, kControlKindPopupButton) || Is(view, kControlKindBevelButton); }

template <typename T>
OSStatus Put(const T& value, Size bufferSize, void* buffer, Size* actual) {
  *actual = sizeof(T);
  if (buffer == nullptr) return noErr;
  if (bufferSize < Size(sizeof(T))) return paramErr;
  memcpy(buffer, &value, sizeof(T));
  return noErr;
}

template <typename T>
bool Take(Size size, const void* data, T* out) {
  // The size must match exactly. A larger or smaller buffer fails rather than being truncated or
  // padded.
  if (data == nullptr || size != Size(sizeof(T))) return false;
  memcpy(out, data, sizeof(T));
  return true;
}

// Mac Roman bytes of the text, for the 'text' tags.
std::vector<UInt8> TextBytes(CFStringRef text) {
  // Mac Roman uses one byte per character, and characters it cannot hold become '?'. The spare
  // byte is trimmed off, so the result has no terminator.
  CFIndex len = CFStringGetLength(text);
  std::vector<UInt8> out(size_t(len) + 1);
  CFIndex used = 0;
  CFStringGetBytes(text, CFRange{0, len}, kCFStringEncodingMacRoman, '?', false, out.data(), CFIndex(out.size()),
                   &used);
  out.resize(size_t(used));
  return out;
}

// The radio buttons of a group: its direct subviews of kind 'rdio'.
void SelectInGroup(__CView* group, __CView* chosen) {
  // Radio children are numbered from 1 in child order. If the chosen view is not among them, the
  // index stays 0 and every button is turned off.
  SInt32 index = 0, i = 0;
  for (auto* child : group->children) {
    if (!Is(child, kControlKindRadioButton)) continue;
    ++i;
    if (child == chosen) index = i;
  }
  RadioGroupSelectIndex(group, index);
  ViewSetValueInternal(group, index);
}

bool DataTagKnown(__CView* view, ResType tag) {
  // These tags go through the generic store. Size and font style are accepted for any kind, the
  // others only for the kinds listed.
  switch (tag) {
    case kControlSizeTag:
    case kControlFontStyleTag:
      return true;
    case kControlPushButtonDefaultTag:
    case kControlPushButtonCancelTag:
      return Is(view, kControlKindPushButton);
    case kControlEditTextPasswordTag:
    case kControlEditTextLockedTag:
    case kControlKeyFilterTag:
      return IsEditText(view);
    case kControlStaticTextIsMultilineTag:
      return Is(view, kControlKindStaticText);
    case kControlProgressBarIndeterminateTag:
    case kControlProgressBarAnimatingTag:
      return Is(view, kControlKindProgressBar);
    case kControlBevelButtonKindTag:
    case kControlBevelButtonMenuValueTag:
      return Is(view, kControlKindBevelButton);
    case kControlScrollBarShowsArrowsTag:
      return Is(view, kControlKindScrollBar);
    case kControlDisclosureTriangleLastValueTag:
      return Is(view, kControlKindDisclosureTriangle);
    default:
      return false;
  }
}

}  // namespace

ControlPartCode ControlKindHitTest(__CView* view, CGPoint p) {
  // p is measured from the view's top-left corner, as the frame-size comparisons below assume.
  if (view->kind.signature != kControlKindSignatureApple) return kControlNoPart;
  switch (view->kind.kind) {
    case kControlKindPushButton:
    case kControlKindPushIconButton:
    case kControlKindBevelButton:
      return kControlButtonPart;
    case kControlKindCheckBox:
      return kControlCheckBoxPart;
    case kControlKindRadioButton:
      return kControlRadioButtonPart;
    case kControlKindPopupButton:
      return kControlMenuPart;
    case kControlKindEditText:
    case kControlKindEditUnicodeText:
      return kControlEditTextPart;
    case kControlKindHISearchField:
      return SearchFieldHitTest(view, p);
    case kControlKindHIComboBox:
      return ComboBoxHitTest(view, p);
    case kControlKindDisclosureTriangle:
      return kControlTrianglePart;
    case kControlKindHIImageView:
    case kControlKindImageWell:
      return kControlImageWellPart;
    case kControlKindSlider:
      return kControlIndicatorPart;
    case kControlKindLittleArrows:
      // The upper half is the up arrow and the lower half the down arrow.
      return p.y < view->frame.size.height / 2 ? kControlUpButtonPart : kControlDownButtonPart;
    case kControlKindScrollBar: {
      // Orientation comes from the shape. Wider than tall, or square, means horizontal.
      bool horizontal = view->frame.size.width >= view->frame.size.height;
      CGFloat length = horizontal ? view->frame.size.width : view->frame.size.height;
      CGFloat thick = horizontal ? view->frame.size.height : view->frame.size.width;
      CGFloat pos = horizontal ? p.x : p.y;
      // Each arrow box is as long as the bar is thick, but at most a quarter of the bar's length.
      CGFloat arrow = std::min(thick, length / 4);
      if (pos < arrow) return kControlUpButtonPart;
      if (pos >= length - arrow) return kControlDownButtonPart;
      // The thumb's place in the track.
      CGFloat track = length - 2 * arrow;
      double range = double(view->maximum) - double(view->minimum);
      // The thumb is as long as viewSize/(range+viewSize) of the track, but no shorter than the
      // bar is thick. Example: length 200 and thickness 16 give arrows of 16 and a track of 168.
      // With range 0–100 and viewSize 50 the thumb is 56.
      CGFloat thumb = std::max<CGFloat>(thick, range > 0 ? track * view->viewSize / (range + view->viewSize) : track);
      thumb = std::min(thumb, track);
      // Continuing the example, value 50 gives a start of 16 + 112·50/100 = 72. Positions 72–127
      // are the indicator.
      CGFloat start = arrow + (range > 0 ? (track - thumb) * (view->value - view->minimum) / range : 0);
      if (pos < start) return kControlPageUpPart;
      if (pos >= start + thumb) return kControlPageDownPart;
      return kControlIndicatorPart;
    }
    case kControlKindHISegmentedView: {
      size_t n = view->segments.size();
      if (n == 0 || view->frame.size.width <= 0) return kControlNoPart;
      // Segments have equal widths. Example: 3 segments in 90 pixels, x = 45 gives 1, which is
      // part 2. The min keeps x at the right edge on the last segment.
      size_t index = std::min(n - 1, size_t(p.x * n / view->frame.size.width));
      // Parts are segment numbers counted from 1. A disabled segment gives no part.
      return view->segments[index].enabled ? ControlPartCode(index + 1) : ControlPartCode(kControlNoPart);
    }
    default:
      return kControlNoPart;
  }
}

// The index counts radio children from 1. An index of 0, or one past the last button, turns all of
// them off.
void RadioGroupSelectIndex(__CView* group, SInt32 index) {
  SInt32 i = 0;
  for (auto* child : group->children) {
    if (!Is(child, kControlKindRadioButton)) continue;
    ++i;
    ViewSetValueInternal(child, i == index ? 1 : 0);
  }
  // The maximum grows to the number of radio buttons and never shrinks.
  group->maximum = std::max(group->maximum, i);
}

bool IsRadioGroup(__CView* view) { return Is(view, kControlKindRadioGroup); }

bool IsSegmentedView(__CView* view) { return Is(view, kControlKindHISegmentedView); }

void SegmentedViewSelectIndex(__CView* view, SInt32 index) {
  // Choosing a momentary or toggles segment changes nothing. An invalid index only clears the
  // radio segments.
  const bool valid = index >= 1 && size_t(index) <= view->segments.size();
  if (valid) {
    const SegmentRecord& chosen = view->segments[size_t(index - 1)];
    if (chosen.behavior != kHISegmentBehaviorRadio && chosen.behavior != kHISegmentBehaviorSticky) return;
  }
  for (size_t i = 0; i < view->segments.size(); ++i) {
    SegmentRecord& seg = view->segments[i];
    const bool chosen = valid && i == size_t(index - 1);
    // All radio segments are cleared except the chosen one, which is set. Unchosen sticky and
    // toggles segments keep their values.
    if (seg.behavior == kHISegmentBehaviorRadio || chosen) seg.value = chosen ? 1 : 0;
  }
  ViewInvalidate(view);
}

void ControlKindOnHit(__CView* view, ControlPartCode part) {
  if (view->kind.signature != kControlKindSignatureApple) return;
  // Toggling is on when an 'atgl' entry is present, whatever its bytes. SetFlagData removes the
  // entry to turn it off.
  bool autoToggle = view->data.count('atgl') != 0;
  switch (view->kind.kind) {
    case kControlKindCheckBox:
      // A checked box goes to 0. Any other value, mixed included, goes to 1.
      if (autoToggle) ViewSetValueInternal(view, view->value == kControlCheckBoxCheckedValue ? 0 : 1);
      break;
    case kControlKindDisclosureTriangle:
      if (autoToggle) ViewSetValueInternal(view, view->value ? 0 : 1);
      break;
    case kControlKindRadioButton:
      // Inside a radio group the group chooses, whatever the button's own toggling flag.
      // Elsewhere, auto-toggling only ever turns a button on.
      if (view->parent && Is(view->parent, kControlKindRadioGroup)) SelectInGroup(view->parent, view);
      else if (autoToggle) ViewSetValueInternal(view, 1);
      break;
    case kControlKindLittleArrows: {
      SInt32 step = 1;
      auto it = view->data.find('incr');
      // The step comes from 'incr' only when that entry holds exactly an SInt32; otherwise it is
      // 1. The up part adds the step and every other part subtracts it.
      if (it != view->data.end() && it->second.size() == sizeof step) memcpy(&step, it->second.data(), sizeof step);
      ViewSetValueInternal(view, view->value + (part == kControlUpButtonPart ? step : -step));
      break;
    }
    case kControlKindScrollBar: {
      // The page step is the view size, at least 1. The line step comes from 'incr' as with the
      // little arrows. The up and page-up parts lower the value.
      SInt32 page = std::max<SInt32>(1, view->viewSize), line = 1;
      auto it = view->data.find('incr');
      if (it != view->data.end() && it->second.size() == sizeof line) memcpy(&line, it->second.data(), sizeof line);
      if (part == kControlUpButtonPart) ViewSetValueInternal(view, view->value - line);
      if (part == kControlDownButtonPart) ViewSetValueInternal(view, view->value + line);
      if (part == kControlPageUpPart) ViewSetValueInternal(view, view->value - page);
      if (part == kControlPageDownPart) ViewSetValueInternal(view, view->value + page);
      break;
    }
    case kControlKindHISegmentedView: {
      size_t index = size_t(part - 1);
      // part is checked before its index is used. Parts 1 and up map to segments 0 and up.
      if (part < 1 || index >= view->segments.size()) break;
      SegmentRecord& seg = view->segments[index];
      // A radio or sticky segment is set and becomes the view's value, and only radio siblings are
      // cleared. A toggles segment flips, and a momentary one keeps its value.
      if (seg.behavior == kHISegmentBehaviorRadio || seg.behavior == kHISegmentBehaviorSticky) {
        for (auto& other : view->segments)
          if (other.behavior == kHISegmentBehaviorRadio) other.value = 0;
        seg.value = 1;
        ViewSetValueInternal(view, part);
      } else if (seg.behavior == kHISegmentBehaviorToggles) {
        seg.value = seg.value ? 0 : 1;
      }
      ViewInvalidate(view);
      // A segment's own command replaces the view's command ID, and a segment command of 0 leaves
      // the ID as it was.
      if (seg.command != 0) view->commandID = seg.command;
      break;
    }
    case kControlKindHISearchField:
      SearchFieldOnHit(view, part);
      break;
    case kControlKindHIComboBox:
      ComboBoxOnHit(view, part);
      break;
    default:
      break;
  }
}

// The content of an image well: the well keeps its own reference.
void RetainContent(const ControlButtonContentInfo& info) {
  // Only icon refs and CG images are reference-counted. Other content types are kept as plain
  // values.
  if (info.contentType == kControlContentIconRef && info.u.iconRef) AcquireIconRef(static_cast<IconRef>(info.u.iconRef));
  if (info.contentType == kControlContentCGImageRef && info.u.imageRef) CFRetain(info.u.imageRef);
}

void ReleaseContent(const ControlButtonContentInfo& info) {
  if (info.contentType == kControlContentIconRef && info.u.iconRef) ReleaseIconRef(static_cast<IconRef>(info.u.iconRef));
  if (info.contentType == kControlContentCGImageRef && info.u.imageRef) CFRelease(info.u.imageRef);
}

bool WellContent(const __CView* view, ControlButtonContentInfo* info) {
  // Returns false when no content is stored or the entry has the wrong size.
  auto it = view->data.find(kControlImageWellContentTag);
  if (it == view->data.end() || it->second.size() != sizeof *info) return false;
  std::memcpy(info, it->second.data(), sizeof *info);
  return true;
}

OSStatus WellSetContent(__CView* view, const ControlButtonContentInfo* info) {
  // A null info means no content.
  ControlButtonContentInfo next{};
  next.contentType = kControlNoContent;
  if (info) next = *info;
  // Unsupported types and invalid icons are refused before anything changes, so the old content
  // stays.
  if (next.contentType != kControlNoContent && next.contentType != kControlContentIconRef &&
      next.contentType != kControlContentCGImageRef)
    return errDataNotSupported;
  if (next.contentType == kControlContentIconRef && next.u.iconRef && !IsValidIconRef(static_cast<IconRef>(next.u.iconRef)))
    return invalidIconRefErr;
  // The pointer is cleared, so ReleaseContent later finds nothing to release.
  if (next.contentType == kControlNoContent) next.u.iconRef = nullptr;
  // The new reference first: the content may be the one already shown.
  RetainContent(next);
  ControlButtonContentInfo old{};
  if (WellContent(view, &old)) ReleaseContent(old);
  SetValueData(view, kControlImageWellContentTag, next);
  ViewInvalidate(view);
  return noErr;
}

OSStatus ControlKindSetData(__CView* view, ControlPartCode, ResType tag, Size size, const void* data) {
  // Tags with their own handling are checked first, kind by kind. Anything else must pass
  // DataTagKnown and is then stored as raw bytes.
  if (Is(view, kControlKindImageWell) && tag == kControlImageWellContentTag) {
    ControlButtonContentInfo info;
    if (!Take(size, data, &info)) return paramErr;
    return WellSetContent(view, &info);
  }
  if (Is(view, kControlKindHIComboBox) && tag == kHIComboBoxListTag) return ComboBoxSetList(view, size, data);
  if (IsTextKind(view) && tag == kControlEditTextCFStringTag) {
    CFStringRef text = nullptr;
    // A null string is refused. The text is set through HIViewSetText rather than by writing
    // view->text.
    if (!Take(size, data, &text) || text == nullptr) return paramErr;
    return HIViewSetText(reinterpret_cast<HIViewRef>(view), text);
  }
  if (IsTextKind(view) && tag == kControlEditTextTextTag) {
    // The bytes are read as Mac Roman text of exactly size bytes, with no terminator expected.
    CFStringRef text = CFStringCreateWithBytes(nullptr, static_cast<const UInt8*>(data), CFIndex(size),
                                               kCFStringEncodingMacRoman, false);
    if (text == nullptr) return paramErr;
    OSStatus status = HIViewSetText(reinterpret_cast<HIViewRef>(view), text);
    CFRelease(text);
    return status;
  }
  if (IsEditText(view) && tag == kControlEditTextSelectionTag) {
    ControlEditTextSelectionRec sel;
    if (!Take(size, data, &sel)) return paramErr;
    SInt16 len = SInt16(std::min<CFIndex>(CFStringGetLength(view->text), 32767));
    // Both ends are clamped to the text, and the end can never fall before the start. Example:
    // with 5 characters, {3, 9} becomes {3, 5} and {-2, 1} becomes {0, 1}.
    sel.selStart = std::max<SInt16>(0, std::min(sel.selStart, len));
    sel.selEnd = std::max<SInt16>(sel.selStart, std::min(sel.selEnd, len));
    view->selection = sel;
    ViewInvalidate(view);
    return noErr;
  }
  if (HasMenu(view) && (tag == kControlPopupButtonMenuRefTag || tag == kControlBevelButtonMenuRefTag ||
                        tag == kControlPopupButtonOwnedMenuRefTag)) {
    // The popup menu tag fits only pop-ups and the bevel menu tag only bevel buttons. The
    // owned-menu tag is accepted by both.
    if ((tag == kControlPopupButtonMenuRefTag) != Is(view, kControlKindPopupButton) &&
        tag != kControlPopupButtonOwnedMenuRefTag)
      return errDataNotSupported;
    MenuRef menu = nullptr;
    if (!Take(size, data, &menu)) return paramErr;
    // The new menu is retained before the old one is released, so setting the same menu again does
    // not free it.
    if (menu) RetainMenu(menu);
    if (view->menu) ReleaseMenu(view->menu);
    view->menu = menu;
    // The maximum follows the menu's items.
    SInt32 count = menu ? CountMenuItems(menu) : 0;
    // The range becomes 1 to the item count, or 0 to 0 for an empty or null menu. The current
    // value is then passed through ViewSetValueInternal again under that range.
    view->minimum = count ? 1 : 0;
    view->maximum = count;
    ViewSetValueInternal(view, view->value);
    ViewInvalidate(view);
    return noErr;
  }
  if ((Is(view, kControlKindBevelButton) || Is(view, kControlKindHIImageView)) && tag == kControlBevelButtonContentTag) {
    ControlButtonContentInfo info;
    // The content must be exactly one ControlButtonContentInfo. It is stored byte for byte.
    if (!Take(size, data, &info)) return paramErr;
    auto& bytes = view->data[tag];
    bytes.assign(static_cast<const UInt8*>(data), static_cast<const UInt8*>(data) + size);
    ViewInvalidate(view);
    return noErr;
  }
  if (!DataTagKnown(view, tag)) return errDataNotSupported;
  // A known tag with size 0 stores an empty entry.
  if (size > 0 && data == nullptr) return paramErr;
  auto& bytes = view->data[tag];
  bytes.assign(static_cast<const UInt8*>(data), static_cast<const UInt8*>(data) + size);
  ViewInvalidate(view);
  return noErr;
}

OSStatus ControlKindGetData(__CView* view, ControlPartCode, ResType tag, Size bufferSize, void* buffer,
                            Size* actual) {
  if (Is(view, kControlKindHIComboBox) && tag == kHIComboBoxListTag) return ComboBoxCopyList(view, bufferSize, buffer, actual);
  if (IsTextKind(view) && tag == kControlEditTextCFStringTag) {
    // The caller owns the copy.
    if (buffer == nullptr) {
      *actual = sizeof(CFStringRef);
      return noErr;
    }
    // The copy is made only after the buffer size checks, so a refused call creates nothing.
    if (bufferSize < Size(sizeof(CFStringRef))) return paramErr;
    CFStringRef copy = CFStringCreateCopy(nullptr, view->text);
    return Put(copy, bufferSize, buffer, actual);
  }
  if (IsTextKind(view) && tag == kControlEditTextTextTag) {
    // The size reported is the Mac Roman byte count, without a terminator.
    std::vector<UInt8> bytes = TextBytes(view->text);
    *actual = Size(bytes.size());
    if (buffer == nullptr) return noErr;
    if (bufferSize < *actual) return paramErr;
    if (!bytes.empty()) memcpy(buffer, bytes.data(), bytes.size());
    return noErr;
  }
  if (IsEditText(view) && tag == kControlEditTextSelectionTag) return Put(view->selection, bufferSize, buffer, actual);
  // Only the popup and bevel menu tags are read back from view->menu. The owned-menu tag falls
  // through to the data map.
  if (HasMenu(view) && (tag == kControlPopupButtonMenuRefTag || tag == kControlBevelButtonMenuRefTag)) {
    if ((tag == kControlPopupButtonMenuRefTag) != Is(view, kControlKindPopupButton)) return errDataNotSupported;
    return Put(view->menu, bufferSize, buffer, actual);
  }
  auto it = view->data.find(tag);
  // A stored entry is returned byte for byte, and the caller's buffer must hold all of it.
  if (it != view->data.end()) {
    *actual = Size(it->second.size());
    if (buffer == nullptr) return noErr;
    if (bufferSize < *actual) return paramErr;
    if (*actual) memcpy(buffer, it->second.data(), it->second.size());
    return noErr;
  }
  // Tags the kind knows but nobody set answer their defaults.
  if (tag == kControlSizeTag) return Put(ControlSize(kControlSizeNormal), bufferSize, buffer, actual);
  // Size answers for every kind. Other unset tags answer only when DataTagKnown accepts them, as a
  // zeroed font style or a false Boolean.
  if (!DataTagKnown(view, tag)) return errDataNotSupported;
  if (tag == kControlFontStyleTag) return Put(ControlFontStyleRec{}, bufferSize, buffer, actual);
  return Put(Boolean(false), bufferSize, buffer, actual);
}

__CView* ViewOfStandardKind(HIViewRef ref, OSType kind) {
  // Dead refs and other kinds both give null, and ViewKindError tells the two apart for callers.
  if (!ViewIsLive(ref)) return nullptr;
  __CView* view = ViewOf(ref);
  return view->kind.signature == kControlKindSignatureApple && view->kind.kind == kind ? view : nullptr;
}

OSStatus ViewKindError(HIViewRef ref) { return !ViewIsLive(ref) ? errUnknownControl : errDataNotSupported; }

OptionBits ViewDataBits(__CView* view, ResType tag) {
  auto it = view->data.find(tag);
  OptionBits bits = 0;
  // An entry of the wrong size reads as 0, the same as no entry.
  if (it != view->data.end() && it->second.size() == sizeof bits) memcpy(&bits, it->second.data(), sizeof bits);
  return bits;
}

void ViewSetDataBits(__CView* view, ResType tag, OptionBits bits) {
  SetValueData(view, tag, bits);
}

OSStatus ViewKindGetBits(HIViewRef ref, OSType kind, ResType tag, OptionBits* out) {
  if (out == nullptr) return paramErr;
  *out = 0;
  __CView* view = ViewOfStandardKind(ref, kind);
  if (view == nullptr) return ViewKindError(ref);
  *out = ViewDataBits(view, tag);
  return noErr;
}

Point ViewGlobalPoint(__CView* view, Point inRoot) {
  WindowRef window = ViewWindow(view);
  // Without a window, the root point is returned unchanged.
  return window ? WindowLocalToGlobal(window, inRoot) : inRoot;
}

void ViewSendTextFieldEvent(__CView* view, EventKind kind) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassTextField, kind, 0, 0, &e);
  HIViewRef ref = reinterpret_cast<HIViewRef>(view);
  // The view itself is the direct object. The handlers' answer is ignored.
  SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof ref, &ref);
  ViewSendEvent(view, e, true);
  ReleaseEvent(e);
}

bool ControlKindTakesFocus(__CView* view) { return IsEditText(view) || ViewIsNative(view); }

// These kinds can hold the keyboard focus without being text fields, and a typed Space presses
// them (see PressByKey).
bool ControlKindTakesKeyboardFocus(__CView* view) {
  if (view->kind.signature != kControlKindSignatureApple) return false;
  switch (view->kind.kind) {
    case kControlKindPushButton: case kControlKindBevelButton: case kControlKindCheckBox:
    case kControlKindRadioButton: case kControlKindPopupButton:
      return true;
  }
  return false;
}

namespace {

void SendTextAccepted(__CView* view) {
  // The edited flag is cleared so a later commit does not accept the same text again.
  view->textEdited = false;
  ViewSendTextFieldEvent(view, kEventTextAccepted);
}

// Asks the field's handlers whether the text about to be inserted may go
// in; a handler refuses it by answering userCanceledErr.
bool TextMayChange(__CView* view, CFStringRef insert) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassTextField, kEventTextShouldChangeInRange, 0, 0, &e);
  HIViewRef ref = reinterpret_cast<HIViewRef>(view);
  SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof ref, &ref);
  SetEventParameter(e, kEventParamTextInputSendText, typeCFStringRef, sizeof insert, &insert);
  OSStatus answer = ViewSendEvent(view, e, true);
  ReleaseEvent(e);
  // Any answer other than userCanceledErr allows the change, including when no handler answered.
  return answer != userCanceledErr;
}

}  // namespace

void ControlKindCommitText(__CView* view) {
  // A search field searches on Return only; leaving it searches nothing.
  if (!ViewIsLive(reinterpret_cast<HIViewRef>(view)) || view->disposing || !view->textEdited ||
      Is(view, kControlKindHISearchField))
    return;
  SendTextAccepted(view);
}

namespace {

// Space typed to a button, check box or pop-up that has the keyboard focus
// presses it (the pop-up shows its menu), as a click would.
bool PressByKey(__CView* view, EventRef event) {
  if (!ControlKindTakesKeyboardFocus(view) || GetEventClass(event) != kEventClassTextInput ||
      GetEventKind(event) != kEventTextInputUnicodeForKeyEvent)
    return false;
  UniChar typed[2] = {0, 0};
  ByteCount size = 0;
  // Only a single Space character presses the control. Anything else falls through, untaken, to
  // other handlers.
  if (GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, sizeof typed, &size, typed) !=
          noErr ||
      size != sizeof(UniChar) || typed[0] != ' ')
    return false;
  HIViewRef ref = reinterpret_cast<HIViewRef>(view);
  // A disabled control swallows the Space without acting on it.
  if (!HIViewIsEnabled(ref, nullptr)) return true;
  if (Is(view, kControlKindPopupButton) || (Is(view, kControlKindBevelButton) && view->menu != nullptr)) {
    // The view is retained because tracking the menu and the simulated click can run handlers that
    // dispose it.
    CFRetain(ref);
    ControlPartCode chosen = kControlNoPart;
    // Tracking only picks the item. The click is then simulated with the chosen part, so the usual
    // hit handling follows.
    ControlKindTrack(view, Is(view, kControlKindPopupButton) ? kControlMenuPart : kControlButtonPart, &chosen);
    if (chosen != kControlNoPart && ViewIsLive(ref)) HIViewSimulateClick(ref, chosen, 0, nullptr);
    CFRelease(ref);
    return true;
  }
  const bool box = Is(view, kControlKindCheckBox) || Is(view, kControlKindRadioButton);
  // Check boxes and radio buttons are clicked on the check-box part, and buttons on the button
  // part.
  HIViewSimulateClick(ref, box ? kControlCheckBoxPart : kControlButtonPart, 0, nullptr);
  return true;
}

}  // namespace

bool ControlKindHandleText(__CView* view, EventRef event) {
  if (!IsEditText(view)) return PressByKey(view, event);
  if (GetEventClass(event) == kEventClassCommand) {
    HICommand command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
    // Only Select All is handled among commands. It works even in a locked field.
    if (command.commandID != kHICommandSelectAll) return false;
    SInt16 len = SInt16(std::min<CFIndex>(CFStringGetLength(view->text), 32767));
    view->selection = ControlEditTextSelectionRec{0, len};
    ViewInvalidate(view);
    return true;
  }
  bool locked = false;
  auto lock = view->data.find(kControlEditTextLockedTag);
  // The field is locked when the tag's first byte is non-zero. A locked field still moves its
  // caret and still handles Return and Tab.
  if (lock != view->data.end() && !lock->second.empty() && lock->second[0]) locked = true;
  CFMutableStringRef text = CFStringCreateMutableCopy(nullptr, 0, view->text);
  CFIndex len = CFStringGetLength(text);
  // The selection is clamped to the current length before it is used as a range.
  CFIndex start = std::min<CFIndex>(view->selection.selStart, len), end = std::min<CFIndex>(view->selection.selEnd, len);
  bool changed = false, took = false, typed = false;
  if (GetEventClass(event) == kEventClassTextInput && GetEventKind(event) == kEventTextInputUnicodeForKeyEvent) {
    ByteCount size = 0;
    // The first call only learns the size, and the second reads the characters.
    if (GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, 0, &size, nullptr) == noErr &&
        size >= sizeof(UniChar)) {
      std::vector<UniChar> chars(size / sizeof(UniChar));
      GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, chars.size() * sizeof(UniChar),
                        nullptr, chars.data());
      took = true;
      // Control characters (return, tab, backspace) are keys, not text.
      if (chars.size() == 1 && chars[0] == 8 && !locked) {
        // With no selection, Backspace deletes the character before the caret; with one, it
        // deletes the selection. At position 0 with no selection nothing changes, but the key is
        // still taken.
        if (start == end && start > 0) --start;
        if (start < end) {
          CFStringDelete(text, CFRange{start, end - start});
          end = start;
          changed = true;
        }
      } else if (chars.size() == 1 && chars[0] == 0x7F && !locked) {
        // Forward delete removes the character after the caret, or the selection. At the end of
        // the text it changes nothing but still takes the key.
        if (start == end && end < len) ++end;
        if (start < end) {
          CFStringDelete(text, CFRange{start, end - start});
          end = start;
          changed = true;
        }
      } else if (!chars.empty() && chars[0] >= 0x20 && !locked) {
        CFStringRef insert = CFStringCreateWithCharacters(nullptr, chars.data(), CFIndex(chars.size()));
        // The text may hold at most 32767 characters, the largest selection an SInt16 can record.
        // Example: 32760 characters, 3 of them selected, and 11 typed gives 32768, so the
        // insertion is refused. Either refusal still takes the key.
        if (CFStringGetLength(text) - (end - start) + CFIndex(chars.size()) > 32767 ||
            !TextMayChange(view, insert)) {
          CFRelease(insert);
        } else {
          CFStringReplace(text, CFRange{start, end - start}, insert);
          CFRelease(insert);
          // The caret ends up after the inserted text.
          start = end = start + CFIndex(chars.size());
          changed = typed = true;
        }
      } else if (chars.size() == 1 && (chars[0] == 13 || chars[0] == 3)) {
        // Return and enter accept the text; the key itself goes on (a
        // default button may take it).
        SendTextAccepted(view);
        took = false;
      } else if (chars.size() == 1 && chars[0] == '\t') {
        // Tab moves to the next field of the window (Shift+Tab to the one
        // before), whose text it selects whole.
        EventRef key = nullptr;
        UInt32 modifiers = 0;
        if (GetEventParameter(event, kEventParamTextInputSendKeyboardEvent, typeEventRef, nullptr, sizeof key, nullptr,
                              &key) == noErr &&
            key != nullptr)
          GetEventParameter(key, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
        WindowRef window = HIViewGetWindow(reinterpret_cast<HIViewRef>(view));
        HIViewRef root = window != nullptr ? HIViewGetRoot(window) : nullptr;
        // The focus moves only when the field is in a window that has a root view.
        if (root != nullptr && HIViewAdvanceFocus(root, modifiers & (1u << 9)) == noErr) {
          ControlRef next = nullptr;
          if (GetKeyboardFocus(window, &next) == noErr && next != nullptr && next != reinterpret_cast<HIViewRef>(view)) {
            __CView* field = ViewOf(next);
            if (IsEditText(field)) {
              field->selection = ControlEditTextSelectionRec{
                  0, SInt16(std::min<CFIndex>(CFStringGetLength(field->text), 32767))};
              ViewInvalidate(field);
            }
          }
        }
        CFRelease(text);
        // Tab is always taken, even when the focus could not move. This field's own text and
        // selection stay as they were.
        return true;
      } else if (chars.size() == 1 && (chars[0] == 0x1C || chars[0] == 0x1D)) {
        // Left and right arrows move the insertion point.
        CFIndex caret = chars[0] == 0x1C ? (start == end ? std::max<CFIndex>(0, start - 1) : start)
                                         : (start == end ? std::min(len, end + 1) : end);
        start = end = caret;
      } else {
        // Other control characters, and any typing into a locked field, are not taken, so they
        // reach later handlers.
        took = false;
      }
    }
  }
  // Completion runs only after an insertion, so deleting a completed tail does not complete it
  // again.
  if (typed) ComboBoxComplete(view, text, &start, &end);
  if (took) {
    if (changed) {
      // The view keeps an immutable copy. The edited flag marks the text for a later commit.
      CFRelease(view->text);
      view->text = CFStringCreateCopy(nullptr, text);
      view->textEdited = true;
    }
    view->selection.selStart = SInt16(start);
    view->selection.selEnd = SInt16(end);
    ViewInvalidate(view);
    // The event is sent after the view's text and selection are updated, so handlers read the new
    // state.
    if (changed) ViewSendTextFieldEvent(view, kEventTextDidChange);
  }
  CFRelease(text);
  return took;
}

void ControlKindReleaseData(__CView* view) {
  // Releases what the view holds references to: the well content, the menu and the image. The
  // fields are cleared, so a second call finds nothing.
  ControlButtonContentInfo content{};
  if (Is(view, kControlKindImageWell) && WellContent(view, &content)) {
    ReleaseContent(content);
    view->data.erase(kControlImageWellContentTag);
  }
  if (view->menu) ReleaseMenu(view->menu);
  view->menu = nullptr;
  if (view->image) CFRelease(view->image);
  view->image = nullptr;
}

bool ControlKindTrack(__CView* view, ControlPartCode startPart, ControlPartCode* outPart) {
  // Returns false when there is no menu to track for this kind and part. True means the menu took
  // the click, and *outPart is set only when an item of this menu was chosen.
  bool popup = Is(view, kControlKindPopupButton) && startPart == kControlMenuPart;
  bool bevelMenu = Is(view, kControlKindBevelButton) && view->menu != nullptr;
  if (!popup && !bevelMenu) return false;
  *outPart = kControlNoPart;
  // A missing or empty menu still counts as handled, with nothing chosen.
  if (view->menu == nullptr || CountMenuItems(view->menu) == 0) return true;
  // The menu opens over the control, its chosen item at the control's place.
  Point where = ViewGlobalPoint(view, ViewRoundedPoint(ViewToRoot(view, view->boundsOrigin)));
  HIViewRef ref = reinterpret_cast<HIViewRef>(view);
  MenuRef menu = view->menu;
  // The menu is retained while it is open, since handlers during tracking could replace or release
  // the view's menu.
  RetainMenu(menu);
  HIViewSetHilite(ref, startPart);
  // A pop-up passes its value, so the current item opens over the control. A bevel button passes
  // 0.
  SInt32 current = popup ? view->value : 0;
  SInt32 result = PopUpMenuSelect(menu, where.v, where.h, SInt16(std::max<SInt32>(0, std::min<SInt32>(current, 32767))));
  MenuItemIndex item = MenuItemIndex(result & 0xFFFF);
  bool fromThisMenu = MenuID(result >> 16) == GetMenuID(menu);
  ReleaseMenu(menu);
  // If the view was disposed during tracking, nothing more is done and no part is reported.
  if (!ViewIsLive(ref)) return true;
  HIViewSetHilite(ref, kControlNoPart);
  if (item == 0 || !fromThisMenu) return true;
  // A pop-up's value becomes the item. A bevel button keeps the item under its menu-value tag as
  // an SInt16 and leaves its value alone.
  if (popup) {
    ViewSetValueInternal(view, item);
  } else {
    SInt16 value = SInt16(item);
    SetValueData(view, kControlBevelButtonMenuValueTag, value);
  }
  *outPart = startPart;
  return true;
}

// ---------------------------------------------------------------------------
// Creation

namespace {

CGRect RectOf(const Rect* r) {
  // A Rect gives its top-left corner and its extent. A null rect gives the empty rect at 0,0.
  if (r == nullptr) return CGRect{};
  return CGRect{{CGFloat(r->left), CGFloat(r->top)}, {CGFloat(r->right - r->left), CGFloat(r->bottom - r->top)}};
}

OSStatus Make(WindowRef window, const Rect* bounds, OSType kind, CFStringRef title, ControlRef* out,
              __CView** made) {
  if (out == nullptr) return paramErr;
  *out = nullptr;
  // The view is created first, titled, and added to the window's root when a window is given. *out
  // is written before any step that a wrapper adds.
  __CView* view = ViewCreateStandard(kind, RectOf(bounds));
  if (view == nullptr) return memFullErr;
  if (title) HIViewSetText(reinterpret_cast<HIViewRef>(view), title);
  if (window) {
    HIViewRef root = HIViewGetRoot(window);
    if (root) {
      // The rectangle is in the window's content coordinates.
      HIViewAddSubview(root, reinterpret_cast<HIViewRef>(view));
    }
  }
  *out = reinterpret_cast<ControlRef>(view);
  if (made) *made = view;
  return noErr;
}

void SetRange(__CView* view, SInt32 value, SInt32 minimum, SInt32 maximum) {
  view->minimum = minimum;
  // A maximum below the minimum is raised to it, and the value is clamped into the range. Example:
  // value 15 in 0–10 becomes 10, and a range of 5–2 becomes 5–5.
  view->maximum = std::max(minimum, maximum);
  view->value = std::max(view->minimum, std::min(view->maximum, value));
}

// Make, then set(view) on the new view.
template <typename Set>
OSStatus MakeThen(WindowRef window, const Rect* bounds, OSType kind, CFStringRef title, ControlRef* out, Set set) {
  __CView* view = nullptr;
  OSStatus status = Make(window, bounds, kind, title, out, &view);
  // The set step runs only when the view was made.
  if (status == noErr) set(view);
  return status;
}

// A view with a value between a minimum and a maximum, then set(view).
template <typename Set>
OSStatus MakeRanged(WindowRef window, const Rect* bounds, OSType kind, CFStringRef title, SInt32 value, SInt32 minimum,
                    SInt32 maximum, ControlRef* out, Set set) {
  // The range is set before the caller's step, so that step sees the clamped value.
  return MakeThen(window, bounds, kind, title, out, [&](__CView* view) {
    SetRange(view, value, minimum, maximum);
    set(view);
  });
}

void SetFlagData(__CView* view, ResType tag, bool on) {
  // A flag is on when a one-byte entry is present, and turning it off removes the entry, because
  // readers such as the 'atgl' check test for presence only.
  if (on) view->data[tag] = std::vector<UInt8>{1};
  else view->data.erase(tag);
}

}  // namespace

OSStatus CreatePushButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, ControlRef* outControl) {
  return Make(window, boundsRect, kControlKindPushButton, title, outControl, nullptr);
}

OSStatus CreateBevelButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title,
                                  ControlBevelThickness thickness, ControlBevelButtonBehavior behavior,
                                  const ControlButtonContentInfo* info, SInt16, ControlBevelButtonMenuBehavior,
                                  UInt16, ControlRef* outControl) {
  return MakeThen(window, boundsRect, kControlKindBevelButton, title, outControl, [&](__CView* view) {
    view->data['thik'] = std::vector<UInt8>{UInt8(thickness)};
    // Toggling and sticky bevel buttons get a maximum of 1, so they can hold an on value.
    if (behavior & (kControlBehaviorToggles | kControlBehaviorSticky)) view->maximum = 1;
    if (info) {
      // The content is stored as given, byte for byte.
      SetValueData(view, kControlBevelButtonContentTag, *info);
    }
  });
}

OSStatus CreateImageWellControl(WindowRef window, const Rect* boundsRect, const ControlButtonContentInfo* info,
                                ControlRef* outControl) {
  __CView* view = nullptr;
  OSStatus status = Make(window, boundsRect, kControlKindImageWell, nullptr, outControl, &view);
  if (status != noErr) return status;
  status = WellSetContent(view, info);
  // If the content is refused, the new control is disposed and the caller gets null along with the
  // error.
  if (status != noErr) {
    DisposeControl(*outControl);
    *outControl = nullptr;
  }
  return status;
}

OSErr SetImageWellContentInfo(ControlRef inControl, const ControlButtonContentInfo* inContent) {
  if (!ViewIsLive(inControl)) return paramErr;
  __CView* view = ViewOf(inControl);
  if (!Is(view, kControlKindImageWell)) return errDataNotSupported;
  return OSErr(WellSetContent(view, inContent));
}

OSErr GetImageWellContentInfo(ControlRef inControl, ControlButtonContentInfo* outContent) {
  if (outContent == nullptr) return paramErr;
  if (!ViewIsLive(inControl)) return paramErr;
  __CView* view = ViewOf(inControl);
  if (!Is(view, kControlKindImageWell)) return errDataNotSupported;
  // A well with no stored content answers no content with a null pointer.
  if (!WellContent(view, outContent)) *outContent = ControlButtonContentInfo{kControlNoContent, {nullptr}};
  return noErr;
}

// A check box or radio button: a value from 0 to 2, and whether a click toggles it.
static OSStatus MakeToggle(WindowRef window, const Rect* boundsRect, OSType kind, CFStringRef title,
                           SInt32 initialValue, Boolean autoToggle, ControlRef* outControl) {
  return MakeRanged(window, boundsRect, kind, title, initialValue, 0, 2, outControl,
                    [&](__CView* view) { SetFlagData(view, 'atgl', autoToggle); });
}

OSStatus CreateCheckBoxControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt32 initialValue,
                               Boolean autoToggle, ControlRef* outControl) {
  return MakeToggle(window, boundsRect, kControlKindCheckBox, title, initialValue, autoToggle, outControl);
}

OSStatus CreateRadioButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt32 initialValue,
                                  Boolean autoToggle, ControlRef* outControl) {
  return MakeToggle(window, boundsRect, kControlKindRadioButton, title, initialValue, autoToggle, outControl);
}

OSStatus CreateRadioGroupControl(WindowRef window, const Rect* boundsRect, ControlRef* outControl) {
  return MakeThen(window, boundsRect, kControlKindRadioGroup, nullptr, outControl, [&](__CView* view) {
    // A radio group embeds its buttons, and its range admits any button index.
    view->features |= kHIViewFeatureSupportsEmbedding;
    SetRange(view, 0, 0, 0x7FFFFFFF);
  });
}

OSStatus CreatePopupButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt16 menuID,
                                  Boolean variableWidth, SInt16 titleWidth, SInt16 titleJustification, Style,
                                  ControlRef* outControl) {
  return MakeThen(window, boundsRect, kControlKindPopupButton, title, outControl, [&](__CView* view) {
    // Only the menu ID is stored here. view->menu is filled only through the menu-ref data tags.
    SetValueData(view, kControlPopupButtonMenuIDTag, menuID);
    view->data['vwid'] = std::vector<UInt8>{UInt8(variableWidth ? 1 : 0)};
    SetValueData(view, 'twid', titleWidth);
    SetValueData(view, 'tjus', titleJustification);
  });
}

OSStatus CreateStaticTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text,
                                 const ControlFontStyleRec* style, ControlRef* outControl) {
  return MakeThen(window, boundsRect, kControlKindStaticText, text, outControl, [&](__CView* view) {
    if (style) ControlKindSetData(view, 0, kControlFontStyleTag, sizeof *style, style);
  });
}

OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text, Boolean isPassword,
                                      const ControlFontStyleRec* style, ControlRef* outControl) {
  return MakeThen(window, boundsRect, kControlKindEditUnicodeText, text, outControl, [&](__CView* view) {
    SetFlagData(view, kControlEditTextPasswordTag, isPassword);
    if (style) ControlKindSetData(view, 0, kControlFontStyleTag, sizeof *style, style);
    // The caret is placed after the initial text.
    SInt16 len = SInt16(std::min<CFIndex>(CFStringGetLength(view->text), 32767));
    view->selection = ControlEditTextSelectionRec{len, len};
  });
}

OSStatus CreateEditTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text, Boolean isPassword,
                               Boolean, const ControlFontStyleRec* style, ControlRef* outControl) {
  OSStatus status = CreateEditUnicodeTextControl(window, boundsRect, text, isPassword, style, outControl);
  // This is built as a Unicode edit text whose kind is changed afterwards. The unnamed Boolean is
  // not used.
  if (status == noErr) ViewOf(*outControl)->kind.kind = kControlKindEditText;
  return status;
}

OSStatus CreateScrollBarControl(WindowRef window, const Rect* boundsRect, SInt32 value, SInt32 minimum,
                                SInt32 maximum, SInt32 viewSize, Boolean liveTracking,
                                ControlActionUPP liveTrackingProc, ControlRef* outControl) {
  return MakeRanged(window, boundsRect, kControlKindScrollBar, nullptr, value, minimum, maximum, outControl,
                    [&](__CView* view) {
                      view->viewSize = viewSize;
                      // The action procedure is kept only when live tracking is on.
                      if (liveTracking) view->action = liveTrackingProc;
                    });
}

OSStatus CreateSliderControl(WindowRef window, const Rect* boundsRect, SInt32 value, SInt32 minimum, SInt32 maximum,
                             UInt16 orientation, UInt16 numTickMarks, Boolean liveTracking,
                             ControlActionUPP liveTrackingProc, ControlRef* outControl) {
  return MakeRanged(window, boundsRect, kControlKindSlider, nullptr, value, minimum, maximum, outControl,
                    [&](__CView* view) {
                      SetValueData(view, 'ornt', orientation);
                      SetValueData(view, 'tick', numTickMarks);
                      // The action procedure is kept only when live tracking is on.
                      if (liveTracking) view->action = liveTrackingProc;
                    });
}

OSStatus CreatePlacardControl(WindowRef window, const Rect* boundsRect, ControlRef* outControl) {
  return MakeThen(window, boundsRect, kControlKindPlacard, nullptr, outControl,
                  [&](__CView* view) { view->features |= kHIViewFeatureSupportsEmbedding; });
}

OSStatus CreateGroupBoxControl(WindowRef window, const Rect* boundsRect, CFStringRef title, Boolean primary,
                               ControlRef* outControl) {
  return MakeThen(window, boundsRect, kControlKindGroupBox, title, outControl, [&](__CView* view) {
    view->features |= kHIViewFeatureSupportsEmbedding;
    view->data['prim'] = std::vector<UInt8>{UInt8(primary ? 1 : 0)};
  });
}

OSStatus CreateSeparatorControl(WindowRef window, const Rect* boundsRect, ControlRef* outControl) {
  return Make(window, boundsRect, kControlKindSeparator, nullptr, outControl, nullptr);
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* boundsRect, UInt32 features, ControlRef* outControl) {
  return MakeThen(window, boundsRect, kControlKindUserPane, nullptr, outControl,
                  [&](__CView* view) { view->features |= features; });
}

OSStatus CreateChasingArrowsControl(WindowRef window, const Rect* boundsRect, ControlRef* outControl) {
  OSStatus status = Make(window, boundsRect, kControlKindChasingArrows, nullptr, outControl, nullptr);
  if (status == noErr) ChasingArrowsAdd(*outControl);
  return status;
}

OSStatus CreateProgressBarControl(WindowRef window, const Rect* boundsRect, SInt32 value, SInt32 minimum,
                                  SInt32 maximum, Boolean indeterminate, ControlRef* outControl) {
  return MakeRanged(
      window, boundsRect, kControlKindProgressBar, nullptr, value, minimum, maximum, outControl, [&](__CView* view) {
        view->data[kControlProgressBarIndeterminateTag] = std::vector<UInt8>{UInt8(indeterminate ? 1 : 0)};
      });
}

OSStatus CreateDisclosureTriangleControl(WindowRef window, const Rect* boundsRect, UInt16, CFStringRef title,
                                         SInt32 initialValue, Boolean drawTitle, Boolean autoToggles,
                                         ControlRef* outControl) {
  // The title is kept only when it is to be drawn. The value runs from 0 to 1.
  return MakeRanged(window, boundsRect, kControlKindDisclosureTriangle, drawTitle ? title : nullptr, initialValue, 0, 1,
                    outControl, [&](__CView* view) { SetFlagData(view, 'atgl', autoToggles); });
}

OSStatus CreateLittleArrowsControl(WindowRef window, const Rect* boundsRect, SInt32 value, SInt32 minimum,
                                   SInt32 maximum, SInt32 increment, ControlRef* outControl) {
  // The increment is stored as an SInt32, the form the little arrows read back when hit.
  return MakeRanged(window, boundsRect, kControlKindLittleArrows, nullptr, value, minimum, maximum, outControl,
                    [&](__CView* view) { SetValueData(view, 'incr', increment); });
}

OSStatus HIImageViewCreate(void* inImage, ControlRef* outControl) {
  return MakeThen(nullptr, nullptr, kControlKindHIImageView, nullptr, outControl, [&](__CView* view) {
    // The view holds its own reference, which ControlKindReleaseData releases.
    if (inImage) view->image = const_cast<void*>(CFRetain(inImage));
  });
}

OSStatus HIImageViewSetImage(HIViewRef inView, void* inImage) {
  if (!ViewIsLive(inView)) return errUnknownControl;
  __CView* view = ViewOf(inView);
  if (!Is(view, kControlKindHIImageView)) return errDataNotSupported;
  // The new image is retained before the old one is released, so setting the same image again does
  // not free it.
  if (inImage) CFRetain(inImage);
  if (view->image) CFRelease(view->image);
  view->image = inImage;
  ViewInvalidate(view);
  return noErr;
}

void* HIImageViewCopyImage(HIViewRef inView) {
  if (!ViewIsLive(inView)) return nullptr;
  __CView* view = ViewOf(inView);
  if (!Is(view, kControlKindHIImageView) || view->image == nullptr) return nullptr;
  // The caller owns the returned reference.
  return const_cast<void*>(CFRetain(view->image));
}

// ---------------------------------------------------------------------------
// Segmented views

namespace {

SegmentRecord* Segment(HIViewRef ref, UInt32 index) {
  if (!ViewIsLive(ref)) return nullptr;
  __CView* view = ViewOf(ref);
  // Segments are numbered from 1. Index 0, an index past the count, a dead ref or another kind all
  // give null.
  if (!Is(view, kControlKindHISegmentedView) || index < 1 || index > view->segments.size()) return nullptr;
  return &view->segments[index - 1];
}

}  // namespace

OSStatus HISegmentedViewCreate(const HIRect* inBounds, HIViewRef* outRef) {
  if (outRef == nullptr) return paramErr;
  *outRef = nullptr;
  __CView* view = ViewCreateStandard(kControlKindHISegmentedView, inBounds ? *inBounds : CGRect{});
  if (view == nullptr) return memFullErr;
  *outRef = reinterpret_cast<HIViewRef>(view);
  return noErr;
}

OSStatus HISegmentedViewSetSegmentCount(HIViewRef inSegmentedView, UInt32 inSegmentCount) {
  if (!ViewIsLive(inSegmentedView)) return errUnknownControl;
  __CView* view = ViewOf(inSegmentedView);
  if (!Is(view, kControlKindHISegmentedView)) return errDataNotSupported;
  // At most 1024 segments are allowed.
  if (inSegmentCount > 1024) return paramErr;
  // The labels of dropped segments are released before the vector shrinks.
  for (size_t i = inSegmentCount; i < view->segments.size(); ++i)
    if (view->segments[i].label) CFRelease(view->segments[i].label);
  view->segments.resize(inSegmentCount);
  // The range becomes 0 to the segment count, and the current value is passed through
  // ViewSetValueInternal again under it.
  view->minimum = 0;
  view->maximum = SInt32(inSegmentCount);
  ViewSetValueInternal(view, view->value);
  ViewInvalidate(view);
  return noErr;
}

UInt32 HISegmentedViewGetSegmentCount(HIViewRef inSegmentedView) {
  if (!ViewIsLive(inSegmentedView)) return 0;
  __CView* view = ViewOf(inSegmentedView);
  return Is(view, kControlKindHISegmentedView) ? UInt32(view->segments.size()) : 0;
}

namespace {
// Stores one setting of the segment; a setting that shows is drawn again.
template <typename Field, typename Value>
OSStatus SetSegmentField(HIViewRef v, UInt32 i, Field SegmentRecord::*field, Value value, bool redraw) {
  SegmentRecord* s = Segment(v, i);
  if (s == nullptr) return paramErr;
  // The value is converted to the field's own type, so a Boolean is stored as a bool.
  s->*field = Field(value);
  if (redraw) ViewInvalidate(ViewOf(v));
  return noErr;
}

// One setting of the segment; the field's empty value for no segment.
template <typename Field>
Field SegmentField(HIViewRef v, UInt32 i, Field SegmentRecord::*field) {
  SegmentRecord* s = Segment(v, i);
  return s ? s->*field : Field{};
}
}  // namespace

OSStatus HISegmentedViewSetSegmentBehavior(HIViewRef v, UInt32 i, HISegmentBehavior b) {
  return SetSegmentField(v, i, &SegmentRecord::behavior, b, false);
}

HISegmentBehavior HISegmentedViewGetSegmentBehavior(HIViewRef v, UInt32 i) {
  return SegmentField(v, i, &SegmentRecord::behavior);
}

OSStatus HISegmentedViewSetSegmentCommand(HIViewRef v, UInt32 i, UInt32 c) {
  return SetSegmentField(v, i, &SegmentRecord::command, c, false);
}

UInt32 HISegmentedViewGetSegmentCommand(HIViewRef v, UInt32 i) { return SegmentField(v, i, &SegmentRecord::command); }

OSStatus HISegmentedViewSetSegmentEnabled(HIViewRef v, UInt32 i, Boolean e) {
  return SetSegmentField(v, i, &SegmentRecord::enabled, e != 0, true);
}

Boolean HISegmentedViewIsSegmentEnabled(HIViewRef v, UInt32 i) { return SegmentField(v, i, &SegmentRecord::enabled); }

OSStatus HISegmentedViewSetSegmentLabel(HIViewRef v, UInt32 i, CFStringRef label) {
  SegmentRecord* s = Segment(v, i);
  if (s == nullptr) return paramErr;
  // The label is copied rather than retained. Null removes it.
  CFStringRef copy = label ? CFStringCreateCopy(nullptr, label) : nullptr;
  if (s->label) CFRelease(s->label);
  s->label = copy;
  ViewInvalidate(ViewOf(v));
  return noErr;
}

OSStatus HISegmentedViewCopySegmentLabel(HIViewRef v, UInt32 i, CFStringRef* outLabel) {
  if (outLabel == nullptr) return paramErr;
  *outLabel = nullptr;
  SegmentRecord* s = Segment(v, i);
  if (s == nullptr) return paramErr;
  *outLabel = s->label ? CFStringCreateCopy(nullptr, s->label) : nullptr;
  return noErr;
}

OSStatus HISegmentedViewSetSegmentValue(HIViewRef v, UInt32 i, SInt32 value) {
  SegmentRecord* s = Segment(v, i);
  if (s == nullptr) return paramErr;
  __CView* view = ViewOf(v);
  // Turning a radio segment on clears the other radio segments and makes it the view's value.
  // Every other case stores 0 or 1 and leaves the rest alone; for example, 5 on a toggles segment
  // stores 1.
  if (value && s->behavior == kHISegmentBehaviorRadio) {
    for (auto& other : view->segments)
      if (other.behavior == kHISegmentBehaviorRadio) other.value = 0;
    s->value = 1;
    ViewSetValueInternal(view, SInt32(i));
  } else {
    s->value = value ? 1 : 0;
  }
  ViewInvalidate(view);
  return noErr;
}

SInt32 HISegmentedViewGetSegmentValue(HIViewRef v, UInt32 i) { return SegmentField(v, i, &SegmentRecord::value); }

OSStatus HISegmentedViewSetSegmentContentWidth(HIViewRef v, UInt32 i, Boolean autoWidth, float width) {
  SegmentRecord* s = Segment(v, i);
  if (s == nullptr) return paramErr;
  s->autoWidth = autoWidth != 0;
  // A negative width is stored as 0.
  s->width = std::max(0.0f, width);
  ViewInvalidate(ViewOf(v));
  return noErr;
}

float HISegmentedViewGetSegmentContentWidth(HIViewRef v, UInt32 i, Boolean* outAuto) {
  SegmentRecord* s = Segment(v, i);
  // With no such segment the answer is a width of 0, and auto is false.
  if (outAuto) *outAuto = s ? s->autoWidth : false;
  return s ? s->width : 0;
}

OSStatus HISegmentedViewSetSegmentImage(HIViewRef v, UInt32 i, const ControlButtonContentInfo* image) {
  SegmentRecord* s = Segment(v, i);
  if (s == nullptr || image == nullptr) return paramErr;
  // The image record is copied as a plain value.
  s->image = *image;
  ViewInvalidate(ViewOf(v));
  return noErr;
}

OSStatus HISegmentedViewCopySegmentImage(HIViewRef v, UInt32 i, ControlButtonContentInfo* ioImage) {
  SegmentRecord* s = Segment(v, i);
  if (s == nullptr || ioImage == nullptr) return paramErr;
  *ioImage = s->image;
  return noErr;
}
