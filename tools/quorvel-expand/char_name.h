// How a character is shown in a diagnostic: printable ASCII as itself,
// anything else as a Rust escape (`\n`, `\u{feff}`).
#pragma once

#include <string>

namespace quorvel::cli {

std::string describe_char(char32_t c);

}  // namespace quorvel::cli
