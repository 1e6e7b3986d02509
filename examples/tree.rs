//! Recursive async functions with `#[quorvel]`: a walk over a tree through
//! `&self` methods, a recursive free function, and a `?Send` future that
//! keeps an `Rc` alive across `.await`.
//!
//! Run with `cargo run --example tree`.

use quorvel::quorvel;
use std::cell::RefCell;
use std::future::Future;
use std::pin::Pin;
use std::rc::Rc;
use std::task::Poll;

/// A directory tree: each node has a size of its own and children.
struct Node {
    name: String,
    size: u64,
    children: Vec<Node>,
}

impl Node {
    fn new(name: &str, size: u64, children: Vec<Node>) -> Node {
        Node {
            name: name.to_owned(),
            size,
            children,
        }
    }

    /// Total size of this node and everything below it.
    #[quorvel]
    async fn total_size(&self) -> u64 {
        let mut total = self.size;
        for child in &self.children {
            total += child.total_size().await;
        }
        total
    }

    /// Number of levels, counting this one.
    #[quorvel]
    async fn depth(&self) -> usize {
        let mut deepest = 0;
        for child in &self.children {
            deepest = deepest.max(child.depth().await);
        }
        1 + deepest
    }

    /// The path to the largest node by own size, names joined with `sep`.
    #[quorvel]
    async fn largest_path(&self, sep: &str) -> (u64, String) {
        let mut best = (self.size, self.name.clone());
        for child in &self.children {
            yield_now().await;
            let (size, path) = child.largest_path(sep).await;
            if size > best.0 {
                best = (size, format!("{}{sep}{path}", self.name));
            }
        }
        best
    }

    /// Prints the tree, one line a node, indented by depth.
    #[quorvel]
    async fn render(&self, indent: usize, out: &mut String) {
        let total = self.total_size().await;
        out.push_str(&format!(
            "{:indent$}{} ({} own, {} total)\n",
            "", self.name, self.size, total
        ));
        for child in &self.children {
            child.render(indent + 2, out).await;
        }
    }
}

/// Ways to climb `n` steps taking 1, 2 or 3 at a time, memoised in `memo`.
#[quorvel]
async fn climb(n: usize, memo: &mut Vec<Option<u64>>) -> u64 {
    if n == 0 {
        return 1;
    }
    if let Some(known) = memo[n] {
        return known;
    }
    let mut ways = 0;
    for step in 1..=3 {
        if step <= n {
            ways += climb(n - step, memo).await;
        }
    }
    memo[n] = Some(ways);
    ways
}

/// A node of a shared, single-threaded graph: `Rc` is not `Send`, so the
/// future is declared `?Send`.
struct Shared {
    label: char,
    next: Vec<Rc<Shared>>,
}

/// Visits every path from `node`, recording each label it passes; nodes
/// reached by two paths are visited twice.
#[quorvel(?Send)]
async fn visit(node: Rc<Shared>, trail: Rc<RefCell<String>>) -> usize {
    trail.borrow_mut().push(node.label);
    yield_now().await;
    let mut paths = 0;
    for next in &node.next {
        paths += visit(Rc::clone(next), Rc::clone(&trail)).await;
    }
    paths.max(1)
}

fn main() {
    let tree = Node::new(
        "root",
        4,
        vec![
            Node::new(
                "src",
                10,
                vec![
                    Node::new("lib.rs", 30, vec![]),
                    Node::new(
                        "syntax",
                        2,
                        vec![
                            Node::new("parser.cpp", 55, vec![]),
                            Node::new("printer.cpp", 21, vec![]),
                        ],
                    ),
                ],
            ),
            Node::new(
                "tests",
                1,
                vec![Node::new("ui", 3, vec![Node::new("args.rs", 8, vec![])])],
            ),
            Node::new("README.md", 6, vec![]),
        ],
    );

    // What the rewritten method returns: a boxed future borrowing `tree`.
    let future: Pin<Box<dyn Future<Output = u64> + Send + '_>> = tree.total_size();
    let total = block_on(future);
    let depth = block_on(tree.depth());
    let (largest, path) = block_on(tree.largest_path("/"));
    let mut listing = String::new();
    block_on(tree.render(0, &mut listing));
    print!("{listing}");
    println!("total size: {total}");
    println!("depth: {depth}");
    println!("largest: {path} ({largest})");

    let steps = 30;
    let mut memo = vec![None; steps + 1];
    println!(
        "ways to climb {steps} steps: {}",
        block_on(climb(steps, &mut memo))
    );

    let d = Rc::new(Shared {
        label: 'd',
        next: vec![],
    });
    let b = Rc::new(Shared {
        label: 'b',
        next: vec![Rc::clone(&d)],
    });
    let c = Rc::new(Shared {
        label: 'c',
        next: vec![Rc::clone(&d)],
    });
    let a = Rc::new(Shared {
        label: 'a',
        next: vec![b, c],
    });
    let trail = Rc::new(RefCell::new(String::new()));
    let paths = block_on(visit(a, Rc::clone(&trail)));
    println!("paths from a: {paths}, visited {}", trail.borrow());
    // The walk dropped every clone it made; only `d` itself is left.
    println!("owners of d after the walk: {}", Rc::strong_count(&d));
}

// The tests' single-future executor: poll, and park the thread until woken.
mod executor {
    include!("../tests/common/block_on.rs");
}
use executor::block_on;

/// Suspends once, so the futures above really pause and resume.
fn yield_now() -> impl Future<Output = ()> {
    let mut yielded = false;
    std::future::poll_fn(move |cx| {
        if yielded {
            return Poll::Ready(());
        }
        yielded = true;
        cx.waker().wake_by_ref();
        Poll::Pending
    })
}
