// Writing and reading Rust string literals.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::cli {

// Appends a string literal whose value is `value` (CRLF read as LF, since
// the compiler normalizes line endings before it sees a doc comment).
void append_doc_literal(std::string& out, std::string_view value);

// The value of a string literal (`"..."` or `r#"..."#`, no suffix) into
// `out`; false if `literal` is not one.
bool unescape_string_literal(std::string_view literal, std::string& out);

}  // namespace quorvel::cli
