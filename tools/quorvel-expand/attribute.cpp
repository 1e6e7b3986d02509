#include "attribute.h"

#include "syntax/grammar.h"

namespace quorvel::cli {
namespace {

using syntax::Delim;
using syntax::Spacing;
using syntax::TokenBuffer;

bool is_path_sep(const TokenBuffer& t, uint32_t i) {
  return t[i].is_punct(':') && t[i].spacing == Spacing::Joint && t[i + 1].is_punct(':');
}

bool is_name(const TokenBuffer& t, uint32_t i) {
  return t[i].is_ident("quorvel") || t[i].is_ident("r#quorvel");
}

}  // namespace

bool is_outer_attribute(const TokenBuffer& tokens, uint32_t i, uint32_t end) {
  return i + 1 < end && tokens[i].is_punct('#') && tokens[i + 1].is_open(Delim::Bracket);
}

bool match_quorvel_attribute(const TokenBuffer& t, uint32_t i, QuorvelAttribute& out) {
  // Inside the bracket group every look-ahead stops at its closing entry.
  const uint32_t close = t[i + 1].partner;
  uint32_t p = i + 2;
  if (p + 1 < close && is_path_sep(t, p)) p += 2;
  if (p >= close || !is_name(t, p)) return false;
  ++p;
  if (p + 1 < close && is_path_sep(t, p)) {
    if (p + 2 >= close || !is_name(t, p + 2)) return false;
    p += 3;
  }
  out.begin = i;
  out.end = close + 1;
  if (p == close) {
    out.args_begin = out.args_end = p;
    return true;
  }
  if (!t[p].is_open(Delim::Paren) || t.tree_end(p) != close) return false;
  out.args_begin = p + 1;
  out.args_end = t[p].partner;
  return true;
}

uint32_t item_end(syntax::Tree& tree, uint32_t begin, uint32_t scope_end) {
  // TEMPORARY local scan (not committed): until branch cli lands.
  const TokenBuffer& t = tree.tokens();
  int depth = 0;
  for (uint32_t i = begin; i < scope_end; i = t.tree_end(i)) {
    if (t[i].is_punct('<')) ++depth;
    if (t[i].is_punct('>') && !(i > begin && t[i - 1].is_punct('-') && t[i-1].spacing == syntax::Spacing::Joint) && depth > 0) --depth;
    if (depth == 0 && (t[i].is_open(Delim::Brace) || t[i].is_punct(';'))) return t.tree_end(i);
  }
  return scope_end;
}

}  // namespace quorvel::cli
