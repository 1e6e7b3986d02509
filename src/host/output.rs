//! The core's output stream into the compiler's tokens.

use super::ffi;
use super::store::{Reused, Store};
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// Builds the output stream, in one pass; reused trees and spans come from
/// `store`. Iterative, like the input's layout.
pub fn rebuild(
    store: &mut Store,
    tokens: &[ffi::qv_token],
    text: &[u8],
) -> Result<TokenStream, String> {
    // The trees of the group being built; the enclosing groups' wait on
    // the stack with their delimiter and span.
    let mut trees: Vec<TokenTree> = Vec::new();
    let mut stack: Vec<(Delimiter, Span, Vec<TokenTree>)> = Vec::new();
    for (index, token) in tokens.iter().enumerate() {
        let tree = match token.kind {
            ffi::QV_OPEN => {
                let delimiter = match token.flag {
                    ffi::QV_PAREN => Delimiter::Parenthesis,
                    ffi::QV_BRACE => Delimiter::Brace,
                    ffi::QV_BRACKET => Delimiter::Bracket,
                    ffi::QV_NONE => Delimiter::None,
                    flag => return Err(format!("entry {index}: unknown delimiter {flag}")),
                };
                let span = store.span_at(token.span)?;
                stack.push((delimiter, span, std::mem::take(&mut trees)));
                continue;
            }
            ffi::QV_CLOSE => {
                let Some((delimiter, span, outer)) = stack.pop() else {
                    return Err(format!("entry {index}: unmatched close"));
                };
                let inner = std::mem::replace(&mut trees, outer);
                let mut group = Group::new(delimiter, TokenStream::from_iter(inner));
                group.set_span(span);
                TokenTree::Group(group)
            }
            ffi::QV_REUSE => {
                let last = token.flag & ffi::QV_REUSE_LAST != 0;
                let mut tree = match store.reused(token.source as usize, last) {
                    Some(Reused::Tree(tree)) => tree,
                    Some(Reused::Trees(held)) if token.span == ffi::QV_NO_INDEX => {
                        trees.extend(held);
                        continue;
                    }
                    Some(Reused::Trees(_)) => {
                        return Err(format!("entry {index}: held-back trees keep their spans"));
                    }
                    None => return Err(format!("entry {index}: cannot reuse {}", token.source)),
                };
                if token.span != ffi::QV_NO_INDEX {
                    tree.set_span(store.span_at(token.span)?);
                }
                tree
            }
            kind => {
                let start = token.text_offset as usize;
                let end = start.saturating_add(token.text_len as usize);
                let Some(Ok(text)) = text.get(start..end).map(std::str::from_utf8) else {
                    return Err(format!("entry {index}: text out of range or not UTF-8"));
                };
                let span = store.span_at(token.span)?;
                match kind {
                    ffi::QV_IDENT => TokenTree::Ident(match text.strip_prefix("r#") {
                        Some(raw) => Ident::new_raw(raw, span),
                        None => Ident::new(text, span),
                    }),
                    ffi::QV_PUNCT => {
                        let &[byte] = text.as_bytes() else {
                            return Err(format!("entry {index}: punct must be one character"));
                        };
                        let spacing = match token.flag {
                            ffi::QV_JOINT => Spacing::Joint,
                            _ => Spacing::Alone,
                        };
                        let mut punct = Punct::new(byte as char, spacing);
                        punct.set_span(span);
                        TokenTree::Punct(punct)
                    }
                    ffi::QV_LITERAL => {
                        let mut literal = text
                            .parse::<Literal>()
                            .map_err(|e| format!("entry {index}: bad literal {text:?}: {e}"))?;
                        literal.set_span(span);
                        TokenTree::Literal(literal)
                    }
                    kind => return Err(format!("entry {index}: unknown kind {kind}")),
                }
            }
        };
        trees.push(tree);
    }
    if !stack.is_empty() {
        return Err(format!("{} groups left open", stack.len()));
    }
    Ok(TokenStream::from_iter(trees))
}
