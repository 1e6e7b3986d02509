// Concurrent use: the core keeps no shared mutable state, so expanding the
// same inputs from 8 threads at once gives every output exactly as one
// thread does. Run under ThreadSanitizer too (QUORVEL_TSAN).
//
// Inputs: the golden files, and the corpus snippets when QUORVEL_CORPUS
// names the corpus folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"

namespace quorvel {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each snippet of a corpus file starts at a `// SNIPPET` line.
void add_snippets(const std::string& file, std::vector<std::string>& inputs) {
  const std::string marker = "\n// SNIPPET ";
  size_t at = file.find(marker);
  while (at != std::string::npos) {
    const size_t next = file.find(marker, at + 1);
    inputs.push_back(file.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
}

std::vector<std::string> inputs() {
  std::vector<std::string> found;
  for (const auto& entry :
       std::filesystem::directory_iterator(QUORVEL_SOURCE_DIR "/tests/golden/expand")) {
    if (entry.path().extension() == ".rs") found.push_back(read_file(entry.path()));
  }
  if (const char* corpus = std::getenv("QUORVEL_CORPUS")) {
    const size_t golden = found.size();
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      if (entry.path().extension() == ".rs") add_snippets(read_file(entry.path()), found);
    }
    EXPECT_GT(found.size(), golden) << "no snippets in " << corpus;
  }
  return found;
}

// The token form: every token with its position, compile errors after.
std::string expansion(const std::string& source) {
  cli::CliOutput io;
  const int status = cli::expand_source(source, "input.rs", true, io);
  return std::to_string(status) + "\n" + io.out + io.err;
}

TEST(Threads, EightThreadsExpandAsOneDoes) {
  const std::vector<std::string> sources = inputs();
  ASSERT_FALSE(sources.empty());
  std::vector<std::string> expected;
  expected.reserve(sources.size());
  for (const std::string& s : sources) expected.push_back(expansion(s));

  // Enough rounds over a small set that the threads overlap.
  const size_t rounds = sources.size() >= 800 ? 1 : 800 / sources.size();
  const size_t jobs = rounds * sources.size();
  std::atomic<size_t> next{0};
  std::vector<std::string> got(jobs);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (size_t job; (job = next.fetch_add(1)) < jobs;)
        got[job] = expansion(sources[job % sources.size()]);
    });
  }
  for (std::thread& t : threads) t.join();

  size_t differing = 0;
  for (size_t job = 0; job < jobs; ++job) {
    if (got[job] == expected[job % sources.size()]) continue;
    if (++differing <= 3) ADD_FAILURE() << "differs from one thread's output:\n" << got[job];
  }
  EXPECT_EQ(differing, 0u) << "of " << jobs << " expansions";
}

}  // namespace
}  // namespace quorvel
