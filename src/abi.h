// The C boundary between the Rust layer that rustc loads and the C++ core.
//
// One call each way: the host calls qv_expand once per macro invocation and
// the core calls the sink once with the result before returning. Every token
// is one flat entry; a group is an OPEN entry, its contents, then a CLOSE
// entry. Spans are opaque handles chosen by the host; the core only copies
// them from the input into the output. What the core never reads, the
// function's body after its inner attributes, stays with the host: one
// QV_OPAQUE entry stands for it.
#ifndef QUORVEL_ABI_H
#define QUORVEL_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QV_NOEXCEPT noexcept
extern "C" {
#else
#define QV_NOEXCEPT
#endif

enum {
  QV_IDENT = 0,    // text: the identifier as written, "r#" prefix included
  QV_PUNCT = 1,    // text: one character; flag: spacing
  QV_LITERAL = 2,  // text: the literal as written, suffix included
  QV_OPEN = 3,     // flag: delimiter; span: whole group
  QV_CLOSE = 4,    // flag: delimiter
  QV_REUSE = 5,    // output only: the input token tree `source`, unchanged
  QV_OPAQUE = 6,   // input only: the rest of the enclosing group, not sent
};

enum { QV_PAREN = 0, QV_BRACE = 1, QV_BRACKET = 2, QV_NONE = 3 };
enum { QV_ALONE = 0, QV_JOINT = 1 };
// QV_REUSE flag: no later entry reuses the same input tree, so the host may
// move it instead of copying it.
enum { QV_REUSE_LAST = 1 };

#define QV_NO_INDEX UINT32_MAX

typedef struct qv_token {
  uint8_t kind;
  uint8_t flag;          // QV_PUNCT: spacing; QV_OPEN/QV_CLOSE: delimiter
  uint16_t reserved;     // zero
  uint32_t text_offset;  // into the text buffer (ident, punct, literal)
  uint32_t text_len;
  uint32_t span;        // span handle; for QV_OPEN the whole-group span
  uint32_t span_open;   // QV_OPEN only: the opening delimiter
  uint32_t span_close;  // QV_OPEN only: the closing delimiter
  uint32_t source;      // output: input index reused, else QV_NO_INDEX
} qv_token;

typedef struct qv_input {
  const qv_token* tokens;  // the argument stream, then the item stream
  uint32_t args_len;       // entries of the argument stream
  uint32_t item_len;       // entries of the item stream
  const char* text;
  size_t text_len;
  uint32_t call_site;  // span handle of the macro invocation
} qv_input;

enum {
  QV_OK = 0,             // tokens: the output stream
  QV_PANIC = 1,          // text: the panic message
  QV_PANIC_NO_TEXT = 2,  // a panic that carries no message
};

// QV_OPAQUE stands for every token tree of its group after the entries
// before it, which the host keeps and does not send. It is only ever the
// last entry of a group, right before the QV_CLOSE; it has no text, and its
// span is the group's closing delimiter. It may stand for no tree at all.
//
// QV_REUSE entries name an input token tree by its index in qv_input.tokens
// (for a group, the index of its QV_OPEN entry; the whole tree is reused,
// the trees a QV_OPAQUE inside it stands for included). A QV_REUSE of a
// QV_OPAQUE entry stands for the trees it holds back, in their place and in
// order. When `span` of a QV_REUSE entry is not QV_NO_INDEX, the reused tree
// gets that span instead of its own; a QV_OPAQUE entry is reused with its
// own spans only.
typedef struct qv_output {
  uint32_t status;
  const qv_token* tokens;
  size_t len;
  const char* text;  // token texts, or the panic message
  size_t text_len;
} qv_output;

// Called once per qv_expand, before it returns; the output is only valid
// during the call. The sink must not unwind.
typedef void (*qv_sink)(void* context, const qv_output* output);

// Never throws and never unwinds: every failure becomes a QV_PANIC result.
void qv_expand(const qv_input* input, qv_sink sink, void* context) QV_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
