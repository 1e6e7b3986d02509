/*
 * Appends generated tokens to a shared buffer through chainable calls, all under the call-site
 * span read once at construction, so a builder should be made during the host call it serves.
 */
#include "syntax/builder.h"

#include <string>

namespace quorvel::syntax {

TokenBuilder::TokenBuilder(TokenBuffer& buffer)
    : buffer_(&buffer), begin_(buffer.size()), span_(call_site_span()) {}

TokenBuilder& TokenBuilder::ident(std::string_view text) {
  // Generated names are often composed on the fly; the buffer keeps a copy.
  buffer_->ident(buffer_->intern(text), span_);
  return *this;
}

TokenBuilder& TokenBuilder::punct(std::string_view chars) {
  // For `->`, `-` is joint and `>` alone; a single character is alone, and empty text adds
  // nothing.
  for (size_t i = 0; i < chars.size(); ++i) {
    buffer_->punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone, span_);
  }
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
  // Counts only this builder's groups, so it cannot close one opened in the buffer before it.
  if (open_groups_ == 0) panic("generated tokens close a group that is not open");
  buffer_->close();
  --open_groups_;
  return *this;
}

TokenBuilder& TokenBuilder::embed(const Tree& tree, const Element& element) {
  print_to_buffer(tree, element, *buffer_);
  return *this;
}

}  // namespace quorvel::syntax
