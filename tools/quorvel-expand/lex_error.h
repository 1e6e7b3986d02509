// A lexing error: the byte offset it points at and the message.
#pragma once

#include <cstddef>
#include <string>

namespace quorvel::cli {

struct LexError {
  size_t offset = 0;
  std::string message;
};

}  // namespace quorvel::cli
