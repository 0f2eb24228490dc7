#include "TypingHelpers.h"

#include <string>
#include <vector>

#include "PascalStringUtilities.h"
#include "fenwicket/Fenwicket.h"

const AutoCompleteBracketEntry kAutoCompleteBracket[6] = {
    {'(', ')', false}, {'{', '}', true},  {'[', ']', false},
    {'\'', '\'', false}, {'"', '"', false}, {'<', '>', false},
};

UInt32 CurrentKeyCode = 0;
UInt32 CurrentKeyModifiers = 0;
Boolean DisableFlux = false;

namespace {

constexpr UInt8 kReturn = 13;

// 0 outside the text, whatever the engine would answer there.
UInt8 CharAt(SInt32 offset, WEReference we) {
  if (offset < 0 || offset >= WEGetTextLength(we)) return 0;
  return WEGetChar(offset, we);
}

void Insert(SInt32 offset, const std::string& text, WEReference we) {
  if (text.empty()) return;
  WEPut(offset, offset, text.data(), text.size(), kTextEncodingMacRoman, 0, 0, nullptr, nullptr, we);
}

void PlaceInsertion(SInt32 offset, WEReference we) { WESetSelection(offset, offset, we); }

void Delete(SInt32 start, SInt32 end, WEReference we) {
  WESetSelection(start, end, we);
  WEDelete(we);
}

std::string Text(const Str255& s) { return s.str(); }

void SetFlux(WEReference we, Boolean on) {
  if (HIViewRef view = WasteGetControllerView(we)) WasteSetFluxState(view, on);
}

// The text the typing rules put right of the insertion point that the user
// has not typed yet: a closing character of a pair, the "?>" of an expanded
// PHP tag, a closing tag. Typing its characters there steps over them, so
// text typed out in full comes out once; a closer typed on a line of its own
// takes the place of the one a block put below. Each is kept as the distance
// of its first character from the text's end, which typing before it leaves
// as it is; innermost last. One text at a time: typing in another forgets them.
struct PendingCloser {
  SInt32 fromEnd;
  std::string text;
};
struct PendingClosers {
  WEReference we = nullptr;
  std::vector<PendingCloser> closers;
  // The characters an expansion wrote left of the insertion point that the
  // user may go on typing ("php " after "<?"): taken as typed while they
  // come in that order, at the insertion point the expansion left.
  SInt32 echoFromEnd = -1;
  std::string echo;
};
PendingClosers gPending;

bool IsBlank(UInt8 c) { return c == ' ' || c == '\t'; }

// The text of start..end as bytes (the engine's characters as it keeps them).
std::string TextOf(SInt32 start, SInt32 end, WEReference we) {
  std::string text;
  for (SInt32 i = start; i < end; ++i) text += char(CharAt(i, we));
  return text;
}

// The closer is still whole where it was put.
bool PendingIntact(const PendingCloser& c, WEReference we) {
  const SInt32 at = WEGetTextLength(we) - c.fromEnd;
  return at >= 0 && TextOf(at, at + SInt32(c.text.size()), we) == c.text;
}

// Forgets the state of another text, and drops the closers that are gone or
// that the insertion point has passed.
void PrunePending(SInt32 start, WEReference we) {
  if (gPending.we != we) {
    gPending.we = we;
    gPending.closers.clear();
    gPending.echo.clear();
  }
  const SInt32 length = WEGetTextLength(we);
  auto& closers = gPending.closers;
  while (!closers.empty()) {
    const PendingCloser& c = closers.back();
    if (c.fromEnd > length - start || !PendingIntact(c, we)) closers.pop_back();
    else break;
  }
}

void AddPending(SInt32 at, const std::string& text, WEReference we) {
  if (gPending.we != we) {
    gPending.we = we;
    gPending.closers.clear();
    gPending.echo.clear();
  }
  gPending.closers.push_back({WEGetTextLength(we) - at, text});
}

// Drops the closers that begin inside start..end (the range being replaced).
void ForgetPendingIn(SInt32 start, SInt32 end, WEReference we) {
  const SInt32 length = WEGetTextLength(we);
  auto& closers = gPending.closers;
  for (size_t i = closers.size(); i-- > 0;) {
    const SInt32 at = length - closers[i].fromEnd;
    if (at >= start && at < end) closers.erase(closers.begin() + SInt32(i));
  }
}

// Replaces start..end with text as one undo step that the change callbacks
// do not take for typing; the insertion point goes to start + caret.
void ReplaceQuietly(SInt32 start, SInt32 end, const std::string& text, SInt32 caret, WEReference we) {
  WEBeginAction(we);
  WEToggleFluxCallback(we);
  CurrentKeyCode = 0;
  if (end > start) Delete(start, end, we);
  Insert(start, text, we);
  PlaceInsertion(start + caret, we);
  WEToggleFluxCallback(we);
  WEInvokeUserFluxCallback(start, SInt32(text.size()), we);
  WEEndAction(weAKUnspecified, we);
}

// The range of offset's line without its line break.
void LineRange(SInt32 offset, SInt32& start, SInt32& end, WEReference we) {
  WEGetLineRange(WEOffsetToLine(offset, we), &start, &end, we);
  if (end > start && CharAt(end - 1, we) == kReturn) --end;
}

bool AllBlank(SInt32 start, SInt32 end, WEReference we) {
  for (SInt32 i = start; i < end; ++i)
    if (!IsBlank(CharAt(i, we))) return false;
  return true;
}

// The text right before caret ends with the innermost pending closer, which
// waits at caret: the pending copy goes.
void DropTypedOutCloser(SInt32 caret, WEReference we) {
  auto& closers = gPending.closers;
  if (closers.empty()) return;
  const PendingCloser c = closers.back();
  const SInt32 n = SInt32(c.text.size());
  if (WEGetTextLength(we) - c.fromEnd != caret || caret < n || !PendingIntact(c, we)) return;
  if (TextOf(caret - n, caret, we) != c.text) return;
  closers.pop_back();
  ReplaceQuietly(caret, caret + n, std::string(), 0, we);
}

bool IsTagNameCharacter(UInt8 c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Elements that have no closing tag.
bool IsVoidElement(const std::string& name) {
  static const char* const kVoid[] = {"area", "base", "br",   "col",   "embed", "hr",    "img",
                                      "input", "link", "meta", "param", "source", "track", "wbr"};
  std::string lower;
  for (char c : name) lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char* v : kVoid)
    if (lower == v) return true;
  return false;
}

// The name of the opening tag whose ">" is at close, or empty: the tag starts
// at the line's last "<" before it, with a letter, digit or "_", and does not
// close itself ("/>").
std::string OpeningTagName(SInt32 close, WEReference we) {
  if (CharAt(close, we) != '>' || CharAt(close - 1, we) == '/') return std::string();
  SInt32 lineStart = 0, lineEnd = 0;
  WEGetLineRange(WEOffsetToLine(close, we), &lineStart, &lineEnd, we);
  SInt32 tagStart = -1;
  for (SInt32 i = close; i >= lineStart; --i) {
    if (CharAt(i, we) == '<') {
      tagStart = i;
      break;
    }
  }
  if (tagStart < 0) return std::string();
  const UInt8 first = CharAt(tagStart + 1, we);
  if (first == '/' || !IsTagNameCharacter(first)) return std::string();
  const Str255 tag = WERangeToString(tagStart, close, we);
  const std::string name = GetLeadingWord(tag, 0).str();
  if (name.empty() || IsVoidElement(name)) return std::string();
  return name;
}

// The opening bracket that a closer typed at offset answers, counted back
// over nested pairs; -1 when there is none within reach.
SInt32 MatchingOpener(UInt8 close, SInt32 offset, WEReference we) {
  UInt8 open = 0;
  for (const auto& entry : kAutoCompleteBracket)
    if (entry.close == close && entry.open != close) open = entry.open;
  if (open == 0) return -1;
  constexpr SInt32 kReach = 200000;
  SInt32 depth = 0;
  for (SInt32 i = offset - 1; i >= 0 && i >= offset - kReach; --i) {
    const UInt8 c = CharAt(i, we);
    if (c == close) ++depth;
    else if (c == open && depth-- == 0) return i;
  }
  return -1;
}

// A closer typed out on a line that holds only blanks: it takes the place of
// the same closer that a block left below (with nothing but blank lines
// between), or, with none pending, moves to the indentation of its opener.
// ch completes the closer; the pair's own closing character may wait right
// of the insertion point ("</div" + ">").
bool CloseOnBlankLine(UInt8 ch, SInt32 start, WEReference we) {
  if (ch == 0 || ch == kReturn) return false;
  SInt32 lineStart = 0, lineEnd = 0;
  LineRange(start, lineStart, lineEnd, we);
  SInt32 first = lineStart;
  while (first < start && IsBlank(CharAt(first, we))) ++first;
  // Only a closing tag is longer than one character.
  if (first < start && (CharAt(first, we) != '<' || start - first > 64)) return false;
  const std::string typed = TextOf(first, start, we) + char(ch);
  if (typed.size() > 1 && typed[0] != '<') return false;
  SInt32 rest = start;
  auto& closers = gPending.closers;
  const SInt32 length = WEGetTextLength(we);
  if (!closers.empty() && length - closers.back().fromEnd == start && UInt8(closers.back().text[0]) == ch) ++rest;
  if (!AllBlank(rest, lineEnd, we)) return false;
  for (size_t i = closers.size(); i-- > 0;) {
    const PendingCloser& c = closers[i];
    const SInt32 at = length - c.fromEnd;
    if (c.text != typed || at < lineEnd || !PendingIntact(c, we)) continue;
    bool between = true;
    for (SInt32 j = lineEnd; j < at && between; ++j) between = IsBlank(CharAt(j, we)) || CharAt(j, we) == kReturn;
    if (!between) continue;
    const SInt32 end = at + SInt32(typed.size());
    const std::string line = Text(GetLineIndent(WEOffsetToLine(at, we), we)) + typed;
    ForgetPendingIn(lineStart, end, we);
    ReplaceQuietly(lineStart, end, line, SInt32(line.size()), we);
    return true;
  }
  if (typed.size() != 1) return false;
  const SInt32 opener = MatchingOpener(ch, lineStart, we);
  if (opener < 0) return false;
  const std::string line = Text(GetLineIndent(WEOffsetToLine(opener, we), we)) + typed;
  if (TextOf(lineStart, start, we) + char(ch) == line) return false;
  ReplaceQuietly(lineStart, start, line, SInt32(line.size()), we);
  return true;
}

}  // namespace

Boolean ValidBracketCharacter(UInt8 ch) {
  for (const auto& entry : kAutoCompleteBracket)
    if (entry.open == ch) return true;
  return false;
}

Str255 GetLineIndent(SInt32 line, WEReference we) {
  Str255 indent;
  if (we == nullptr || line < 0 || line >= WECountLines(we)) return indent;
  SInt32 start = 0, end = 0;
  WEGetLineRange(line, &start, &end, we);
  for (SInt32 i = start; i < end; ++i) {
    const UInt8 c = CharAt(i, we);
    if (c != ' ' && c != '\t') break;
    indent += c;
  }
  return indent;
}

void AutoExpandLanguageTags(UInt8 ch, UInt32, WEReference we, Boolean& accept) {
  if (we == nullptr || ch != '?' || !accept) return;
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  if (CharAt(start - 1, we) != '<' || CharAt(start, we) != '>') return;
  PrunePending(start, we);
  ForgetPendingIn(start, start + 1, we);
  Insert(start, "?php ?", we);
  PlaceInsertion(start + 5, we);
  // The "?>" is the expansion's until the user types it; the "php " the
  // user may go on typing is taken as typed.
  AddPending(start + 5, "?>", we);
  gPending.echo = "php ";
  gPending.echoFromEnd = WEGetTextLength(we) - (start + 5);
  accept = false;
}

void AutoTypeOver(UInt8 ch, UInt32 keyCode, WEReference we, Boolean& accept) {
  if (we == nullptr || !accept) return;
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  PrunePending(start, we);
  const SInt32 length = WEGetTextLength(we);
  const bool echoing = start == end && !gPending.echo.empty() && gPending.echoFromEnd == length - start;
  std::string echo;
  echo.swap(gPending.echo);
  if (start != end) return;
  const bool typing = ch != 0 && keyCode != kTypingReturnKeyCode && keyCode != kTypingDeleteKeyCode;
  // The rest of an expansion's text, typed by the user.
  if (echoing && typing && UInt8(echo[0]) == ch) {
    gPending.echo = echo.substr(1);
    gPending.echoFromEnd = length - start;
    accept = false;
    return;
  }
  auto& closers = gPending.closers;
  const bool atCloser = !closers.empty() && length - closers.back().fromEnd == start;
  // Return right before the "?>" of a PHP tag that ends the line opens a
  // PHP block of several lines: the tag stays open, as PHP files are
  // written, and the space the expansion put before the caret goes unless
  // the user typed it.
  if (keyCode == kTypingReturnKeyCode && atCloser && closers.back().text == "?>") {
    SInt32 lineStart = 0, lineEnd = 0;
    LineRange(start, lineStart, lineEnd, we);
    if (AllBlank(start + 2, lineEnd, we)) {
      const SInt32 from = echoing && CharAt(start - 1, we) == ' ' ? start - 1 : start;
      const std::string indent = Text(GetLineIndent(WEOffsetToLine(start, we), we));
      closers.pop_back();
      ReplaceQuietly(from, lineEnd, char(kReturn) + indent, SInt32(indent.size()) + 1, we);
      accept = false;
      return;
    }
  }
  if (!typing) return;
  if (CloseOnBlankLine(ch, start, we)) {
    accept = false;
    return;
  }
  if (!atCloser) return;
  const std::string closer = closers.back().text;
  const SInt32 n = SInt32(closer.size());
  if (n == 1) {
    // A closing character typed right before the one its pair put there
    // steps over it.
    if (UInt8(closer[0]) != ch) return;
    closers.pop_back();
    PlaceInsertion(start + 1, we);
    accept = false;
    // That may complete a longer closer typed out right before the same
    // one pending ("</b" + ">" before "</b>"): the pending copy goes.
    DropTypedOutCloser(start + 1, we);
    return;
  }
  // A longer closer ("?>", "</div>") typed out in full right before the
  // pending one: one copy stays. Until then the typing goes in as usual,
  // so other text can still be typed there.
  if (start >= n - 1 && TextOf(start - (n - 1), start, we) + char(ch) == closer) {
    closers.pop_back();
    ReplaceQuietly(start - (n - 1), start + n, closer, n, we);
    accept = false;
  }
}

void SetTypingPairsAngle(WEReference we, Boolean pairs) {
  if (we != nullptr) WESetProperty(kTypingPropertyCreator, kTypingPairsAngleTag, sizeof pairs, &pairs, we);
}

Boolean TypingPairsAngle(WEReference we) {
  Boolean pairs = true;
  ByteCount size = 0;
  if (we == nullptr ||
      WEGetProperty(kTypingPropertyCreator, kTypingPairsAngleTag, sizeof pairs, &size, &pairs, we) != noErr ||
      size != sizeof pairs)
    return true;
  return pairs;
}

Boolean ClosingBracketCharacter(UInt8 ch) {
  for (const auto& entry : kAutoCompleteBracket)
    if (entry.close == ch) return true;
  return false;
}

void AutoCompleteBrackets(UInt8 ch, UInt32 keyCode, WEReference we, Boolean& accept) {
  if (we == nullptr || !accept) return;
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  const bool empty = start == end;
  PrunePending(start, we);
  if (!ValidBracketCharacter(ch) && keyCode != kTypingDeleteKeyCode && keyCode != kTypingReturnKeyCode) return;
  // One undo step for whatever the rule does.
  WEBeginAction(we);
  // Outside markup "<" is no pair: it goes in as typed, and a "<>" is text.
  const Boolean pairsAngle = TypingPairsAngle(we);
  for (const auto& entry : kAutoCompleteBracket) {
    if (entry.open == '<' && !pairsAngle) continue;
    const std::string open(1, char(entry.open)), close(1, char(entry.close));
    if (empty && keyCode == kTypingDeleteKeyCode && CharAt(start - 1, we) == entry.open &&
        CharAt(start, we) == entry.close) {
      Delete(start - 1, start + 1, we);
      accept = false;
      break;
    }
    if (empty && ch == entry.open) {
      Insert(start, open + close, we);
      PlaceInsertion(start + 1, we);
      AddPending(start + 1, close, we);
      accept = false;
      break;
    }
    if (empty && keyCode == kTypingReturnKeyCode && entry.block && CharAt(start - 1, we) == entry.open &&
        CharAt(start, we) == entry.close) {
      WEToggleFluxCallback(we);
      CurrentKeyCode = 0;
      Delete(start, start + 1, we);
      const std::string indent = Text(GetLineIndent(WEOffsetToLine(start, we), we));
      const std::string middle = std::string(1, char(kReturn)) + indent + "\t";
      Insert(start, middle, we);
      const SInt32 p = start + SInt32(middle.size());
      Insert(p, std::string(1, char(kReturn)) + indent + close, we);
      PlaceInsertion(p, we);
      // The closer below is the block's: one typed later on a line of its
      // own takes its place. (Its distance from the end is unchanged.)
      bool known = false;
      for (const PendingCloser& c : gPending.closers) known = known || WEGetTextLength(we) - c.fromEnd == p + SInt32(indent.size()) + 1;
      if (!known) AddPending(p + SInt32(indent.size()) + 1, close, we);
      accept = false;
      WEToggleFluxCallback(we);
      WEInvokeUserFluxCallback(start, p - start, we);
      break;
    }
    if (!empty && ch == entry.open) {
      WEToggleFluxCallback(we);
      Insert(start, open, we);
      Insert(end + 1, close, we);
      WESetSelection(start + 1, end + 1, we);
      accept = false;
      WEToggleFluxCallback(we);
      WEInvokeUserFluxCallback(start, end + 1 - start, we);
      break;
    }
  }
  WEEndAction(weAKUnspecified, we);
}

void AutoCloseTag(SInt32 offset, WEReference we, Boolean& accept) {
  if (we == nullptr || !accept) return;
  PrunePending(offset, we);
  if (CharAt(offset, we) == '>') {
    // Return before the ">" of an opening tag: the closing tag goes right
    // after it, the insertion point between the two.
    const std::string name = OpeningTagName(offset, we);
    if (name.empty()) return;
    DisableFlux = true;
    ForgetPendingIn(offset, offset + 1, we);
    Insert(offset + 1, "</" + name + ">", we);
    PlaceInsertion(offset + 1, we);
    AddPending(offset + 1, "</" + name + ">", we);
    accept = false;
    CurrentKeyCode = 0;
    return;
  }
  // Return right after an opening tag that ends its line: an indented line
  // for the content, and the closing tag below at the tag's indentation.
  if (CharAt(offset - 1, we) != '>') return;
  SInt32 lineStart = 0, lineEnd = 0;
  LineRange(offset, lineStart, lineEnd, we);
  if (!AllBlank(offset, lineEnd, we)) return;
  const std::string name = OpeningTagName(offset - 1, we);
  if (name.empty()) return;
  const std::string indent = Text(GetLineIndent(WEOffsetToLine(offset, we), we));
  const std::string middle = char(kReturn) + indent + "\t";
  const std::string closing = "</" + name + ">";
  DisableFlux = true;
  ReplaceQuietly(offset, lineEnd, middle + char(kReturn) + indent + closing, SInt32(middle.size()), we);
  AddPending(offset + SInt32(middle.size() + 1 + indent.size()), closing, we);
  accept = false;
}

void AutoDeleteTag(SInt32 offset, WEReference we, Boolean& accept) {
  if (we == nullptr || CharAt(offset - 1, we) != '>' || CharAt(offset, we) != '<') return;
  SInt32 lineStart = 0, lineEnd = 0;
  WEGetLineRange(WEOffsetToLine(offset, we), &lineStart, &lineEnd, we);
  SInt32 start = offset;
  for (SInt32 i = offset; i >= lineStart; --i)
    if (CharAt(i, we) == '<') start = i;
  SInt32 end = offset;
  for (SInt32 i = offset - 1; i < lineEnd; ++i)
    if (CharAt(i, we) == '>') end = i + 1;
  Delete(start, end, we);
  accept = false;
}

void InsertForwardLineBreak(SInt32 offset, WEReference we) {
  if (we == nullptr) return;
  SetFlux(we, false);
  const SInt32 line = WEOffsetToLine(offset, we);
  if (line + 1 < WECountLines(we)) {
    SInt32 nextStart = 0, nextEnd = 0;
    WEGetLineRange(line + 1, &nextStart, &nextEnd, we);
    const std::string indent = Text(GetLineIndent(line + 1, we));
    Insert(nextStart, indent + char(kReturn), we);
    PlaceInsertion(nextStart + SInt32(indent.size()), we);
  } else {
    // The last line has no line after it: the new line takes this one's
    // indentation and ends the text.
    const std::string indent = Text(GetLineIndent(line, we));
    const SInt32 length = WEGetTextLength(we);
    Insert(length, char(kReturn) + indent, we);
    PlaceInsertion(WEGetTextLength(we), we);
  }
  SetFlux(we, true);
  CurrentKeyCode = 0;
}

void AutoIndent(SInt32 offset, WEReference we) {
  if (we == nullptr) return;
  // The insertion below is a change too: a change callback that indents on
  // Return must not indent again for it.
  CurrentKeyCode = 0;
  const std::string indent = Text(GetLineIndent(WEOffsetToLine(offset, we), we));
  if (indent.empty()) return;
  WEBeginAction(we);
  Insert(offset + 1, indent, we);
  PlaceInsertion(offset + 1 + SInt32(indent.size()), we);
  WEEndAction(weAKUnspecified, we);
}
