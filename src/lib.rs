#![doc = include_str!("../README.md")]

mod host;

use proc_macro::TokenStream;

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
/// # mod executor { include!("../tests/common/block_on.rs"); }
/// # use executor::block_on;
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
/// # mod executor { include!("../tests/common/block_on.rs"); }
/// # use executor::block_on;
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
/// See [Limits and lints](crate#limits-and-lints) on the crate's page.
#[proc_macro_attribute]
pub fn quorvel(args: TokenStream, item: TokenStream) -> TokenStream {
    host::expand(args, item)
}
