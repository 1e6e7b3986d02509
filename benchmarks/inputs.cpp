/*
 * Produces the Rust source texts the benchmarks run on: fixed literals, generated functions and
 * snippets read from a corpus on disk. The helpers at the top repeat or number a pattern, and the
 * generators wrap the result in a complete `#[quorvel]` function. phase_sources() builds its texts
 * at once and returns them by value. growth_shapes() returns function pointers instead, so a text
 * is built only when the caller picks a size.
 */
#include "inputs.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvel::bench {
namespace {

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// `pattern` with every `@` replaced by `i`.
std::string numbered(std::string_view pattern, size_t i) {
  std::string out;
  const std::string k = std::to_string(i);
  for (char c : pattern) {
    // Each `@` is taken as the counter, so a pattern cannot hold Rust's own `x @ 1..=5` binding.
    if (c == '@') {
      out += k;
    } else {
      out += c;
    }
  }
  return out;
}

// The separator goes before each copy but the first, so none trails: "T@", 3 and ", " give `T0,
// T1, T2`. An `n` of 0 gives an empty string.
std::string numbered_list(std::string_view pattern, size_t n, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += separator;
    out += numbered(pattern, i);
  }
  return out;
}

const char* const kFib = R"(#[quorvel]
async fn fib(n: u32) -> u64 {
    if n < 2 { n as u64 } else { fib(n - 1).await + fib(n - 2).await }
}
)";

const char* const kSum = R"(#[quorvel(?Send)]
/// Sums the values of the subtree.
pub async fn sum(&self, filter: &dyn Fn(&Node) -> bool) -> i64 {
    let mut total = if filter(self) { self.value } else { 0 };
    for child in &self.children {
        total += child.sum(filter).await;
    }
    total
}
)";

// One statement group of the long body, numbered by `@`.
const char* const kLargeBlock = R"(
    let v@ = input.get(@).copied().unwrap_or_default();
    if v@ > 10 && config.enabled {
        self.total += u64::from(v@) * 3 + @;
    } else if let Some(x) = self.cache.get(&v@) {
        records.push(Record { id: @, value: *x, name: format!("r{}", @) });
    }
    match v@ % 4 {
        0 => skipped += 1,
        1 | 2 => {
            let f = |a: u32, b: u32| a.wrapping_mul(b) + 1;
            acc = f(acc, v@ as u32);
        }
        _ => return Err(Error::new("bad value")),
    }
    for (k, item) in self.items.iter_mut().enumerate().skip(@) {
        item.weight = (k as f64) * 0.5;
    }
    self.flush(&records).await?;
)";

std::string large_fn() {
  std::string s =
      "#[quorvel]\n"
      "async fn process(&mut self, input: &[u8], config: &Config) -> Result<Vec<Record>, Error> "
      "{\n"
      "    let mut records = Vec::new();\n"
      "    let (mut acc, mut skipped) = (0u32, 0usize);\n";
  // The number keeps the names `v0` to `v99` distinct, while `acc`, `skipped` and `records` come
  // from the header above and are shared by the blocks.
  for (size_t i = 0; i < 100; ++i) s += numbered(kLargeBlock, i);
  s += "    Ok(records)\n}\n";
  return s;
}

// Control flow nested `levels` deep, four brace groups a level.
std::string deep_fn(size_t levels) {
  std::string open, close;
  for (size_t i = 0; i < levels; ++i) {
    // The braces left open belong to the `if`, the `match`, its `_` arm and the `loop`, and the
    // four closers end them; the `{}` of arm `0` closes itself. A brace added here needs one there
    // too.
    open += numbered(
        "if x@ > @ { let y@ = (x@ + 1) * 2; match y@ { 0 => {} _ => { loop { let x@ = y@ - 1; ", i);
    close = numbered("break; } } } }", i) + close;
  }
  return "#[quorvel]\nasync fn walk(&self, x0: u32) -> u32 {\n    let mut n = 0;\n    " + open +
         "n += 1; " + close + "\n    n\n}\n";
}

// Each of the 16 copies of the parameter pattern holds three parameters, which makes 48 besides
// `&self`. The name given in phase_sources() states both counts.
std::string wide_fn() {
  return "#[quorvel(Sync)]\n"
         "pub async fn wide<'a, " +
         numbered_list("T@: Clone + Send + 'static", 16, ", ") + ">(&self, " +
         numbered_list("a@: &str, b@: &mut Vec<T@>, c@: Option<&'a [u8]>", 16, ", ") +
         ") -> usize\nwhere\n    " + numbered_list("T@: Into<String> + Sync", 16, ",\n    ") +
         ",\n{\n    a0.len() + b0.len() + c0.map_or(0, |c| c.len())\n}\n";
}

std::vector<Source> corpus_functions() {
  // The macro must expand to a string literal, since it is joined to the adjacent one at compile
  // time.
  const std::string path = QUORVEL_BENCH_INPUTS "/corpus.rs";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  // Each function follows a line `// SNIPPET <id> <crate> <file>:<line>`.
  std::vector<Source> out;
  const std::string marker = "// SNIPPET ";
  // Text ahead of the first marker is skipped, and a corpus without markers gives an empty list.
  for (size_t at = text.find(marker); at != std::string::npos;) {
    const size_t line_end = text.find('\n', at);
    // Searching from the line's end keeps the marker just found from matching again; the snippet
    // then runs to the next marker, or to the end of the text.
    const size_t next = text.find(marker, line_end);
    std::istringstream header(text.substr(at + marker.size(), line_end - at - marker.size()));
    std::string id, crate;
    // Only the first two words are used: `// SNIPPET 7 foo src/a.rs:10` is named `corpus/foo_7`.
    header >> id >> crate;
    out.push_back({"corpus/" + crate + "_" + id,
                   text.substr(line_end + 1,
                               (next == std::string::npos ? text.size() : next) - line_end - 1)});
    at = next;
  }
  return out;
}

// Each repeat adds eight tokens to one flat expression; nothing nests in the source.
std::string op_chain(size_t n) {
  return "#[quorvel]\nasync fn f(a: u64, b: u64) -> u64 {\n    a" + repeat(" + a * b - b / a", n) +
         "\n}\n";
}

// The path is written in both the signature and the body, so size `n` gives 2n numbered segments.
std::string long_path(size_t n) {
  const std::string path = numbered_list("m@", n, "::");
  return "#[quorvel]\nasync fn f(x: &" + path + "::T) -> u32 {\n    " + path + "::g(x)\n}\n";
}

std::string generic_list(size_t n) {
  return "#[quorvel]\nasync fn f<" + numbered_list("T@: Clone", n, ", ") + ">(x: &(" +
         numbered_list("T@", n, ", ") + ")) {}\n";
}

// A copy holds two parameters, so `n` = 10 gives 20.
std::string many_params(size_t n) {
  return "#[quorvel]\nasync fn f(" + numbered_list("p@: &u32, q@: &mut String", n, ", ") + ") {}\n";
}

std::string huge_literal(size_t n) {
  std::string s = "#[quorvel]\nasync fn f() -> usize {\n    \"";
  // Plain letters need no escapes, so `n` is the literal's length in bytes while the function's
  // token count stays fixed.
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s + "\".len()\n}\n";
}

// Nesting the depth budget counts: the signature's (a body is not read).
std::string nested_parens(size_t n) {
  return "#[quorvel]\nasync fn f(x: " + repeat("(", n) + "u8" + repeat(")", n) +
         ") -> u32 {\n    1\n}\n";
}

// Unlike parentheses, angle brackets are plain punctuation and form no token groups: `n` = 2 gives
// `Vec<Vec<u8>>`, whose nesting shows only once the type is parsed.
std::string nested_generics(size_t n) {
  return "#[quorvel]\nasync fn f(x: " + repeat("Vec<", n) + "u8" + repeat(">", n) +
         ") -> u32 {\n    1\n}\n";
}

}  // namespace

// The built-in sources come first, then the corpus in file order. If the corpus cannot be opened,
// the exception passes through and the caller gets no sources.
std::vector<Source> phase_sources() {
  std::vector<Source> out = {
      {"small/fib", kFib},
      {"small/sum", kSum},
      {"large/100_blocks", large_fn()},
      {"deep/30_levels", deep_fn(30)},
      {"wide/16_generics_48_params", wide_fn()},
  };
  for (Source& s : corpus_functions()) out.push_back(std::move(s));
  return out;
}

// A base of 10 means runs at 10, 100 and 1000 copies; the literal, being a single token, goes from
// 100,000 to 10,000,000 characters.
std::vector<GrowthShape> growth_shapes() {
  return {
      {"op_chain", op_chain, 10, false},
      {"long_path", long_path, 10, false},
      {"generic_list", generic_list, 10, false},
      {"many_params", many_params, 10, false},
      {"huge_literal", huge_literal, 100000, true},
      {"nested_parens", nested_parens, 0, false},
      {"nested_generics", nested_generics, 0, false},
  };
}

}  // namespace quorvel::bench
