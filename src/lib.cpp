#include "lib.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "abi.h"
#include "diagnostics.h"
#include "expand.h"
#include "output_encoder.h"
#include "parse.h"
#include "stream.h"
#include "syntax/parser.h"

// The layout src/lib.rs mirrors and asserts on its side.
static_assert(sizeof(qv_token) == 28 && alignof(qv_token) == 4);
static_assert(offsetof(qv_token, text_offset) == 4 && offsetof(qv_token, span) == 12 &&
              offsetof(qv_token, source) == 24);
static_assert(sizeof(void*) != 8 ||
              (offsetof(qv_input, text) == 16 && offsetof(qv_input, call_site) == 32));
static_assert(offsetof(qv_output, tokens) == sizeof(void*) &&
              sizeof(qv_output) == 5 * sizeof(void*));

namespace quorvel {

using namespace syntax;

void quorvel(TokenBuffer& tokens, TokenRange args, TokenRange item, OutputStream& out) {
  Tree tree(tokens);
  const SpanId call_site = tokens.call_site();
  Element parsed;

  AsyncItem function;
  if (auto error = parse_whole(
          tree, item.begin, item.end, call_site,
          [&](Parser& p) { return AsyncItem::parse(p, function); }, parsed)) {
    render(*error, call_site, out);
    return;
  }
  RecursionArgs arguments;
  if (auto error = parse_whole(
          tree, args.begin, args.end, call_site,
          [&](Parser& p) { return RecursionArgs::parse(p, arguments); }, parsed)) {
    render(*error, call_site, out);
    return;
  }
  expand(tree, function, arguments);
  print_item(tree, function, out);
}

bool load_input(const qv_input& input, TokenBuffer& tokens) {
  const uint64_t count = uint64_t{input.args_len} + input.item_len;
  tokens.set_call_site(input.call_site);
  // The expansion appends what it builds: room for that too.
  tokens.reserve(static_cast<uint32_t>(std::min<uint64_t>(count + count / 2 + 256, UINT32_MAX)));
  return stream::append(input.tokens, input.args_len, input.text, input.text_len, 0, tokens) &&
         stream::append(input.tokens + input.args_len, input.item_len, input.text, input.text_len,
                        input.args_len, tokens);
}

}  // namespace quorvel

// Total by construction: the try block only builds the result, each handler
// only keeps what it needs without copying (a moved string, the exception
// object kept alive for its what()), and the sink is called once, after it.
extern "C" void qv_expand(const qv_input* input, qv_sink sink, void* context) noexcept {
  using namespace quorvel;
  qv_output output{};
  output.status = QV_PANIC;
  // Constructed inside the try block: a token buffer allocates when made.
  std::optional<syntax::TokenBuffer> tokens;
  std::optional<OutputEncoder> encoder;
  std::string message;
  std::exception_ptr keep_alive;
  std::string_view what;
  try {
    tokens.emplace();
    if (!load_input(*input, *tokens)) {
      what = "quorvel: malformed token stream from the host";
    } else {
      syntax::OutputStream out;
      out.reuse_input_groups();
      quorvel::quorvel(*tokens, {0, input->args_len},
                       {input->args_len, input->args_len + input->item_len}, out);
      encoder.emplace(*tokens, input->args_len + input->item_len);
      encoder->encode(out);
      output.status = QV_OK;
      output.tokens = encoder->tokens().data();
      output.len = encoder->tokens().size();
      output.text = encoder->text().data();
      output.text_len = encoder->text().size();
    }
  } catch (Panic& panic) {
    message = std::move(panic.message);
    what = message;
  } catch (const std::exception& e) {
    keep_alive = std::current_exception();
    if (const char* text = e.what()) what = text;
  } catch (...) {
    output.status = QV_PANIC_NO_TEXT;
  }
  if (output.status == QV_PANIC) {
    output.text = what.data();
    output.text_len = what.size();
  }
  sink(context, &output);
}
