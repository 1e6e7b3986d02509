//! Reads the text and span of every token into one buffer and returns the
//! item unchanged: the floor of an attribute that reads its whole item.
use proc_macro::{TokenStream, TokenTree};

fn walk(stream: TokenStream, text: &mut String, spans: &mut usize) {
    for tree in stream {
        let span = tree.span();
        std::hint::black_box(&span);
        *spans += 1;
        match tree {
            TokenTree::Group(group) => {
                std::hint::black_box(group.delimiter());
                std::hint::black_box(group.span_open());
                walk(group.stream(), text, spans);
            }
            TokenTree::Ident(ident) => text.push_str(&ident.to_string()),
            TokenTree::Literal(literal) => text.push_str(&literal.to_string()),
            TokenTree::Punct(punct) => text.push(punct.as_char()),
        }
    }
}

#[proc_macro_attribute]
pub fn quorvel(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut text = String::new();
    let mut spans = 0;
    walk(args, &mut text, &mut spans);
    walk(item.clone(), &mut text, &mut spans);
    std::hint::black_box((&text, spans));
    item
}
