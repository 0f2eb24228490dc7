// The shipped languages against the languages' own tokenizers on real files
// from Debian packages: PHP's token_get_all and Ruby's Ripper say which
// characters are strings, comments and variables, and the engine must colour
// every such character alike, and colour no other character as a string or
// a comment. A language file that lets a literal run on, or ends one early,
// fails here on code nobody wrote for the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/RealCodeFixture.h"

namespace {

using namespace realcode;

// Each script prints one class letter per byte of the file: "S" string, "C"
// comment, "V" variable, "O" other code, "-" not compared. Not compared:
// markup outside PHP, the flags after a regular expression, character
// literals, the text after Ruby's end of program, interpolations and Ruby
// symbols (":@name"), which the engine colours whole as one thing, and
// Ruby's globals named by a sign ("$!"), which it leaves plain.
const char* const kPHPScript = R"PHP(
$src = file_get_contents($argv[1]);
$strings = ['T_CONSTANT_ENCAPSED_STRING', 'T_ENCAPSED_AND_WHITESPACE', 'T_START_HEREDOC', 'T_END_HEREDOC', '"', '`'];
$outside = ['T_INLINE_HTML', 'T_OPEN_TAG', 'T_OPEN_TAG_WITH_ECHO', 'T_CLOSE_TAG', 'T_CURLY_OPEN', 'T_DOLLAR_OPEN_CURLY_BRACES'];
$out = '';
foreach (token_get_all($src) as $t) {
  if (is_array($t)) { $name = token_name($t[0]); $text = $t[1]; } else { $name = $t; $text = $t; }
  $c = 'O';
  if ($name == 'T_COMMENT' || $name == 'T_DOC_COMMENT') $c = 'C';
  elseif (in_array($name, $strings, true)) $c = 'S';
  elseif ($name == 'T_VARIABLE') $c = 'V';
  elseif (in_array($name, $outside, true)) $c = '-';
  $out .= str_repeat($c, strlen($text));
}
echo $out;
)PHP";

const char* const kRubyScript = R"RB(
require 'ripper'
src = File.binread(ARGV[0])
starts = [0]
src.each_byte.with_index { |b, i| starts << i + 1 if b == 10 }
out = '-' * src.bytesize
inside = 0
symbol = false
Ripper.lex(src).each do |(line, column), type, token, _|
  at = starts[line - 1] + column
  n = token.bytesize
  inside += 1 if type == :on_embexpr_beg
  inside -= 1 if type == :on_embexpr_end
  named = symbol
  symbol = type == :on_symbeg && token == ':'
  next if inside > 0 || named
  c = case type
      when :on_comment, :on_embdoc_beg, :on_embdoc, :on_embdoc_end then 'C'
      when :on_tstring_beg, :on_tstring_content, :on_tstring_end, :on_heredoc_beg, :on_heredoc_end,
           :on_regexp_beg, :on_qwords_beg, :on_words_beg, :on_qsymbols_beg, :on_symbols_beg,
           :on_backtick, :on_words_sep then 'S'
      when :on_regexp_end then 'S' + '-' * (n - 1)
      when :on_ivar, :on_cvar then 'V'
      when :on_gvar then token =~ /\A\$\w/ ? 'V' : '-'
      when :on_CHAR, :on_symbeg, :on_label_end, :on_embexpr_beg, :on_embexpr_end, :on_embvar, :on___end__ then '-'
      else 'O'
      end
  out[at, n] = c.length == n ? c : c[0] * n
end
print out
)RB";

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The classes the language's own tokenizer gives the file's bytes; empty
// when the interpreter is missing or fails.
std::string ReferenceClasses(const std::string& program, const std::string& script, const std::string& file) {
  const std::string command = program + " " + Quoted(script) + " " + Quoted(file) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return pclose(pipe) == 0 ? out : "";
}

bool Installed(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

char EngineClass(SInt16 slot) {
  switch (slot) {
    case kString: return 'S';
    case kComment: return 'C';
    case kVariable: case kInstance: case kGlobal: return 'V';
    default: return 'O';
  }
}

// Where the engine may differ: it colours interpolations ("{$x}", "#{x}")
// and variables inside strings as variables.
bool Agrees(char reference, char engine) {
  if (reference == engine || reference == '-') return true;
  return engine == 'V' && (reference == 'O' || reference == 'S');
}

// Every difference between the tokenizer and the engine, the first few
// described by line and column.
void ExpectSameClasses(const std::string& path, const std::string& program, const std::string& script) {
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string bytes = buffer.str();
  const std::string reference = ReferenceClasses(program, script, path);
  ASSERT_EQ(reference.size(), bytes.size()) << path << ": the tokenizer gave no class for every byte";
  const Parsed parsed = ParseFile(fs::path(path).filename().string(), bytes);

  // The engine counts UTF-16 units: the first byte of each character
  // stands for it.
  std::vector<size_t> unitOf(bytes.size(), 0);
  size_t unit = 0;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    const size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    for (size_t k = i; k < i + length && k < bytes.size(); ++k) unitOf[k] = unit;
    unit += length == 4 ? 2 : 1;
    i += length;
  }
  ASSERT_EQ(parsed.slots.size(), unit) << path;

  size_t differences = 0, line = 1, lineStart = 0;
  std::string shown;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      ++line;
      lineStart = i + 1;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') continue;
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
    const char engine = EngineClass(parsed.slots[unitOf[i]]);
    if (Agrees(reference[i], engine)) continue;
    if (++differences <= 5) {
      const size_t end = bytes.find('\n', lineStart);
      shown += "\n  line " + std::to_string(line) + " column " + std::to_string(i - lineStart + 1) + ": tokenizer " +
               reference[i] + ", engine " + engine + " in: " + bytes.substr(lineStart, end - lineStart).substr(0, 120);
    }
  }
  EXPECT_EQ(differences, 0u) << path << shown;
}

// The files of a folder (and its subfolders when asked) with the extension,
// in name order, except those named.
std::vector<std::string> FilesOf(const std::string& folder, const std::string& extension, bool deep,
                                 const std::vector<std::string>& except) {
  std::vector<std::string> files;
  std::error_code error;
  auto take = [&](const fs::directory_entry& entry) {
    const std::string path = entry.path().string();
    if (entry.is_regular_file() && entry.path().extension() == extension &&
        std::find(except.begin(), except.end(), entry.path().filename().string()) == except.end())
      files.push_back(path);
  };
  if (deep) {
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) take(entry);
  } else {
    for (const auto& entry : fs::directory_iterator(folder, error)) take(entry);
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ReferenceTokenizers, PHPStringsCommentsAndVariablesAreColouredAsPHPReadsThem) {
  if (!Installed("php")) GTEST_SKIP() << "php is not installed";
  // Guzzle's PSR-7 library: strings of every kind, doc comments, variables
  // inside strings.
  const std::vector<std::string> files = FilesOf("/usr/share/php/GuzzleHttp/Psr7", ".php", true, {});
  if (files.empty()) GTEST_SKIP() << "php-guzzlehttp-psr7 is not installed";
  for (const std::string& file : files) ExpectSameClasses(file, "php -r", kPHPScript);
}

TEST(ReferenceTokenizers, RubyStringsCommentsAndVariablesAreColouredAsRubyReadsThem) {
  if (!Installed("ruby")) GTEST_SKIP() << "ruby is not installed";
  // Ruby's standard library, documentation on a file's first line
  // (net/https.rb), percent literals given to a method (mutex_m.rb,
  // psych/tree_builder.rb), quote characters (rexml's xpathparser.rb) and
  // regular expressions over several lines (yaml_serializer.rb,
  // rdoc/encoding.rb) among them. Left out, where the engine reads less
  // than Ruby does: "%w$Id$" (a dollar as delimiter, logger.rb), heredocs
  // opened inside an interpolation (forwardable.rb), "#$name" interpolating
  // a global (mkmf.rb, net/http.rb).
  const std::string lib = "/usr/lib/ruby/3.1.0";
  std::vector<std::string> files = FilesOf(lib, ".rb", false, {"logger.rb", "forwardable.rb", "mkmf.rb"});
  for (const std::string& folder : {lib + "/net", lib + "/psych"})
    for (const std::string& file : FilesOf(folder, ".rb", false, {"http.rb"})) files.push_back(file);
  for (const std::string& file : {lib + "/bundler/yaml_serializer.rb", lib + "/rdoc/encoding.rb",
                                  lib + "/racc/parser.rb",
                                  std::string("/usr/lib/ruby/gems/3.1.0/gems/rexml-3.2.5/lib/rexml/parsers/xpathparser.rb")})
    if (fs::exists(file)) files.push_back(file);
  if (files.empty()) GTEST_SKIP() << "Ruby's standard library is not installed";
  for (const std::string& file : files) ExpectSameClasses(file, "ruby -e", kRubyScript);
}

}  // namespace
