/*
 * Appends created tokens to the end of a token buffer and wraps them as elements or nodes by their
 * index there. The builder takes the buffer's size and call-site span once, at construction, and
 * stamps that span on the tokens it adds.
 */
#include "syntax/builder.h"

#include <string>

namespace quorvel::syntax {

namespace {

// Returns the index of the first token pushed. With `->` and a buffer of 10 tokens, `-` lands at
// 10 as joint, `>` at 11 as alone, and 10 comes back.
uint32_t append_punct(TokenBuffer& buffer, std::string_view chars, SpanId span) {
  const uint32_t first = buffer.size();
  for (size_t i = 0; i < chars.size(); ++i) {
    buffer.punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone, span);
  }
  return first;
}

}  // namespace

TokenBuilder::TokenBuilder(TokenBuffer& buffer)
    : buffer_(&buffer), begin_(buffer.size()), span_(buffer.call_site()) {}

TokenBuilder& TokenBuilder::ident(std::string_view text) {
  // Generated names are often composed on the fly; the buffer keeps a copy.
  buffer_->ident(buffer_->intern(text), span_);
  return *this;
}

TokenBuilder& TokenBuilder::punct(std::string_view chars) {
  append_punct(*buffer_, chars, span_);
  return *this;
}

TokenBuilder& TokenBuilder::lifetime(std::string_view name) {
  buffer_->punct('\'', Spacing::Joint, span_);
  return ident(name);
}

TokenBuilder& TokenBuilder::open(Delim delim) {
  buffer_->open(delim, span_);
  ++open_groups_;
  return *this;
}

TokenBuilder& TokenBuilder::close() {
  // Counts this builder's own groups only, so a group opened in the buffer before it cannot be
  // closed here.
  if (open_groups_ == 0) panic("generated tokens close a group that is not open");
  buffer_->close();
  --open_groups_;
  return *this;
}

Element make_punct(Tree& tree, std::string_view chars) {
  TokenBuffer& tokens = tree.tokens();
  const uint32_t first = append_punct(tokens, chars, tokens.call_site());
  return Element::token(first, static_cast<uint32_t>(chars.size()));
}

NodeId make_lifetime(Tree& tree, std::string_view name) {
  TokenBuilder built(tree.tokens());
  built.lifetime(name);
  const Element parts[] = {Element::token(built.begin()), Element::token(built.begin() + 1)};
  return tree.add(NodeKind::Lifetime, parts);
}

}  // namespace quorvel::syntax
