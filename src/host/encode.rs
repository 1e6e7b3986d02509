//! The input streams into the host arrays the core reads.

use super::ffi;
use super::store::{Slot, Store, CALL_SITE, SPAN_CLOSE, SPAN_OF, SPAN_OPEN};
use proc_macro::{Delimiter, Spacing, TokenStream, TokenTree};
use std::fmt::Write as _;

/// The flat layout of both input streams: one entry a token, a group as its
/// QV_OPEN entry, its contents and a QV_CLOSE entry.
///
/// This runs at the opt-level of the user's build, usually 0: the loop is
/// kept to one pass with few calls per token.
pub struct Encoded {
    pub tokens: Vec<ffi::qv_token>,
    pub text: String,
}

fn too_many() -> ! {
    panic!("quorvel: too much input for one invocation")
}

fn delimiter_flag(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => ffi::QV_PAREN,
        Delimiter::Brace => ffi::QV_BRACE,
        Delimiter::Bracket => ffi::QV_BRACKET,
        Delimiter::None => ffi::QV_NONE,
    }
}

impl Encoded {
    pub fn new() -> Encoded {
        Encoded {
            tokens: Vec::with_capacity(256),
            text: String::with_capacity(1024),
        }
    }

    /// Appends the entries of `stream`, and a slot for each to `store`, and
    /// returns how many there were. Iterative: the nesting depth of the
    /// input is not bounded.
    pub fn lay_out(&mut self, stream: TokenStream, store: &mut Store) -> u32 {
        let start = self.tokens.len();
        // The group being read: its contents and the index of its QV_OPEN
        // entry (QV_NO_INDEX for the stream itself), kept in locals; the
        // enclosing groups wait on the stack.
        let mut iter = stream.into_iter();
        let mut open = ffi::QV_NO_INDEX;
        let mut stack: Vec<(proc_macro::token_stream::IntoIter, u32)> = Vec::new();
        loop {
            let index = self.tokens.len() as u32;
            if index >= CALL_SITE / 4 {
                too_many();
            }
            let mut entry = ffi::qv_token {
                kind: ffi::QV_IDENT,
                flag: 0,
                reserved: 0,
                text_offset: self.text.len() as u32,
                text_len: 0,
                span: index * 4 + SPAN_OF,
                span_open: ffi::QV_NO_INDEX,
                span_close: ffi::QV_NO_INDEX,
                source: ffi::QV_NO_INDEX,
            };
            let Some(tree) = iter.next() else {
                let Some((outer, outer_open)) = stack.pop() else {
                    break;
                };
                entry.kind = ffi::QV_CLOSE;
                entry.flag = self.tokens[open as usize].flag;
                entry.span = open * 4 + SPAN_CLOSE;
                self.tokens.push(entry);
                store.slots.push(Slot::Close);
                iter = outer;
                open = outer_open;
                continue;
            };
            match &tree {
                TokenTree::Group(group) => {
                    entry.kind = ffi::QV_OPEN;
                    entry.flag = delimiter_flag(group.delimiter());
                    entry.span_open = index * 4 + SPAN_OPEN;
                    entry.span_close = index * 4 + SPAN_CLOSE;
                    let inner = group.stream().into_iter();
                    stack.push((std::mem::replace(&mut iter, inner), open));
                    open = index;
                }
                TokenTree::Ident(ident) => {
                    let _ = write!(self.text, "{ident}");
                }
                TokenTree::Punct(punct) => {
                    entry.kind = ffi::QV_PUNCT;
                    entry.flag = match punct.spacing() {
                        Spacing::Joint => ffi::QV_JOINT,
                        _ => ffi::QV_ALONE,
                    };
                    self.text.push(punct.as_char());
                }
                TokenTree::Literal(literal) => {
                    entry.kind = ffi::QV_LITERAL;
                    let _ = write!(self.text, "{literal}");
                }
            }
            let end = self.text.len();
            if end > u32::MAX as usize {
                too_many();
            }
            entry.text_len = end as u32 - entry.text_offset;
            self.tokens.push(entry);
            store.slots.push(Slot::Tree(tree));
        }
        (self.tokens.len() - start) as u32
    }
}
