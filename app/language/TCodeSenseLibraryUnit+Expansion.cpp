// Expansion of a command's text: variables, argument references with their
// defaults, optional sections and backquote substitutions; and the shell
// runner that substitutions and shell commands go through.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "CFString.h"
#include "TCodeSenseLibraryUnit+Internal.h"

// The process's environment; RunShell copies it into the child's environment after the entries it
// is given, leaving out any inherited entry whose name it was given.
extern char** environ;

namespace codesense {

namespace {

// Only ASCII letters, digits and underscore count, so a variable name match ends where the next
// literal character is anything else.
bool IsWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Lower-cases ASCII capitals only (adding 32 maps 'A' to 'a'), so case-insensitive name matching
// folds nothing outside ASCII.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
// Space, tab, CR, LF, vertical tab and form feed: the characters trimmed from both ends of a
// substitution's output.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C; }

// The next character of the command's own text equal to c, from `from` on.
size_t FindLiteral(const MacroText& t, size_t from, char16_t c) {
  // Characters that came from a value are skipped, so a "}" inside an inserted argument never
  // closes a default.
  for (size_t i = from; i < t.size(); ++i)
    if (t.LiteralIs(i, c)) return i;
  return std::u16string::npos;
}

// Encodes one code point as one to four bytes chosen by its range; ToUTF8 passes at most 0x10FFFF.
// For example, U+00E9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
void AppendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions

std::u16string ToUTF16(CFStringRef text) {
  // A null string gives an empty result; otherwise the UTF-16 units are copied as they are,
  // unpaired surrogates included.
  std::u16string out;
  if (text == nullptr) return out;
  out.resize(size_t(CFStringGetLength(text)));
  if (!out.empty()) CFStringGetCharacters(text, CFRangeMake(0, CFIndex(out.size())), reinterpret_cast<UniChar*>(out.data()));
  return out;
}

std::string ToUTF8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate followed by a low one becomes one code point: U+D83D U+DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone half of a pair
    }
    AppendUTF8(out, c);
  }
  return out;
}

// Core Foundation's create rule applies: the caller owns the returned string and releases it.
CFStringRef CreateCFString(std::u16string_view text) {
  return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()), CFIndex(text.size()));
}

// ---------------------------------------------------------------------------
// MacroText

int MacroText::AddValue(MacroValue value) {
  // Returns the new value's 1-based id, the number stored in origin; 0 stays reserved for the
  // command's own text.
  values.push_back(std::move(value));
  return int(values.size());
}

// Keeps chars and origin the same length. Every inserted character gets valueOrigin, and positions
// after `to` shift by text.size() - (to - from), which callers must apply to any index they hold
// past `from`.
void MacroText::Replace(size_t from, size_t to, std::u16string_view text, int valueOrigin) {
  chars.replace(from, to - from, text);
  origin.erase(origin.begin() + std::ptrdiff_t(from), origin.begin() + std::ptrdiff_t(to));
  origin.insert(origin.begin() + std::ptrdiff_t(from), text.size(), valueOrigin);
}

// Replacing with nothing removes the range from both chars and origin.
void MacroText::Erase(size_t from, size_t to) { Replace(from, to, std::u16string_view(), 0); }

// ---------------------------------------------------------------------------
// Variables

void InsertVariables(MacroText& t, const std::vector<NamedValue>& variables) {
  static constexpr std::u16string_view kCursor = u"CURSOR";
  size_t i = 0;
  while (i < t.size()) {
    // Only a "$" of the command's own text starts a name; a "$" inside an inserted value is left
    // alone.
    if (!t.LiteralIs(i, u'$')) {
      ++i;
      continue;
    }
    // True when name follows the "$" at i, with every character literal, compared exactly or with
    // ASCII case folding.
    auto matches = [&](std::u16string_view name, bool foldCase) {
      const size_t end = i + 1 + name.size();
      if (name.empty() || end > t.size()) return false;
      for (size_t k = 0; k < name.size(); ++k) {
        const char16_t c = t.chars[i + 1 + k];
        if (!t.Literal(i + 1 + k) || (foldCase ? Fold(c) != Fold(name[k]) : c != name[k])) return false;
      }
      // A longer word is another name: "$FILENAME" is not "$FILE".
      return !(t.Literal(end) && IsWordChar(t.chars[end]));
    };
    // "$CURSOR" is matched case-sensitively and skipped whole, so no variable replaces it;
    // "$cursor" goes on to the variable search.
    if (matches(kCursor, false)) {
      i += 1 + kCursor.size();
      continue;
    }
    const NamedValue* best = nullptr;
    // The longest match wins, and '>' keeps the earlier of two equally long matches. With "FILE"
    // listed before "file", "$File" takes the first entry.
    for (const NamedValue& v : variables)
      if (matches(v.name, true) && (best == nullptr || v.name.size() > best->name.size())) best = &v;
    if (best == nullptr) {
      ++i;
      continue;
    }
    MacroValue value;
    value.kind = MacroValue::kVariable;
    value.environment = best->environment;
    value.text = best->value;
    // The value keeps its environment name, so ShellCommandLine can hand it to a shell by
    // reference rather than as text.
    const int id = t.AddValue(std::move(value));
    t.Replace(i, i + 1 + best->name.size(), best->value, id);
    // Scanning resumes after the inserted value, so a "$" inside a value is never expanded.
    i += best->value.size();
  }
}

// ---------------------------------------------------------------------------
// Arguments, sections and substitutions

bool ParseSyntax(MacroText& t, const std::vector<std::u16string>& arguments, const SubstitutionRunner& run) {
  constexpr size_t kNone = std::u16string::npos;
  size_t substitution = kNone;  // the opening backquote
  size_t section = kNone;       // the opening "["
  bool keepSection = false;     // the latest reference in the section had a value
  size_t i = 0;
  while (i < t.size()) {
    // Characters from values are data: they open no substitution, reference or section.
    if (!t.Literal(i)) {
      ++i;
      continue;
    }
    const char16_t c = t.chars[i];
    // A backquote preceded by a literal backslash is not a delimiter, and the backslash stays in
    // the text.
    if (c == u'`' && !(i > 0 && t.LiteralIs(i - 1, u'\\'))) {
      if (substitution == kNone) {
        // Only the position is kept. The text up to the closing backquote is scanned as usual, so
        // references inside it expand before it runs.
        substitution = i++;
        continue;
      }
      std::u16string output;
      // The runner gets the half-open range between the backquotes; a false return ends the whole
      // parse with false.
      if (!run(t, substitution + 1, i, &output)) return false;
      // Blanks are trimmed at both ends: output "  abc\n" becomes "abc".
      size_t a = 0, b = output.size();
      while (a < b && IsBlank(output[a])) ++a;
      while (b > a && IsBlank(output[b - 1])) --b;
      output = output.substr(a, b - a);
      if (output.empty()) {
        ++i;  // no output: the substitution stays as written
      } else {
        MacroValue value;
        value.kind = MacroValue::kOutput;
        value.text = output;
        // The environment name is numbered by the id AddValue is about to return, which is
        // values.size() + 1.
        value.environment = "QUORVEL_OUTPUT_" + std::to_string(t.values.size() + 1);
        const int id = t.AddValue(std::move(value));
        t.Replace(substitution, i + 1, output, id);
        // A "[" between the backquotes was removed with them, so that section is forgotten.
        if (section != kNone && section > substitution) section = kNone;
        // Scanning resumes after the output, so the output is never rescanned.
        i = substitution + output.size();
      }
      substitution = kNone;
      continue;
    }
    // "$" followed by a literal digit starts an argument reference; a literal "{" right after the
    // digits starts its default.
    if (c == u'$' && i + 1 < t.size() && t.Literal(i + 1) && IsDigit(t.chars[i + 1])) {
      size_t end = i + 1;
      size_t n = 0;
      while (end < t.size() && t.Literal(end) && IsDigit(t.chars[end])) {
        // The number is capped at 2^30 so a long run of digits cannot overflow. Any number past
        // the argument count simply has no value; "$12" gives n = 12.
        n = std::min<size_t>(n * 10 + size_t(t.chars[end] - u'0'), size_t(1) << 30);
        ++end;
      }
      // "$0" and numbers past the list have no value, the same as an empty argument.
      const std::u16string* value = (n >= 1 && n <= arguments.size()) ? &arguments[n - 1] : nullptr;
      const bool given = value != nullptr && !value->empty();
      // Inside a section, only the latest reference decides. An argument given as "^" is still
      // inserted but counts as absent for keeping the section.
      if (section != kNone) keepSection = given && *value != u"^";
      if (given) {
        MacroValue v;
        v.kind = MacroValue::kArgument;
        v.argument = int(n);
        v.text = *value;
        const int id = t.AddValue(std::move(v));
        t.Replace(i, end, *value, id);
        const size_t after = i + value->size();
        // A given argument drops its default along with the braces; a "{" with no literal "}"
        // after it is left in place.
        if (t.LiteralIs(after, u'{')) {
          const size_t close = FindLiteral(t, after + 1, u'}');
          if (close != kNone) t.Erase(after, close + 1);
        }
        // An argument is data: scanning goes on after it, never inside it.
        i = after;
        continue;
      }
      // Without a value, a closed default replaces the reference. The "}" goes first so i and end
      // stay valid, then "$n{" goes; with one argument, "$2{none}" becomes "none" and is scanned
      // from i.
      if (t.LiteralIs(end, u'{')) {
        const size_t close = FindLiteral(t, end + 1, u'}');
        if (close != kNone) {
          // The default takes the reference's place and is read as the
          // command's own text.
          t.Erase(close, close + 1);
          t.Erase(i, end + 1);
          continue;
        }
      }
      i = end;  // the reference stays as written
      continue;
    }
    if (c == u'[') {
      // Sections do not nest: a "[" inside an open section is plain text.
      if (section == kNone) {
        section = i;
        keepSection = false;
      }
      ++i;
      continue;
    }
    // A "]" with no open section is plain text.
    if (c == u']' && section != kNone) {
      if (!keepSection) {
        // Nothing in the section had a value, so everything from "[" to "]" is removed, and a
        // backquote opened inside it is forgotten.
        t.Erase(section, i + 1);
        if (substitution != kNone && substitution > section) substitution = kNone;
        i = section;
      } else {
        // The section is kept, so only the brackets go, "]" first so that `section` stays valid. A
        // backquote opened after "[" moves back one, and i - 1 is the character that followed "]".
        t.Erase(i, i + 1);
        t.Erase(section, section + 1);
        if (substitution != kNone && substitution > section) --substitution;
        i -= 1;
      }
      section = kNone;
      continue;
    }
    ++i;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Shell command lines

std::string ShellCommandLine(const MacroText& t, size_t from, size_t to,
                             std::vector<std::pair<std::string, std::string>>& environment) {
  // Tracks the shell's quoting state over the literal text, so each value can be quoted to suit
  // the place it lands.
  enum Quote { kPlain, kSingle, kDouble } quote = kPlain;
  bool escaped = false;
  std::string out;
  // Values travel as UTF-8 environment entries cut at the first NUL, which an environment string
  // cannot hold; a name set twice keeps the latest value.
  auto setEnvironment = [&](const std::string& name, const std::u16string& value) {
    std::string bytes = ToUTF8(value);
    bytes = bytes.substr(0, bytes.find('\0'));
    for (auto& entry : environment)
      if (entry.first == name) {
        entry.second = bytes;
        return;
      }
    environment.emplace_back(name, bytes);
  };
  size_t i = from;
  while (i < to) {
    if (t.Literal(i)) {
      char16_t c = t.chars[i];
      if (c == u'\r') {
        c = u'\n';  // the text view's line breaks; the shell wants line feeds
        // A CR LF pair becomes a single line feed.
        if (i + 1 < to && t.LiteralIs(i + 1, u'\n')) ++i;
      }
      // A high surrogate and the literal unit after it are converted together so the pair yields
      // one code point; neither affects the quoting state.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < to && t.Literal(i + 1)) {
        out += ToUTF8(std::u16string_view(&t.chars[i], 2));
        i += 2;
        escaped = false;
        continue;
      }
      out += ToUTF8(std::u16string_view(&c, 1));
      ++i;
      // The character after a backslash is taken as written and changes no quote state.
      if (escaped) {
        escaped = false;
        continue;
      }
      switch (quote) {
        case kPlain:
          if (c == u'\\') escaped = true;
          else if (c == u'\'') quote = kSingle;
          else if (c == u'"') quote = kDouble;
          break;
        case kSingle:
          if (c == u'\'') quote = kPlain;
          break;
        case kDouble:
          if (c == u'\\') escaped = true;
          else if (c == u'"') quote = kPlain;
          break;
      }
      continue;
    }
    // Gathers the run of characters that come from one value. Edits can split a value, so each run
    // is handled on its own.
    const int id = t.origin[i];
    size_t end = i;
    while (end < to && t.origin[end] == id) ++end;
    const MacroValue& value = t.values[size_t(id) - 1];
    const std::u16string run = t.chars.substr(i, end - i);
    std::string reference;
    // A run that is the whole argument text refers to positional parameter n as "${n}".
    if (value.kind == MacroValue::kArgument && run == value.text) {
      reference = "${" + std::to_string(value.argument) + "}";
    } else {
      std::string name = value.environment;
      // A value with no environment name, or one only partly present, is named after the run's
      // position: position 7 gives a name ending in "_VALUE_7".
      if (name.empty() || run != value.text) name = "QUORVEL_VALUE_" + std::to_string(i);
      setEnvironment(name, run);
      reference = "${" + name + "}";
    }
    // A backslash in front of a value would escape the quote put before it.
    if (escaped) {
      out.pop_back();
      escaped = false;
    }
    // Inside single quotes, the quote is closed, the reference is double-quoted and the quote is
    // reopened, so 'a' + value + 'b' reads as 'a'"${V}"'b'.
    switch (quote) {
      case kPlain:
        // Output of a substitution is split into words as the shell would.
        out += value.kind == MacroValue::kOutput ? reference : "\"" + reference + "\"";
        break;
      case kSingle:
        out += "'\"" + reference + "\"'";
        break;
      case kDouble:
        out += reference;
        break;
    }
    i = end;
  }
  return out;
}

// ---------------------------------------------------------------------------
// The runner

ShellOutcome RunShell(const std::string& script, const std::vector<std::string>& positional,
                      const std::vector<std::pair<std::string, std::string>>& environment, double seconds,
                      size_t byteLimit, const std::atomic<bool>* stop) {
  // The status stays "not started" for every return before the spawn succeeds.
  ShellOutcome outcome;
  auto stopped = [stop] { return stop != nullptr && stop->load(); };
  int pipeEnds[2], errorEnds[2];
  // With close-on-exec on all four ends, only the dup2 copies at descriptors 1 and 2 survive into
  // the child.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return outcome;
  if (pipe2(errorEnds, O_CLOEXEC) != 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return outcome;
  }

  // The "sh" after the script becomes $0, so positional[0] is $1 and "${n}" references line up
  // with argument numbers.
  std::vector<std::string> argumentStrings = {"/bin/sh", "-c", script, "sh"};
  argumentStrings.insert(argumentStrings.end(), positional.begin(), positional.end());
  std::vector<char*> argv;
  for (std::string& s : argumentStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // The given entries come first, and any inherited entry with one of those names is left out.
  std::set<std::string> replaced;
  std::vector<std::string> environmentStrings;
  for (const auto& [name, value] : environment) {
    replaced.insert(name);
    environmentStrings.push_back(name + "=" + value);
  }
  // An inherited entry with no "=" is copied as it is.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq == nullptr || replaced.count(std::string(*e, size_t(eq - *e))) == 0) environmentStrings.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& s : environmentStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from the null device, so a command that reads input gets end of file at
  // once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errorEnds[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // These signals go back to their defaults and the mask is cleared in the child, whatever the
  // caller blocks or ignores.
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Process group 0 makes the child the leader of a new group, so kill(-pid) later reaches
  // everything it started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent closes its write ends, so reads see end of file once every writer in the child's
  // group has closed its end.
  close(pipeEnds[1]);
  close(errorEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    close(errorEnds[0]);
    return outcome;
  }

  using Clock = std::chrono::steady_clock;
  // A negative number of seconds counts as zero.
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
  auto remainingMs = [&]() {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Each poll waits at most 50 ms, so a stop or the deadline is noticed within that time.
    return left < 0 ? 0 : int(std::min<long long>(left, 50));
  };
  outcome.status = ShellOutcome::kFinished;
  bool reaped = false;
  int waitStatus = 0;
  char buffer[16384];
  // Output and errors, each read until it ends.
  int fds[2] = {pipeEnds[0], errorEnds[0]};
  std::string* sinks[2] = {&outcome.output, &outcome.errors};
  auto drain = [&](int i) {
    // Non-blocking, so draining ends when no data is waiting instead of waiting for end of file.
    fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    ssize_t n;
    while ((n = read(fds[i], buffer, sizeof buffer)) > 0) sinks[i]->append(buffer, size_t(n));
  };
  // A stop or the time limit ends the run, and says which.
  auto halted = [&] {
    if (stopped())
      outcome.status = ShellOutcome::kStopped;
    else if (Clock::now() >= deadline)
      outcome.status = ShellOutcome::kTimedOut;
    else
      return false;
    return true;
  };
  // The loop reads both pipes until both end, a stop or the deadline, a poll failure other than
  // EINTR, too much output, or a quiet poll after the shell has ended.
  for (;;) {
    if (fds[0] < 0 && fds[1] < 0) break;
    if (halted()) break;
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    const int ready = poll(p, 2, remainingMs());
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i] < 0 || p[i].revents == 0) continue;
        // One read per ready pipe per round; a hang-up with no data reads 0 and closes that pipe.
        const ssize_t n = read(fds[i], buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, size_t(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          close(fds[i]);
          fds[i] = -1;
        }
      }
      // The byte limit counts output and errors together.
      if (outcome.output.size() + outcome.errors.size() > byteLimit) {
        outcome.status = ShellOutcome::kTooMuchOutput;
        break;
      }
      continue;
    }
    // Something the shell left running may hold the output open: once the
    // shell itself has ended, take what is there and stop.
    if (!reaped && waitpid(pid, &waitStatus, WNOHANG) == pid) {
      reaped = true;
      for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) drain(i);
      if (outcome.output.size() + outcome.errors.size() > byteLimit) outcome.status = ShellOutcome::kTooMuchOutput;
      break;
    }
  }
  for (int fd : fds)
    if (fd >= 0) close(fd);
  // Both pipes ended by themselves, so the shell is polled every 2 ms; a stop or the deadline
  // still applies.
  if (outcome.status == ShellOutcome::kFinished && !reaped) {
    // The output has ended; the shell may still run with it closed.
    while (!reaped) {
      const pid_t r = waitpid(pid, &waitStatus, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) {
        reaped = true;
        break;
      }
      if (halted()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Any status other than finished kills the whole group and drops what was read.
  if (outcome.status != ShellOutcome::kFinished) {
    kill(-pid, SIGKILL);
    outcome.output.clear();
    outcome.errors.clear();
  }
  // A blocking wait, retried on EINTR, collects the shell after a kill or when it was never
  // reaped.
  if (!reaped) {
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
  }
  // The exit code when the shell exited, 128 plus the signal when it was killed (SIGKILL, 9, gives
  // 137), and 0 otherwise.
  outcome.exitStatus = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus)
                                             : WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : 0;
  return outcome;
}

}  // namespace codesense
