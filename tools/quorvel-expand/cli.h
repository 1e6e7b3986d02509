// quorvel-expand [--tokens] [FILE]: expands every #[quorvel] item of a Rust
// file through the core and prints the resulting token stream.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "expander.h"

namespace quorvel::cli {

struct CliOutput {
  std::string out;  // standard output
  std::string err;  // standard error
};

// Exit status: 0 all expansions succeeded, 1 some gave a compile error or
// an internal fault, 2 usage, I/O or lexing error.
int run_cli(const std::vector<std::string_view>& args, std::FILE* stdin_file, CliOutput& io,
            ExpandFn expand = &qv_expand);

// The same on in-memory source; `name` is what diagnostics call the file.
int expand_source(std::string source, std::string_view name, bool tokens, CliOutput& io,
                  ExpandFn expand = &qv_expand);

}  // namespace quorvel::cli
