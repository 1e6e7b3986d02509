//! Recursive `async fn` by boxing the future.
//!
//! The compiler cannot give a size to the future of an `async fn` that calls
//! itself, directly or through other functions. [`macro@quorvel`] turns such
//! a function into a plain `fn` returning a pinned, boxed future trait object,
//! which has a known size, so the recursion compiles:
//!
//! ```
//! use quorvel::quorvel;
//!
//! #[quorvel]
//! async fn fib(n: u32) -> u64 {
//!     match n {
//!         0 | 1 => n as u64,
//!         _ => fib(n - 1).await + fib(n - 2).await,
//!     }
//! }
//! # fn block_on<F: std::future::Future>(f: F) -> F::Output {
//! #     use std::task::{Context, Poll, Wake, Waker};
//! #     struct Unpark(std::thread::Thread);
//! #     impl Wake for Unpark {
//! #         fn wake(self: std::sync::Arc<Self>) { self.0.unpark() }
//! #     }
//! #     let waker = Waker::from(std::sync::Arc::new(Unpark(std::thread::current())));
//! #     let mut cx = Context::from_waker(&waker);
//! #     let mut f = std::pin::pin!(f);
//! #     loop {
//! #         match f.as_mut().poll(&mut cx) {
//! #             Poll::Ready(v) => return v,
//! #             Poll::Pending => std::thread::park(),
//! #         }
//! #     }
//! # }
//!
//! assert_eq!(block_on(fib(20)), 6765);
//! ```
//!
//! The macro's logic lives in a C++ core (the rest of `src/`), which this
//! layer calls once per use of the attribute through the C boundary declared
//! in `src/abi.h`.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ffi::c_void;
use std::fmt::Write as _;
use std::panic::{self, AssertUnwindSafe};

/// Makes an `async fn` callable from itself by boxing its future.
///
/// Written above an `async fn` (free, inherent method, or trait method with
/// a body), it rewrites the function into a plain `fn` of the same name and
/// parameters whose result is
/// `Pin<Box<dyn Future<Output = T> + Send + 'quorvel>>` and whose body is
/// the original one inside `Box::pin(async move { ... })`. Calls and
/// `.await`s look the same as before; only the future is now on the heap.
///
/// Elided lifetimes of reference parameters are named (`'life0`, `'life1`,
/// ..., and `'life_self` for `&self`), and they and every type parameter
/// must outlive `'quorvel`, the lifetime of the returned future: the future
/// may borrow from the arguments. A function with none of these returns a
/// `'static` future. Attributes, doc comments, visibility and the `unsafe`
/// and `extern` qualifiers are kept; inner attributes of the body stay at
/// the head of the new body.
///
/// ```
/// # use quorvel::quorvel;
/// # fn block_on<F: std::future::Future>(f: F) -> F::Output {
/// #     use std::task::{Context, Poll, Wake, Waker};
/// #     struct Unpark(std::thread::Thread);
/// #     impl Wake for Unpark {
/// #         fn wake(self: std::sync::Arc<Self>) { self.0.unpark() }
/// #     }
/// #     let waker = Waker::from(std::sync::Arc::new(Unpark(std::thread::current())));
/// #     let mut cx = Context::from_waker(&waker);
/// #     let mut f = std::pin::pin!(f);
/// #     loop {
/// #         match f.as_mut().poll(&mut cx) {
/// #             Poll::Ready(v) => return v,
/// #             Poll::Pending => std::thread::park(),
/// #         }
/// #     }
/// # }
/// struct Dir {
///     files: usize,
///     children: Vec<Dir>,
/// }
///
/// impl Dir {
///     /// Files in this directory and below.
///     #[quorvel]
///     async fn count(&self) -> usize {
///         let mut total = self.files;
///         for child in &self.children {
///             total += child.count().await;
///         }
///         total
///     }
/// }
///
/// let leaf = || Dir { files: 2, children: vec![] };
/// let root = Dir { files: 1, children: vec![leaf(), Dir { files: 3, children: vec![leaf()] }] };
/// assert_eq!(block_on(root.count()), 8);
/// ```
///
/// # Arguments
///
/// The future is `Send` by default, so the body must only hold `Send` values
/// across `.await`. `?Send` drops that bound, for futures that hold an `Rc`
/// or a `RefCell` borrow and run on one thread:
///
/// ```
/// # use quorvel::quorvel;
/// # fn block_on<F: std::future::Future>(f: F) -> F::Output {
/// #     use std::task::{Context, Poll, Wake, Waker};
/// #     struct Unpark(std::thread::Thread);
/// #     impl Wake for Unpark {
/// #         fn wake(self: std::sync::Arc<Self>) { self.0.unpark() }
/// #     }
/// #     let waker = Waker::from(std::sync::Arc::new(Unpark(std::thread::current())));
/// #     let mut cx = Context::from_waker(&waker);
/// #     let mut f = std::pin::pin!(f);
/// #     loop {
/// #         match f.as_mut().poll(&mut cx) {
/// #             Poll::Ready(v) => return v,
/// #             Poll::Pending => std::thread::park(),
/// #         }
/// #     }
/// # }
/// use std::rc::Rc;
///
/// struct Link {
///     next: Option<Rc<Link>>,
/// }
///
/// #[quorvel(?Send)]
/// async fn length(link: Rc<Link>) -> usize {
///     match &link.next {
///         Some(next) => 1 + length(Rc::clone(next)).await,
///         None => 1,
///     }
/// }
///
/// let chain = Rc::new(Link { next: Some(Rc::new(Link { next: None })) });
/// assert_eq!(block_on(length(chain)), 2);
/// ```
///
/// `Sync` adds a `Sync` bound, so that a reference to the future can be
/// shared between threads; both can be given as `#[quorvel(?Send, Sync)]`:
///
/// ```
/// # use quorvel::quorvel;
/// #[quorvel(Sync)]
/// async fn countdown(n: u32) -> u32 {
///     if n == 0 { 0 } else { 1 + countdown(n - 1).await }
/// }
///
/// fn shared<T: Sync>(_: &T) {}
/// let future = countdown(3);
/// std::thread::scope(|s| {
///     s.spawn(|| shared(&future));
/// });
/// ```
///
/// Anything but an `async fn` is refused at compile time:
///
/// ```compile_fail
/// # use quorvel::quorvel;
/// #[quorvel]
/// fn not_async() {}
/// ```
///
/// So is a declaration without a body (a required trait method: declare
/// the boxed signature in the trait, with lifetimes of its own, and put the
/// attribute on each implementation), and any argument but `?Send` and
/// `Sync` (`Send` is the default).
///
/// # Limits and lints
///
/// - A lifetime that appears only inside a path (`Iter<'_, u8>`), or that
///   of a typed receiver `self: &Self`, is not bounded by `'quorvel`:
///   "lifetime may not live long enough". Take a type parameter or the value
///   by reference; write `&self`.
/// - Nor is an `impl Trait` parameter (E0310): use a named type parameter,
///   or add `+ 'static`.
/// - The elided lifetime in a parameter of type `fn(&u8)` or
///   `Box<dyn Fn(&u8)>` is named, so the callback is no longer higher-ranked
///   (E0597 on a borrow of a local): write `for<'a> fn(&'a u8)`.
/// - An elided lifetime in the result (`(s: &str) -> &str`) meets the
///   `mismatched_lifetime_syntaxes` warning, since the input's is now named:
///   name it on both sides, `<'a>(s: &'a str) -> &'a str`.
/// - rustdoc shows the rewritten `fn` and its boxed future.
/// - `clippy::must_use_candidate` fires on every `pub` function: write
///   `#[must_use]` above the attribute, which keeps it.
#[proc_macro_attribute]
pub fn quorvel(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut input = Input::new(Span::call_site());
    let args_len = input.lay_out(args);
    let item_len = input.lay_out(item);

    let raw = ffi::qv_input {
        tokens: input.tokens.as_ptr(),
        args_len,
        item_len,
        text: input.text.as_ptr().cast(),
        text_len: input.text.len(),
        call_site: CALL_SITE,
    };
    let mut answer = Answer {
        input: &mut input,
        result: None,
    };
    // SAFETY: `raw` points into `input`, which outlives the call; the sink
    // only writes through `context`, a live `Answer`.
    unsafe { ffi::qv_expand(&raw, sink, (&mut answer as *mut Answer).cast()) };

    match answer.result {
        Some(Ok(stream)) => stream,
        Some(Err(Failure::Panic(message))) => panic!("{message}"),
        Some(Err(Failure::PanicNoText)) => panic::resume_unwind(Box::new(())),
        Some(Err(Failure::Malformed(message))) => {
            panic!("quorvel: malformed output from the core: {message}")
        }
        None => panic!("quorvel: the core returned without a result"),
    }
}

/// The C boundary; mirrors `src/abi.h`.
#[allow(non_camel_case_types)]
mod ffi {
    use std::ffi::{c_char, c_void};

    pub const QV_IDENT: u8 = 0;
    pub const QV_PUNCT: u8 = 1;
    pub const QV_LITERAL: u8 = 2;
    pub const QV_OPEN: u8 = 3;
    pub const QV_CLOSE: u8 = 4;
    pub const QV_REUSE: u8 = 5;

    pub const QV_PAREN: u8 = 0;
    pub const QV_BRACE: u8 = 1;
    pub const QV_BRACKET: u8 = 2;
    pub const QV_NONE: u8 = 3;

    pub const QV_ALONE: u8 = 0;
    pub const QV_JOINT: u8 = 1;

    pub const QV_REUSE_LAST: u8 = 1;

    pub const QV_NO_INDEX: u32 = u32::MAX;

    pub const QV_OK: u32 = 0;
    pub const QV_PANIC: u32 = 1;
    pub const QV_PANIC_NO_TEXT: u32 = 2;

    #[repr(C)]
    #[derive(Clone, Copy, Debug)]
    pub struct qv_token {
        pub kind: u8,
        pub flag: u8,
        pub reserved: u16,
        pub text_offset: u32,
        pub text_len: u32,
        pub span: u32,
        pub span_open: u32,
        pub span_close: u32,
        pub source: u32,
    }

    const _: () = assert!(std::mem::size_of::<qv_token>() == 28);
    const _: () = assert!(std::mem::offset_of!(qv_token, span) == 12);
    const _: () = assert!(std::mem::offset_of!(qv_token, source) == 24);
    const _: () = assert!(std::mem::size_of::<qv_output>() == 5 * std::mem::size_of::<usize>());
    #[cfg(target_pointer_width = "64")]
    const _: () = assert!(std::mem::offset_of!(qv_input, call_site) == 32);

    #[repr(C)]
    pub struct qv_input {
        pub tokens: *const qv_token,
        pub args_len: u32,
        pub item_len: u32,
        pub text: *const c_char,
        pub text_len: usize,
        pub call_site: u32,
    }

    #[repr(C)]
    pub struct qv_output {
        pub status: u32,
        pub tokens: *const qv_token,
        pub len: usize,
        pub text: *const c_char,
        pub text_len: usize,
    }

    pub type qv_sink = unsafe extern "C" fn(context: *mut c_void, output: *const qv_output);

    extern "C" {
        pub fn qv_expand(input: *const qv_input, sink: qv_sink, context: *mut c_void);
    }
}

/// Span handles: an entry's index times four, plus which of its spans
/// (the token's or group's, the opening or the closing delimiter's); the
/// call site has a handle of its own. No span table is kept: the spans are
/// read off the input trees when the output needs them.
const SPAN_OF: u32 = 0;
const SPAN_OPEN: u32 = 1;
const SPAN_CLOSE: u32 = 2;
const CALL_SITE: u32 = u32::MAX - 1;

/// What the core answered, turned into a stream inside the sink.
enum Failure {
    Panic(String),
    PanicNoText,
    Malformed(String),
}

struct Answer<'a> {
    input: &'a mut Input,
    result: Option<Result<TokenStream, Failure>>,
}

/// Builds the result from the core's output while it is valid. Must not
/// unwind into C++: a panic here aborts.
unsafe extern "C" fn sink(context: *mut c_void, output: *const ffi::qv_output) {
    let built = panic::catch_unwind(AssertUnwindSafe(|| {
        // SAFETY: the core passes a valid output for the length of this call
        // and the context given to qv_expand, which points to an Answer.
        let output = unsafe { &*output };
        let answer = unsafe { &mut *context.cast::<Answer>() };
        let tokens = unsafe { raw_slice(output.tokens, output.len) };
        let text = unsafe { raw_slice(output.text.cast::<u8>(), output.text_len) };
        let result = match output.status {
            ffi::QV_OK => answer
                .input
                .rebuild(tokens, text)
                .map_err(Failure::Malformed),
            ffi::QV_PANIC => Err(Failure::Panic(String::from_utf8_lossy(text).into_owned())),
            ffi::QV_PANIC_NO_TEXT => Err(Failure::PanicNoText),
            status => Err(Failure::Malformed(format!("unknown status {status}"))),
        };
        answer.result = Some(result);
    }));
    if built.is_err() {
        std::process::abort();
    }
}

/// A slice from a C pointer and length; empty when the length is zero,
/// whatever the pointer.
unsafe fn raw_slice<'a, T>(ptr: *const T, len: usize) -> &'a [T] {
    if len == 0 {
        &[]
    } else {
        // SAFETY: the caller vouches for `len` valid elements at `ptr`.
        unsafe { std::slice::from_raw_parts(ptr, len) }
    }
}

/// The flat layout of both input streams, with what the output may refer to.
///
/// This runs at the opt-level of the user's build, usually 0: the loops are
/// kept to one pass with few calls per token.
struct Input {
    tokens: Vec<ffi::qv_token>,
    text: String,
    /// The token tree of each entry (a group at its QV_OPEN entry), for
    /// QV_REUSE and for spans; None at QV_CLOSE entries and once moved out.
    trees: Vec<Option<TokenTree>>,
    /// The spans (its own, opening, closing) of each tree moved into the
    /// output, by entry index.
    moved: Vec<(usize, [Span; 3])>,
    call_site: Span,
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

impl Input {
    fn new(call_site: Span) -> Input {
        Input {
            tokens: Vec::with_capacity(256),
            text: String::with_capacity(1024),
            trees: Vec::with_capacity(256),
            moved: Vec::new(),
            call_site,
        }
    }

    /// Appends the entries of `stream` and returns how many there were.
    /// Iterative: the nesting depth of the input is not bounded.
    fn lay_out(&mut self, stream: TokenStream) -> u32 {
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
                self.trees.push(None);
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
            self.trees.push(Some(tree));
        }
        (self.tokens.len() - start) as u32
    }

    fn span_at(&self, handle: u32) -> Result<Span, String> {
        if handle == CALL_SITE {
            return Ok(self.call_site);
        }
        let index = (handle / 4) as usize;
        let part = handle % 4;
        if let Some(Some(tree)) = self.trees.get(index) {
            return match (tree, part) {
                (TokenTree::Group(group), SPAN_OPEN) => Ok(group.span_open()),
                (TokenTree::Group(group), SPAN_CLOSE) => Ok(group.span_close()),
                (tree, SPAN_OF) => Ok(tree.span()),
                _ => Err(format!("no span handle {handle}")),
            };
        }
        // A tree moved into the output keeps its spans here.
        for moved in &self.moved {
            if moved.0 == index && part < 3 {
                return Ok(moved.1[part as usize]);
            }
        }
        Err(format!("no span handle {handle}"))
    }

    /// The input tree a QV_REUSE entry names: moved out at its last use,
    /// cloned before (a group's clone is a call into the compiler).
    fn reused(&mut self, token: &ffi::qv_token) -> Option<TokenTree> {
        let index = token.source as usize;
        let slot = self.trees.get_mut(index)?;
        if token.flag & ffi::QV_REUSE_LAST == 0 {
            return slot.clone();
        }
        let tree = slot.take()?;
        let spans = match &tree {
            TokenTree::Group(group) => [group.span(), group.span_open(), group.span_close()],
            tree => [tree.span(); 3],
        };
        self.moved.push((index, spans));
        Some(tree)
    }

    /// Builds the output stream, in one pass. Iterative, like `lay_out`.
    fn rebuild(&mut self, tokens: &[ffi::qv_token], text: &[u8]) -> Result<TokenStream, String> {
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
                    let span = self.span_at(token.span)?;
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
                    let Some(mut tree) = self.reused(token) else {
                        return Err(format!("entry {index}: cannot reuse {}", token.source));
                    };
                    if token.span != ffi::QV_NO_INDEX {
                        tree.set_span(self.span_at(token.span)?);
                    }
                    tree
                }
                kind => {
                    let start = token.text_offset as usize;
                    let end = start.saturating_add(token.text_len as usize);
                    let Some(Ok(text)) = text.get(start..end).map(std::str::from_utf8) else {
                        return Err(format!("entry {index}: text out of range or not UTF-8"));
                    };
                    let span = self.span_at(token.span)?;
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
}
