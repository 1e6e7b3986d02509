// Out of memory at every step: for each invocation below, the Nth heap
// allocation of qv_expand fails, for every N up to the count of a full run.
// Each time the sink is called exactly once, with the full output or a
// panic, and every allocation made during the call has been freed.
//
// Its own binary: it replaces the global operator new and delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "abi.h"
#include "lexer.h"
#include "token_pool.h"

namespace {

struct Heap {
  long live = 0;          // blocks allocated and not yet freed
  bool counting = false;  // inside the measured call
  size_t count = 0;       // allocations since counting started
  size_t fail_at = 0;     // 1-based allocation to fail; 0: none
  bool failed = false;    // the chosen allocation was failed
};
Heap heap;

void* allocate(size_t size, bool nothrow) {
  if (heap.counting && ++heap.count == heap.fail_at) {
    heap.failed = true;
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  void* p = std::malloc(size ? size : 1);
  if (!p) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  ++heap.live;
  return p;
}

void release(void* p) {
  if (!p) return;
  --heap.live;
  std::free(p);
}

}  // namespace

void* operator new(size_t size) { return allocate(size, false); }
void* operator new[](size_t size) { return allocate(size, false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size, true); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size, true); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

namespace {

// One invocation's input: the argument and item streams over one text.
struct Invocation {
  std::vector<qv_token> tokens;
  std::string text;
  qv_input input{};
};

void append_lexed(std::string_view source, Invocation& inv) {
  quorvel::cli::TokenPool pool{std::string(source)};
  quorvel::cli::LexError error;
  ASSERT_TRUE(quorvel::cli::lex(pool, error)) << error.message;
  const auto shift = static_cast<uint32_t>(inv.text.size());
  for (qv_token t : pool.tokens) {
    if (t.kind != QV_OPEN && t.kind != QV_CLOSE) t.text_offset += shift;
    inv.tokens.push_back(t);
  }
  inv.text += pool.text();
}

// What the sink was given, copied into storage reserved beforehand, so the
// sink allocates nothing itself.
struct Captured {
  int calls = 0;
  uint32_t status = 0;
  std::vector<qv_token> tokens;
  std::string text;
};

void capture(void* context, const qv_output* out) {
  const bool counting = heap.counting;
  heap.counting = false;
  auto* c = static_cast<Captured*>(context);
  ++c->calls;
  c->status = out->status;
  c->tokens.assign(out->tokens, out->tokens + out->len);
  c->text.assign(out->text, out->text_len);
  heap.counting = counting;
}

struct Case {
  const char* name;
  const char* args;
  const char* item;
};

TEST(Allocation, EveryFailedAllocationGivesOnePanicAndNoLeak) {
  const Case cases[] = {
      {"references and a receiver", "",
       "/// Doc.\n#[inline]\npub async fn sum<'a, T: Clone>(&self, x: &'a T, y: &[u8]) -> usize "
       "where T: Send { #![allow(unused)] let v = x.clone(); y.len() + self.f(&v).await }"},
      {"arguments and a closure", "?Send, Sync",
       "async unsafe fn walk(node: &Node, f: impl Fn(&u8) -> bool) -> Option<u32> { "
       "match node.kids.iter().map(|k| k.walk(f)).next() { Some(x) => x.await, None => None } }"},
      {"not async: an error", "", "fn plain(x: u8) -> u8 { x }"},
      {"bad arguments: an error", "?Send, ?Send", "async fn f() {}"},
      {"syntax error deep in the body: an error", "", "async fn f() { let x = (1, [2, {3 +}]); }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Invocation inv;
    append_lexed(c.args, inv);
    const auto args_len = static_cast<uint32_t>(inv.tokens.size());
    append_lexed(c.item, inv);
    inv.input.tokens = inv.tokens.data();
    inv.input.args_len = args_len;
    inv.input.item_len = static_cast<uint32_t>(inv.tokens.size()) - args_len;
    inv.input.text = inv.text.data();
    inv.input.text_len = inv.text.size();

    // A full run: the reference output and the number of allocations.
    Captured reference;
    heap = Heap{heap.live, true};
    qv_expand(&inv.input, capture, &reference);
    heap.counting = false;
    const size_t total = heap.count;
    ASSERT_EQ(reference.calls, 1);
    ASSERT_EQ(reference.status, static_cast<uint32_t>(QV_OK));
    ASSERT_GT(total, 0u);

    size_t panics = 0;
    for (size_t n = 1; n <= total + 1; ++n) {
      SCOPED_TRACE("failing allocation " + std::to_string(n) + " of " + std::to_string(total));
      Captured out;
      out.tokens.reserve(reference.tokens.size());
      out.text.reserve(std::max(reference.text.size(), std::string_view("std::bad_alloc").size()));
      const long live_before = heap.live;
      heap = Heap{heap.live, true, 0, n, false};
      qv_expand(&inv.input, capture, &out);
      heap.counting = false;
      ASSERT_EQ(out.calls, 1);
      EXPECT_EQ(heap.live, live_before) << "blocks leaked";
      EXPECT_EQ(heap.failed, n <= total);
      if (out.status == QV_OK) {
        EXPECT_EQ(out.text, reference.text);
        ASSERT_EQ(out.tokens.size(), reference.tokens.size());
        for (size_t i = 0; i < out.tokens.size(); ++i) {
          const qv_token &a = out.tokens[i], &b = reference.tokens[i];
          EXPECT_TRUE(a.kind == b.kind && a.flag == b.flag && a.text_offset == b.text_offset &&
                      a.text_len == b.text_len && a.span == b.span && a.source == b.source)
              << "token " << i;
        }
      } else {
        ++panics;
        EXPECT_EQ(out.status, static_cast<uint32_t>(QV_PANIC));
        EXPECT_EQ(out.text, "std::bad_alloc");
      }
      if (::testing::Test::HasFailure()) return;
    }
    // Every allocation the core makes matters to its result.
    EXPECT_EQ(panics, total);
    std::printf("[ swept    ] %s: %zu allocations, each failed in turn\n", c.name, total);
  }
}

}  // namespace
