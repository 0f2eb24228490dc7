#include "InterpreterDrivers.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ApplicationFramework.h"
#include "Files.h"
#include "GNURegex.h"
#include "PascalCarbonCommon.h"
#include "TDocumentUnit.h"
#include "TPreferencesUnit.h"

const char kCommandLinePHPKey[] = "CommandLinePHP";
const char kCommandLinePERLKey[] = "CommandLinePERL";
const char kCommandLineRubyKey[] = "CommandLineRuby";

namespace {

constexpr char kPHPLogName[] = "php_errors.log";
constexpr char kPHPWrapperName[] = "php_debug.php";
constexpr char kSystemTidyPath[] = "/usr/bin/tidy";

Str255 Preference(const char* key) { return AppPrefs != nullptr ? AppPrefs->GetStringValue(key) : Str255(); }

SInt32 Number(const Str255& digits) { return SInt32(std::strtol(digits.str().c_str(), nullptr, 10)); }

// The last component of a path named in an interpreter's message.
Str63 FileName(const Str255& path) { return Str63(GetNameOnly(path.str())); }

Ptr CopyRecord(const void* record, Size size) { return NewPtrCopy(record, size); }

// Adds a heap copy of the record as a row (under parent, 0: the top level)
// and counts one error; the row's item ID.
SInt32 List(TScriptPane* pane, TBrowser* browser, const void* record, Size size, SInt32 parent) {
  SInt32 item = 0;
  if (browser != nullptr) {
    Ptr copy = CopyRecord(record, size);
    if (copy != nullptr) item = browser->NewItem(copy, SInt32(size), kScriptErrorDataType, parent);
  }
  if (pane->script != nullptr) pane->script->IncrementErrorCount();
  return item;
}

// A line ends its pane's reading for this run.
void Block(TScriptPane* pane) {
  if (pane->script != nullptr) pane->script->SetBlocking(true);
}

SInt16 RunMode(TScriptPane* pane) { return pane->script != nullptr ? pane->script->runMode : 0; }

// The interpreter, each option and the document's path, a blank between
// each: "php -l "page.php"".
void AppendInterpreterCommand(TScript& script, std::initializer_list<const char*> options) {
  script.CommandAppendInterpreter();
  for (const char* option : options) {
    script.CommandAppendText(" ");
    script.CommandAppendOption(option);
  }
  script.CommandAppendText(" ");
  script.CommandAppendPath();
}

// The command for the script's run mode: the base command to run or preview,
// debug's own words, or the interpreter with the check option for a syntax
// check; the pane is titled with the interpreter.
template <typename Debug>
void MakeModeCommand(TScript& script, const char* checkOption, Debug debug) {
  switch (script.runMode) {
    case kScriptModeRun:
    case kScriptModePreview:
      script.TScript::MakeCommand();
      break;
    case kScriptModeDebug:
      debug();
      break;
    case kScriptModeCheckSyntax:
      AppendInterpreterCommand(script, {checkOption});
      break;
    default:
      break;
  }
  if (script.pane != nullptr) script.pane->SetTitle(script.interpreter);
}

}  // namespace

// --- Runners ------------------------------------------------------------------------------

void TPHPScript::MakeCommand() {
  SetCommandLine(Preference(kCommandLinePHPKey));
  const Str255 wrapperPath = GetSharedSupportFile(kPHPWrapperName, 1);
  wrapper = "\"" + wrapperPath + "\"";
  logName = kPHPLogName;
  FSRef log{};
  if (GetSystemLogFile(logName, log) == noErr) FSDeleteObject(&log);
  AppendArgumentWord("source_file=\"" + path + "\"", "source_file=" + documentPath);
  MakeModeCommand(*this, "-l", [&] {
    CommandAppendInterpreter();
    CommandAppendText(" ");
    CommandAppendQuoted(wrapperPath);
    CommandAppendText(" ");
    CommandAppendArguments();
  });
}

void TPERLScript::MakeCommand() {
  SetCommandLine(Preference(kCommandLinePERLKey));
  if (runMode != kScriptModeCheckSyntax) {
    TScript::MakeCommand();
    return;
  }
  AppendInterpreterCommand(*this, {"-c"});
  CommandAppendText(" ");
  CommandAppendArguments();
}

void TRubyScript::MakeCommand() {
  SetCommandLine(Preference(kCommandLineRubyKey));
  MakeModeCommand(*this, "-c", [&] { AppendInterpreterCommand(*this, {"-w", "-d"}); });
}

void THTMLScript::MakeCommand() {
  SetCommandLine(GetTidyPath());
  AppendInterpreterCommand(*this, {"-e"});
  CommandAppendText(" ");
}

Str255 GetTidyPath() {
  FSRef tidy{};
  if (FSGetSharedSupportFile("tidy", tidy) == noErr) {
    Str255 path = FSGetFullPath(tidy);
    if (!path.empty()) return path;
  }
  return kSystemTidyPath;
}

// --- Output lines -------------------------------------------------------------------------

void TPHPPane::HandleSingleLine(const Str255& line) {
  if (RunMode(this) != kScriptModeCheckSyntax) return;
  static const char kNoErrors[] = "No syntax errors detected";
  const std::string text = line.str();
  if (text.compare(0, std::strlen(kNoErrors), kNoErrors) == 0) {
    DisplayError(kNoErrors, 0);
    return;
  }
  const size_t colon = text.find(':');
  const std::string before = text.substr(0, colon);
  if (colon == std::string::npos || (before != "Parse error" && before != "PHP Parse error")) return;
  const size_t blank = text.find_last_of(' ');
  const SInt32 number = Number(blank == std::string::npos ? line : Str255(text.substr(blank + 1)));
  DisplayError(line, SInt16(number));
  Block(this);
  // The check's error is listed too, as the log would list it.
  RegexSubExpressions groups;
  Str255 message = line, file = script != nullptr ? script->path : Str255();
  if (RegEx("Parse error: +(.*) in (.*) on line ([0-9]+)", text, groups)) {
    message = groups[1];
    file = groups[2];
  }
  AddCheckError(message, file, number);
}

void TPERLPane::Report(PerlError& error) {
  if (RunMode(this) == kScriptModeCheckSyntax && !shown) {
    shown = true;
    DisplayError(error.message, SInt16(error.line));
  }
  List(this, browser, &error, sizeof error, 0);
  error = PerlError{};
}

// Perl ends every message about a place in the script with "at FILE line N."
// (or ", near "TEXT"" whose text may run over several lines, or ", at end of
// line"): each becomes a row at its line. The messages the interpreter knows
// best keep their shorter wording.
void TPERLPane::HandleSingleLine(const Str255& line) {
  RegexSubExpressions groups;
  const std::string text = line.str();
  if (continuing) {
    // The near text goes on until its closing quote; a new message ends it as well.
    const bool ended = !text.empty() && text.back() == '"';
    if (ended || !RegEx(" line [0-9]+", text, groups)) {
      pending.message += " " + Str255(ended ? text.substr(0, text.size() - 1) : text);
      if (!ended) return;
      pending.message += "\"";
      continuing = false;
      Report(pending);
      return;
    }
    pending.message += "\"";
    continuing = false;
    Report(pending);
  }
  if (RunMode(this) == kScriptModeCheckSyntax && RegEx("syntax OK", text, groups)) {
    DisplayError("Syntax OK", 0);
    Block(this);
    return;
  }
  PerlError error{};
  // The place: the last " at FILE line N" of the line, with what follows it.
  std::string message, near;
  bool placed = false, open = false;
  if (RegEx("^(.*) at (.+) line ([0-9]+)(.*)$", text, groups)) {
    message = groups[1].str();
    error.file = FileName(groups[2]);
    error.line = Number(groups[3]);
    const std::string rest = groups[4].str();
    placed = true;
    if (rest.compare(0, 8, ", near \"") == 0) {
      near = rest.substr(8);
      open = near.empty() || near.back() != '"';
      if (!open) near.pop_back();
    }
  }
  // The module's file name holds no blank; a longest match would run on to
  // the " in" of Perl's advice to install it.
  if (RegEx("^Can't locate ([^ ]*) in", text, groups)) {
    error.message = groups[1];
  } else if (RegEx("^Undefined subroutine (.*) called at (.*) line ([0-9]+).", text, groups)) {
    error.message = "Undefined subroutine " + groups[1];
  } else if (placed && message == "syntax error") {
    error.message = "Syntax Error near \"" + Str255(near);
    if (!open) error.message += "\"";
  } else if (placed) {
    error.message = Str255(message);
    if (!near.empty() || open) error.message += " near \"" + Str255(near) + (open ? "" : "\"");
  }
  if (error.message.empty()) return;
  if (open) {
    pending = error;
    continuing = true;
    return;
  }
  Report(error);
}

void TRubyPane::HandleSingleLine(const Str255& line) {
  RegexSubExpressions groups;
  const std::string text = line.str();
  if (RunMode(this) == kScriptModeCheckSyntax) {
    if (RegEx("(.*):([0-9]+): syntax error", text, groups)) {
      DisplayError("syntax error", SInt16(Number(groups[2])));
      Block(this);
      // A check's error is listed too, with the interpreter's words.
      RubyError error{};
      error.line = Number(groups[2]);
      error.file = FileName(groups[1]);
      error.message = "syntax error";
      if (RegEx("(.*):([0-9]+): syntax error, (.*)", text, groups)) error.message = groups[3];
      currentItem = List(this, browser, &error, sizeof error, 0);
      return;
    }
    if (text == "Syntax OK") {
      DisplayError(line, 0);
      Block(this);
      return;
    }
  }
  // Newer interpreters open the method's quote with ' rather than `.
  RubyError error{};
  if (RegEx("(.*):([0-9]+):in [`'](.*)': (.*)", text, groups)) {
    error.message = groups[4];
    error.line = Number(groups[2]);
    error.file = FileName(groups[1]);
    currentItem = List(this, browser, &error, sizeof error, 0);
  } else if (RegEx("(.*):([0-9]+): syntax error, (.*)", text, groups)) {
    error.message = groups[3];
    error.line = Number(groups[2]);
    error.file = FileName(groups[1]);
    currentItem = List(this, browser, &error, sizeof error, 0);
  } else if (currentItem != 0 && RegEx("[[:space:]]+from (.*):([0-9]+):in [`'](.*)'", text, groups)) {
    error.method = groups[3];
    error.line = Number(groups[2]);
    error.file = FileName(groups[1]);
    List(this, browser, &error, sizeof error, currentItem);
  }
}

void THTMLPane::HandleSingleLine(const Str255& line) {
  RegexSubExpressions groups;
  const std::string text = line.str();
  if (RegEx("line ([0-9]*) column ([0-9]*) - (.*): (.*)", text, groups)) {
    GenericSyntaxError error{};
    error.line = SInt16(Number(groups[1]));
    error.column = SInt16(Number(groups[2]));
    error.message = groups[3] + ": " + groups[4];
    if (script != nullptr && script->document != nullptr) error.file = script->document->file;
    if (script != nullptr) script->AppendGlobalError(error);
    // Each message is a row at its line as well.
    PerlError row{};
    row.message = error.message;
    row.line = error.line;
    List(this, browser, &row, sizeof row, 0);
    return;
  }
  // The summary ends the messages; tidy 5 words it "Tidy found N warnings
  // and M errors!".
  if (RegEx("([0-9]*) warnings, ([0-9]*) errors were found!", text, groups) ||
      RegEx("found ([0-9]*) warnings? and ([0-9]*) errors?!", text, groups))
    Block(this);
}

// --- A failed check that named no line ----------------------------------------------------

namespace {

// The checker's output as one line of a row: its lines joined by blanks,
// without the blank lines.
Str255 OutputAsOneLine(const std::string& output, SInt16 status) {
  std::string joined;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string piece = output.substr(start, end - start);
    while (!piece.empty() && (piece.back() == '\r' || piece.back() == ' ' || piece.back() == '\t')) piece.pop_back();
    if (!piece.empty()) joined += (joined.empty() ? "" : " ") + piece;
    start = end + 1;
  }
  if (joined.empty()) {
    // The status as the system reports a child's end: its exit status, or the signal that ended it.
    const int code = status & 0xFFFF;
    joined = (code & 0x7F) == 0 ? "The check failed (exit status " + std::to_string((code >> 8) & 0xFF) + ")"
                                : "The check was ended by signal " + std::to_string(code & 0x7F);
    joined += " and printed nothing.";
  }
  return Str255(joined);
}

}  // namespace

void TPERLPane::CheckEnded(SInt16 status, const std::string& output) {
  PerlError error{};
  error.message = OutputAsOneLine(output, status);
  Report(error);
}

void TRubyPane::CheckEnded(SInt16 status, const std::string& output) {
  RubyError error{};
  error.message = OutputAsOneLine(output, status);
  DisplayError(error.message, 0);
  currentItem = List(this, browser, &error, sizeof error, 0);
}

void THTMLPane::CheckEnded(SInt16 status, const std::string& output) {
  PerlError error{};
  error.message = OutputAsOneLine(output, status);
  List(this, browser, &error, sizeof error, 0);
}

void TPHPPane::CheckEnded(SInt16 status, const std::string& output) {
  const Str255 message = OutputAsOneLine(output, status);
  DisplayError(message, 0);
  AddCheckError(message, script != nullptr ? script->path : Str255(), 0);
}

// --- Factories ----------------------------------------------------------------------------

TScript* CreatePHPScript() { return new TPHPScript(); }
TScript* CreatePERLScript() { return new TPERLScript(); }
TScript* CreateRubyScript() { return new TRubyScript(); }
TScript* CreateHTMLScript() { return new THTMLScript(); }
