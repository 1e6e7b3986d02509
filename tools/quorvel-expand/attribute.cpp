#include "attribute.h"

namespace quorvel::cli {
namespace {

bool is_path_sep(const TokenView& v, size_t i) {
  return v.is_punct(i, ':') && v.toks[i].flag == QV_JOINT && v.is_punct(i + 1, ':');
}

bool is_name(const TokenView& v, size_t i) {
  return v.is_ident(i, "quorvel") || v.is_ident(i, "r#quorvel");
}

}  // namespace

bool match_quorvel_attribute(const TokenView& v, size_t i, QuorvelAttribute& out) {
  if (!v.is_outer_attribute(i)) return false;
  const size_t group_end = v.next_tree(i + 1);
  if (group_end > v.len || v.toks[group_end - 1].kind != QV_CLOSE) return false;
  const size_t close = group_end - 1;
  size_t p = i + 2;
  if (is_path_sep(v, p)) p += 2;
  if (!is_name(v, p)) return false;
  ++p;
  if (is_path_sep(v, p)) {
    if (!is_name(v, p + 2)) return false;
    p += 3;
  }
  out.begin = i;
  out.end = group_end;
  if (p == close) {
    out.args_begin = out.args_end = p;
    return true;
  }
  if (!v.is_open(p, QV_PAREN)) return false;
  const size_t args_end = v.next_tree(p);
  if (args_end != close) return false;
  out.args_begin = p + 1;
  out.args_end = args_end - 1;
  return true;
}

}  // namespace quorvel::cli
