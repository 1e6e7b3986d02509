// The core's benchmarks: each phase on real-shaped functions, the whole C
// entry, and growth at 1x, 10x and 100x. Every figure is also given per
// input token (`per_token`, in seconds: 41.2n is 41.2 ns) and in bytes of
// source per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core_phases.h"
#include "inputs.h"
#include "invocation.h"
#include "lexer.h"
#include "token_pool.h"

namespace quorvel::bench {
namespace {

// Both amounts are for one iteration. The token counter scales itself by the iteration count and
// is inverted into time per token: 100 tokens in 5 us give 50 ns. SetBytesProcessed wants the
// total, hence the multiplication by hand.
void set_rates(benchmark::State& state, double tokens, double bytes) {
  state.counters["per_token"] = benchmark::Counter(
      tokens, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

// Callers return straight after this, so a failed benchmark reports its error and never reaches
// set_rates.
void fail(benchmark::State& state, const std::string& what) {
  state.SkipWithError(what.c_str());
  for (auto _ : state) {
  }
}

// The command-line expander's lexer on the function's source text.
void lex_phase(benchmark::State& state, const Invocation* inv) {
  for (auto _ : state) {
    // A new pool is needed for each pass because lexing fills it; building and destroying it are
    // part of the measured time.
    cli::TokenPool pool(inv->source);
    cli::LexError error;
    if (!cli::lex(pool, error)) return fail(state, "lexing error");
    benchmark::DoNotOptimize(pool.tokens.data());
  }
  // The lexer reads the whole source, attribute included, so its rate uses lexed_tokens and not
  // input_tokens.
  set_rates(state, static_cast<double>(inv->lexed_tokens), static_cast<double>(inv->source.size()));
}

void load_phase(benchmark::State& state, const Invocation* inv) {
  // One run serves all iterations, since load discards the previous tree and tokens itself.
  CoreRun run(inv->input);
  for (auto _ : state) {
    if (!run.load()) return fail(state, "malformed input");
  }
  set_rates(state, inv->input_tokens(), static_cast<double>(inv->source.size()));
}

void parse_phase(benchmark::State& state, const Invocation* inv) {
  CoreRun run(inv->input);
  // Loading once is enough: parse replaces the tree on each pass but leaves the token buffer in
  // place.
  if (!run.load()) return fail(state, "malformed input");
  for (auto _ : state) {
    if (!run.parse()) return fail(state, "compile error");
  }
  set_rates(state, inv->input_tokens(), static_cast<double>(inv->source.size()));
}

// The rewrite changes the tree, so each pass takes a batch of freshly parsed
// runs, prepared with the clock stopped.
void expand_phase(benchmark::State& state, const Invocation* inv) {
  // The batch spreads the cost of stopping and restarting the clock over many rewrites. An input
  // of 500 tokens gives 40 runs; one above 20000 would give 0, so it is raised to 1.
  const size_t batch = std::max<size_t>(1, 20000 / inv->input_tokens());
  std::vector<CoreRun> runs;
  for (size_t k = 0; k < batch; ++k) runs.emplace_back(inv->input);
  for (auto _ : state) {
    state.PauseTiming();
    for (CoreRun& run : runs) {
      if (!run.load() || !run.parse()) return fail(state, "compile error");
    }
    state.ResumeTiming();
    for (CoreRun& run : runs) run.expand();
  }
  // One iteration expands the whole batch, so both amounts are multiplied by it.
  set_rates(state, static_cast<double>(inv->input_tokens() * batch),
            static_cast<double>(inv->source.size() * batch));
}

void print_phase(benchmark::State& state, const Invocation* inv) {
  CoreRun run(inv->input);
  if (!run.load() || !run.parse()) return fail(state, "compile error");
  // The rewrite may happen once per parse, so it stays outside the loop. print makes its own
  // output stream, so the same rewritten tree can be printed repeatedly.
  run.expand();
  for (auto _ : state) benchmark::DoNotOptimize(run.print());
  set_rates(state, inv->input_tokens(), static_cast<double>(inv->source.size()));
}

// Reads every output entry, as a host must to build its token trees.
struct Consumed {
  uint64_t sum = 0;
};

void consume(void* context, const qv_output* out) {
  auto* c = static_cast<Consumed*>(context);
  // The sum has no meaning of its own; it makes the reads count as used. Unsigned wraparound is
  // harmless here.
  uint64_t sum = out->status + out->text_len;
  for (size_t i = 0; i < out->len; ++i) {
    sum += out->tokens[i].kind + out->tokens[i].text_len + out->tokens[i].source;
  }
  c->sum += sum;
}

// The loop does not look at the status, because main checks each of these inputs before
// registering it.
void entry(benchmark::State& state, const Invocation* inv) {
  Consumed consumed;
  for (auto _ : state) qv_expand(&inv->input, &consume, &consumed);
  benchmark::DoNotOptimize(consumed.sum);
  set_rates(state, inv->input_tokens(), static_cast<double>(inv->source.size()));
}

void growth(benchmark::State& state, const GrowthShape* shape) {
  // The input is built and checked before the timed loop. These sizes are not covered by main's
  // check, so the test is made here.
  const Invocation inv =
      make_invocation(shape->name, shape->make(static_cast<size_t>(state.range(0))));
  if (std::string why; !expands_cleanly(inv, why)) return fail(state, why);
  Consumed consumed;
  for (auto _ : state) qv_expand(&inv.input, &consume, &consumed);
  benchmark::DoNotOptimize(consumed.sum);
  set_rates(state, inv.input_tokens(), static_cast<double>(inv.source.size()));
  state.counters["tokens"] = inv.input_tokens();
  state.counters["bytes"] = static_cast<double>(inv.source.size());
  // The complexity fit needs a size that grows with the shape. A single longer literal leaves the
  // token count unchanged, so such a shape is measured in bytes.
  state.SetComplexityN(shape->per_byte ? static_cast<int64_t>(inv.source.size())
                                       : static_cast<int64_t>(inv.input_tokens()));
}

// Every input must come back rewritten: timing a compile error instead
// would measure the wrong thing.
bool check(const Invocation& inv) {
  std::string why;
  if (expands_cleanly(inv, why)) return true;
  std::fprintf(stderr, "quorvel_bench: %s: %s\n", inv.name.c_str(), why.c_str());
  return false;
}

// The deepest nesting of `shape` that the depth budget accepts.
size_t deepest(const GrowthShape& shape) {
  // Any unclean expansion counts as refused, while an exception from make_invocation passes
  // through to main.
  auto accepted = [&](size_t n) {
    std::string why;
    return expands_cleanly(make_invocation(shape.name, shape.make(n)), why);
  };
  size_t lo = 1, hi = 2;  // accepted(lo), and !accepted(hi) once found
  // Doubling brackets the limit and bisection narrows it. With a limit of 100, 64 is accepted and
  // 128 refused, then 96, 112, 104, 100, 102 and 101 are tried and 100 is returned. This relies on
  // one level being accepted, and on every depth beyond the first refused one being refused too.
  while (accepted(hi)) {
    lo = hi;
    hi *= 2;
  }
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    (accepted(mid) ? lo : hi) = mid;
  }
  return lo;
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
  using namespace quorvel::bench;
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv, so whatever remains is reported and ends the
  // program.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Registered benchmarks keep pointers to elements of these two vectors, so both must be complete
  // before registration and stay alive until the benchmarks have run.
  std::vector<Invocation> invocations;
  std::vector<GrowthShape> shapes = growth_shapes();
  try {
    for (Source& s : phase_sources()) {
      invocations.push_back(make_invocation(std::move(s.name), std::move(s.text)));
    }
    for (GrowthShape& shape : shapes) {
      if (shape.base == 0) {
        const size_t depth = deepest(shape);
        std::fprintf(stderr, "quorvel_bench: %s: the depth budget accepts %zu levels\n", shape.name,
                     depth);
        // Rounding down keeps the largest size within the budget: a depth of 250 gives a base of 2
        // and a 100x size of 200.
        shape.base = depth / 100;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel_bench: %s\n", e.what());
    return 1;
  }
  for (const Invocation& inv : invocations) {
    if (!check(inv)) return 1;
  }

  const struct {
    const char* name;
    void (*run)(benchmark::State&, const Invocation*);
  } phases[] = {{"lex", lex_phase},       {"load", load_phase},   {"parse", parse_phase},
                {"expand", expand_phase}, {"print", print_phase}, {"qv_expand", entry}};
  for (const auto& phase : phases) {
    for (const Invocation& inv : invocations) {
      benchmark::RegisterBenchmark((std::string(phase.name) + "/" + inv.name).c_str(), phase.run,
                                   &inv);
    }
  }
  for (const GrowthShape& shape : shapes) {
    const auto n = static_cast<int64_t>(shape.base);
    // The fit to linear growth uses the size that growth sets with SetComplexityN, not the
    // argument given here.
    benchmark::RegisterBenchmark((std::string("growth/") + shape.name).c_str(), growth, &shape)
        ->Arg(n)
        ->Arg(n * 10)
        ->Arg(n * 100)
        ->Complexity(benchmark::oN);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
