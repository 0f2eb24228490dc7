// TCodeSenseLibraryUnit: running commands. The key filter and the change
// callback of the text views, the inline command around the insertion point,
// the expansion of a command's text, its shell command line, and the
// delivery of the result.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CFBundle.h"
#include "CFURL.h"
#include "LSInfo.h"
#include "LaunchServices.h"
#include "MacHelp.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "TCodeSenseLibraryUnit+Internal.h"
#include "TCodeSenseLibraryUnit.h"
#include "UnixCommon.h"
#include "fenwicket/Fenwicket.h"

using namespace codesense;

namespace {

// ---------------------------------------------------------------------------
// The typing helpers and their shared state

CodeSenseTypingHelpers gHelpers = {};
UInt32 gKeyCode = 0;
UInt32 gKeyModifiers = 0;
Boolean gDisableFlux = false;

// KeyCode, KeyModifiers and DisableFlux read and write the storage that the installed helpers
// point to, or this file's own globals when no helper table (or no pointer in it) was given, so
// the filter, the flux callback and the helpers all see one value.
UInt32& KeyCode() { return gHelpers.CurrentKeyCode ? *gHelpers.CurrentKeyCode : gKeyCode; }
UInt32& KeyModifiers() { return gHelpers.CurrentKeyModifiers ? *gHelpers.CurrentKeyModifiers : gKeyModifiers; }
Boolean& DisableFlux() { return gHelpers.DisableFlux ? *gHelpers.DisableFlux : gDisableFlux; }

// ---------------------------------------------------------------------------
// Small helpers

bool IsWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

// Answers the dictionary's value for the key only when it is a CFString; a missing key or a value
// of another type gives nil, which Equals and DestinationNumber treat as no match.
CFStringRef StringValue(CFDictionaryRef dictionary, const char* key) {
  CFTypeRef value = CFDictionaryGetValue(dictionary, CFStringMakeConstantUTF8(key));
  return value != nullptr && CFGetTypeID(value) == CFStringGetTypeID() ? static_cast<CFStringRef>(value) : nullptr;
}

Boolean Equals(CFStringRef a, const char* b) {
  return a != nullptr && CFStringCompare(a, CFStringMakeConstantUTF8(b), 0) == kCFCompareEqualTo;
}

// At most n UTF-16 units, never half a pair.
std::u16string Cut(std::u16string s, size_t n) {
  if (s.size() <= n) return s;
  // A high surrogate as the last kept unit would leave half a pair, so one unit fewer is kept:
  // with n = 3 and s[2] in D800–DBFF the result is the first 2 units.
  if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] < 0xDC00) --n;
  return s.substr(0, n);
}

std::u16string TextRange(WEReference we, SInt32 start, SInt32 end) {
  std::u16string out;
  if (we == nullptr || end <= start) return out;
  Handle h = NewHandle(0);
  if (h == nullptr) return out;
  // The range is streamed as 'utxt' into a handle that starts empty; on any error the answer is an
  // empty string, as it is for a nil engine or an empty or reversed range.
  if (WEStreamRange(start, end, 'utxt', 0, h, we) == noErr)
    out.assign(reinterpret_cast<const char16_t*>(*h), size_t(GetHandleSize(h)) / sizeof(char16_t));
  DisposeHandle(h);
  return out;
}

std::u16string FromPath(const std::string& path) {
  Owned cf(CFStringCreateWithFileSystemRepresentation(nullptr, path.c_str()));
  return ToUTF16(cf.str());
}

// Keeps one entry per array element, so positions stay aligned with the arguments; an element that
// is not a CFString becomes an empty string, not a gap.
std::vector<std::u16string> ArgumentList(CFArrayRef arguments) {
  std::vector<std::u16string> list;
  if (arguments == nullptr) return list;
  for (CFIndex i = 0; i < CFArrayGetCount(arguments); ++i) {
    CFTypeRef value = CFArrayGetValueAtIndex(arguments, i);
    list.push_back(value != nullptr && CFGetTypeID(value) == CFStringGetTypeID()
                       ? ToUTF16(static_cast<CFStringRef>(value))
                       : std::u16string());
  }
  return list;
}

// The values "$" + name stands for: the support folder, the document's name
// and path, then the variables in their order.
std::vector<NamedValue> Variables(TCodeSenseLibrary* library) {
  // The built-in names come first: SUPPORT only when the shared support folder exists on disk,
  // FILE and PATH only when the document stored by Register is still there.
  std::vector<NamedValue> list;
  if (CFURLRef url = CFBundleCopySharedSupportURL(CFBundleGetMainBundle())) {
    char path[PATH_MAX + 1] = {0};
    struct stat info;
    if (CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path) &&
        stat(path, &info) == 0)
      list.push_back({u"SUPPORT", FromPath(path), "QUORVEL_SUPPORT"});
    CFRelease(url);
  }
  FSRef document = {};
  ByteCount size = 0;
  // The document is the FSRef that Register put on the engine; a property of any other size is
  // ignored.
  if (library->controller != nullptr &&
      WEGetProperty(kCodeSensePropertyCreator, kCodeSenseDocumentTag, sizeof document, &size, &document,
                    library->controller) == noErr &&
      size == sizeof document && FSRefExists(document)) {
    CFStringRef name = nullptr;
    if (LSCopyDisplayNameForRef(&document, &name) == noErr && name != nullptr) {
      list.push_back({u"FILE", ToUTF16(name), "QUORVEL_FILE"});
      CFRelease(name);
    }
    char path[PATH_MAX + 1] = {0};
    if (FSRefMakePath(&document, reinterpret_cast<UInt8*>(path), sizeof path) == noErr)
      list.push_back({u"PATH", FromPath(path), "QUORVEL_PATH"});
  }
  if (library->variables != nullptr) {
    const CFIndex count = CFDictionaryGetCount(library->variables);
    // A negative count is taken as zero, so both buffers are sized safely before
    // CFDictionaryGetKeysAndValues fills them.
    std::vector<const void*> keys(size_t(std::max<CFIndex>(count, 0))), values(keys.size());
    CFDictionaryGetKeysAndValues(library->variables, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == nullptr || values[i] == nullptr || CFGetTypeID(keys[i]) != CFStringGetTypeID() ||
          CFGetTypeID(values[i]) != CFStringGetTypeID())
        continue;
      // Names and values are cut to 63 UTF-16 units, and each environment name is numbered from 1
      // by its place in the order CFDictionaryGetKeysAndValues returned: the third pair becomes
      // QUORVEL_VARIABLE_3, even when an earlier pair was skipped.
      list.push_back({Cut(ToUTF16(static_cast<CFStringRef>(keys[i])), 63),
                      Cut(ToUTF16(static_cast<CFStringRef>(values[i])), 63),
                      "QUORVEL_VARIABLE_" + std::to_string(i + 1)});
    }
  }
  return list;
}

// Only kTimedOut gets the time limit in the message; any other status is reported as going over
// the output limit, so callers pass just those two.
void ReportStopped(const Str255& title, const TCodeSenseLibrary* library, ShellOutcome::Status status) {
  char limit[64];
  if (status == ShellOutcome::kTimedOut)
    std::snprintf(limit, sizeof limit, "it ran longer than %g seconds", library->commandTimeLimit);
  else
    std::snprintf(limit, sizeof limit, "it wrote more than %zu bytes", library->commandOutputLimit);
  UserNotificationDialog(Str255("The command \"") + title + "\" was stopped: " + limit + ".");
}

// The shell command of a macro runs on a thread of its own while the window
// keeps drawing. One that takes a moment shows a sheet over the editor's
// window, which keeps the keys from the text: Escape (or closing the sheet)
// stops the command.
struct RunningShell {
  // stop is set from the main thread by the sheet's handler and read by RunShell through its
  // pointer; done is set by the worker when RunShell returns and polled by the main thread.
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
};

// Installed on the sheet with the RunningShell as its data: every keyboard event is swallowed,
// Escape also asks the command to stop, and a close request stops it too.
OSStatus RunningSheetEvent(EventHandlerCallRef, EventRef event, void* data) {
  auto* running = static_cast<RunningShell*>(data);
  if (GetEventClass(event) == kEventClassKeyboard) {
    UInt32 code = 0;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    if (code == kCodeSenseEscapeKey) running->stop = true;
    return noErr;  // no other key does anything while the command runs
  }
  if (GetEventClass(event) == kEventClassWindow && GetEventKind(event) == kEventWindowClose) running->stop = true;
  return noErr;
}

ShellOutcome RunShellWhileDrawing(WEReference we, const Str255& title, const std::string& script,
                                  const std::vector<std::string>& positional,
                                  const std::vector<std::pair<std::string, std::string>>& environment,
                                  double seconds, size_t byteLimit) {
  RunningShell running;
  ShellOutcome outcome;
  // The worker captures running and outcome by reference; the join below, before returning, keeps
  // both alive for as long as the worker can touch them.
  std::thread worker([&] {
    outcome = RunShell(script, positional, environment, seconds, byteLimit, &running.stop);
    running.done = true;
  });
  // A quick command is over before anything needs to show.
  for (int i = 0; i < 60 && !running.done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  HIViewRef view = we != nullptr ? WasteGetControllerView(we) : nullptr;
  WindowRef parent = view != nullptr ? HIViewGetWindow(view) : nullptr;
  if (!running.done && parent != nullptr) {
    WindowRef sheet = nullptr;
    // Rect is top, left, bottom, right: a sheet 64 pixels high and 440 wide, with the message
    // inset 20 pixels.
    const Rect bounds{0, 0, 64, 440};
    if (CreateNewWindow(kSheetWindowClass, kWindowCompositingAttribute, &bounds, &sheet) == noErr) {
      Owned name(CFStringCreateWithPascalString(nullptr, title.data(), kCFStringEncodingMacRoman));
      Owned message(CFStringCreateWithFormat(nullptr, nullptr,
                                             CFSTR("Running \"%@\". Press Escape to stop it."), name.str()));
      ControlRef text = nullptr;
      const Rect place{20, 20, 44, 420};
      CreateStaticTextControl(sheet, &place, message.str(), nullptr, &text);
      static const EventTypeSpec kEvents[] = {{kEventClassKeyboard, kEventRawKeyDown},
                                              {kEventClassKeyboard, kEventRawKeyRepeat},
                                              {kEventClassTextInput, kEventTextInputUnicodeForKeyEvent},
                                              {kEventClassWindow, kEventWindowClose}};
      // The four event kinds listed above go to RunningSheetEvent with &running, so a key press on
      // the sheet reaches the stop flag of this very run.
      InstallWindowEventHandler(sheet, NewEventHandlerUPP(RunningSheetEvent), 4, kEvents, &running, nullptr);
      // When the sheet cannot be shown it is disposed at once, but the wait below still runs, so
      // the command goes on without a way to stop it from the keyboard.
      if (ShowSheetWindow(sheet, parent) != noErr) {
        DisposeWindow(sheet);
        sheet = nullptr;
      }
    }
    while (!running.done) RunCurrentEventLoop(0.05);
    if (sheet != nullptr) {
      HideSheetWindow(sheet);
      DisposeWindow(sheet);
    }
  }
  // Reached on every path, including when no window was found and the sheet was never made, so the
  // thread is always joined before outcome is returned.
  worker.join();
  return outcome;
}

// Runs text[from, to) as a shell command line; false (reported) when the
// command had to be stopped, and false when the command's project may not
// run commands.
bool RunCommandLine(TCodeSenseLibrary* library, const Str255& title, const std::vector<std::u16string>& arguments,
                    const MacroText& text, size_t from, size_t to, std::u16string* output,
                    std::u16string* failure = nullptr) {
  // The library the command came from (commandSource, set by ExecuteCommand) decides; when it may
  // not run commands the answer is false and nothing is reported.
  if (!CodeSenseMayRunCommands(library->commandSource, library->LoadedCommandsOf(library->commandSource))) return false;
  std::vector<std::pair<std::string, std::string>> environment;
  const std::string script = ShellCommandLine(text, from, to, environment);
  std::vector<std::string> positional;
  for (const std::u16string& a : arguments) {
    std::string bytes = ToUTF8(a);
    // Each argument is passed up to its first NUL byte; find gives npos when there is none, and
    // substr then keeps the whole string.
    positional.push_back(bytes.substr(0, bytes.find('\0')));
  }
  // The limits come from the library: commandTimeLimit seconds and commandOutputLimit bytes, the
  // same values ReportStopped quotes.
  const ShellOutcome outcome = RunShellWhileDrawing(library->controller, title, script, positional, environment,
                                                     library->commandTimeLimit, library->commandOutputLimit);
  // Stopped by the user: nothing to say, nothing delivered.
  if (outcome.status == ShellOutcome::kStopped) return false;
  // Time and output limits are reported to the user; both end without delivering any output.
  if (outcome.status == ShellOutcome::kTimedOut || outcome.status == ShellOutcome::kTooMuchOutput) {
    ReportStopped(title, library, outcome.status);
    return false;
  }
  // The output is decoded even when the command failed, so *output holds what it wrote whatever
  // its exit status.
  Owned decoded(CreateStringFromProcessOutput(outcome.output));
  *output = ToUTF16(decoded.str());
  // A failure text is built only when the caller asks for one and the exit status is non-zero;
  // output and errors are joined, trailing line breaks dropped.
  if (failure != nullptr && outcome.exitStatus != 0) {
    // What a failed command said, its errors included, and how it ended.
    Owned errors(CreateStringFromProcessOutput(outcome.errors));
    std::u16string said = *output + ToUTF16(errors.str());
    while (!said.empty() && (said.back() == u'\n' || said.back() == u'\r')) said.pop_back();
    Owned name(CFStringCreateWithPascalString(nullptr, title.data(), kCFStringEncodingMacRoman));
    // Status 127 gets a note that the command was not found; any other status just ends with a
    // period.
    const std::string how = " failed with exit status " + std::to_string(outcome.exitStatus) +
                            (outcome.exitStatus == 127 ? " (command not found)." : ".");
    // The error list's rows are "message|line|...": a line the command wrote in that form
    // stays a row with its place; any other line is a row of its own, without one.
    std::u16string rows;
    for (std::u16string& line : SplitOutputLines(said)) {
      if (line.empty()) continue;
      const size_t bar = line.find(u'|');
      // A line counts as placed when a "|" is followed by a digit: "bad token|12" stays as it is,
      // while "a|b" becomes "a/b|0", so a stray bar cannot be read as the row's separator.
      const bool placed = bar != std::u16string::npos && bar + 1 < line.size() && line[bar + 1] >= u'0' &&
                          line[bar + 1] <= u'9';
      if (!placed)
        for (char16_t& c : line)
          if (c == u'|') c = u'/';
      rows += line + (placed ? u"" : u"|0") + u"\n";
    }
    *failure = rows + u"The command \"" + ToUTF16(name.str()) + u"\"" + std::u16string(how.begin(), how.end()) + u"|0";
  }
  // True also for a non-zero exit status: the output, and the failure text when one was asked for,
  // are still results.
  return true;
}

SubstitutionRunner Runner(TCodeSenseLibrary* library, const Str255& title,
                          const std::vector<std::u16string>& arguments) {
  // The runner copies the library pointer, the title and the arguments, so it stays usable after
  // the caller's values are gone; it never asks for failure text.
  return [library, title, arguments](const MacroText& text, size_t from, size_t to, std::u16string* output) {
    return RunCommandLine(library, title, arguments, text, from, to, output);
  };
}

// Line breaks become carriage returns followed by the indentation.
std::u16string Indent(std::u16string text, const std::u16string& indent) {
  std::u16string joined;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) joined += text[i];
  const char16_t breakChar = joined.find(u'\n') != std::u16string::npos ? u'\n' : u'\r';
  std::u16string out;
  for (char16_t c : joined) {
    if (c == breakChar)
      out += u'\r' + indent;
    else
      out += c;
  }
  return out;
}

// Line feeds and CR LF pairs become the text view's carriage returns.
std::u16string TextViewLines(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    out += text[i] == u'\n' ? u'\r' : text[i];
  }
  return out;
}

// Answers the run of spaces and tabs that opens the line holding the offset; empty for a nil
// engine or an unindented line.
std::u16string LineIndent(WEReference we, SInt32 offset) {
  if (we == nullptr) return std::u16string();
  SInt32 start = 0, end = 0;
  WEGetLineRange(WEOffsetToLine(offset, we), &start, &end, we);
  const std::u16string line = TextRange(we, start, end);
  size_t n = 0;
  while (n < line.size() && (line[n] == u' ' || line[n] == u'\t')) ++n;
  return line.substr(0, n);
}

// The names map to 1–6 by their position in the list; nil or any other name gives
// kMacroOutputDefault.
SInt16 DestinationNumber(CFStringRef destination) {
  const char* const names[] = {"default", "popup", "url", "replace", "console", "error list"};
  for (SInt16 i = 0; i < 6; ++i)
    if (Equals(destination, names[i])) return SInt16(i + 1);
  return kMacroOutputDefault;
}

}  // namespace

// Splits on LF and drops one CR at a line's end. "a\r\nb\n" gives {"a", "b"} (a final LF adds no
// empty line), "a\n\nb" keeps the empty middle line, and empty text gives no lines.
std::vector<std::u16string> SplitOutputLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (!lines.back().empty() && lines.back().back() == u'\r') lines.back().pop_back();
  }
  return lines;
}

const char kProjectMacrosQuestion[] = "This project's macros run commands on your computer.";
const char kProjectMacrosAllowedKey[] = "ProjectMacrosAllowed";

// A null table resets every helper pointer, so the accessors above fall back to this file's
// globals and the filter skips every helper.
void CodeSenseSetTypingHelpers(const CodeSenseTypingHelpers* helpers) {
  gHelpers = helpers ? *helpers : CodeSenseTypingHelpers{};
}

// ---------------------------------------------------------------------------
// Registration, the key filter and the change callback

void TCodeSenseLibrary::Register(HIViewRef view, const FSRef& document) {
  // The document's FSRef is stored on the engine for Variables to read later; the text filter is
  // installed only when there are libraries, while the flux callback always is.
  WEReference we = WasteGetViewController(view);
  if (we == nullptr) return;
  WESetProperty(kCodeSensePropertyCreator, kCodeSenseDocumentTag, sizeof(FSRef), &document, we);
  WasteCustomCallbacks callbacks = {};
  if (libraries != nullptr) callbacks.TEXTFILTER = CodeSenseTextFilter;
  callbacks.USERFLUX = CodeSenseFluxCallback;
  WasteRegisterCallbackClient(view, callbacks, this);
}

Boolean CodeSenseTextFilter(UInt8 ch, SInt32 offset, UInt32 modifiers, UInt32 keyCode, WEReference controller,
                            void* context) {
  auto* library = static_cast<TCodeSenseLibrary*>(context);
  // The controller is recorded on every key, so the commands started from this key (Tab) act on
  // the view that received it.
  library->SetController(controller);
  Boolean accept = true;
  KeyCode() = keyCode;
  KeyModifiers() = modifiers;
  const auto key = SInt16(keyCode);
  const CodeSenseTypingHelpers& h = gHelpers;
  // The helpers run in this order and share accept: any of them may clear it, and a later helper
  // sees the earlier one's decision.
  if (h.AutoTypeOver) h.AutoTypeOver(ch, key, controller, accept);
  if (h.AutoExpandLanguageTags) h.AutoExpandLanguageTags(ch, key, controller, accept);
  if (((h.ValidBracketCharacter && h.ValidBracketCharacter(ch)) ||
       (h.ClosingBracketCharacter && h.ClosingBracketCharacter(ch)) || keyCode == kCodeSenseDeleteKey ||
       keyCode == kCodeSenseReturnKey) &&
      h.AutoCompleteBrackets)
    h.AutoCompleteBrackets(ch, key, controller, accept);
  if (keyCode == kCodeSenseReturnKey && h.AutoCloseTag) h.AutoCloseTag(offset, controller, accept);
  if (modifiers == kCodeSenseOptionModifier && keyCode == kCodeSenseDeleteKey && h.AutoDeleteTag)
    h.AutoDeleteTag(offset, controller, accept);
  // Option-Return always keeps the key out after inserting the forward line break.
  if (modifiers == kCodeSenseOptionModifier && keyCode == kCodeSenseReturnKey && h.InsertForwardLineBreak) {
    h.InsertForwardLineBreak(offset, controller);
    accept = false;
  }
  // Tab looks for an inline command; ProcessCommands hands accept on to ExecuteCommand as its
  // handled flag, so a command that ran keeps the Tab out of the text.
  if (keyCode == kCodeSenseTabKey) library->ProcessCommands(offset, accept);
  // A key that does not go in must not make the next change look typed.
  if (!accept) KeyCode() = 0;
  // Cleared after each key, so any suppression set during this key lasts only until the next key.
  DisableFlux() = false;
  return accept;
}

void CodeSenseFluxCallback(SInt32 offset, SInt32 delta, UInt8 previous, WEReference controller, void* context) {
  // While DisableFlux is set the change callback does nothing at all, KeyCode is left as it is.
  if (DisableFlux()) return;
  HIViewRef view = WasteGetControllerView(controller);
  // Flux is switched off around the auto-indent so the helper's own edit does not come back
  // through this callback, and switched on again afterwards.
  if (view) WasteSetFluxState(view, false);
  // The indentation is an undo step of its own (the helper makes it one);
  // switching undo off here would throw away the text's whole history.
  if (KeyCode() == kCodeSenseReturnKey && gHelpers.AutoIndent) gHelpers.AutoIndent(offset, controller);
  // Clearing the key code makes only the change that directly follows a Return indent.
  KeyCode() = 0;
  if (view) WasteSetFluxState(view, true);
}

// ---------------------------------------------------------------------------
// The inline command around the insertion point

void TCodeSenseLibrary::ProcessCommands(SInt32 offset, Boolean& handled) {
  WEReference we = controller;
  if (we == nullptr) return;
  SInt32 lineStart = 0, lineEnd = 0;
  WEGetLineRange(WEOffsetToLine(offset, we), &lineStart, &lineEnd, we);
  const std::u16string line = TextRange(we, lineStart, lineEnd);
  // Offsets in the line below are relative to the line's start; caret is where the insertion point
  // falls in it.
  const SInt32 caret = offset - lineStart;

  // The bracket pairs of the line that hold the insertion point (a "[" at it
  // and a "]" just before it count). Pairs nest or lie apart: the outermost
  // one wins, and of two that touch at the insertion point the one that ends
  // there, so that "[a] and [b]" never runs as one command.
  std::vector<SInt32> open;
  std::vector<std::pair<SInt32, SInt32>> pairs;
  for (SInt32 i = 0; i < SInt32(line.size()); ++i) {
    const char16_t c = line[size_t(i)];
    // Only the first line break's worth of text is scanned, so a bracket pair never spans lines.
    if (c == u'\r' || c == u'\n') break;
    if (c == u'[') {
      open.push_back(i);
    } else if (c == u']' && !open.empty()) {
      const SInt32 o = open.back();
      open.pop_back();
      // A pair is kept when it opens at or before the caret and closes at caret − 1 or later. In
      // "[ab]" with the caret after "]" (caret 4): 0 ≤ 4 and 3 ≥ 3, kept.
      if (o <= caret && i >= caret - 1) pairs.emplace_back(o, i);
    }
  }
  // Pairs come in the order they close, so every pair that could hold one
  // comes after it: one pass from the end, keeping the leftmost opening seen,
  // tells which pairs lie inside another.
  std::vector<bool> inside(pairs.size(), false);
  // For "[x [y] z]" with caret 5 the pairs close as (3,5), then (0,8). Walking back, (0,8) sees
  // leftmostOpen 9 and is outer; leftmostOpen becomes 0; (3,5) then sees 0 < 3 and is marked
  // inside.
  SInt32 leftmostOpen = SInt32(line.size());
  for (size_t k = pairs.size(); k-- > 0;) {
    inside[k] = leftmostOpen < pairs[k].first;
    leftmostOpen = std::min(leftmostOpen, pairs[k].first);
  }
  SInt32 bestOpen = -1, bestClose = -1;
  for (size_t k = 0; k < pairs.size(); ++k) {
    const SInt32 o = pairs[k].first, c = pairs[k].second;
    if (inside[k]) continue;
    // The first outer pair is taken unless a later one closes right before the caret. In "[a][b]"
    // with caret 3 both (0,2) and (3,5) are outer; (0,2) is taken first and kept, since (3,5) does
    // not end at 2.
    if (bestOpen < 0 || c == caret - 1) {
      bestOpen = o;
      bestClose = c;
    }
  }
  // No pair holds the insertion point: nothing runs and the key filter's decision stands.
  if (bestOpen < 0) return;

  // The text starts at the "[" itself and stops before the "]", at most 255 UTF-16 units; the "["
  // is skipped below as a non-word character.
  std::u16string text = line.substr(size_t(bestOpen), size_t(std::min<SInt32>(bestClose - bestOpen, 255)));
  size_t w = 0;
  while (w < text.size() && !IsWordChar(text[w])) ++w;
  size_t we_ = w;
  while (we_ < text.size() && IsWordChar(text[we_])) ++we_;
  // The name is the first run of letters, digits and underscores: "[ wc(a) ]" gives "wc".
  const std::u16string name = text.substr(w, we_ - w);
  while (!text.empty() && text.front() == u'\r') text.erase(0, 1);
  while (!text.empty() && text.back() == u'\r') text.pop_back();
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && blank(text.front())) text.erase(0, 1);
  while (!text.empty() && blank(text.back())) text.pop_back();

  Owned arguments(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  // Arguments sit between the first "(" and the last ")", so nested parentheses stay inside them.
  const size_t paren = text.find(u'(');
  const size_t closeParen = text.rfind(u')');
  const bool hasArguments = paren != std::u16string::npos && closeParen != std::u16string::npos && closeParen > paren;
  if (hasArguments) {
    const std::u16string inside = text.substr(paren + 1, closeParen - paren - 1);
    std::vector<std::u16string> pieces;
    size_t start = 0;
    for (;;) {
      const size_t comma = inside.find(u',', start);
      const std::u16string piece = inside.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
      // Empty pieces are dropped and the rest keep their spaces: "(a,,b)" gives "a" and "b", "(x,
      // y)" gives "x" and " y".
      if (!piece.empty()) pieces.push_back(piece);
      if (comma == std::u16string::npos) break;
      start = comma + 1;
    }
    // Fewer than two non-empty pieces means one argument, the whole text between the parentheses:
    // "(a,)" passes "a," as one argument.
    if (pieces.size() < 2) pieces.assign(1, inside);
    for (const std::u16string& piece : pieces) {
      Owned value(CreateCFString(piece));
      CFArrayAppendValue(static_cast<CFMutableArrayRef>(const_cast<void*>(arguments.cf)), value.cf);
    }
  }
  // The destination follows the arguments: a ">" inside them is theirs.
  std::u16string destination;
  const size_t arrow = text.rfind(u'>');
  // Only a ">" after the closing parenthesis starts a destination: "[wc(a>b) > popup]" has the
  // argument "a>b" and the destination "popup".
  if (arrow != std::u16string::npos && (!hasArguments || arrow > closeParen)) {
    destination = text.substr(arrow + 1);
    while (!destination.empty() && blank(destination.front())) destination.erase(0, 1);
    while (!destination.empty() && blank(destination.back())) destination.pop_back();
  }
  Owned nameString(CreateCFString(name));
  Owned destinationString(CreateCFString(destination));
  // The range's length slot carries the end offset just past the "]", not a length;
  // OutputCommandResults reads it back as an end. A pair at 3..9 on a line starting at 100 gives
  // (103, 110).
  ExecuteCommand(Str63(PCFSTR(nameString.str())), Str63(PCFSTR(destinationString.str())),
                 static_cast<CFArrayRef>(arguments.cf), CFRangeMake(lineStart + bestOpen, lineStart + bestClose + 1),
                 handled);
}

// ---------------------------------------------------------------------------
// Running a command

void TCodeSenseLibrary::ExecuteCommand(const Str63& name, const Str63& destination, CFArrayRef arguments,
                                       CFRange range, Boolean& handled) {
  FSRef source{};
  // A name that no library knows leaves handled as the caller set it and runs nothing.
  CFDictionaryRef command = FindCommandIn(name, &source);
  if (command == nullptr) return;
  // The library the command came from decides whether it may run commands;
  // its own and those of the calls below.
  struct Source {
    TCodeSenseLibrary* library;
    FSRef before;
    ~Source() { library->commandSource = before; }
  } restore{this, commandSource};
  commandSource = source;
  CFStringRef actionText = StringValue(command, "action");
  const int action = Equals(actionText, "macro") ? 1 : Equals(actionText, "shell") ? 2 : 0;
  SInt16 where = kMacroOutputDefault;
  // A destination written after ">" wins over the command's own "output" entry.
  if (!destination.empty()) {
    Owned given(CFStringCreateWithPascalString(nullptr, destination.data(), kCFStringEncodingMacRoman));
    where = DestinationNumber(given.str());
  } else {
    where = DestinationNumber(StringValue(command, "output"));
  }
  CFStringRef publicName = StringValue(command, "public-name");
  const Str255 title = publicName ? PCFSTR(publicName) : Str255(name);
  // A command whose action is neither "macro" nor "shell" sets handled to true and runs nothing;
  // from the key filter that lets the Tab go into the text.
  if (action == 0) {
    handled = true;
    return;
  }
  // From here on the key stays out of the text, even when parsing or the shell command below ends
  // early.
  handled = false;

  const std::vector<std::u16string> list = ArgumentList(arguments);
  MacroText text(ToUTF16(StringValue(command, "text")));
  codesense::InsertVariables(text, Variables(this));
  // Variables are filled in before the syntax is parsed, so a "$" value can be used inside a
  // substituted command; a parse failure delivers nothing.
  if (!codesense::ParseSyntax(text, list, Runner(this, title, list))) return;

  // The indentation is taken from the line where the result goes, and a macro's line breaks carry
  // it.
  const std::u16string indent = LineIndent(controller, SInt32(range.location));
  std::u16string result;
  if (action == 1) {
    result = Indent(text.chars, indent);
  } else {
    // The command line is run as written, not indented; its output goes into
    // the text with the text view's line breaks.
    // For the error list a failure is a result in itself: its errors and its status.
    std::u16string failure;
    if (!RunCommandLine(this, title, list, text, 0, text.size(), &result,
                        where == kMacroOutputErrorList ? &failure : nullptr))
      return;
    // For the error list a failure text replaces the output; any empty result is dropped without
    // touching the text.
    if (!failure.empty()) result = failure;
    if (result.empty()) return;
    // Only results that go into the text get the text view's carriage returns; the other
    // destinations get the output as the command wrote it.
    if (where == kMacroOutputDefault || where == kMacroOutputReplace) result = TextViewLines(result);
  }
  Owned value(CreateCFString(result));
  OutputCommandResults(title, where, range, value.str());
}

// The selection, cut to 255 UTF-16 units, becomes the only argument, and the selection's start and
// end become the range, so a default result replaces the selected text.
void TCodeSenseLibrary::ExecuteCommandWithSelection(const Str63& name) {
  if (controller == nullptr) return;
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, controller);
  Owned arguments(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  if (end > start) {
    Owned selected(CreateCFString(Cut(TextRange(controller, start, end), 255)));
    CFArrayAppendValue(static_cast<CFMutableArrayRef>(const_cast<void*>(arguments.cf)), selected.cf);
  }
  Boolean handled = true;
  ExecuteCommand(name, Str63(), static_cast<CFArrayRef>(arguments.cf), CFRangeMake(start, end), handled);
}

void TCodeSenseLibrary::ExecuteMenuCommand(const HICommand& command) {
  unsigned char bytes[256] = {0};
  ByteCount size = 0;
  // The item's command name is read as a Pascal string of at most 255 bytes from the item property
  // with creator and tag 0; a failing read runs nothing.
  if (GetMenuItemProperty(command.menu.menuRef, command.menu.menuItemIndex, 0, 0, sizeof bytes, &size, bytes) !=
      noErr)
    return;
  ExecuteCommandWithSelection(Str63::FromPascal(bytes));
}

void TCodeSenseLibrary::InsertVariables(CFMutableStringRef text, CFArrayRef arguments) {
  if (text == nullptr) return;
  // The text round-trips through UTF-16: variables are filled in and the result replaces the whole
  // mutable string.
  MacroText expanded(ToUTF16(text));
  codesense::InsertVariables(expanded, Variables(this));
  Owned result(CreateCFString(expanded.chars));
  CFStringReplaceAll(text, result.str());
}

void TCodeSenseLibrary::ParseSyntax(TString& text, CFArrayRef arguments) {
  if (text.fText == nullptr) return;
  const std::vector<std::u16string> list = ArgumentList(arguments);
  MacroText expanded(ToUTF16(text.fText));
  // Substitutions run with an empty title, so any stop report or sheet for them shows no name.
  codesense::ParseSyntax(expanded, list, Runner(this, Str255(), list));
  Owned result(CreateCFString(expanded.chars));
  CFStringReplaceAll(text.fText, result.str());
}

// ---------------------------------------------------------------------------
// Delivering a result

void TCodeSenseLibrary::OutputCommandResults(const Str255& title, SInt16 destination, CFRange range,
                                             CFStringRef result) {
  if (result == nullptr) return;
  WEReference we = controller;
  HIViewRef view = we ? WasteGetControllerView(we) : nullptr;
  const SInt32 length = we ? WEGetTextLength(we) : 0;
  // Both ends are clamped to the text: range (10, 14) on text 12 long gives start 10, end 12, and
  // end is never before start.
  const SInt32 start = std::clamp<SInt32>(SInt32(range.location), 0, length);
  const SInt32 end = std::clamp<SInt32>(SInt32(range.length), start, length);
  switch (destination) {
    case kMacroOutputPopup: {
      if (we == nullptr) return;
      SInt16 lineHeight = 0;
      const CGPoint point = WEConvertOffsetToScreen(start, lineHeight, we);
      HMHelpContentRec content{};
      content.version = kMacHelpVersion;
      const auto x = SInt16(point.x), y = SInt16(point.y + lineHeight);
      // A zero-size hot rectangle at the screen point just under the line of start places the help
      // tag there.
      content.absHotRect = Rect{y, x, y, x};
      content.tagSide = kHMDefaultSide;
      content.content[kHMMinimumContentIndex].contentType = kHMCFStringContent;
      content.content[kHMMinimumContentIndex].u.tagCFString = result;
      content.content[kHMMaximumContentIndex].contentType = kHMNoContent;
      HMDisplayTag(&content);
      return;
    }
    case kMacroOutputURL: {
      Owned trimmed(CFStringCreateMutableCopy(nullptr, 0, result));
      CFStringTrimWhitespace(static_cast<CFMutableStringRef>(const_cast<void*>(trimmed.cf)));
      Owned url(CFURLCreateWithString(nullptr, trimmed.str(), nullptr));
      Owned scheme(url.cf ? CFURLCopyScheme(static_cast<CFURLRef>(url.cf)) : nullptr);
      // Text that does not parse as a URL, or has no scheme, is refused with a dialog instead of
      // being opened.
      if (url.cf == nullptr || scheme.cf == nullptr) {
        UserNotificationDialog("Invalid URL.");
        return;
      }
      // The open's result goes to Err; nothing else here reports it.
      Err = LSOpenCFURLRef(static_cast<CFURLRef>(url.cf), nullptr);
      return;
    }
    case kMacroOutputReplace: {
      if (we == nullptr) return;
      const std::u16string text = ToUTF16(result);
      WEBeginAction(we);
      if (view) WasteSetFluxState(view, false);
      // Replace puts the result over the whole text (0 to length) inside one action, with flux off
      // so the callback does not handle it as typing.
      WEPut(0, length, text.data(), text.size() * sizeof(char16_t), kTextEncodingUnicodeDefault, 0, 0, nullptr, nullptr,
            we);
      if (view) WasteSetFluxState(view, true);
      WEEndAction(weAKUnspecified, we);
      // Once the text is replaced, the view is asked to parse it again.
      if (view) SendHICommand(GetControlEventTarget(view), kHICommandRefreshParse);
      return;
    }
    case kMacroOutputConsole:
    case kMacroOutputErrorList:
      // With no view the target is nil, and SendResultCommand then releases the text itself.
      SendResultCommand(view ? GetControlEventTarget(view) : nullptr,
                        destination == kMacroOutputConsole ? kHICommandMacroConsole : kHICommandMacroErrorList, title,
                        result);
      return;
    default: {
      if (we == nullptr) return;
      const std::u16string text = ToUTF16(result);
      WEBeginAction(we);
      WEPut(start, end, text.data(), text.size() * sizeof(char16_t), kTextEncodingUnicodeDefault, 0, 0, nullptr,
            nullptr, we);
      // The first "$CURSOR" in the inserted text is removed and the insertion point left where it
      // stood: "if ($CURSOR)" put at 100 has it at 4, so 104–111 is selected and deleted.
      const size_t cursor = text.find(u"$CURSOR");
      if (cursor != std::u16string::npos) {
        WESetSelection(start + SInt32(cursor), start + SInt32(cursor) + 7, we);
        WEDelete(we);
      }
      WEEndAction(weAKUnspecified, we);
      return;
    }
  }
}

OSStatus SendResultCommand(EventTargetRef target, UInt32 command, const Str255& title, CFStringRef text) {
  EventRef event = nullptr;
  OSStatus status = CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, kEventAttributeNone, &event);
  if (status != noErr) return status;
  HICommand record{};
  record.commandID = command;
  SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof record, &record);
  // The event gets a retained string of its own: a retained text, or a new empty string for nil.
  CFStringRef handed = text ? static_cast<CFStringRef>(CFRetain(text)) : CFStringCreateWithCString(nullptr, "", 0);
  SetEventParameter(event, kEventParamMacroResult, typeCFStringRef, sizeof handed, &handed);
  unsigned char name[256] = {0};
  // The length byte and the title's characters are copied into a 256-byte buffer; the parameter is
  // always sent at its full size.
  std::memcpy(name, title.data(), size_t(title.len()) + 1);
  SetEventParameter(event, kEventParamMacroTitle, typeMacroTitle, sizeof name, name);
  // A nil target counts as not handled, so the text handed over is released just below instead of
  // being leaked.
  status = target ? SendEventToEventTarget(event, target) : OSStatus(eventNotHandledErr);
  // Nobody took the text over.
  if (status == eventNotHandledErr) CFRelease(handed);
  ReleaseEvent(event);
  return status;
}
