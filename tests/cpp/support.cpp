/*
 * Turns Rust source text into tokens, runs the parser, the C entry point or the CLI's expander on
 * them, and hands back plain strings and structs for tests to compare. lex() is the base of
 * parse() and normalize(), while expand() and for_each_invocation() fill a token pool of their
 * own. parse(), expand() and normalize() write tokens through joined() with its default spacing,
 * so their strings can be compared with each other. Text that does not lex is reported in the
 * result or return value; malformed core output and a thread that does not start are raised as
 * gtest failures.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "abi.h"
#include "expander.h"
#include "lexer.h"
#include "lib.h"
#include "source_map.h"
#include "stream_host.h"
#include "syntax/grammar.h"
#include "syntax/printer.h"
#include "syntax/verify.h"
#include "token_building.h"
#include "token_pool.h"
#include "tree_dump.h"

namespace quorvel::testing {

// The call site is tested first because its range is {0, 0}: looked up like other spans, it would
// pass for a place at the start of the text. `locate` is set only when lexing succeeded, so check
// `lex_error` before asking for a position.
std::string Source::position(syntax::SpanId span) const {
  if (span == call_site) return "call-site";
  return locate(span);
}

// On a lex error only `lex_error` is filled in: `tokens` stays empty, `end` is 0 and `locate`
// holds no function.
std::unique_ptr<Source> lex(std::string_view text) {
  auto source = std::make_unique<Source>();
  auto pool = std::make_shared<cli::TokenPool>(std::string(text));
  cli::LexError error;
  if (!cli::lex(*pool, error)) {
    source->lex_error = error.message;
    return source;
  }
  source->call_site = pool->add_span({0, 0});
  load_input(cli::item_input(*pool, source->call_site), source->tokens);
  // Taken now because later steps may append to the same buffer, as read_back_fn() does; `end`
  // keeps marking where the source's own entries stop.
  source->end = source->tokens.size();
  auto map = std::make_shared<cli::SourceMap>(pool->source());
  // The lambda holds a raw pointer to the pool, which `source->pool` keeps alive. A copy of
  // `locate` must therefore not outlive the pool.
  cli::TokenPool* raw = pool.get();
  source->locate = [map, raw](syntax::SpanId span) {
    auto lc = map->locate(raw->span(span).lo);
    return std::to_string(lc.line) + ":" + std::to_string(lc.col);
  };
  source->pool = pool;
  return source;
}

std::string joined(const syntax::OutputStream& out, bool glue_joint) {
  std::string s;
  // Starts true so that no space precedes the first token. Each pass decides the space after its
  // own token, and the next pass writes it: with `glue_joint`, a joint `:` followed by `:` gives
  // `::`, otherwise `: :`.
  bool glue = true;
  for (const auto& t : out.tokens()) {
    if (!glue) s += ' ';
    glue = glue_joint && t.kind == syntax::TokenKind::Punct && t.spacing == syntax::Spacing::Joint;
    switch (t.kind) {
      case syntax::TokenKind::Open:
        s += syntax::open_text(t.delim);
        break;
      case syntax::TokenKind::Close:
        s += syntax::close_text(t.delim);
        break;
      default:
        s += out.text_of(t);
    }
  }
  return s;
}

Outcome parse(std::string_view text, const std::function<bool(syntax::Parser&)>& parse_fn) {
  Outcome outcome;
  auto source = lex(text);
  if (!source->lex_error.empty()) {
    outcome.error = "lex error: " + source->lex_error;
    return outcome;
  }
  syntax::Tree tree(source->tokens);
  syntax::Element element;
  auto error = syntax::parse_whole(tree, 0, source->end, source->call_site, parse_fn, element);
  if (error) {
    outcome.error = error->display();
    outcome.at = source->position(error->messages().front().start);
    return outcome;
  }
  // The tree's shape is checked before `ok` is set, so a parse that succeeds but builds a faulty
  // tree still counts as a failure.
  if (element.is_node() && element.as_node().valid()) {
    if (auto fault = syntax::verify(tree, element.as_node())) {
      outcome.error = "tree shape: " + *fault;
      return outcome;
    }
  }
  outcome.ok = true;
  if (element.is_node() && !element.as_node().valid()) return outcome;  // nothing pushed
  syntax::OutputStream out;
  syntax::print(tree, element, out);
  outcome.printed = joined(out);
  if (element.is_node()) outcome.tree = syntax::dump(tree, element.as_node());
  return outcome;
}

Expansion expand(std::string_view item, std::string_view args) {
  Expansion result;
  // Lex both as one text so spans share one table: the item first, so its
  // positions are those of the item text, then the arguments.
  std::string text(item);
  // The newline keeps the item's last token from merging with the first argument token, and ends a
  // line comment that closes the item.
  text += '\n';
  const auto args_offset = static_cast<uint32_t>(text.size());
  text += args;
  auto pool = std::make_shared<cli::TokenPool>(text);
  cli::LexError error;
  if (!cli::lex(*pool, error)) {
    result.output = "lex error: " + error.message;
    return result;
  }
  size_t item_len = 0;
  // Counts the item's entries by where their spans start. For item `fn f() {}` and args `a`, the
  // item takes 9 bytes and `args_offset` is 10; six entries start below it, so `item_len` is 6 and
  // one entry is left for the arguments.
  while (item_len < pool->tokens.size() &&
         pool->span(pool->tokens[item_len].span).lo < args_offset) {
    ++item_len;
  }
  // The core takes the arguments first, the reverse of the text's order. Moving entries leaves
  // their spans and text offsets valid, since both refer to the pool and not to an entry's index.
  std::vector<qv_token> ordered(pool->tokens.begin() + static_cast<std::ptrdiff_t>(item_len),
                                pool->tokens.end());
  ordered.insert(ordered.end(), pool->tokens.begin(),
                 pool->tokens.begin() + static_cast<std::ptrdiff_t>(item_len));
  const uint32_t call_site = pool->add_span({0, 0});
  const qv_input input = cli::core_input(ordered.data(), ordered.size() - item_len, item_len,
                                         pool->text().data(), pool->text().size(), call_site);
  struct Captured {
    qv_output output{};
    std::vector<qv_token> tokens;
    std::string text;
  } captured;
  qv_expand(
      &input,
      [](void* context, const qv_output* out) {
        // Tokens and text are copied inside the callback, so nothing later relies on the core's
        // buffers. The pointers in the saved `output` are not used again; a new qv_output is built
        // over the copies.
        auto* c = static_cast<Captured*>(context);
        c->output = *out;
        c->tokens.assign(out->tokens, out->tokens + out->len);
        c->text.assign(out->text, out->text_len);
      },
      &captured);
  result.status = captured.output.status;
  if (result.status != QV_OK) {
    result.output = captured.text;
    return result;
  }
  cli::SourceMap map(pool->source());
  auto where = [&](uint32_t span) {
    if (span == call_site) return std::string("call-site");
    auto lc = map.locate(pool->span(span).lo);
    return std::to_string(lc.line) + ":" + std::to_string(lc.col);
  };
  std::vector<qv_token> flat;
  const qv_output output{captured.output.status, captured.tokens.data(), captured.tokens.size(),
                         captured.text.data(), captured.text.size()};
  // Reuse entries index the input as the core saw it, so `ordered` is passed and not the pool's
  // own order. Text created by the core is shifted by the size of the pool's text.
  const std::string malformed =
      stream::resolve_output(ordered.data(), ordered.size(), output,
                             static_cast<uint32_t>(pool->text().size()), pool->span_count(), flat);
  if (!malformed.empty()) {
    ADD_FAILURE() << "malformed output: " << malformed;
    return result;
  }
  // Matches that shift: with 11 bytes of pool text, created text at offset 3 is found at 14, so
  // one string serves both reused and created entries.
  const std::string all_text = pool->text() + captured.text;
  const stream::Entries v{flat.data(), flat.size(), all_text.data()};
  syntax::OutputStream out;
  for (size_t i = 0; i < flat.size(); ++i) {
    const qv_token& t = flat[i];
    switch (t.kind) {
      case QV_IDENT:
        out.ident(v.text_of(i), t.span);
        break;
      case QV_LITERAL:
        out.literal(v.text_of(i), t.span);
        break;
      case QV_PUNCT:
        out.punct(v.text_of(i)[0],
                  t.flag == QV_JOINT ? syntax::Spacing::Joint : syntax::Spacing::Alone, t.span);
        break;
      case QV_OPEN:
        out.open(static_cast<syntax::Delim>(t.flag), t.span);
        break;
      default:
        out.close(static_cast<syntax::Delim>(t.flag));
    }
    if (stream::is_compile_error(v, i)) {
      // Drops the literal's outer quotes only. Escapes stay as written, so a message `a "b"` is
      // listed as `a \"b\"`.
      const std::string_view quoted = v.text_of(i + stream::kCompileErrorMessage);
      result.errors.push_back({std::string(quoted.substr(1, quoted.size() - 2)), where(t.span)});
    }
  }
  result.output = joined(out);
  return result;
}

// `fn` is passed by address and not copied; the join keeps the caller's object alive until the
// thread has finished with it.
void on_small_stack(size_t bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&fn)) == 0) {
    pthread_join(thread, nullptr);
  } else {
    ADD_FAILURE() << "cannot start a thread";
  }
  pthread_attr_destroy(&attr);
}

std::string collapse(const std::string& dump, const std::string& kind, const std::string& shown) {
  // The trailing space makes the kind match as a whole word, so `(block ` does not match `(blocks
  // `, and a bare `(block)` is left alone.
  const std::string open = "(" + kind + " ";
  std::string out;
  size_t i = 0;
  while (i < dump.size()) {
    if (dump.compare(i, open.size(), open) != 0) {
      out += dump[i++];
      continue;
    }
    int depth = 0;
    // Skips to the parenthesis that closes the match. With kind `block` and shown `B`, `(fn (block
    // (x)) (y))` becomes `(fn B (y))`: depth runs 1, 2, 1, 0 and copying resumes at the space.
    // Matches nested inside a replaced subtree vanish with it.
    do {
      depth += dump[i] == '(' ? 1 : dump[i] == ')' ? -1 : 0;
      ++i;
    } while (depth > 0 && i < dump.size());
    out += shown;
  }
  return out;
}

std::string repeat(std::string_view unit, size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Text that does not lex gives an empty string, because `end` is then 0.
std::string normalize(std::string_view text) {
  auto source = lex(text);
  syntax::OutputStream out;
  for (uint32_t i = 0; i < source->end; ++i)
    out.token(source->tokens[i], source->tokens[i].spacing);
  return joined(out);
}

std::vector<std::string> expansion_inputs() {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  auto add_dir = [&](const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() == ".rs") found.push_back(entry.path().string());
    }
    // Directory iteration has no specified order, so each folder's files are sorted to keep runs
    // repeatable.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  };
  add_dir(fs::path(QUORVEL_SOURCE_DIR) / "tests" / "golden" / "expand");
  // A variable set to nothing counts as unset; an empty path would make the directory iterator
  // throw.
  if (const char* corpus = std::getenv("QUORVEL_CORPUS"); corpus && *corpus) add_dir(corpus);
  return files;
}

bool for_each_invocation(const std::string& path,
                         const std::function<void(const qv_input&)>& inspect) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  cli::TokenPool pool(text.str());
  cli::LexError error;
  if (!cli::lex(pool, error)) return false;
  // The callback stands between the expander and the core: `inspect` sees the input first, then
  // the real expansion runs with the same sink and context. The expanded result is dropped, so
  // true says only that the file lexed.
  cli::Expander expander(
      pool,
      [&](const qv_input* input, qv_sink sink, void* context) {
        inspect(*input);
        qv_expand(input, sink, context);
      },
      /*hold_bodies=*/false);
  cli::ExpansionResult expanded;
  expander.run(expanded);
  return true;
}

namespace {

std::string describe(const syntax::OutputStream& out, const syntax::OutToken& t) {
  std::ostringstream s;
  s << "kind " << int(t.kind) << " delim " << int(t.delim) << " spacing " << int(t.spacing)
    << " text '" << out.text_of(t) << "' span " << t.span << " origin " << t.origin;
  return s.str();
}

}  // namespace

std::string first_difference(const syntax::OutputStream& a_out, const syntax::OutputStream& b_out) {
  const auto& a = a_out.tokens();
  const auto& b = b_out.tokens();
  // Compares the common prefix first, so a length difference is reported only when one stream is a
  // prefix of the other.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const syntax::OutToken &x = a[i], &y = b[i];
    const bool same = x.kind == y.kind && x.delim == y.delim && x.spacing == y.spacing &&
                      x.span == y.span && x.origin == y.origin && x.text() == y.text();
    if (!same) {
      return "token " + std::to_string(i) + ": " + describe(a_out, x) + " vs " + describe(b_out, y);
    }
  }
  if (a.size() != b.size()) {
    return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  }
  return {};
}

syntax::NodeId read_back_fn(syntax::Tree& tree, syntax::NodeId fn, syntax::SpanId call_site,
                            std::string& error) {
  syntax::TokenBuffer& tokens = tree.tokens();
  // Marks where the printed copy will start. The copy goes into the tree's own buffer, and only
  // the entries from `begin` on are parsed, so the new node belongs to the same tree as `fn`.
  // `error` is written only on failure.
  const uint32_t begin = tokens.size();
  syntax::print_to_buffer(tree, syntax::Element::node(fn), tokens);
  syntax::Element read;
  if (auto failed =
          syntax::parse_whole(tree, begin, tokens.size(), call_site, syntax::parse_fn_item, read)) {
    error = failed->display();
    return {};
  }
  return read.as_node();
}

}  // namespace quorvel::testing
