// A compact form of a flat token stream for test expectations: `I:name`,
// `P:+` (alone) or `Pj:+` (joint), `L:text`, and the delimiters themselves
// for groups (`«` `»` for invisible ones), `…` for an opaque entry.
#pragma once

#include <cstddef>
#include <string>

#include "abi.h"
#include "syntax/token.h"

namespace quorvel::cli {

inline std::string dump(const qv_token* toks, size_t n, const char* text) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const qv_token& t = toks[i];
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case QV_IDENT:
        out += "I:";
        break;
      case QV_PUNCT:
        out += t.flag == QV_JOINT ? "Pj:" : "P:";
        break;
      case QV_LITERAL:
        out += "L:";
        break;
      case QV_OPEN:
        out += syntax::open_text(static_cast<syntax::Delim>(t.flag));
        continue;
      case QV_CLOSE:
        out += syntax::close_text(static_cast<syntax::Delim>(t.flag));
        continue;
      case QV_OPAQUE:
        out += "…";
        continue;
      default:
        out += "?";
        continue;
    }
    out.append(text + t.text_offset, t.text_len);
  }
  return out;
}

}  // namespace quorvel::cli
