// The expansion: whole invocations against golden files, and the lifetime
// collector on a table of parameter lists.
//
// Golden files live in tests/golden/expand: NAME.rs is an annotated function
// as a user writes it (`#[quorvel]` or `#[quorvel(args)]` first), NAME.expanded
// what quorvel-expand prints for NAME.rs, made by the same code (the entry
// point, the output encoder, the CLI's reading and layout), and, when NAME.rs starts
// with `// golden: tokens`, NAME.tokens the core's output tokens one a line
// with their spacing and spans.
// QUORVEL_BLESS=1 rewrites the expected files from the current output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "abi.h"
#include "cli.h"
#include "diagnostics.h"
#include "lexer.h"
#include "lib.h"
#include "reference_visitor.h"
#include "source_map.h"
#include "stream_host.h"
#include "support.h"
#include "syntax/grammar.h"
#include "syntax/nodes.h"
#include "syntax/printer.h"
#include "token_pool.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using syntax::Delim;
using syntax::OutputStream;
using syntax::OutToken;
using syntax::Spacing;
using syntax::TokenKind;

// What quorvel-expand prints for a source text: the core's output through the
// output encoder, read back and laid out as text, the form of the `.expanded` files.
std::string cli_output(const std::string& source, const std::string& name) {
  cli::CliOutput io;
  const int status = cli::expand_source(source, name, false, io);
  EXPECT_EQ(status, 0) << io.err;
  return io.out;
}

// Source text lexed and loaded the way a host hands it over.
struct Lexed {
  explicit Lexed(const std::string& source) : pool(source), map(pool.source()) {
    cli::LexError lex_error;
    if (!cli::lex(pool, lex_error)) {
      error = "lex error: " + lex_error.message;
      return;
    }
    call_site = pool.add_span({0, 0});
    if (!load_input(cli::item_input(pool, call_site), tokens)) error = "malformed token stream";
  }

  // "L:C-L:C" of a span, or "call-site".
  std::string where(syntax::SpanId span) const {
    if (span == call_site) return "call-site";
    const auto range = pool.span(span);
    const auto lo = map.locate(range.lo), hi = map.locate(range.hi);
    return std::to_string(lo.line) + ":" + std::to_string(lo.col) + "-" + std::to_string(hi.line) +
           ":" + std::to_string(hi.col);
  }

  cli::TokenPool pool;
  cli::SourceMap map;
  syntax::TokenBuffer tokens;
  syntax::SpanId call_site = 0;
  std::string error;
};

// A whole invocation of the attribute written at the head of a source text.
class Invocation {
 public:
  explicit Invocation(const std::string& source) : lexed_(source), failure_(lexed_.error) {
    if (failure_.empty()) run();
  }

  const std::string& failure() const { return failure_; }
  const OutputStream& output() const { return out_; }

  // One line a token: text (or delimiter), spacing of puncts, span.
  std::string token_lines() const {
    std::string lines;
    for (const OutToken& t : out_.tokens()) {
      switch (t.kind) {
        case TokenKind::Open:
          lines += std::string(syntax::open_text(t.delim)) + " " + lexed_.where(t.span);
          break;
        case TokenKind::Close:
          lines += syntax::close_text(t.delim);
          break;
        case TokenKind::Punct:
          lines += std::string(out_.text_of(t)) +
                   (t.spacing == Spacing::Joint ? " joint " : " alone ") + lexed_.where(t.span);
          break;
        default:
          lines += std::string(out_.text_of(t)) + " " + lexed_.where(t.span);
      }
      lines += '\n';
    }
    return lines;
  }

 private:
  void run() {
    // `#` `[quorvel]` or `#` `[quorvel(args)]`, then the item.
    const syntax::TokenBuffer& t = lexed_.tokens;
    if (t.size() < 4 || !t[0].is_punct('#') || !t[1].is_open(Delim::Bracket) ||
        !t[2].is_ident("quorvel")) {
      failure_ = "the text does not start with #[quorvel]";
      return;
    }
    TokenRange args{3, 3};
    if (t[3].is_open(Delim::Paren)) args = {4, t[3].partner};
    const TokenRange item{t[1].partner + 1, t.size()};
    try {
      quorvel::quorvel(lexed_.tokens, args, item, out_);
    } catch (const Panic& panic) {
      failure_ = "panic: " + panic.message;
    }
  }

  Lexed lexed_;
  OutputStream out_;
  std::string failure_;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Compares `actual` with the golden file, or rewrites it when blessing.
void check_golden(const fs::path& path, const std::string& actual, bool bless) {
  if (bless) {
    write_file(path, actual);
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << path << " is missing; run with QUORVEL_BLESS=1";
  EXPECT_EQ(read_file(path), actual) << "golden file " << path;
}

TEST(ExpandGolden, Files) {
  const fs::path dir = fs::path(QUORVEL_SOURCE_DIR) / "tests" / "golden" / "expand";
  const char* bless_env = std::getenv("QUORVEL_BLESS");
  const bool bless = bless_env && std::string_view(bless_env) == "1";
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".rs") inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << "no golden inputs in " << dir;
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const std::string source = read_file(input);
    Invocation invocation(source);
    ASSERT_EQ(invocation.failure(), "");
    fs::path expected = input;
    check_golden(expected.replace_extension(".expanded"),
                 cli_output(source, input.filename().string()), bless);
    if (source.starts_with("// golden: tokens")) {
      check_golden(expected.replace_extension(".tokens"), invocation.token_lines(), bless);
    }
  }
}

// ---- The lifetime collector ----

// Tokens of an element list joined by one space (testing::joined).
std::string inline_text(const syntax::Tree& tree, std::span<const syntax::Element> elements) {
  OutputStream out;
  for (const auto& e : elements) syntax::print(tree, e, out);
  return testing::joined(out);
}

struct Collected {
  std::string error;
  std::string params;     // the parameter list after the walk, without parens
  std::string lifetimes;  // L: "New 'life0, Existing 'a"
  uint64_t counter = 0;
  bool self_reference = false;
  std::string self_lifetime;  // empty when absent
  bool self_lifetime_elided = false;
  bool requires_lifetime = false;
};

// Parses `async fn f(PARAMS) {}` and walks each parameter with one collector.
Collected collect(const std::string& params) {
  Collected result;
  Lexed lexed("async fn f(" + params + ") {}");
  if (!lexed.error.empty()) {
    result.error = lexed.error;
    return result;
  }
  syntax::TokenBuffer& tokens = lexed.tokens;
  const syntax::SpanId call_site = lexed.call_site;
  syntax::Tree tree(tokens);
  syntax::Element fn;
  if (auto error =
          syntax::parse_whole(tree, 0, tokens.size(), call_site, syntax::parse_fn_item, fn)) {
    result.error = error->display();
    return result;
  }
  const syntax::NodeId list = tree.child(fn.as_node(), syntax::NodeKind::ParamList);
  ReferenceVisitor visitor;
  std::vector<syntax::NodeId> walked;
  for (const auto& e : tree.children(list)) {
    if (e.is_node()) walked.push_back(e.as_node());
  }
  for (syntax::NodeId param : walked) visitor.walk_param(tree, param);

  auto children = tree.children(list);
  result.params = inline_text(tree, children.subspan(1, children.size() - 2));
  for (const ArgLifetime& entry : visitor.lifetimes) {
    if (!result.lifetimes.empty()) result.lifetimes += ", ";
    result.lifetimes += entry.kind == ArgLifetime::Kind::New ? "New '" : "Existing '";
    result.lifetimes += lifetime_text(tree, entry.lifetime());
  }
  result.counter = visitor.counter;
  result.self_reference = visitor.self_reference;
  if (visitor.self_lifetime)
    result.self_lifetime = "'" + std::string(lifetime_text(tree, *visitor.self_lifetime));
  result.self_lifetime_elided = visitor.self_lifetime_elided;
  result.requires_lifetime = visitor.requires_lifetime;
  return result;
}

struct CollectorCase {
  const char* params;
  const char* rewritten;
  const char* lifetimes;
  uint64_t counter;
};

// The collector asks for `'quorvel` exactly when it wrote one.
bool writes_quorvel(const char* rewritten) {
  return std::string_view(rewritten).find("'quorvel") != std::string_view::npos;
}

void expect_collected(const CollectorCase& c) {
  SCOPED_TRACE(c.params);
  const Collected got = collect(c.params);
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.params, testing::normalize(c.rewritten));
  EXPECT_EQ(got.lifetimes, c.lifetimes);
  EXPECT_EQ(got.counter, c.counter);
  EXPECT_EQ(got.requires_lifetime, writes_quorvel(c.rewritten));
  EXPECT_FALSE(got.self_reference);
  EXPECT_EQ(got.self_lifetime, "");
  EXPECT_FALSE(got.self_lifetime_elided);
}

TEST(ReferenceVisitor, TypedParameters) {
  const CollectorCase cases[] = {
      {"a: &T", "a : & 'life0 T", "New 'life0", 1},
      {"a: &mut T", "a : & 'life0 mut T", "New 'life0", 1},
      {"a: &'a T, b: &'a U", "a : & 'a T , b : & 'a U", "Existing 'a", 0},
      {"a: &T, b: &'a U, c: &V", "a : & 'life0 T , b : & 'a U , c : & 'life1 V",
       "New 'life0, Existing 'a, New 'life1", 2},
      // Only the outermost reference is named; the inner ones live inside it.
      {"a: &&T", "a : & 'life0 & T", "New 'life0", 1},
      {"a: &Vec<&T>", "a : & 'life0 Vec < & T >", "New 'life0", 1},
      {"a: Vec<&T>", "a : Vec < & 'life0 T >", "New 'life0", 1},
      {"a: (&A, &B)", "a : (& 'life0 A , & 'life1 B)", "New 'life0, New 'life1", 2},
      {"a: [&u8; 2]", "a : [& 'life0 u8 ; 2]", "New 'life0", 1},
      {"a: *const &u8", "a : * const & 'life0 u8", "New 'life0", 1},
      // `'_` is named like an elided lifetime: it cannot be bounded.
      {"a: &'_ T", "a : & 'life0 T", "New 'life0", 1},
      {"a: &'_ mut T, b: &'_ U", "a : & 'life0 mut T , b : & 'life1 U", "New 'life0, New 'life1",
       2},
      {"a: &'static T", "a : & 'static T", "Existing 'static", 0},
      // Lifetimes of a `for<..>` binder belong to it.
      {"f: for<'a> fn(&'a u8)", "f : for < 'a > fn (& 'a u8)", "", 0},
      {"f: for<'a> fn(&'a u8, &u8) -> &'b u8", "f : for < 'a > fn (& 'a u8 , & u8) -> & 'b u8",
       "Existing 'b", 0},
      {"f: Box<dyn for<'y> Fn(&'y u8)>", "f : Box < dyn for < 'y > Fn (& 'y u8) >", "", 0},
      {"f: impl for<'y> Fn(&'y u8, &u8)", "f : impl for < 'y > Fn (& 'y u8 , & u8) + 'quorvel", "",
       0},
      // The binder's scope ends with the bound that holds it.
      {"f: impl for<'y> Fn(&'y u8) + Tr<&'y u8>",
       "f : impl for < 'y > Fn (& 'y u8) + Tr < & 'y u8 > + 'quorvel", "Existing 'y", 0},
      // Macro arguments are never looked at.
      {"a: m!(&u8)", "a : m ! (& u8)", "", 0},
      // Introduced names are not compared with written ones.
      {"a: &'life0 A, b: &B", "a : & 'life0 A , b : & 'life0 B", "Existing 'life0, New 'life0", 1},
      // Attribute arguments are not walked; the parameter itself is.
      {"#[cfg(all(x, y))] a: &u8", "# [cfg (all (x , y))] a : & 'life0 u8", "New 'life0", 1},
      // Expressions in a signature are constant contexts, which cannot name
      // the function's lifetimes: they are left as written, nested items
      // and closures included, and record nothing.
      {"a: [u8; { fn g<T: Tr<&u8>>(x: &T) where T: Tr<&u8> {} 0 }]",
       "a : [u8 ; { fn g < T : Tr < & u8 > > (x : & T) where T : Tr < & u8 > {} 0 }]", "", 0},
      {"a: [u8; { let c = for<'x> |v: &'x u8, w: &u8| -> &'x u8 { v }; 1 }]",
       "a : [u8 ; { let c = for < 'x > | v : & 'x u8 , w : & u8 | -> & 'x u8 { v } ; 1 }]", "", 0},
      {"a: [u8; N as usize + size_of::<&'a u8>()]",
       "a : [u8 ; N as usize + size_of :: < & 'a u8 > ()]", "", 0},
      {"a: S<{ &0 }>, b: [&u8; { let r: &u8 = &0; *r as usize }]",
       "a : S < { & 0 } > , b : [& 'life0 u8 ; { let r : & u8 = & 0 ; * r as usize }]",
       "New 'life0", 1},
      {"#[a = x as &u8] p: u8", "# [a = x as & u8] p : u8", "", 0},
      {"#[k = 0 as *const &u8] e: &u8", "# [k = 0 as * const & u8] e : & 'life0 u8", "New 'life0",
       1},
      {"a: [u8; m!(&u8)]", "a : [u8 ; m ! (& u8)]", "", 0},
      // The pattern is walked before the type.
      {"W::<&u8>(x): W<&u8>", "W :: < & 'life0 u8 > (x) : W < & 'life1 u8 >",
       "New 'life0, New 'life1", 2},
      {"", "", "", 0},
      {"a: u8, (b, c): (u8, String)", "a : u8 , (b , c) : (u8 , String)", "", 0},
      // Past nine, the names take two digits.
      {"a: (&u8, &u8, &u8, &u8, &u8, &u8, &u8, &u8, &u8, &u8, &u8)",
       "a : (& 'life0 u8 , & 'life1 u8 , & 'life2 u8 , & 'life3 u8 , & 'life4 u8 , & 'life5 u8 , & "
       "'life6 u8 , & 'life7 u8 , & 'life8 u8 , & 'life9 u8 , & 'life10 u8)",
       "New 'life0, New 'life1, New 'life2, New 'life3, New 'life4, New 'life5, New 'life6, New "
       "'life7, New 'life8, New 'life9, New 'life10",
       11},
  };
  for (const auto& c : cases) expect_collected(c);
}

// Lifetime arguments of paths and lifetime bounds of `dyn` and `impl` are
// recorded as a reference's, and each `impl` is bounded by `'quorvel`.
TEST(ReferenceVisitor, PathLifetimesAndImplTrait) {
  const CollectorCase cases[] = {
      {"it: Iter<'_, u8>", "it : Iter < 'life0 , u8 >", "New 'life0", 1},
      // Numbered in walk order with the references.
      {"a: &u8, g: impl Fn(&u8) -> u8, it: Iter<'_, u8>",
       "a : & 'life0 u8 , g : impl Fn (& u8) -> u8 + 'quorvel , it : Iter < 'life1 , u8 >",
       "New 'life0, New 'life1", 2},
      {"a: Foo<'_, &u8>, b: Bar<&u8, '_>",
       "a : Foo < 'life0 , & 'life1 u8 > , b : Bar < & 'life2 u8 , 'life3 >",
       "New 'life0, New 'life1, New 'life2, New 'life3", 4},
      {"g: impl Fn(&u8) + '_", "g : impl Fn (& u8) + 'life0 + 'quorvel", "New 'life0", 1},
      {"a: Box<dyn Tr<'_> + '_>", "a : Box < dyn Tr < 'life0 > + 'life1 >",
       "New 'life0, New 'life1", 2},
      // Written ones are recorded once; `'static` as on a reference.
      {"w: Wrapper<'a>, v: Wrapper<'a>, x: &'a u8",
       "w : Wrapper < 'a > , v : Wrapper < 'a > , x : & 'a u8", "Existing 'a", 0},
      {"a: Foo<'a, 'b, T>", "a : Foo < 'a , 'b , T >", "Existing 'a, Existing 'b", 0},
      {"s: Cow<'static, str>", "s : Cow < 'static , str >", "Existing 'static", 0},
      {"a: Box<dyn Tr + 'a + Send>", "a : Box < dyn Tr + 'a + Send >", "Existing 'a", 0},
      {"a: Box<Tr + 'a>", "a : Box < Tr + 'a >", "Existing 'a", 0},
      {"x: impl Tr + 'a", "x : impl Tr + 'a + 'quorvel", "Existing 'a", 0},
      // Any segment of a path, a qualified one's too.
      {"m: hash_map::Iter<'_, K, V>", "m : hash_map :: Iter < 'life0 , K , V >", "New 'life0", 1},
      {"a: <T as Tr<'_>>::Out", "a : < T as Tr < 'life0 > > :: Out", "New 'life0", 1},
      {"a: ::m::A<'a>::B<'_>", "a : :: m :: A < 'a > :: B < 'life0 >", "Existing 'a, New 'life0",
       1},
      // Inside a reference they are bounded by it and left as they are.
      {"a: &Iter<'_, u8>", "a : & 'life0 Iter < '_ , u8 >", "New 'life0", 1},
      {"a: &impl Tr", "a : & 'life0 impl Tr", "New 'life0", 1},
      {"a: &mut (dyn Tr + 'b)", "a : & 'life0 mut (dyn Tr + 'b)", "New 'life0", 1},
      // A binder's lifetimes stay its own.
      {"f: for<'a> fn(Foo<'a>) -> Box<dyn Tr + 'a>",
       "f : for < 'a > fn (Foo < 'a >) -> Box < dyn Tr + 'a >", "", 0},
      // Every `impl`, nested ones too; a trailing `+` takes the bound.
      {"x: impl Clone", "x : impl Clone + 'quorvel", "", 0},
      {"x: impl Fn() + Send +", "x : impl Fn () + Send + 'quorvel", "", 0},
      {"x: impl Iterator<Item = impl AsRef<str>>",
       "x : impl Iterator < Item = impl AsRef < str > + 'quorvel > + 'quorvel", "", 0},
      {"x: Vec<impl Tr>, y: (impl A, [impl B; 2])",
       "x : Vec < impl Tr + 'quorvel > , y : (impl A + 'quorvel , [impl B + 'quorvel ; 2])", "", 0},
      // Where a type takes one bound, the `impl` is parenthesized.
      {"p: *const impl Tr", "p : * const (impl Tr + 'quorvel)", "", 0},
      {"f: fn() -> impl Tr", "f : fn () -> (impl Tr + 'quorvel)", "", 0},
      {"f: Box<dyn Fn(impl A) -> impl B>",
       "f : Box < dyn Fn (impl A + 'quorvel) -> (impl B + 'quorvel) >", "", 0},
      {"a: [u8; x as impl Tr]", "a : [u8 ; x as impl Tr]", "", 0},
      // A bound that ends in a returned `dyn` or `impl` type is parenthesized,
      // so that the new bound is the `impl`'s, not the returned type's.
      {"g: impl Fn() -> dyn A", "g : impl (Fn () -> dyn A) + 'quorvel", "", 0},
      {"g: impl Send + Fn(u8) -> &dyn A", "g : impl Send + (Fn (u8) -> & dyn A) + 'quorvel", "", 0},
      {"g: impl Fn() -> fn() -> dyn A", "g : impl (Fn () -> fn () -> dyn A) + 'quorvel", "", 0},
      {"g: impl Fn() -> impl A", "g : impl Fn () -> (impl A + 'quorvel) + 'quorvel", "", 0},
      {"g: impl (Fn() -> dyn A)", "g : impl (Fn () -> dyn A) + 'quorvel", "", 0},
      {"g: impl Fn() -> Box<dyn A>", "g : impl Fn () -> Box < dyn A > + 'quorvel", "", 0},
      // Lifetimes elsewhere record nothing.
      {"x: Box<dyn Iterator<Item: 'a>>", "x : Box < dyn Iterator < Item : 'a > >", "", 0},
      {"a: [u8; { 'l: loop { break 'l 1; } }]", "a : [u8 ; { 'l : loop { break 'l 1 ; } }]", "", 0},
      {"a: Ref<T>", "a : Ref < T >", "", 0},
  };
  for (const auto& c : cases) expect_collected(c);
}

// A callback's types (a fn pointer's parameters and result, a path
// segment's `(..) -> R`) keep their elided lifetimes and `'_`, which elision
// makes higher-ranked, at any depth; its named lifetimes are recorded.
TEST(ReferenceVisitor, Callbacks) {
  const CollectorCase cases[] = {
      {"g: impl Fn(&u8) -> &u8", "g : impl Fn (& u8) -> & u8 + 'quorvel", "", 0},
      {"p: fn(&u8) -> u8", "p : fn (& u8) -> u8", "", 0},
      {"p: unsafe extern \"C\" fn(x: &u8, ...) -> &u8",
       "p : unsafe extern \"C\" fn (x : & u8 , ...) -> & u8", "", 0},
      {"h: &dyn Fn(&u8)", "h : & 'life0 dyn Fn (& u8)", "New 'life0", 1},
      {"h: &mut dyn FnMut(&u8) -> &u8", "h : & 'life0 mut dyn FnMut (& u8) -> & u8", "New 'life0",
       1},
      {"a: Box<dyn FnOnce(&str) -> &str + Send>, b: impl AsyncFn(&u8) -> &u8",
       "a : Box < dyn FnOnce (& str) -> & str + Send > , b : impl AsyncFn (& u8) -> & u8 + "
       "'quorvel",
       "", 0},
      // Any segment with `(..)`, in any path.
      {"c: impl my::Callback(Iter<'_, u8>) -> Box<dyn Tr + '_>",
       "c : impl my :: Callback (Iter < '_ , u8 >) -> Box < dyn Tr + '_ > + 'quorvel", "", 0},
      {"c: Box<dyn ops::Fn(&u8, &'_ u8)>", "c : Box < dyn ops :: Fn (& u8 , & '_ u8) >", "", 0},
      // Outside a callback, numbering goes on as if it were not there.
      {"f: fn(&u8), v: Vec<&u8>, g: impl FnMut(Iter<'_, u8>), it: Iter<'_, u8>",
       "f : fn (& u8) , v : Vec < & 'life0 u8 > , g : impl FnMut (Iter < '_ , u8 >) + 'quorvel , "
       "it : Iter < 'life1 , u8 >",
       "New 'life0, New 'life1", 2},
      // Nested in a callback's types is still in the callback ...
      {"f: impl Fn(Vec<&u8>, &[&u8], (&u8,)) -> Option<&u8>",
       "f : impl Fn (Vec < & u8 > , & [& u8] , (& u8 ,)) -> Option < & u8 > + 'quorvel", "", 0},
      {"f: fn(fn(&u8) -> &u8, &dyn Fn(&u8)) -> &u8",
       "f : fn (fn (& u8) -> & u8 , & dyn Fn (& u8)) -> & u8", "", 0},
      {"x: impl Fn() -> Box<dyn Iterator<Item = &u8>>",
       "x : impl Fn () -> Box < dyn Iterator < Item = & u8 > > + 'quorvel", "", 0},
      // ... and a callback in an outer path's arguments is one.
      {"m: HashMap<&str, Box<dyn Fn(&str) -> &str + Send>>",
       "m : HashMap < & 'life0 str , Box < dyn Fn (& str) -> & str + Send > >", "New 'life0", 1},
      {"v: Vec<fn(&u8)>, w: Option<&'_ u8>", "v : Vec < fn (& u8) > , w : Option < & 'life0 u8 >",
       "New 'life0", 1},
      // Named lifetimes in a callback are the function's, at any depth.
      {"f: impl Fn(&'a u8) -> &'b u8", "f : impl Fn (& 'a u8) -> & 'b u8 + 'quorvel",
       "Existing 'a, Existing 'b", 0},
      {"f: fn(&Vec<&'a u8>, &'b &'c u8)", "f : fn (& Vec < & 'a u8 > , & 'b & 'c u8)",
       "Existing 'a, Existing 'b, Existing 'c", 0},
      {"f: fn(Iter<'a, u8>) -> Box<dyn Tr + 'static>",
       "f : fn (Iter < 'a , u8 >) -> Box < dyn Tr + 'static >", "Existing 'a, Existing 'static", 0},
      // A binder's own lifetimes next to elided ones.
      {"f: impl for<'a> Fn(Foo<'a>, Foo<'_>, &u8) -> Foo<'a>",
       "f : impl for < 'a > Fn (Foo < 'a > , Foo < '_ > , & u8) -> Foo < 'a > + 'quorvel", "", 0},
      // An `impl` in a callback's result is bounded as elsewhere.
      {"f: Box<dyn Fn(&u8) -> impl Tr>", "f : Box < dyn Fn (& u8) -> (impl Tr + 'quorvel) >", "",
       0},
  };
  for (const auto& c : cases) expect_collected(c);
}

TEST(ReferenceVisitor, LongArrayLength) {
  std::string params = "a: [u8; 1";
  for (int i = 0; i < 100000; ++i) params += " + 1";
  params += "], b: &u8";
  Collected got;
  testing::on_small_stack(1 << 20, [&] { got = collect(params); });
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.lifetimes, "New 'life0");
  EXPECT_TRUE(got.params.ends_with(testing::normalize("b : & 'life0 u8")))
      << got.params.substr(got.params.size() - 40);
}

struct ReceiverCase {
  const char* params;
  const char* rewritten;
  bool self_reference;
  const char* self_lifetime;
  bool elided;
  const char* lifetimes;
  uint64_t counter;
};

TEST(ReferenceVisitor, Receivers) {
  const ReceiverCase cases[] = {
      {"&self", "& 'life_self self", true, "'life_self", true, "", 0},
      {"&mut self", "& 'life_self mut self", true, "'life_self", true, "", 0},
      {"&'_ self", "& 'life_self self", true, "'life_self", true, "", 0},
      {"&'_ mut self", "& 'life_self mut self", true, "'life_self", true, "", 0},
      {"&'a self", "& 'a self", true, "'a", false, "", 0},
      {"&'a mut self", "& 'a mut self", true, "'a", false, "", 0},
      {"&'static self", "& 'static self", true, "'static", false, "", 0},
      // Receivers by value or with a written type: nothing, not even the
      // reference inside the type.
      {"self", "self", false, "", false, "", 0},
      {"mut self", "mut self", false, "", false, "", 0},
      {"self: &Self", "self : & Self", false, "", false, "", 0},
      {"self: Box<Self>", "self : Box < Self >", false, "", false, "", 0},
      {"mut self: Pin<&mut Self>", "mut self : Pin < & mut Self >", false, "", false, "", 0},
      // The receiver uses up no number, and its lifetime is not in L.
      {"&self, a: &T, b: &'a U", "& 'life_self self , a : & 'life0 T , b : & 'a U", true,
       "'life_self", true, "New 'life0, Existing 'a", 1},
      {"&'a self, b: &'a U", "& 'a self , b : & 'a U", true, "'a", false, "Existing 'a", 0},
      {"&self, a: &A, b: Vec<&B>, c: impl Fn(&G) -> &H, d: &'x E, e: &'x F",
       "& 'life_self self , a : & 'life0 A , b : Vec < & 'life1 B > , c : impl Fn (& G) -> & H + "
       "'quorvel , d : & 'x E , e : & 'x F",
       true, "'life_self", true, "New 'life0, New 'life1, Existing 'x", 2},
      // A typed receiver's type is not walked.
      {"self: Wrapper<'_, Self>", "self : Wrapper < '_ , Self >", false, "", false, "", 0},
      {"&self, it: Iter<'_, u8>", "& 'life_self self , it : Iter < 'life0 , u8 >", true,
       "'life_self", true, "New 'life0", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    const Collected got = collect(c.params);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.params, testing::normalize(c.rewritten));
    EXPECT_EQ(got.self_reference, c.self_reference);
    EXPECT_EQ(got.self_lifetime, c.self_lifetime);
    EXPECT_EQ(got.self_lifetime_elided, c.elided);
    EXPECT_EQ(got.lifetimes, c.lifetimes);
    EXPECT_EQ(got.counter, c.counter);
    EXPECT_EQ(got.requires_lifetime, writes_quorvel(c.rewritten));
  }
}

}  // namespace
}  // namespace quorvel
