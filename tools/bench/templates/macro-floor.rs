//! The floor of the rewrite done on the host's side alone: reads the text
//! and span of every argument and signature token, looks once at the body's
//! top-level trees for inner attributes, drops `async`, makes the boxed
//! result type and the `Box::pin(async move ..)` wrapper around the body's
//! own group, and returns that. Its ~45 new tokens are made one by one. No
//! lifetimes are named, so the output is expanded but never type-checked.
use proc_macro::{Delimiter, Group, Ident, Punct, Spacing, Span, TokenStream, TokenTree};

fn read(stream: TokenStream, text: &mut String) {
    for tree in stream {
        read_tree(&tree, text);
    }
}

fn read_tree(tree: &TokenTree, text: &mut String) {
    std::hint::black_box(tree.span());
    match tree {
        TokenTree::Group(group) => {
            std::hint::black_box(group.delimiter());
            std::hint::black_box(group.span_open());
            read(group.stream(), text);
        }
        TokenTree::Ident(ident) => text.push_str(&ident.to_string()),
        TokenTree::Literal(literal) => text.push_str(&literal.to_string()),
        TokenTree::Punct(punct) => text.push(punct.as_char()),
    }
}

fn punct(out: &mut Vec<TokenTree>, text: &str) {
    let chars: Vec<char> = text.chars().collect();
    for (i, &c) in chars.iter().enumerate() {
        let spacing = if i + 1 < chars.len() {
            Spacing::Joint
        } else {
            Spacing::Alone
        };
        out.push(Punct::new(c, spacing).into());
    }
}

fn ident(out: &mut Vec<TokenTree>, text: &str) {
    out.push(Ident::new(text, Span::call_site()).into());
}

/// `::a::b::C`, token by token.
fn path(out: &mut Vec<TokenTree>, segments: &[&str]) {
    for segment in segments {
        punct(out, "::");
        ident(out, segment);
    }
}

fn is_punct(tree: Option<&TokenTree>, c: char) -> bool {
    matches!(tree, Some(TokenTree::Punct(p)) if p.as_char() == c)
}

#[proc_macro_attribute]
pub fn quorvel(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut text = String::new();
    let (mut send, mut sync) = (true, false);
    for tree in args {
        read_tree(&tree, &mut text);
        match &tree {
            TokenTree::Punct(p) if p.as_char() == '?' => send = false,
            TokenTree::Ident(i) if i.to_string() == "Sync" => sync = true,
            _ => {}
        }
    }
    let mut trees: Vec<TokenTree> = item.into_iter().collect();
    let body = match trees.pop() {
        Some(TokenTree::Group(group)) if group.delimiter() == Delimiter::Brace => group,
        _ => panic!("expected a function body"),
    };

    // The signature: every token read; `async` dropped; the result type
    // split off, up to `where` at the top level.
    let mut head = Vec::new();
    let mut output = Vec::new();
    let mut tail = Vec::new();
    let (mut depth, mut in_output, mut after_output) = (0i32, false, false);
    let mut previous_dash = false;
    for tree in trees {
        read_tree(&tree, &mut text);
        let dash = is_punct(Some(&tree), '-');
        match &tree {
            TokenTree::Ident(i) if depth == 0 && !in_output && i.to_string() == "async" => {}
            TokenTree::Punct(p)
                if p.as_char() == '>'
                    && previous_dash
                    && depth == 0
                    && !in_output
                    && !after_output =>
            {
                head.pop();
                in_output = true;
            }
            TokenTree::Ident(i) if depth == 0 && in_output && i.to_string() == "where" => {
                in_output = false;
                after_output = true;
                tail.push(tree);
            }
            _ => {
                if let TokenTree::Punct(p) = &tree {
                    match p.as_char() {
                        '<' => depth += 1,
                        '>' if !previous_dash => depth -= 1,
                        _ => {}
                    }
                }
                if in_output {
                    output.push(tree);
                } else if after_output {
                    tail.push(tree);
                } else {
                    head.push(tree);
                }
            }
        }
        previous_dash = dash;
    }

    // One look at the body's head: its leading inner attributes.
    let statements: Vec<TokenTree> = body.stream().into_iter().collect();
    let mut inner = 0;
    while is_punct(statements.get(inner), '#')
        && is_punct(statements.get(inner + 1), '!')
        && matches!(statements.get(inner + 2), Some(TokenTree::Group(g)) if g.delimiter() == Delimiter::Bracket)
    {
        inner += 3;
    }
    for tree in &statements[..inner] {
        read_tree(tree, &mut text);
    }
    std::hint::black_box(&text);

    let mut out = head;
    punct(&mut out, "->");
    path(&mut out, &["core", "pin", "Pin"]);
    punct(&mut out, "<");
    ident(&mut out, "Box");
    punct(&mut out, "<");
    ident(&mut out, "dyn");
    path(&mut out, &["core", "future", "Future"]);
    punct(&mut out, "<");
    ident(&mut out, "Output");
    punct(&mut out, "=");
    if output.is_empty() {
        out.push(Group::new(Delimiter::Parenthesis, TokenStream::new()).into());
    } else {
        out.extend(output);
    }
    punct(&mut out, ">");
    if send {
        punct(&mut out, "+");
        path(&mut out, &["core", "marker", "Send"]);
    }
    if sync {
        punct(&mut out, "+");
        path(&mut out, &["core", "marker", "Sync"]);
    }
    punct(&mut out, ">");
    punct(&mut out, ">");
    out.extend(tail);

    let block = if inner == 0 {
        body.clone()
    } else {
        let mut rest = Group::new(
            Delimiter::Brace,
            statements[inner..].iter().cloned().collect(),
        );
        rest.set_span(body.span());
        rest
    };
    let mut new_body: Vec<TokenTree> = statements[..inner].to_vec();
    ident(&mut new_body, "Box");
    punct(&mut new_body, "::");
    ident(&mut new_body, "pin");
    let call = [
        Ident::new("async", Span::call_site()).into(),
        Ident::new("move", Span::call_site()).into(),
        TokenTree::Group(block),
    ];
    new_body.push(Group::new(Delimiter::Parenthesis, call.into_iter().collect()).into());
    let mut new_body = Group::new(Delimiter::Brace, new_body.into_iter().collect());
    new_body.set_span(body.span());
    out.push(new_body.into());
    out.into_iter().collect()
}
