#include "support.h"

#include "abi.h"
#include "lexer.h"
#include "lib.h"
#include "source_map.h"
#include "syntax/host.h"
#include "syntax/printer.h"
#include "token_pool.h"

namespace quorvel::testing {

std::string Source::position(syntax::SpanId span) const {
  if (span == call_site) return "call-site";
  return locate(span);
}

std::unique_ptr<Source> lex(std::string_view text) {
  auto source = std::make_unique<Source>();
  auto pool = std::make_shared<expand::TokenPool>(std::string(text));
  expand::LexError error;
  if (!expand::lex(*pool, error)) {
    source->lex_error = error.message;
    return source;
  }
  source->call_site = pool->add_span({0, 0});
  qv_input input{};
  input.tokens = pool->tokens.data();
  input.item_len = static_cast<uint32_t>(pool->tokens.size());
  input.text = pool->text().data();
  input.text_len = pool->text().size();
  input.call_site = source->call_site;
  load_input(input, source->tokens);
  source->end = source->tokens.size();
  auto map = std::make_shared<expand::SourceMap>(pool->source());
  expand::TokenPool* raw = pool.get();
  source->locate = [map, raw](syntax::SpanId span) {
    auto lc = map->locate(raw->span(span).lo);
    return std::to_string(lc.line) + ":" + std::to_string(lc.col);
  };
  source->pool = pool;
  return source;
}

namespace {

// Tokens joined by one space; invisible groups show as « ».
std::string join(const syntax::OutputStream& out) {
  static constexpr std::string_view kOpen[] = {"(", "{", "[", "«"};
  static constexpr std::string_view kClose[] = {")", "}", "]", "»"};
  std::string s;
  for (const auto& t : out.tokens()) {
    if (!s.empty()) s += ' ';
    auto d = static_cast<size_t>(t.delim);
    switch (t.kind) {
      case syntax::TokenKind::Open:
        s += kOpen[d];
        break;
      case syntax::TokenKind::Close:
        s += kClose[d];
        break;
      default:
        s += out.text_of(t);
    }
  }
  return s;
}

}  // namespace

Outcome parse(std::string_view text, const std::function<bool(syntax::Parser&)>& parse_fn) {
  Outcome outcome;
  auto source = lex(text);
  if (!source->lex_error.empty()) {
    outcome.error = "lex error: " + source->lex_error;
    return outcome;
  }
  syntax::HostConnection host{source->call_site};
  syntax::HostCall call(host);
  syntax::Tree tree(source->tokens);
  syntax::Element element;
  auto error = syntax::parse_whole(tree, 0, source->end, source->call_site, parse_fn, element);
  if (error) {
    outcome.error = error->display();
    outcome.at = source->position(error->messages().front().start);
    return outcome;
  }
  outcome.ok = true;
  syntax::OutputStream out;
  syntax::print(tree, element, out);
  outcome.printed = join(out);
  if (element.is_node()) outcome.tree = syntax::dump(tree, element.as_node());
  return outcome;
}

std::string normalize(std::string_view text) {
  auto source = lex(text);
  syntax::OutputStream out;
  for (uint32_t i = 0; i < source->end; ++i)
    out.token(source->tokens[i], source->tokens[i].spacing);
  return join(out);
}

}  // namespace quorvel::testing
