/*
 * Hands the arguments and standard input to `run_cli`, then writes the collected error and output
 * texts.
 */
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  quorvel::cli::CliOutput io;
  int status = quorvel::cli::run_cli(args, stdin, io);
  std::fwrite(io.err.data(), 1, io.err.size(), stderr);
  // Buffered output may fail only when flushed, hence both tests.
  if (std::fwrite(io.out.data(), 1, io.out.size(), stdout) != io.out.size() ||
      std::fflush(stdout) != 0) {
    std::fputs("quorvel-expand: error writing standard output\n", stderr);
    status = 2;
  }
  return status;
}
