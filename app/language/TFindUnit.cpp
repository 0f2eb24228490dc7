/*
 * Runs find, find-all, replace and replace-all on the text engine instance of the active document
 * of an editor window, taking UTF-8 requests. ProcessCommand reads the pane's settings through the
 * hooks and looks up the query document with GetQueryDocument before it dispatches. Each operation
 * then checks that document with VerifySource. The pane hooks are a file-wide record set by
 * FindSetPaneHooks and read by Focus, FindAll and ProcessCommand. FindAll's offset pairs go to the
 * query view as CFRange records, and TFindQueryDrawing takes such a list through SetResults to
 * draw boxes over the text.
 */
#include "TFindUnit.h"

#include <algorithm>
#include <string>

#include "ApplicationFramework.h"
#include "CFPascal.h"
#include "CGContextMore.h"
#include "CarbonEvents.h"
#include "Dialogs.h"
#include "MacMemory.h"
#include "TDocumentListUnit.h"
#include "THIQueryViewUnit.h"
#include "TQVEditorUnit.h"
#include "TSourceDocumentUnit.h"
#include "TWASTEDocumentUnit.h"
#include "TWindowUnit.h"

namespace {

// Stays all-nil until FindSetPaneHooks copies a record in, so every use checks its entry first.
FindPaneHooks gPaneHooks{};

// A match in engine offsets, end exclusive, stored as a raw block in the match arrays that FindAll
// and the drawing share.
struct MatchRange {
  SInt32 start;
  SInt32 end;
};

// Searches from..to for the UTF-8 key and answers noErr with start and end set on a match.
OSStatus FindText(std::string_view key, OptionBits flags, SInt32 from, SInt32 to, SInt32& start, SInt32& end,
                  WEReference we) {
  return WEFind(key.data(), SInt32(key.size()), kTextEncodingUTF8, flags, from, to, &start, &end, we);
}

// Puts the UTF-8 bytes in place of start..end as one edit.
OSStatus PutText(SInt32 start, SInt32 end, std::string_view bytes, WEReference we) {
  return WEPut(start, end, bytes.data(), bytes.size(), kTextEncodingUTF8, wePutIntCutAndPaste, 0, nullptr, nullptr,
               we);
}

// UTF-8 as the text engine's UTF-16 units.
std::u16string UnitsOf(std::string_view bytes) {
  std::u16string units;
  // Empty input answers at once with no string made.
  if (bytes.empty()) return units;
  CFStringRef string = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                               CFIndex(bytes.size()), kCFStringEncodingUTF8, false);
  // Bytes that CFString cannot read as UTF-8 also give an empty result.
  if (string == nullptr) return units;
  // The length in UTF-16 units, not bytes: "é" is two bytes but one unit.
  units.resize(size_t(CFStringGetLength(string)));
  CFStringGetCharacters(string, CFRangeMake(0, CFIndex(units.size())), reinterpret_cast<UniChar*>(units.data()));
  CFRelease(string);
  return units;
}

// The query view reads CFRange records; the match list holds offset pairs.
CFArrayRef QueryRanges(CFArrayRef list) {
  CFMutableArrayRef ranges = CFArrayCreatePascal();
  for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
    auto* m = static_cast<const MatchRange*>(CFArrayGetValueAtIndex(list, i));
    // The pair becomes location and length, so {10, 15} gives location 10, length 5; each record
    // is copied into its own pointer block.
    CFRange r = CFRangeMake(m->start, m->end - m->start);
    CFArrayAppendValue(ranges, NewPtrCopy(&r, sizeof r));
  }
  return ranges;
}

// A file's first parse still bringing the text of the window's document in
// is run to its end first, as for a key typed meanwhile: the change is then
// coloured as any edit.
void FinishLoading(TWindow* window) {
  TDocument* active = window != nullptr && window->documents != nullptr ? window->documents->GetActive() : nullptr;
  auto* source = dynamic_cast<TSourceDocument*>(active);
  TSourceEditor* editor = source != nullptr ? source->editor : nullptr;
  // Only a parser that is still busy is run to its end.
  if (editor != nullptr && editor->parser != nullptr && editor->parser->busy) editor->parser->Finish();
}

THIQueryView* QueryViewOf(TFindPane* pane) {
  return pane != nullptr && gPaneHooks.GetQueryView != nullptr ? gPaneHooks.GetQueryView(pane) : nullptr;
}

}  // namespace

// A nil record resets every hook to nil.
void FindSetPaneHooks(const FindPaneHooks* hooks) { gPaneHooks = hooks != nullptr ? *hooks : FindPaneHooks{}; }
const FindPaneHooks& FindGetPaneHooks() { return gPaneHooks; }

// ---------------------------------------------------------------------------
// TFind

Boolean TFind::VerifySource() {
  // Without a query document instance there is nothing to search, so the request beeps and stops.
  if (instance != nullptr) return true;
  SysBeep(1);
  return false;
}

Boolean TFind::VerifyFindText(const std::string& text) {
  if (!text.empty()) return true;
  SysBeep(1);
  return false;
}

void TFind::Focus() {
  // The keys typed in the find pane stay there; the match shows selected.
  TFindPane* pane = controller;
  // The pane of this engine comes first; the find window's pane stands in when there is none.
  if (pane == nullptr && gPaneHooks.ActiveFindWindowPane != nullptr) pane = gPaneHooks.ActiveFindWindowPane();
  if (pane != nullptr && gPaneHooks.HoldsFocus != nullptr && gPaneHooks.HoldsFocus(pane)) return;
  // Otherwise the window and then the active document's owner view take the focus, so the selected
  // match is shown in the text.
  if (window != nullptr) window->SelectViewObject();
  if (window != nullptr && window->documents != nullptr) {
    TDocument* active = window->documents->GetActive();
    if (active != nullptr && active->owner != nullptr) active->owner->SelectViewObject();
  }
}

void TFind::Find(const std::string& text) {
  if (!VerifySource()) return;
  // The text is kept in the options before the empty check, so even a refused request is
  // remembered.
  options.findText = text;
  if (!VerifyFindText(text)) return;
  SInt32 selStart = 0, selEnd = 0;
  WEGetSelection(&selStart, &selEnd, instance);
  Focus();
  WEBeginAction(instance);
  const SInt32 length = WEGetTextLength(instance);
  SInt32 start = 0, end = 0;
  // Searches from the selection's end to the end of the text. With wrap on, a second search covers
  // the whole text: with a selection ending at 50 and the only match at 10, the first search fails
  // and the second one finds 10.
  OSStatus status = FindText(text, options.flags, selEnd, length, start, end, instance);
  if (status != noErr && options.wrap) status = FindText(text, options.flags, 0, length, start, end, instance);
  if (status == noErr)
    WESetSelection(start, end, instance);
  else
    SysBeep(1);
  // Closes the action opened above, so the selection change counts as one step.
  WEEndAction(weAKPaste, instance);
}

void TFind::FindSelection() {
  if (!VerifySource()) return;
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, instance);
  Handle h = NewHandle(0);
  std::string text;
  // If streaming fails, the text stays empty and Find beeps.
  if (WEStreamRange(start, end, 'utf8', 0, h, instance) == noErr) text.assign(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  Find(text);
}

void TFind::FindInNextFile() {
  TDocumentList* list = window != nullptr ? window->documents : nullptr;
  TDocument* next = list != nullptr ? list->GetNext() : nullptr;
  if (next == nullptr) {
    SysBeep(1);
    return;
  }
  // The next document is selected in the list and made active, and its view is focused. Then
  // GetQueryDocument moves the engine to that document's instance before the stored find text is
  // searched.
  list->Select(next);
  if (list->GetActive() != next) list->SetActive(next);
  if (next->owner != nullptr) next->owner->SelectViewObject();
  GetQueryDocument(window);
  Find(options.findText);
}

CFArrayRef TFind::FindAll(const std::string& text) {
  if (!VerifySource()) return nullptr;
  options.findText = text;
  if (!VerifyFindText(text)) return nullptr;
  CFMutableArrayRef list = CFArrayCreatePascal();
  SInt32 selStart = 0, from = 0;
  // Only the selection's end is used, so matches before the selection are not listed, and there is
  // no wrap.
  WEGetSelection(&selStart, &from, instance);
  const SInt32 length = WEGetTextLength(instance);
  MatchRange m{};
  while (FindText(text, options.flags, from, length, m.start, m.end, instance) == noErr) {
    // The first match collapses the selection to its start.
    if (CFArrayGetCount(list) == 0) WESetSelection(m.start, m.start, instance);
    CFArrayAppendValue(list, NewPtrCopy(&m, sizeof m));
    from = m.end;
  }
  if (THIQueryView* query = QueryViewOf(controller)) {
    // The range is capped at 32767 to fit the SInt16.
    query->SetRange(1, SInt16(std::min<CFIndex>(CFArrayGetCount(list), 32767)));
    query->SetResults(QueryRanges(list));
  }
  // Returned even when empty; the caller owns it.
  return list;
}

void TFind::Replace(const std::string& replacement) {
  if (!VerifySource()) return;
  options.replaceText = replacement;
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, instance);
  // An empty selection is left as it is and only the focus moves.
  if (start != end) {
    FinishLoading(window);
    const SInt32 before = WEGetTextLength(instance);
    if (PutText(start, end, replacement, instance) == noErr) {
      // The replacement's length in characters, whatever its bytes.
      const SInt32 inserted = WEGetTextLength(instance) - before + (end - start);
      WESetSelection(start, start + inserted, instance);
    }
  }
  Focus();
}

void TFind::ReplaceAll(const std::string& find, const std::string& replacement, Boolean inSelection) {
  if (!VerifySource()) return;
  options.findText = find;
  options.replaceText = replacement;
  if (!VerifyFindText(find)) return;
  SInt32 rangeStart = 0, rangeEnd = WEGetTextLength(instance);
  // The range is the whole text, or the selection when inSelection is set.
  if (inSelection) WEGetSelection(&rangeStart, &rangeEnd, instance);
  Focus();
  // Every occurrence that stands in the range now, each searched for after
  // the one before: a replacement that holds the find text is not found
  // again, and the text after the range is never reached.
  std::vector<MatchRange> matches;
  MatchRange m{};
  // m.end > position stops the loop on an empty match at the position, which would otherwise
  // repeat forever.
  for (SInt32 position = rangeStart;
       FindText(find, options.flags, position, rangeEnd, m.start, m.end, instance) == noErr && m.end > position;
       position = m.end)
    matches.push_back(m);
  if (matches.empty()) {
    SysBeep(1);
    return;
  }
  // The stretch from the first occurrence to the last, made again once.
  const SInt32 first = matches.front().start, last = matches.back().end;
  Handle old = NewHandle(0);
  // The stretch is streamed as UTF-16 units, so engine offsets index it directly; a failed stream
  // ends the request silently.
  if (old == nullptr || WEStreamRange(first, last, 'utxt', 0, old, instance) != noErr) {
    if (old != nullptr) DisposeHandle(old);
    return;
  }
  const auto* units = reinterpret_cast<const char16_t*>(*old);
  const std::u16string with = UnitsOf(replacement);
  std::u16string text;
  text.reserve(size_t(last - first) + matches.size() * with.size());
  // Trace with first 10, last 30, matches {10,13} and {25,30}, replacement "XY": text becomes XY,
  // then the 12 units 13..25, with lastStart 10 + 14 = 24, then XY. So 16 units replace 10..30 and
  // 24..26 is selected.
  SInt32 at = first, lastStart = first;
  for (const MatchRange& match : matches) {
    text.append(units + (at - first), units + (match.start - first));
    lastStart = first + SInt32(text.size());
    text += with;
    at = match.end;
  }
  DisposeHandle(old);
  // A first parse still loading the text is finished before the edit, so the edit is coloured like
  // any other.
  FinishLoading(window);
  WEBeginAction(instance);
  const OSStatus status = WEPut(first, last, text.data(), text.size() * sizeof(char16_t), kTextEncodingUnicodeDefault,
                                wePutIntCutAndPaste, 0, nullptr, nullptr, instance);
  if (status == noErr) WESetSelection(lastStart, lastStart + SInt32(with.size()), instance);
  WEEndAction(weAKPaste, instance);
}

void TFind::SetWindow(TWindow* inWindow) { window = inWindow; }
void TFind::SetOptions(const FindOptions& inOptions) { options = inOptions; }
void TFind::SetController(TFindPane* pane) { controller = pane; }
void TFind::SetDrawing(TFindQueryDrawing* inDrawing) { drawing = inDrawing; }

// The instance is cleared first, so a window whose active document is not a WASTE document leaves
// the engine with none.
void TFind::GetQueryDocument(TWindow* inWindow) {
  instance = nullptr;
  if (inWindow == nullptr || inWindow->documents == nullptr) return;
  if (auto* document = dynamic_cast<TWASTEDocument*>(inWindow->documents->GetActive()))
    instance = document->controller;
}

void TFind::ProcessCommand(const HICommand& command, SInt32& result) {
  // Only these six commands are taken; any other returns with result untouched.
  switch (command.commandID) {
    case 'FndS':
    case 'FndT':
    case 'ReFN':
    case 'RePA':
    case 'RePS':
    case 'WFdN':
      break;
    default:
      return;
  }
  // Without a find pane the request in force stays.
  TFindPane* pane = controller;
  if (pane == nullptr && gPaneHooks.ActiveFindWindowPane != nullptr) pane = gPaneHooks.ActiveFindWindowPane();
  // The pane's settings replace the whole options record, find and replace texts included.
  if (pane != nullptr && gPaneHooks.GetUserSettings != nullptr) options = gPaneHooks.GetUserSettings(pane);
  // The front editor window from the hooks, or this engine's own window when that hook is nil.
  TWindow* front = gPaneHooks.FrontEditorWindow != nullptr ? gPaneHooks.FrontEditorWindow() : window;
  GetQueryDocument(front);
  result = 0;
  switch (command.commandID) {
    case 'FndS': FindSelection(); break;
    case 'FndT': FindInNextFile(); break;
    case 'ReFN':
      // Replaces the current selection first, then finds the next occurrence after it.
      Replace(options.replaceText);
      Find(options.findText);
      break;
    case 'RePA': ReplaceAll(options.findText, options.replaceText, false); break;
    case 'RePS': ReplaceAll(options.findText, options.replaceText, true); break;
    case 'WFdN': Find(options.findText); break;
  }
}

// Deletes the engine; no pointer to it may be used afterwards.
void TFind::Release() { delete this; }

// ---------------------------------------------------------------------------
// TFindQueryDrawing

std::vector<CGRect> TFindQueryDrawing::ResultBoxes(WEReference instance) const {
  std::vector<CGRect> boxes;
  if (results == nullptr || instance == nullptr) return boxes;
  // Never more than kFindDrawnResultLimit boxes, however many matches there are.
  const CFIndex count = std::min<CFIndex>(CFArrayGetCount(results), kFindDrawnResultLimit);
  HIViewRef root = view != nullptr ? HIViewGetRoot(HIViewGetWindow(view)) : nullptr;
  for (CFIndex i = 0; i < count; ++i) {
    auto* m = static_cast<const MatchRange*>(CFArrayGetValueAtIndex(results, i));
    LongPt startPoint{}, endPoint{};
    SInt16 startHeight = 0, endHeight = 0;
    WEGetPoint(m->start, 0, &startPoint, &startHeight, instance);
    WEGetPoint(m->end, 0, &endPoint, &endHeight, instance);
    HIPoint converted = {CGFloat(startPoint.h), CGFloat(startPoint.v)};
    if (root != nullptr && view != nullptr) HIViewConvertPoint(&converted, root, view);
    // x and width come from the engine points as they are; y comes from the start point converted
    // from the window root to the view; the height is that of the end line.
    boxes.push_back(CGRectMake(CGFloat(startPoint.h), converted.y, CGFloat(endPoint.h - startPoint.h),
                               CGFloat(endHeight)));
  }
  return boxes;
}

void TFindQueryDrawing::Draw(CGContextRef context, CGRect rect, WEReference instance) {
  if (results == nullptr || CFArrayGetCount(results) == 0 || context == nullptr) return;
  // A translucent grey wash over the whole rect first dims the text under the boxes.
  CGContextSetRGBFillColor(context, 0.93, 0.93, 0.93, 0.5);
  CGContextFillRect(context, rect);
  HIRect frame = {{0, 0}, {0, 0}};
  if (view != nullptr) HIViewGetFrame(view, &frame);
  // Flips the context by the view's height so y grows downward, as in the box coordinates.
  CGContextTranslateCTM(context, 0, frame.size.height);
  CGContextScaleCTM(context, 1, -1);
  const std::vector<CGRect> boxes = ResultBoxes(instance);
  for (size_t i = 0; i < boxes.size(); ++i) {
    // Saving and restoring per box keeps each shadow and antialias change to that box.
    CGContextSaveGState(context);
    if (SInt32(i) == selected) {
      // The selected match is grown by 2 points on each side and drawn as a yellow rounded box
      // with a white outline; the others grow by 1 point and are drawn white with a one-point
      // black frame.
      const CGRect box = {{boxes[i].origin.x - 2, boxes[i].origin.y - 2},
                          {boxes[i].size.width + 4, boxes[i].size.height + 4}};
      CGContextBeginPath(context);
      CGContextAddRoundedRect(context, box, 7, 7);
      CGContextSetRGBFillColor(context, 1, 0.9, 0, 1);
      CGContextSetShadow(context, CGSize{0, -1}, 3);
      CGContextFillPath(context);
      CGContextBeginPath(context);
      CGContextAddRoundedRect(context, box, 7, 7);
      CGContextSetRGBStrokeColor(context, 1, 1, 1, 1);
      CGContextSetLineWidth(context, 2);
      CGContextStrokePath(context);
    } else {
      const CGRect box = {{boxes[i].origin.x - 1, boxes[i].origin.y - 1},
                          {boxes[i].size.width + 2, boxes[i].size.height + 2}};
      CGContextSetRGBFillColor(context, 1, 1, 1, 1);
      CGContextSetShadow(context, CGSize{0, -1}, 1);
      CGContextFillRect(context, box);
      CGContextSetShouldAntialias(context, false);
      CGContextSetRGBStrokeColor(context, 0, 0, 0, 1);
      CGContextStrokeRectWithWidth(context, box, 1);
      CGContextSetShouldAntialias(context, true);
    }
    CGContextRestoreGState(context);
  }
}

void TFindQueryDrawing::SetResults(CFArrayRef list) {
  // New results always start with the first one selected.
  selected = 0;
  // The old list is released unless it is the same one passed again; the new one is owned from
  // here on.
  if (results != nullptr && results != list) CFRelease(results);
  results = list;
  if (view != nullptr) HIViewSetNeedsDisplay(view, true);
}

void TFindQueryDrawing::SetSelected(SInt32 index) { selected = index; }

void TFindQueryDrawing::Clear() {
  // Every edit clears: only results that were shown need the view drawn again.
  const bool shown = results != nullptr;
  if (results != nullptr) CFRelease(results);
  results = nullptr;
  selected = 0;
  if (view != nullptr && shown) HIViewSetNeedsDisplay(view, true);
}

// Moving forward or back only redraws; selected is not changed here.
void TFindQueryDrawing::GoForward() {
  if (view != nullptr) HIViewSetNeedsDisplay(view, true);
}

void TFindQueryDrawing::GoBack() {
  if (view != nullptr) HIViewSetNeedsDisplay(view, true);
}

Str255 TFindQueryDrawing::GetResultCount() {
  const CFIndex n = results != nullptr ? CFArrayGetCount(results) : 0;
  // 401 results give "More than 400 matches."; none give "Found 0 matches."
  if (n > kFindDrawnResultLimit) return Str255("More than " + std::to_string(kFindDrawnResultLimit) + " matches.");
  return Str255("Found " + std::to_string(n) + " matches.");
}

void TFindQueryDrawing::Release() {
  if (results != nullptr) CFRelease(results);
  results = nullptr;
  delete this;
}

// ---------------------------------------------------------------------------
// The source editor's hooks

namespace {

void ClearFindResults(TFind* find) {
  // Called by the editor on every edit: both the strip and the drawn boxes are emptied.
  if (THIQueryView* query = QueryViewOf(find->controller)) query->Clear();
  if (find->drawing != nullptr) find->drawing->Clear();
}

void DrawFindResults(TFind* find, CGContextRef context, CGRect rect) {
  if (find->drawing != nullptr) find->drawing->Draw(context, rect, find->instance);
}

}  // namespace

void InstallFindEditorHooks() {
  // Static, so the record whose address the editor keeps lives as long as the program.
  static const QVEditorFindHooks hooks = {ClearFindResults, DrawFindResults};
  QVEditorSetFindHooks(&hooks);
}

// ---------------------------------------------------------------------------
// Recent strings

namespace {

// The last kFindRecentStringLimit strings of the list, in order.
CFMutableArrayRef CopyLastStrings(CFArrayRef list) {
  CFMutableArrayRef copy = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  const CFIndex count = list != nullptr ? CFArrayGetCount(list) : 0;
  // With 30 entries the copy takes indices 5..29; entries that are not strings are skipped, so it
  // may hold fewer than 25.
  for (CFIndex i = std::max<CFIndex>(0, count - kFindRecentStringLimit); i < count; ++i) {
    CFTypeRef item = CFArrayGetValueAtIndex(list, i);
    if (item != nullptr && CFGetTypeID(item) == CFStringGetTypeID()) CFArrayAppendValue(copy, item);
  }
  return copy;
}

}  // namespace

CFArrayRef FindCopyRecentStrings(CFArrayRef stored) { return CopyLastStrings(stored); }

CFArrayRef FindCopyAddingRecentString(CFArrayRef list, CFStringRef text) {
  CFMutableArrayRef copy = CopyLastStrings(list);
  // An empty text, or one already in the list, gives back the trimmed copy unchanged.
  if (text == nullptr || CFStringGetLength(text) == 0 ||
      CFArrayContainsValue(copy, CFRangeMake(0, CFArrayGetCount(copy)), text))
    return copy;
  CFArrayAppendValue(copy, text);
  // A full list of 25 grows to 26 with the new text, and the oldest entry at index 0 is dropped.
  if (CFArrayGetCount(copy) > kFindRecentStringLimit) CFArrayRemoveValueAtIndex(copy, 0);
  return copy;
}
