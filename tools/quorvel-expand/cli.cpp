/*
 * Turns arguments into one input, reads it whole, and takes it through lexing, expansion and
 * rendering. Both entry points only append to the strings in CliOutput and return an exit status,
 * so writing to the real streams is left to the caller. One SourceMap over the pool's source gives
 * line and column for lexing errors and expansion diagnostics alike.
 */
#include "cli.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "lexer.h"
#include "render.h"
#include "source_map.h"

namespace quorvel::cli {
namespace {

constexpr std::string_view kUsage = "usage: quorvel-expand [--tokens] [FILE]\n";

void diagnostic(std::string& err, std::string_view file, const SourceMap& map, size_t offset,
                std::string_view message) {
  const LineCol lc = map.locate(static_cast<uint32_t>(offset));
  err.append(file);
  err += ':';
  err += std::to_string(lc.line);
  err += ':';
  err += std::to_string(lc.col);
  err += ": error: ";
  err.append(message);
  err += '\n';
}

// A zero from fread means end of file or a failure, and only ferror tells them apart. Bytes read
// before a failure stay in `out`.
bool read_all(std::FILE* f, std::string& out) {
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return std::ferror(f) == 0;
}

}  // namespace

int expand_source(std::string source, std::string_view name, bool tokens, CliOutput& io,
                  ExpandFn expand) {
  try {
    strip_bom(source);
    TokenPool pool(std::move(source));
    // `source` has been moved from by now, so the map is built over the pool's copy, which token
    // offsets refer to.
    const SourceMap map(pool.source());
    LexError error;
    if (!lex(pool, error)) {
      diagnostic(io.err, name, map, error.offset, error.message);
      return 2;
    }
    ExpansionResult result;
    Expander(pool, std::move(expand)).run(result);
    if (tokens) {
      render_tokens(pool, map, result.output, io.out);
    } else {
      render_text(pool, result.output, io.out);
    }
    // Output is rendered even when expansions failed, so status 1 comes with both a stream and
    // messages.
    for (const Diagnostic& d : result.diagnostics)
      diagnostic(io.err, name, map, d.offset, d.message);
    return result.compile_errors + result.internal_faults > 0 ? 1 : 0;
  } catch (const std::exception& e) {
    io.err += "quorvel-expand: ";
    io.err.append(name);
    io.err += ": ";
    io.err += e.what();
    io.err += '\n';
    return 2;
  }
}

int run_cli(const std::vector<std::string_view>& args, std::FILE* stdin_file, CliOutput& io,
            ExpandFn expand) {
  bool tokens = false;
  bool options_done = false;
  const std::string_view* file = nullptr;
  for (const std::string_view& a : args) {
    // Only the first `--` ends the options; a second one is taken as a file name. A lone `-`
    // passes the option test by its size and still means standard input after `--`.
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && a == "--tokens") {
      tokens = true;
    } else if (!options_done && (a == "-h" || a == "--help")) {
      io.out += kUsage;
      return 0;
    } else if (!options_done && a.size() > 1 && a[0] == '-') {
      io.err += "quorvel-expand: unknown option '";
      io.err.append(a);
      io.err += "'\n";
      io.err += kUsage;
      return 2;
    } else if (file != nullptr) {
      io.err += "quorvel-expand: more than one input file\n";
      io.err += kUsage;
      return 2;
    } else {
      file = &a;
    }
  }

  std::string source;
  std::string name;
  if (file == nullptr || *file == "-") {
    name = "<stdin>";
    if (!read_all(stdin_file, source)) {
      io.err += "quorvel-expand: cannot read standard input: ";
      io.err += std::strerror(errno);
      io.err += '\n';
      return 2;
    }
  } else {
    name = std::string(*file);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(name.c_str(), "rb"),
                                                            &std::fclose);
    if (!f || !read_all(f.get(), source)) {
      io.err += "quorvel-expand: cannot read '" + name + "': " + std::strerror(errno) + "\n";
      return 2;
    }
  }
  return expand_source(std::move(source), name, tokens, io, std::move(expand));
}

}  // namespace quorvel::cli
