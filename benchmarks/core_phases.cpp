/*
 * Takes one invocation through the core a phase at a time, with a heap-allocated State carrying
 * what one phase leaves for the next. load fills the token buffer, parse builds a tree over it,
 * expand rewrites that tree in place, and print counts the tokens it yields.
 */
#include "core_phases.h"

#include <optional>

#include "abi.h"
#include "expand.h"
#include "lib.h"
#include "parse.h"
#include "syntax/host.h"
#include "syntax/output.h"
#include "syntax/parser.h"

namespace quorvel::bench {

using namespace syntax;

struct CoreRun::State {
  const qv_input* input;
  HostConnection connection;
  TokenBuffer tokens;
  std::optional<Tree> tree;
  AsyncItem function;
  RecursionArgs arguments;
};

CoreRun::CoreRun(const qv_input& input)
    : state_(new State{&input, {input.call_site}, {}, {}, {}, {}}) {}
CoreRun::~CoreRun() = default;
CoreRun::CoreRun(CoreRun&&) noexcept = default;
CoreRun& CoreRun::operator=(CoreRun&&) noexcept = default;

bool CoreRun::load() {
  // The tree was built over the token buffer, so it is dropped before the buffer is replaced.
  state_->tree.reset();
  state_->tokens = TokenBuffer();
  return load_input(*state_->input, state_->tokens);
}

bool CoreRun::parse() {
  State& s = *state_;
  const HostCall call(s.connection);
  Tree& tree = s.tree.emplace(s.tokens);
  const uint32_t args_end = s.input->args_len;
  const uint32_t item_end = args_end + s.input->item_len;
  Element parsed;
  // parse_whole returns true on failure. With 3 argument entries and 20 item entries, the item
  // spans 3 to 23 and the arguments 0 to 3.
  if (parse_whole(
          tree, args_end, item_end, s.connection.call_site,
          [&](Parser& p) { return AsyncItem::parse(p, s.function); }, parsed)) {
    return false;
  }
  return !parse_whole(
      tree, 0, args_end, s.connection.call_site,
      [&](Parser& p) { return RecursionArgs::parse(p, s.arguments); }, parsed);
}

void CoreRun::expand() {
  State& s = *state_;
  const HostCall call(s.connection);
  quorvel::expand(*s.tree, s.function, s.arguments);
}

size_t CoreRun::print() {
  State& s = *state_;
  const HostCall call(s.connection);
  OutputStream out;
  print_item(*s.tree, s.function, out);
  return out.tokens().size();
}

}  // namespace quorvel::bench
