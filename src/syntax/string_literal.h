// Writing the body of a Rust string literal.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::syntax {

// The text as the body of a Rust string literal (without the quotes):
// quotes, backslashes and control characters escaped, the rest as it is.
std::string escape_string_literal(std::string_view text);

}  // namespace quorvel::syntax
