//! The input trees the output may refer to, by entry index, and the span
//! handles that name their spans.

use proc_macro::{Span, TokenTree};

/// Span handles: an entry's index times four, plus which of its spans
/// (the token's or group's, the opening or the closing delimiter's); the
/// call site has a handle of its own. No span table is kept: the spans are
/// read off the input trees when the output needs them.
pub const SPAN_OF: u32 = 0;
pub const SPAN_OPEN: u32 = 1;
pub const SPAN_CLOSE: u32 = 2;
pub const CALL_SITE: u32 = u32::MAX - 1;

/// What an entry holds.
pub enum Slot {
    /// The token tree of the entry (a group at its QV_OPEN entry), for
    /// QV_REUSE and for spans.
    Tree(TokenTree),
    /// A QV_OPAQUE entry: the trees of its group it stands for, not sent.
    /// Its span is the group's closing delimiter.
    Opaque(Vec<TokenTree>),
    /// A QV_CLOSE entry: its spans are read off the group's QV_OPEN entry;
    /// also a QV_OPAQUE entry whose trees were moved into the output.
    Close,
    /// A tree moved into the output: its own span, the opening and the
    /// closing delimiter's (all three the same for a token).
    Moved([Span; 3]),
}

/// What a QV_REUSE entry brings back.
pub enum Reused {
    Tree(TokenTree),
    /// The trees a QV_OPAQUE entry stands for, in their place.
    Trees(Vec<TokenTree>),
}

pub struct Store {
    /// One slot per entry of both input streams, filled as the input is laid
    /// out (`input.rs`).
    pub slots: Vec<Slot>,
    pub call_site: Span,
}

impl Store {
    pub fn new(call_site: Span) -> Store {
        Store {
            slots: Vec::with_capacity(256),
            call_site,
        }
    }

    pub fn span_at(&self, handle: u32) -> Result<Span, String> {
        if handle == CALL_SITE {
            return Ok(self.call_site);
        }
        let part = handle % 4;
        match (self.slots.get((handle / 4) as usize), part) {
            (Some(Slot::Tree(TokenTree::Group(group))), SPAN_OPEN) => Ok(group.span_open()),
            (Some(Slot::Tree(TokenTree::Group(group))), SPAN_CLOSE) => Ok(group.span_close()),
            (Some(Slot::Tree(tree)), SPAN_OF) => Ok(tree.span()),
            (Some(Slot::Moved(spans)), SPAN_OF | SPAN_OPEN | SPAN_CLOSE) => {
                Ok(spans[part as usize])
            }
            _ => Err(format!("no span handle {handle}")),
        }
    }

    /// The input tree at entry `index`, or the trees a QV_OPAQUE entry
    /// stands for: moved out at its last use (`last`), cloned before (a
    /// group's clone is a call into the compiler).
    pub fn reused(&mut self, index: usize, last: bool) -> Option<Reused> {
        let slot = self.slots.get_mut(index)?;
        match slot {
            Slot::Tree(tree) if !last => Some(Reused::Tree(tree.clone())),
            Slot::Tree(tree) => {
                let spans = match tree {
                    TokenTree::Group(group) => {
                        [group.span(), group.span_open(), group.span_close()]
                    }
                    tree => [tree.span(); 3],
                };
                match std::mem::replace(slot, Slot::Moved(spans)) {
                    Slot::Tree(tree) => Some(Reused::Tree(tree)),
                    _ => None,
                }
            }
            Slot::Opaque(trees) if !last => Some(Reused::Trees(trees.clone())),
            Slot::Opaque(trees) => {
                let trees = std::mem::take(trees);
                *slot = Slot::Close;
                Some(Reused::Trees(trees))
            }
            Slot::Close | Slot::Moved(_) => None,
        }
    }
}
