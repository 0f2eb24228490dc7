// The shipped languages on small samples shaped like real code: each sample
// names the style every checked stretch of text must have from its first
// character to its last, so a string, comment or literal that ends too early
// or runs on shows up, and the symbols the file declares.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/RealCodeFixture.h"

namespace {

using namespace realcode;

// A stretch of the sample and the slot each of its characters has. Stretches
// are looked for in order, each after the one before.
struct Run {
  // The stretch as the sample writes it, with "\n" line ends. ExpectRuns passes it through Scanned
  // before searching, so it matches the carriage returns in the parsed text. An empty stretch is
  // found at the current search point and checks no character.
  const char* text;
  // The slot every character of the stretch must have in parsed.slots. A single character with
  // another value fails the whole run.
  SInt16 slot;
};

// One parameter of the RealCode suite. It pairs a file name and text for ParseFile with the
// stretches and the symbol list the parse must produce.
struct Sample {
  // Used as the label in failure messages and through PrintTo. The name generator turns it into
  // the test name by replacing each non-alphanumeric character with an underscore, so two labels
  // must still differ after that replacement: GoogleTest rejects duplicate parameter names.
  const char* what;
  const char* file;  // the language follows from its name
  const char* text;  // lines end with "\n"; the scan sees carriage returns
  // Searched in the listed order. Each search starts where the previous match ended, so a fragment
  // that occurs often, such as ";", matches its first occurrence after the stretch before it.
  std::vector<Run> runs;
  // Compared as one exact string with parsed.symbols, so order, separators and spelling all count.
  // With nullptr the symbols are not compared at all.
  const char* symbols;  // "name<parent>:definition" sorted, comma-separated; nil: not checked
};

// GoogleTest finds this overload by argument-dependent lookup and prints the sample's label when a
// parameterised test fails, instead of a dump of the structure's bytes.
void PrintTo(const Sample& s, std::ostream* os) { *os << s.what; }

// Converts a fragment to the line ends the parse produces. It takes the string by value and
// rewrites the copy, so "a\nb" becomes "a\rb", and "\r\n" becomes "\r\r".
std::string Scanned(std::string s) {
  // Only '\n' changes; every other byte, including non-ASCII bytes, passes through as it is.
  for (char& c : s)
    if (c == '\n') c = '\r';
  // The length is unchanged, so positions found in the result line up one-to-one with the
  // fragment.
  return s;
}

// Every checked stretch, with the slots its characters got where they differ.
void ExpectRuns(const Sample& sample, const Parsed& parsed) {
  // The start of the next search. It only moves forward, so a stretch can never match text at or
  // before the end of an earlier stretch.
  size_t from = 0;
  // Runs are checked one after another, and each depends on where the one before it ended.
  for (const Run& run : sample.runs) {
    // Converted so that "\n" in the sample matches the '\r' the scan produced in parsed.text.
    const std::string fragment = Scanned(run.text);
    // Searching from the previous end point keeps the stretches in order. In the "js class methods
    // and functions held in variables" sample, the two "render" entries match the Widget method
    // first and then the one in Other.
    const size_t at = parsed.text.find(fragment, from);
    // An ASSERT in a void helper only returns from ExpectRuns. The later stretches of this sample
    // go unchecked, but the test body goes on to compare the symbols.
    ASSERT_NE(at, std::string::npos) << sample.what << ": \"" << run.text << "\" not found in order";
    // Collects the slot of every character of the stretch, for the failure message.
    std::string got;
    // Starts true and is cleared by the first character whose slot differs from the run's.
    bool same = true;
    // Walks the stretch's characters by their positions in the parsed text, from the match to just
    // before its end.
    for (size_t i = at; i < at + fragment.size(); ++i) {
      // A position past the end of parsed.slots reads as -2. That fails any run whose slot is not
      // -2 and shows up in the message as -2.
      const SInt16 slot = i < parsed.slots.size() ? parsed.slots[i] : -2;
      // The loop goes on after a mismatch, so the message lists every character's slot and not
      // just the first wrong one.
      if (slot != run.slot) same = false;
      // The slots are joined with single spaces and no trailing space. A three-character stretch
      // whose last character differs prints as, for example, "3 3 0".
      got += std::to_string(slot) + (i + 1 < at + fragment.size() ? " " : "");
    }
    // One expectation per stretch, so each wrong stretch of a sample is reported separately, with
    // its text, the slot it should have and the slots it got.
    EXPECT_TRUE(same) << sample.what << ": \"" << run.text << "\" should be all " << run.slot << ", got " << got;
    // In the backtick sample, "/[`]/" is found at 11 and is 5 characters long, so the next search
    // starts at 16, which is exactly where ";" stands.
    from = at + fragment.size();
  }
}

// The fixture adds nothing to TestWithParam. Each element of kSamples becomes one test through the
// instantiation below.
class RealCode : public ::testing::TestWithParam<Sample> {};

// Parses one sample, then checks the styles of its stretches and, if the sample gives them, its
// symbols.
TEST_P(RealCode, StylesEndWhereTheLanguageSaysAndSymbolsAreRight) {
  const Sample& sample = GetParam();
  // ParseFile picks the language from the file name. It returns the scanned text, one slot per
  // character and the symbol string.
  const Parsed parsed = ParseFile(sample.file, sample.text);
  // A missing stretch ends only this call, so the symbol check below still runs and can report its
  // own failure.
  ExpectRuns(sample, parsed);
  // Skipped for samples whose symbols are nullptr. Those check only colours.
  if (sample.symbols != nullptr) EXPECT_EQ(parsed.symbols, sample.symbols) << sample.what;
}

// Each entry gives, in order, its label, file name, text, stretches and symbols. The stretches of
// an entry must appear in the text in the order listed, and none may overlap the one before.
const Sample kSamples[] = {
    // --- Regular-expression literals ----------------------------------------------
    {"js regex with a backtick", "a.js",
     "const re = /[`]/;\nconst s = 'x';\n",
     {{"/[`]/", kString}, {";", kPlain}, {"'x'", kString}}, nullptr},
    {"js regex with an escaped slash in minified code", "m.js",
     "function a(s){return s.replace(/\\//g,\"-\")}function b(){return 2/3}\n",
     {{"/\\//", kString}, {"g,", kPlain}, {"\"-\"", kString}, {"b", kFunction}, {"2", kNumber}, {"/", kPlain},
      {"3", kNumber}},
     "a<>:function,b<>:function"},
    {"js minified statements end at their semicolons", "m2.js",
     "import {a} from './a.js';const x=1;class K extends B{m(){return x/2}}const f=function(y){return y};"
     "let g=(z)=>z;function h(){}\n",
     {{"'./a.js'", kString}, {"K", kClass}, {"f", kFunction}, {"g", kFunction}, {"h", kFunction}},
     "K<>:class,f<>:function variable,g<>:function variable,h<>:function,x<>:constant"},
    {"js division after names, numbers and brackets", "d.js",
     "var x = a / b / c, y = (a) / 2 / (b), z = arr[0] / 4; // '\nvar s = \"/\";\n",
     {{" / b / c", kPlain}, {") / ", kPlain}, {"] / ", kPlain}, {"// '", kComment}, {"\"/\"", kString}},
     nullptr},
    {"js regex after operators and keywords", "k.js",
     "if (/^#/.test(s) || !/'/.test(t)) { return /\"/g; }\nx = cond ? /a/ : /b/;\nlet t = typeof /c/;\n",
     {{"/^#/", kString}, {".test(s) || !", kPlain}, {"/'/", kString}, {"return", kKeyword}, {"/\"/", kString},
      {"/a/", kString}, {" : ", kPlain}, {"/b/", kString}, {"/c/", kString}},
     nullptr},
    {"js regex with a slash in a class", "c.js",
     "var p = s.replace(/[^/]+$/, '');\nvar q = \"ok\";\n",
     {{"/[^/]+$/", kString}, {", ", kPlain}, {"''", kString}, {"\"ok\"", kString}}, nullptr},
    {"js regex at the start of a line", "l.js",
     "x = 1\n/'/.test(y)\nvar z = 'ok';\n",
     {{"/'/", kString}, {"'ok'", kString}}, nullptr},
    {"ruby regex literals", "r.rb",
     "s = s.sub(/#/, \"\")\ncase line\nwhen /\\A'(.+)'\\z/ then x\nend\ny = a / b # note\nz = %r{/#'}i\nq = 'ok'\n",
     {{"/#/", kString}, {", ", kPlain}, {"\"\"", kString}, {"/\\A'(.+)'\\z/", kString}, {" / b ", kPlain},
      {"# note", kComment}, {"%r{/#'}", kString}, {"'ok'", kString}},
     nullptr},

    // --- PHP leaves only at a ?> in code -------------------------------------------
    {"php ?> inside strings and block comments", "p.php",
     "<?php\nfunction a($s) { return preg_match(\"#<b.*?>#\", $s); }\n$x = \"<?xml version=\\\"1.0\\\" ?>\";\n"
     "/* ?> */\nfunction b() {}\n?>\n<p>done</p>\n",
     {{"\"#<b.*?>#\"", kString}, {"b", kFunction}, {"<p", kTag}},
     "a<>:function,b<>:function"},
    {"php ?> ends a line comment", "c.php",
     "<?php // note ?>\n<p>x</p>\n",
     {{"// note", kComment}, {"<p", kTag}}, nullptr},

    // --- Heredocs with any tag --------------------------------------------------------
    {"php heredocs and nowdocs", "h.php",
     "<?php\n$a = <<<'PHP'\nit's $raw\nPHP;\n$b = <<<EOHTML\n  <p class='x'>{$v}</p>\n  EOHTML;\nfunction later() {}\n",
     {{"<<<'PHP'\nit's $raw\nPHP", kString}, {";", kPlain}, {"<<<EOHTML\n  <p class='x'>", kString},
      {"{$v}", kVariable}, {"</p>\n  EOHTML", kString}, {";", kPlain}, {"later", kFunction}},
     "later<>:function"},
    {"perl heredocs", "h.pl",
     "print <<WHOA;\nit's here\nWHOA\nmy $t = <<'END_OF_TEXT';\ndon't\nEND_OF_TEXT\nmy $u = <<~EOT;\n  x'\n  EOT\nsub later { 1 }\n",
     {{"<<WHOA", kString}, {";", kPlain}, {"\nit's here\nWHOA", kString}, {"<<'END_OF_TEXT'", kString},
      {";", kPlain}, {"\ndon't\nEND_OF_TEXT", kString}, {"<<~EOT", kString}, {";", kPlain}, {"\n  x'\n  EOT", kString},
      {"later", kFunction}},
     "later<>:function"},
    {"the rest of a heredoc opener's line is code", "rest.pl",
     "my %h = (entry => <<'ENTRY', # for DUCET\nit's\nENTRY\n  other => f(<<\"A\") . 'x');\nA\nsub after { 1 }\n",
     {{"<<'ENTRY'", kString}, {", ", kPlain}, {"# for DUCET", kComment}, {"\nit's\nENTRY", kString},
      {"<<\"A\"", kString}, {") . ", kPlain}, {"'x'", kString}, {");", kPlain}, {"\nA", kString}, {"after", kFunction}},
     "after<>:function"},
    {"ruby heredocs", "h.rb",
     "msg = <<~MSG\n  don't\n  MSG\nsql = <<-SQL_QUERY\n  it's\nSQL_QUERY\nt = <<EOR\nEOR is not the end\nEOR\ndef later; end\n",
     {{"<<~MSG\n  don't\n  MSG", kString}, {"<<-SQL_QUERY\n  it's\nSQL_QUERY", kString},
      {"<<EOR\nEOR is not the end\nEOR", kString}, {"later", kFunction}},
     "later<>:function"},

    // --- Perl quote-like operators and pod ---------------------------------------------
    {"perl substitutions", "s.pl",
     "$x =~ s/'/\\\\'/g;\n$y =~ tr/a-z/A-Z/;\n$z =~ s{'}{\"}gx;\n$w =~ y/'//d;\nmy $k = 'ok';\n",
     {{"s/'/\\\\'/", kString}, {"g;", kPlain}, {"tr/a-z/A-Z/", kString}, {"s{'}{\"}", kString}, {"gx;", kPlain},
      {"y/'//", kString}, {"'ok'", kString}},
     nullptr},
    {"perl pod", "p.pl",
     "=head1 NAME\n\nit's\n\n=cut\n\nmy $x = 1;\nmy $y\n= 2;\nsub later { 'ok' }\n",
     {{"=head1 NAME\n\nit's\n\n=cut", kComment}, {"1", kNumber}, {"= ", kPlain}, {"2", kNumber},
      {"'ok'", kString}},
     "later<>:function"},

    // --- Special variables named by a quote ------------------------------------------
    {"ruby variables named by quotes after the sigil", "g.rb",
     "module M\n  s = $' + $\"[0]\n  A = 'ok'\nend\n",
     {{"'ok'", kString}}, "A<M>:constant,M<>:module"},
    {"perl variables named by quotes after the sigil", "g.pl",
     "my $x = $';\nmy $y = \"$\";\nmy $z = 'ok';\nsub later { 1 }\n",
     {{"'ok'", kString}}, "later<>:function"},
    {"js template tagged by a function named $", "g.js",
     "let out = $`ls '${d}'`;\nlet q = 'ok';\nfunction later() {}\n",
     {{"`ls '", kString}, {"'ok'", kString}}, "later<>:function"},

    // --- Nested template literals ------------------------------------------------------
    {"js nested templates", "t.js",
     "const s = `${a ? `${b}` : \"\"}x`;\nfunction later() {}\n",
     {{"`", kString}, {"${a ? ", kVariable}, {"`", kString}, {"${b}", kVariable}, {"`", kString}, {" : ", kVariable},
      {"\"\"", kString}, {"}", kVariable}, {"x`", kString}, {";", kPlain}, {"later", kFunction}},
     "later<>:function,s<>:constant"},

    // --- Ruby percent literals with nested brackets ----------------------------------
    {"ruby percent literals", "p.rb",
     "a = %Q[x [y] z]\nb = %w(a (b) c)\nc = %i[d [e]]\nd = 'ok'\n",
     {{"%Q[x [y] z]", kString}, {"\nb = ", kPlain}, {"%w(a (b) c)", kString}, {"\nc = ", kPlain},
      {"%i[d [e]]", kString}, {"\nd = ", kPlain}, {"'ok'", kString}},
     nullptr},

    // --- Symbols ------------------------------------------------------------------------
    {"php imports, constants, anonymous classes and braces in strings", "cart.php",
     "<?php\nnamespace App;\nuse function strlen;\nuse const PHP_EOL;\nclass Cart {\n    const LIMIT = 5;\n"
     "    const int MAX = 9;\n    public function add($x) { return \"}\"; }\n    /* } */\n"
     "    public function __construct() { $s = '{'; }\n"
     "    public function total() { $o = new class implements Countable { }; return 1; }\n}\n"
     "class Order extends Base implements JsonSerializable {\n    public function __construct() {}\n}\n"
     "function helper() {}\n",
     {{"Cart", kClass}, {"LIMIT", kConstant}, {"MAX", kConstant}, {"add", kMethod}, {"\"}\"", kString},
      {"/* } */", kComment}, {"__construct", kMethod}, {"total", kMethod}, {"Order", kClass}, {"helper", kFunction}},
     "Cart<>:class,LIMIT<Cart>:class constant,MAX<Cart>:class constant,Order<>:class,__construct<Cart>:method,"
     "__construct<Order>:method,add<Cart>:method,helper<>:function,total<Cart>:method"},
    {"js class methods and functions held in variables", "w.js",
     "class Widget extends Base {\n  constructor(a) {\n    this.s = \"}\";\n    if (a) { run(); }\n  }\n"
     "  static async load(id) {\n    for (let i = 0; i < 3; i++) {}\n  }\n  get size() { return 1; }\n"
     "  render() { return `}`; }\n}\nclass Other {\n  render() {}\n}\n"
     "const handler = async (e) => { };\nconst f = function (x) {};\nlet g = x => x * 2;\nfunction top() {}\n",
     {{"constructor", kMethod}, {"load", kMethod}, {"size", kMethod}, {"render", kMethod}, {"render", kMethod},
      {"top", kFunction}},
     "Other<>:class,Widget<>:class,constructor<Widget>:method,f<>:function variable,g<>:function variable,"
     "handler<>:function variable,load<Widget>:method,render<Other>:method,render<Widget>:method,"
     "size<Widget>:method,top<>:function"},
    // Lines of widely used packages: computed and quoted names, names with a dollar sign,
    // generators with a blank after the star and private generators are methods of their
    // class, named as written; the same shapes in an object literal and a computed member
    // call are none.
    {"js class methods with computed and quoted names", "k.js",
     "class UndiciError extends Error {\n  static [Symbol.hasInstance](instance) {\n"
     "    return instance && instance[kUndiciError] === true;\n  }\n  [kUndiciError] = true;\n"
     "  get [kRunning]() {\n    return this[kQueue].length;\n  }\n"
     "  [util.inspect.custom] () {\n    return `{ ${this.type} }`\n  }\n"
     "  *[Symbol.iterator]() {\n    yield walker.value;\n  }\n"
     "  async * [Symbol.asyncIterator] () {\n    yield * this[kBody]\n  }\n"
     "  * ancestry () {\n    yield anc\n  }\n"
     "  *#indexes({ allowStale = this.allowStale } = {}) {\n    yield i;\n  }\n"
     "  get [\"async\"]() {\n    return this[ASYNC];\n  }\n"
     "  $where (js) {\n    return this.where(js)\n  }\n"
     "  '.prod' (prevResults) {\n    return filterByType(prevResults, 'prod')\n  }\n}\n"
     "const depTypes = {\n  '.dev' (prevResults) {\n    return filterByType(prevResults, 'dev')\n  },\n}\n"
     "Object.assign({}, injectableWalk.base, {\n  [DynamicImportKey]() {},\n});\ntree[kind](depTypes, {[k]: v});\n",
     {{"[Symbol.hasInstance]", kMethod}, {" instance[kUndiciError] === ", kPlain}, {"\n  [kUndiciError] = ", kPlain},
      {"[kRunning]", kMethod}, {"[util.inspect.custom]", kMethod}, {"[Symbol.iterator]", kMethod},
      {"[Symbol.asyncIterator]", kMethod}, {"ancestry", kMethod}, {"indexes", kMethod}, {"[\"async\"]", kMethod},
      {"$where", kMethod}, {"'.prod'", kMethod}, {"'prod'", kString}, {"'.dev'", kString}, {"[DynamicImportKey]() {},\n", kPlain},
      {"tree[kind](depTypes, {[k]: v});", kPlain}},
     "$where<UndiciError>:method,'.prod'<UndiciError>:method,UndiciError<>:class,[\"async\"]<UndiciError>:method,"
     "[Symbol.asyncIterator]<UndiciError>:method,[Symbol.hasInstance]<UndiciError>:method,"
     "[Symbol.iterator]<UndiciError>:method,[kRunning]<UndiciError>:method,"
     "[util.inspect.custom]<UndiciError>:method,ancestry<UndiciError>:method,depTypes<>:constant,"
     "indexes<UndiciError>:method"},
    {"js constants outside classes, exported or not, beside functions held in constants", "c.js",
     "const A = 1;\nexport const B = {x: 1};\nfunction f() {}\nconst g = () => 1;\nclass K {\n"
     "  m() { const z = 1; }\n}\nif (a) {\n  const blk = a === b;\n}\nconst {p, q} = o;\nlet v = 2;\n",
     {{"g", kFunction}, {"m", kMethod}},
     "A<>:constant,B<>:constant,K<>:class,blk<>:constant,f<>:function,g<>:function variable,m<K>:method"},
    {"ruby one-line classes, operator and class methods, accessors", "shop.rb",
     "module Shop\n  class Error < StandardError; end\n  class Cart\n    attr_reader :items, :total\n    MAX = 10\n"
     "    Cart.log(:x) if MAX == 1\n"
     "    def initialize; end\n    def []=(k, v); end\n    def self.build; end\n    def Cart::make; end\n"
     "  end\n  class Order\n    def initialize\n    end\n  end\nend\ndef helper; end\n",
     {{"MAX", kConstant}, {":x", kConstant}, {"MAX", kConstant}},
     "Cart<Shop>:class,Error<Shop>:class,MAX<Cart>:constant,Order<Shop>:class,Shop<>:module,[]=<Cart>:method,"
     "build<Cart>:method,"
     "helper<>:function,initialize<Cart>:method,initialize<Order>:method,items<Cart>:accessor,make<Cart>:method,"
     "total<Cart>:accessor"},
    {"perl packages, constants and a variable named package", "foo.pl",
     "package Foo::Bar;\nuse constant { ALPHA => 1, BETA => 2 };\nuse constant GAMMA => 3;\n"
     "sub new { my $package = shift; if ($package eq \"main\") { return 1; } }\nsub run { }\n"
     "package Other;\nsub new { }\n",
     {{"ALPHA", kConstant}, {"BETA", kConstant}, {"GAMMA", kConstant}},
     "ALPHA<Foo::Bar>:constant,BETA<Foo::Bar>:constant,Foo::Bar<>:package,GAMMA<Foo::Bar>:constant,"
     "Other<>:package,new<Foo::Bar>:method,new<Other>:method,run<Foo::Bar>:method"},

    // --- Operators that look like literals ---------------------------------------------
    {"perl defined-or is no empty match", "dor.pl",
     "my $t = $type // 'a/b';\n$x //= \"it's\";\nsub after { 1 }\n",
     {{"'a/b'", kString}, {";\n", kPlain}, {"\"it's\"", kString}, {"after", kFunction}}, "after<>:function"},
    {"perl shift before a call is no heredoc", "shift.pl",
     "my $mask = 1<<index($flags, \"x\");\nmy $s = 'ok';\nsub after { 1 }\n",
     {{"index", kBuiltin}, {"\"x\"", kString}, {");\n", kPlain}, {"'ok'", kString}, {"after", kFunction}},
     "after<>:function"},
    {"js division after a name in other letters", "div.js",
     "var half\xcf\x80 = \xcf\x80 / 2, tau = 1;\nvar s = 'ok';\nfunction after() {}\n",
     {{" / ", kPlain}, {"'ok'", kString}, {"after", kFunction}}, "after<>:function"},
    {"ruby percent literals given to a method or a label", "pct.rb",
     "cl.module_eval %q{ it's here }\nsh %W[git tag it's]\nwarn %(don't)\nopts = { html_types: %w[it's b] }\n"
     "x = a % (b)\ndef after; end\n",
     {{"%q{ it's here }", kString}, {"\nsh ", kPlain}, {"%W[git tag it's]", kString}, {"%(don't)", kString},
      {"%w[it's b]", kString}, {" }\nx = a % (b)\n", kPlain}, {"after", kFunction}},
     "after<>:function"},

    // --- Literals and comments that end where the language says --------------------------
    {"perl comma delimiters", "comma.pl",
     "my ($dir) = $path =~ m,(.*)[/\\\\],s;\nmy @w = qw,a b/c,;\nmy $s = \"it's\";\nsub after { 1 }\n",
     {{"m,(.*)[/\\\\],", kString}, {"s;\n", kPlain}, {"qw,a b/c,", kString}, {";\n", kPlain},
      {"\"it's\"", kString}, {"after", kFunction}},
     "after<>:function"},
    {"perl tilde quotes, globs named by quotes and quoted heredoc tags", "qq.pl",
     "my $a = qq~it's \"x\"~;\nlocal *\" = 1;\nlocal *' = 2;\nprint <<\"    ERR\";\nshouldn't\n    ERR\n"
     "print <<'EOF!HEAD';\nshouldn't\nEOF!HEAD\nmy $b = 'ok';\nsub after { 1 }\n",
     {{"qq~it's \"x\"~", kString}, {" = ", kPlain}, {" = ", kPlain}, {"<<\"    ERR\"", kString}, {";", kPlain},
      {"\nshouldn't\n    ERR", kString},
      {"<<'EOF!HEAD'", kString}, {";", kPlain}, {"\nshouldn't\nEOF!HEAD", kString}, {"'ok'", kString}, {"after", kFunction}},
     "after<>:function"},
    {"perl substitution whose replacement is code", "e.pl",
     "$x =~ s{a}{\n  foo('b')\n}e;\nmy $c = 'ok';\nsub after { 1 }\n",
     {{"s{a}", kString}, {"{\n  foo(", kPlain}, {"'b'", kString}, {")\n}e;\n", kPlain}, {"'ok'", kString},
      {"after", kFunction}},
     "after<>:function"},
    {"ruby documentation on the first line and after a comment", "doc.rb",
     "=begin\nit's\n=end\n# frozen_string_literal: false\n=begin\ndon't\n=end\ndef after; end\n",
     {{"=begin\nit's\n=end", kComment}, {"=begin\ndon't\n=end", kComment}, {"after", kFunction}},
     "after<>:function"},
    {"ruby character literals of quotes", "chr.rb",
     "case c\nwhen ?\" then 1\nwhen ?' then 2\nend\nx = a ?\"y\":\"z\"\ns = 'ok'\ndef after; end\n",
     {{"?\" ", kPlain}, {"?' ", kPlain}, {"\"y\"", kString}, {"\"z\"", kString}, {"'ok'", kString},
      {"after", kFunction}},
     "after<>:function"},
    {"ruby regular expressions over several lines", "rx.rb",
     "RX = /\n  (['\"]?) # optional quote\n/x\nR2 = %r%a'b\n#c%xm\ns = 'ok'\ndef after; end\n",
     {{"/\n  (['\"]?) # optional quote\n/", kString}, {"x\n", kPlain}, {"%r%a'b\n#c%", kString}, {"xm\ns = ", kPlain},
      {"'ok'", kString}, {"after", kFunction}},
     "R2<>:constant,RX<>:constant,after<>:function"},
    {"php heredoc with a blank before its tag", "nowdoc.php",
     "<?php\n$a = <<< EOT\nit's\nEOT;\n$b = <<< 'RAW'\ndon't\nRAW;\nfunction after() {}\n",
     {{"<<< EOT\nit's\nEOT", kString}, {";\n", kPlain}, {"<<< 'RAW'\ndon't\nRAW", kString}, {"after", kFunction}},
     "after<>:function"},

    // --- Declarations real files hide ----------------------------------------------------
    {"perl long constant lists, forward declarations, commented package names, qualified names", "decl.pl",
     "use constant {\n"
     "  ALPHA_ONE => 1, ALPHA_TWO => 2, ALPHA_THREE => 3, ALPHA_FOUR => 4, ALPHA_FIVE => 5,\n"
     "  BETA_ONE => 1, BETA_TWO => 2, BETA_THREE => 3, BETA_FOUR => 4, BETA_FIVE => 5,\n"
     "  GAMMA_ONE => 1, GAMMA_TWO => 2, GAMMA_THREE => 3, GAMMA_FOUR => 4, GAMMA_FIVE => 5,\n"
     "  OMEGA => 6,\n};\n"
     "sub later;\nsub first { 1 }\npackage # hide from the indexer\n  Hidden::Name;\nsub inside { 1 }\n"
     "package main;\nif ($DB::package eq 'DB::fake') { 1 }\nsub after { 1 }\n",
     {{"OMEGA", kConstant}, {"first", kFunction}, {"Hidden::Name", kClass}, {"inside", kMethod},
      {"'DB::fake'", kString}, {"after", kMethod}},
     "ALPHA_FIVE<>:constant,ALPHA_FOUR<>:constant,ALPHA_ONE<>:constant,ALPHA_THREE<>:constant,ALPHA_TWO<>:constant,"
     "BETA_FIVE<>:constant,BETA_FOUR<>:constant,BETA_ONE<>:constant,BETA_THREE<>:constant,BETA_TWO<>:constant,"
     "GAMMA_FIVE<>:constant,GAMMA_FOUR<>:constant,GAMMA_ONE<>:constant,GAMMA_THREE<>:constant,GAMMA_TWO<>:constant,"
     "Hidden::Name<>:package,OMEGA<>:constant,after<main>:method,first<>:function,inside<Hidden::Name>:method,"
     "main<>:package"},
    {"js class as a member name and a class without a name", "cls.js",
     "node.class = \"x\";\nfunction later() {}\nconst K = class extends Base {\n};\nfunction after() {}\n",
     {{"\"x\"", kString}, {"later", kFunction}, {"after", kFunction}},
     "K<>:constant,after<>:function,later<>:function"},
    {"css classes after an element name", "c.css",
     ".btn { }\nspan.cm-x, li.active > a { color: blue; }\na[align=\"center\"] { }\n",
     {{".btn", kClass}, {"span", kElement}, {".cm-x", kClass}, {"li", kElement}, {".active", kClass},
      {"\"center\"", kString}, {" { }", kPlain}},
     ".active<>:class selector,.btn<>:class selector,.cm-x<>:class selector"},

    // --- Colours of the small things -----------------------------------------------------
    {"ruby not beside a method named not", "not.rb",
     "class Foo\n  def not\n    1\n  end\nend\nx = not true\n",
     {{"not", kMethod}, {"not", kKeyword}}, "Foo<>:class,not<Foo>:method"},
    {"php strings inside attributes", "attr.php",
     "<?php\n#[Autoconfigure(bind: ['$projectDir' => '%kernel.project_dir%'])]\nclass Kernel {\n"
     "    #[Route('/a')] public function index() {}\n}\n",
     {{"#[Autoconfigure(bind: [", kClass}, {"'$projectDir'", kString}, {"'%kernel.project_dir%'", kString},
      {"])]", kClass}, {"Kernel", kClass}, {"'/a'", kString}, {")]", kClass}, {"index", kMethod}},
     "Kernel<>:class,index<Kernel>:method"},
    {"perl match flags before a comma are flags", "flags.pl",
     "my @d = grep(!/^\\.{1,2}\\z/s, @_);\nmy @e = grep(/x/m, @f);\nmy $s = 'ok';\nsub after { 1 }\n",
     {{"/^\\.{1,2}\\z/", kString}, {"s, ", kPlain}, {"/x/", kString}, {"m, ", kPlain}, {"'ok'", kString},
      {"after", kFunction}},
     "after<>:function"},
    {"perl qualified constant is no declaration", "ov.pl",
     "overload::constant integer => sub { Math::BigInt->new(shift) };\nuse constant PI => 3;\nsub after { 1 }\n",
     {{"PI", kConstant}, {"after", kFunction}}, "PI<>:constant,after<>:function"},
    {"ruby choice right after a call, against quotes", "tern.rb",
     "q = @pubid.include?('\"')?\"'\":'\"'\ns = 'ok'\ndef after; end\n",
     {{"'\"'", kString}, {")?", kPlain}, {"\"'\"", kString}, {"'\"'", kString}, {"'ok'", kString},
      {"after", kFunction}},
     "after<>:function"},
    {"ruby division after a block and after a local name", "div.rb",
     "y_bar = sigma(xys) { |_, y| y } / xys.size.to_f\nc = p / r\nx = 'it''s'\nparts = s.split /,/\n"
     "def after; end\n",
     {{" / xys.", kPlain}, {"\nc = ", kPlain}, {" / r\nx = ", kPlain}, {"'it'", kString}, {"'s'", kString}, {"/,/", kString},
      {"after", kFunction}},
     "after<>:function"},
    {"ruby interpolation holding a literal inside an extended literal", "irx.rb",
     "re = /\n  #{'\\b' if /\\A\\w/ =~ src}\n  x/x\ns = 'ok'\ndef after; end\n",
     {{"/\n  ", kString}, {"\n  x/", kString}, {"x\ns = ", kPlain}, {"'ok'", kString}, {"after", kFunction}},
     "after<>:function"},
    {"css ids after an element name or a class", "id.css",
     "div#progress_bar { }\ntable.navigation#top { }\n#main, .header { color: #fff; }\n",
     {{"div", kElement}, {"#progress_bar", kConstant}, {"table", kElement}, {".navigation", kClass},
      {"#top", kConstant}, {"#main", kConstant}, {".header", kClass}, {"#fff", kConstant}},
     "#main<>:id selector,#progress_bar<>:id selector,#top<>:id selector,.header<>:class selector,"
     ".navigation<>:class selector"},
    {"html quoted ids with blanks", "ids.html",
     "<h2 id=\"Formatting Errors\">x</h2><p id='b c'>y</p>\n",
     {{"\"Formatting Errors\"", kString}}, "Formatting Errors<>:element id,b c<>:element id"},
    {"html values without quotes", "a.html",
     "<p><a href=gdisk.html id=top title=\"x y\">it's</a></p>\n",
     {{"gdisk.html", kString}, {" ", kHTML}, {"\"x y\"", kString}, {"it's", kPlain}}, "top<>:element id"},
};

// The same page in the wide encodings, known by their byte-order marks.
TEST(RealCodeEncodings, WideTextWithAByteOrderMarkIsDecoded) {
  // Holds a two-byte-in-UTF-8 letter (U+00E9), a character above U+FFFF, a CR LF pair and a lone
  // LF. Together they cover surrogate pairs, wide units and both line-end forms in one page.
  const std::u32string page = U"<p id=\"x\">caf\u00e9 \U0001F600</p>\r\n<b>y</b>\n";
  // How one encoding lays out its code units: width is the number of bytes per unit, and big picks
  // most-significant-byte-first order.
  struct Encoding {
    const char* name;
    int width;
    bool big;
  };
  // Each of the four encodings is built from the same page and parsed on its own. Only the
  // byte-order mark tells the parse which one it has.
  for (const Encoding& e : {Encoding{"UTF-16LE", 2, false}, Encoding{"UTF-16BE", 2, true},
                            Encoding{"UTF-32LE", 4, false}, Encoding{"UTF-32BE", 4, true}}) {
    // The mark U+FEFF is encoded like any other unit, so its bytes depend on the encoding.
    // UTF-16LE gives FF FE, UTF-16BE gives FE FF, and UTF-32LE gives FF FE 00 00.
    std::u32string units = U"\uFEFF";
    // Turns each code point into one or two code units of the chosen width.
    for (char32_t c : page) {
      // Only the two-byte encodings need surrogate pairs. A 4-byte unit holds any code point as it
      // is.
      if (e.width == 2 && c >= 0x10000) {
        // The high surrogate carries the upper ten bits of the offset from 0x10000. For U+1F600
        // the offset is 0xF600, and 0xF600 >> 10 is 0x3D, giving 0xD83D.
        units += char32_t(0xD800 + ((c - 0x10000) >> 10));
        // The low surrogate carries the lower ten bits of the offset. 0xF600 & 0x3FF is 0x200, so
        // the unit is 0xDE00.
        units += char32_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        // Code points below 0x10000, and every code point in UTF-32, go in as a single unit.
        units += c;
      }
    }
    // The encoded file: each unit becomes width bytes.
    std::string bytes;
    // The shift picks the byte for position k. For big-endian, k = 0 takes the highest byte, so
    // U+00E9 becomes 00 E9 in UTF-16BE and E9 00 in UTF-16LE.
    for (char32_t u : units)
      for (int k = 0; k < e.width; ++k) bytes += char((u >> (8 * (e.big ? e.width - 1 - k : k))) & 0xFF);
    // The .html name picks the markup language. The bytes reach the parse with no other hint of
    // their encoding than the mark.
    const Parsed parsed = ParseFile("page.html", bytes);
    // The emoji is two units; the CR LF one.
    EXPECT_EQ(parsed.text, "<p id=\"x\">caf? ?" "?</p>\r<b>y</b>\r") << e.name;
    // Slots must stay one per decoded character, or the indices below would read the wrong
    // character's slot. The ASSERT ends the whole test here, so the remaining encodings go
    // unchecked after a mismatch.
    ASSERT_EQ(parsed.slots.size(), parsed.text.size()) << e.name;
    // Position 1 is the 'p' of the first tag, which lies before any wide character.
    EXPECT_EQ(parsed.slots[1], kTag) << e.name;
    // The 'b' of the second tag comes after the surrogate pair and both line ends. Its slot shows
    // that slots stay aligned with the text past them.
    EXPECT_EQ(parsed.slots[parsed.text.find("<b") + 1], kTag) << e.name;
  }
}

// Instantiates RealCode once per element of kSamples. The lambda gives each test a readable name
// in place of a number.
INSTANTIATE_TEST_SUITE_P(Samples, RealCode, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                           // Starts from the sample's label. The labels are ASCII in every entry
                           // of kSamples.
                           std::string name = info.param.what;
                           // Every character that is not a letter or digit becomes '_', so "js
                           // regex with a backtick" becomes js_regex_with_a_backtick.
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           // The name must be unique within the suite, or GoogleTest rejects the
                           // instantiation.
                           return name;
                         });

}  // namespace
