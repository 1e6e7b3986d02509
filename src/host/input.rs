//! The input streams laid out flat for the core: the host arrays it reads.

use super::ffi;
use super::store::{Slot, Store, CALL_SITE, SPAN_CLOSE, SPAN_OF, SPAN_OPEN};
use proc_macro::{Delimiter, Group, Spacing, TokenStream, TokenTree};
use std::fmt::Write as _;

/// The flat layout of both input streams: one entry a token, a group as its
/// QV_OPEN entry, its contents and a QV_CLOSE entry. A fn item's body is
/// sent as its braces and leading inner attributes only: one QV_OPAQUE
/// entry stands for the rest, whose trees its slot keeps.
///
/// This runs at the opt-level of the user's build, usually 0: each token
/// costs one call here besides the compiler's, and each group's contents
/// are read from the compiler once.
pub struct InputLayout {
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

/// What the trees before an item's last one say of it, read one top-level
/// entry at a time: outer attributes, visibility and qualifiers may still
/// come, `fn` was read, or it is another item. Only a fn item's last tree
/// is its body; any other item is sent in full.
#[derive(Clone, Copy, PartialEq)]
enum Head {
    Open,
    Fn,
    Other,
}

impl Head {
    fn step(self, entry: &ffi::qv_token, text: &str) -> Head {
        if self != Head::Open {
            return self;
        }
        let start = entry.text_offset as usize;
        let word = &text[start..start + entry.text_len as usize];
        match entry.kind {
            ffi::QV_IDENT if word == "fn" => Head::Fn,
            ffi::QV_IDENT => match word {
                "pub" | "const" | "async" | "unsafe" | "safe" | "default" | "extern" => Head::Open,
                _ => Head::Other,
            },
            // An ABI's string; `#` and `[..]` of an attribute; `(crate)` of
            // a visibility; an invisible group of `$vis:vis`.
            ffi::QV_LITERAL => Head::Open,
            ffi::QV_PUNCT if word == "#" => Head::Open,
            ffi::QV_OPEN if entry.flag != ffi::QV_BRACE => Head::Open,
            _ => Head::Other,
        }
    }
}

/// Trees of `trees`' head that are inner attributes, `#` `!` `[..]` each,
/// as the core recognises them (`//!` comments arrive in that form).
fn inner_attributes_len(trees: &[TokenTree]) -> usize {
    let mut len = 0;
    while let [TokenTree::Punct(hash), TokenTree::Punct(bang), TokenTree::Group(group), ..] =
        &trees[len..]
    {
        if hash.as_char() != '#' || bang.as_char() != '!' || group.delimiter() != Delimiter::Bracket
        {
            break;
        }
        len += 3;
    }
    len
}

impl InputLayout {
    pub fn new() -> InputLayout {
        InputLayout {
            tokens: Vec::with_capacity(256),
            text: String::with_capacity(1024),
        }
    }

    /// Appends the entries of `stream`, and a slot for each to `store`, and
    /// returns how many there were.
    pub fn lay_out(&mut self, stream: TokenStream, store: &mut Store) -> u32 {
        let start = self.tokens.len();
        for tree in stream {
            self.lay_out_tree(tree, store);
        }
        (self.tokens.len() - start) as u32
    }

    /// As `lay_out`, but the body of a fn item, its last tree, is held back
    /// after its inner attributes. Invisible groups around the whole item
    /// (`$f:item`) are looked through, and sent as groups.
    pub fn lay_out_item(&mut self, item: TokenStream, store: &mut Store) -> u32 {
        let start = self.tokens.len();
        let mut trees: Vec<TokenTree> = item.into_iter().collect();
        let mut wrappers = Vec::new();
        while matches!(trees.as_slice(), [TokenTree::Group(g)] if g.delimiter() == Delimiter::None)
        {
            let Some(TokenTree::Group(group)) = trees.pop() else {
                break;
            };
            let inner = group.stream();
            wrappers.push(self.push(TokenTree::Group(group), store));
            trees = inner.into_iter().collect();
        }
        let last = trees.pop();
        let mut head = Head::Open;
        for tree in trees {
            let at = self.tokens.len();
            self.lay_out_tree(tree, store);
            head = head.step(&self.tokens[at], &self.text);
        }
        match last {
            Some(body) if head == Head::Fn => self.lay_out_body(body, store),
            Some(tree) => self.lay_out_tree(tree, store),
            None => {}
        }
        for open in wrappers.into_iter().rev() {
            self.push_close(open, store);
        }
        (self.tokens.len() - start) as u32
    }

    /// A fn item's last tree: a brace group, or invisible groups around
    /// exactly one (`$b:block`), which are looked through and sent as
    /// groups. Anything else is laid out in full.
    fn lay_out_body(&mut self, tree: TokenTree, store: &mut Store) {
        let mut wrappers = Vec::new();
        let mut tree = tree;
        loop {
            let TokenTree::Group(group) = &tree else {
                self.lay_out_tree(tree, store);
                break;
            };
            match group.delimiter() {
                Delimiter::Brace => {
                    let TokenTree::Group(body) = tree else {
                        break;
                    };
                    self.lay_out_brace_body(body, store);
                    break;
                }
                Delimiter::None => {
                    let mut inner: Vec<TokenTree> = group.stream().into_iter().collect();
                    let open = self.push(tree, store);
                    if let [TokenTree::Group(_)] = inner.as_slice() {
                        wrappers.push(open);
                        tree = inner.pop().expect("one tree");
                        continue;
                    }
                    for tree in inner {
                        self.lay_out_tree(tree, store);
                    }
                    self.push_close(open, store);
                    break;
                }
                _ => {
                    self.lay_out_tree(tree, store);
                    break;
                }
            }
        }
        for open in wrappers.into_iter().rev() {
            self.push_close(open, store);
        }
    }

    /// The body's braces, its leading inner attributes in full, then one
    /// QV_OPAQUE entry whose slot keeps the other trees. The body's
    /// top-level trees are read from the compiler once, here.
    fn lay_out_brace_body(&mut self, body: Group, store: &mut Store) {
        let mut trees: Vec<TokenTree> = body.stream().into_iter().collect();
        let open = self.push(TokenTree::Group(body), store);
        let attributes = inner_attributes_len(&trees);
        let rest = if attributes == 0 {
            trees
        } else {
            let rest = trees.split_off(attributes);
            for tree in trees {
                self.lay_out_tree(tree, store);
            }
            rest
        };
        let mut entry = self.entry(ffi::QV_OPAQUE);
        entry.span = open * 4 + SPAN_CLOSE;
        self.tokens.push(entry);
        store.slots.push(Slot::Opaque(rest));
        self.push_close(open, store);
    }

    /// Appends the entries of `tree`. Iterative: the nesting depth of the
    /// input is not bounded.
    fn lay_out_tree(&mut self, tree: TokenTree, store: &mut Store) {
        let TokenTree::Group(group) = &tree else {
            self.push(tree, store);
            return;
        };
        // The group being read: its contents and the index of its QV_OPEN
        // entry, kept in locals; the enclosing groups wait on the stack.
        let mut iter = group.stream().into_iter();
        let mut open = self.push(tree, store);
        let mut stack: Vec<(proc_macro::token_stream::IntoIter, u32)> = Vec::new();
        loop {
            let Some(tree) = iter.next() else {
                self.push_close(open, store);
                let Some((outer, outer_open)) = stack.pop() else {
                    return;
                };
                iter = outer;
                open = outer_open;
                continue;
            };
            let inner = match &tree {
                TokenTree::Group(group) => Some(group.stream().into_iter()),
                _ => None,
            };
            let index = self.push(tree, store);
            if let Some(inner) = inner {
                stack.push((std::mem::replace(&mut iter, inner), open));
                open = index;
            }
        }
    }

    /// A blank entry of `kind` at the next index, its text starting at the
    /// end of the text so far.
    fn entry(&self, kind: u8) -> ffi::qv_token {
        let index = self.tokens.len() as u32;
        if index >= CALL_SITE / 4 {
            too_many();
        }
        ffi::qv_token {
            kind,
            flag: 0,
            reserved: 0,
            text_offset: self.text.len() as u32,
            text_len: 0,
            span: index * 4 + SPAN_OF,
            span_open: ffi::QV_NO_INDEX,
            span_close: ffi::QV_NO_INDEX,
            source: ffi::QV_NO_INDEX,
        }
    }

    /// The entry of one token, or a group's QV_OPEN entry, with `tree` as
    /// its slot; returns its index.
    fn push(&mut self, tree: TokenTree, store: &mut Store) -> u32 {
        let index = self.tokens.len() as u32;
        let mut entry = self.entry(ffi::QV_IDENT);
        match &tree {
            TokenTree::Group(group) => {
                entry.kind = ffi::QV_OPEN;
                entry.flag = delimiter_flag(group.delimiter());
                entry.span_open = index * 4 + SPAN_OPEN;
                entry.span_close = index * 4 + SPAN_CLOSE;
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
        index
    }

    /// The QV_CLOSE entry of the group whose QV_OPEN entry is `open`.
    fn push_close(&mut self, open: u32, store: &mut Store) {
        let mut entry = self.entry(ffi::QV_CLOSE);
        entry.flag = self.tokens[open as usize].flag;
        entry.span = open * 4 + SPAN_CLOSE;
        self.tokens.push(entry);
        store.slots.push(Slot::Close);
    }
}
