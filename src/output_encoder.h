// The core's printed output in the host's encoding (abi.h), the entries the
// host turns back into its tokens. The output encoder decides what goes back
// as the host's own trees: a token or a group that is an unchanged copy of
// an input tree, printed token by token or handed over whole by the printer,
// becomes one QV_REUSE entry, so the host hands back its own tree with every
// span it had; a copy whose span changed is reused with that span.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "abi.h"
#include "syntax/output.h"
#include "syntax/token.h"

namespace quorvel {

class OutputEncoder {
 public:
  // `tokens` holds the input in its first `input_count` entries.
  OutputEncoder(const syntax::TokenBuffer& tokens, uint32_t input_count)
      : tokens_(tokens), input_count_(input_count) {}

  // Encodes `out`, then marks the last reuse of each input tree.
  void encode(const syntax::OutputStream& out);

  const std::vector<qv_token>& tokens() const { return result_; }
  const std::string& text() const { return text_; }

 private:
  struct Frame {
    uint32_t start;   // index of the QV_OPEN entry in result_
    uint32_t origin;  // the input group it copies, if any
    uint32_t expect;  // next input index an unchanged copy continues with
  };

  bool is_input(uint32_t origin) const { return origin < input_count_; }
  void add(const syntax::OutToken& t);
  void whole_group(const syntax::OutToken& t);
  bool reusable_group(const syntax::OutToken& t) const;
  void leaf(const syntax::OutToken& t);
  void add_child(const qv_token& q, uint32_t origin);
  void spoil_parent();
  void mark_last_uses();
  qv_token entry(uint8_t kind, uint8_t flag, std::string_view text, syntax::SpanId span);

  const syntax::TokenBuffer& tokens_;
  uint32_t input_count_;
  std::vector<Frame> frames_;
  std::vector<qv_token> result_;
  std::string text_;
};

}  // namespace quorvel
