"""Tests of the `async fn` finder, the reading of cargo's output and the
decisions on rustc's errors:
python3 -m unittest discover -s tools/real-code"""
import importlib.util
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rust_source  # noqa: E402

_spec = importlib.util.spec_from_file_location("real_code", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                        "real-code.py"))
real_code = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(real_code)

FIXTURE = r'''
//! async fn in_inner_doc() {}
/// async fn in_doc() {}
/* async fn in_block /* nested */ async fn still_comment() {} */
const S: &str = "async fn in_string() {}";
const R: &str = r#"async fn in_raw() { "quoted" }"#;
const C: char = '{';
const Q: char = '\'';

macro_rules! make {
    () => { async fn in_macro_rules() {} };
}

trait Store {
    async fn declared(&self) -> u8;
    async fn defaulted(&self) -> u8 { 1 }
}

impl<'a, T: Fn(&u8) -> u8> Holder<'a, T> {
    #[inline]
    pub(crate) async unsafe fn qualified<'b>(&'b self, f: impl Fn() -> Vec<u8>) -> Result<(), ()>
    where
        T: Send,
    {
        let _ = async move { 1 };
        let _ = |x: u8| -> u8 { x };
        async fn nested(x: [u8; 2]) -> u8 { x[0] }
        nested([1, 2]).await;
        Ok(())
    }
}

#[cfg(windows)]
mod windows_only {
    pub async fn on_windows() {}
}

#[cfg(all(unix, not(target_os = "android")))]
pub extern "C" fn not_async() {}

#[cfg(feature = "extra")]
async fn with_feature<const N: usize>(a: [u8; N]) {}

call! { async fn in_macro_call() {} }

async fn last(x: &str) -> &str { x }
'''


class FindFunctions(unittest.TestCase):
    def setUp(self):
        self.found = {fn.name: fn for fn in rust_source.find_functions(FIXTURE, "f.rs", {"default"})}

    def test_statuses(self):
        expected = {
            "in_macro_rules": "macro_rules",
            "declared": "no body",
            "defaulted": "candidate",
            "qualified": "candidate",
            "nested": "candidate",
            "on_windows": "cfg",
            "with_feature": "cfg",
            "in_macro_call": "macro call",
            "last": "candidate",
        }
        self.assertEqual({name: fn.status for name, fn in self.found.items()}, expected)

    def test_attribute_goes_before_visibility_and_qualifiers(self):
        for name, head in [("qualified", "pub(crate) async unsafe fn qualified"),
                           ("defaulted", "async fn defaulted"),
                           ("nested", "async fn nested"),
                           ("last", "async fn last")]:
            fn = self.found[name]
            self.assertTrue(FIXTURE[fn.insert_at:].startswith(head), name)

    def test_item_covers_attributes_and_body(self):
        fn = self.found["qualified"]
        item = FIXTURE[fn.item_start:fn.item_end]
        self.assertTrue(item.startswith("#[inline]"))
        self.assertTrue(item.endswith("Ok(())\n    }"))
        self.assertEqual(fn.params, "(&'b self, f: impl Fn() -> Vec<u8>)")

    def test_feature_turns_an_item_on(self):
        found = {fn.name: fn for fn in rust_source.find_functions(FIXTURE, "f.rs", {"extra"})}
        self.assertEqual(found["with_feature"].status, "candidate")

    def test_inner_cfg_turns_a_file_off(self):
        found = rust_source.find_functions('#![cfg(windows)]\nasync fn f() {}\n', "f.rs", set())
        self.assertEqual([fn.status for fn in found], ["cfg"])


class Cfg(unittest.TestCase):
    def test_predicates(self):
        cases = [
            ("unix", True), ("windows", False), ("test", True),
            ('target_os = "linux"', True), ('target_os = "macos"', False),
            ('target_family = "wasm"', False), ("not(windows)", True),
            ('all(unix, not(target_os = "android"))', True),
            ('any(windows, target_family = "wasm")', False),
            ('feature = "std"', True), ('feature = "other"', False),
            ("some_custom_cfg", False),
        ]
        for predicate, value in cases:
            tokens = rust_source.lex(f"({predicate})")
            got, _ = rust_source.eval_cfg(tokens, 1, len(tokens) - 1, {"std"})
            self.assertEqual(got, value, predicate)


CARGO_TEST = """\
     Running unittests src/lib.rs (target/debug/deps/crate-0123456789abcdef)

running 2 tests
test tests::one ... ok
test tests::two ... FAILED

test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s

     Running tests/two.rs (target/debug/deps/two-0123456789abcdef)

running 2 tests
test tests::one ... ok
test slow ... ignored

test result: ok. 1 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; finished in 0.00s

   Doc-tests crate

running 1 test
test src/lib.rs - f (line 3) ... ok

test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.01s
"""


class TestResults(unittest.TestCase):
    def test_counts_and_outcomes_per_suite(self):
        r = real_code.test_results(CARGO_TEST)
        self.assertEqual((r["passed"], r["failed"], r["ignored"]), (3, 1, 1))
        self.assertEqual(r["outcomes"], {
            "unittests src/lib.rs: tests::one": "ok",
            "unittests src/lib.rs: tests::two": "FAILED",
            "tests/two.rs: tests::one": "ok",
            "tests/two.rs: slow": "ignored",
            "crate: src/lib.rs - f (line 3)": "ok",
        })


class Receivers(unittest.TestCase):
    def test_self_by_value(self):
        cases = [("(self)", True), ("(mut self, x: u8)", True), ("(self: Arc<Self>)", True),
                 ("(self: Pin<&mut Self>)", False), ("(&self)", False), ("(&'a mut self)", False),
                 ("(self: &Self)", False), ("(guard: Self)", False), ("()", False)]
        for params, value in cases:
            self.assertEqual(real_code.self_by_value(params), value, params)


LIB = """\
use std::rc::Rc;
pub struct Wrap<T>(T);

pub async fn holds_rc() -> u8 { let r = Rc::new(1); ready().await; *r }
pub async fn generic<T>(t: T) -> T { ready().await; t }
pub async fn shared() -> u8 { 1 }
impl<T> Wrap<T> {
    pub async fn into_inner(self) -> T { self.0 }
}
pub async fn call(f: impl FnOnce() -> u8) -> u8 { f() }
pub async fn odd() -> u8 { missing() }
async fn ready() {}
"""

TESTS = """\
fn spawn<F: Send>(_: F) {}
fn assert_sync<T: Sync>(_: &T) {}
#[test]
fn runs() { spawn(async move { lib::generic(1u8).await }); assert_sync(&lib::shared()); let x = 1; }
"""


class Decisions(unittest.TestCase):
    """One error at a time, shaped as rustc reports them."""

    def setUp(self):
        self.crate = real_code.Crate("c", "", "/nonexistent", set())
        for rel, text in (("src/lib.rs", LIB), ("tests/t.rs", TESTS)):
            self.crate.files[rel] = text
            for fn in rust_source.find_functions(text, rel, set()):
                fn.args, fn.reason, fn.detail, fn.history = [], None, None, []
                self.crate.functions.append(fn)
        self.fns = {fn.name: fn for fn in self.crate.functions}
        self.write()

    def write(self):
        """The insertions as the sources would be written now."""
        for rel, text in self.crate.files.items():
            self.crate.inserts[rel] = sorted(
                (fn.insert_at, real_code.attribute(fn.args)) for fn in self.crate.functions
                if fn.file == rel and fn.reason is None and fn.status == "candidate")

    def span(self, rel, needle, primary=True):
        text = self.crate.files[rel]
        at = text.index(needle)
        shift = sum(len(attr) for pos, attr in self.crate.inserts[rel] if pos <= at)
        start = len(text[:at].encode()) + shift
        return {"file_name": rel, "byte_start": start, "byte_end": start + len(needle.encode()),
                "is_primary": primary, "line_start": text[:at].count("\n") + 1, "expansion": None}

    def message(self, text, spans, children=(), code=None):
        return {"message": text, "code": {"code": code} if code else None, "spans": spans,
                "children": [{"message": m, "spans": sp} for m, sp in children], "rendered": text}

    def adjust(self, msg):
        return real_code.adjust(self.crate, msg, set())

    def cast(self):
        return (f"required for the cast from `Pin<Box<{{async block@src/lib.rs:1:1: 1:2}}>>` to "
                f"`Pin<Box<dyn Future<Output = u8> + Send>>`", [])

    def test_body_not_send_gives_question_send(self):
        msg = self.message("future cannot be sent between threads safely",
                           [self.span("src/lib.rs", "pub async fn holds_rc")],
                           [("has type `Rc<i32>` which is not `Send`", [self.span("src/lib.rs", "*r", False)]),
                            self.cast()])
        self.assertEqual(self.adjust(msg), "changed")
        self.assertEqual(self.fns["holds_rc"].args, ["?Send"])
        self.assertIsNone(self.fns["holds_rc"].reason)

    def test_body_awaiting_a_question_send_callee_is_question_send_too(self):
        self.fns["ready"].args = ["?Send"]
        self.write()
        msg = self.message("future cannot be sent between threads safely",
                           [self.span("src/lib.rs", "pub async fn holds_rc")],
                           [("future is not `Send` as it awaits another future which is not `Send`",
                             [self.span("src/lib.rs", "ready().await", False)]),
                            self.cast()])
        self.assertEqual(self.adjust(msg), "changed")
        self.assertEqual((self.fns["holds_rc"].args, self.fns["ready"].args), (["?Send"], ["?Send"]))
        self.assertIsNone(self.fns["ready"].reason)

    def test_caller_needing_send_takes_a_question_send_callee_out(self):
        self.fns["generic"].args = ["?Send"]
        self.write()
        msg = self.message("future cannot be sent between threads safely",
                           [self.span("tests/t.rs", "spawn(async move { lib::generic(1u8).await })")],
                           [("future is not `Send` as it awaits another future which is not `Send`",
                             [self.span("tests/t.rs", "lib::generic(1u8)", False)])])
        self.assertEqual(self.adjust(msg), "restart")
        self.assertEqual(self.fns["generic"].reason, real_code.LIMITS[0][0])
        self.assertEqual(self.fns["generic"].args, [])

    def test_caller_needing_sync_adds_sync_then_takes_out(self):
        msg = lambda: self.message("`dyn Future<Output = u8> + Send` cannot be shared between threads safely",
                                   [self.span("tests/t.rs", "&lib::shared()")])
        self.assertEqual(self.adjust(msg()), "changed")
        self.assertEqual(self.fns["shared"].args, ["Sync"])
        self.write()
        self.assertEqual(self.adjust(msg()), "restart")
        self.assertEqual(self.fns["shared"].reason, real_code.LIMITS[0][0])

    def test_other_errors_name_their_limit_or_none(self):
        cases = [
            ("into_inner", "E0310", "the parameter type `T` may not live long enough", real_code.LIMITS[1][0]),
            ("call", "E0309", "the parameter type `impl FnOnce() -> u8` may not live long enough",
             real_code.LIMITS[2][0]),
            ("holds_rc", "E0271", "expected `{async block}` to be a future that resolves to `u8`, but it resolves "
             "to `i32`", real_code.LIMITS[4][0]),
            ("odd", "E0425", "cannot find function `missing` in this scope", "unexplained"),
            # A callback's elided lifetimes stay higher-ranked: a borrow too short is no limit.
            ("shared", "E0597", "`local` does not live long enough", "unexplained"),
            ("generic", "E0310", "the parameter type `T` may not live long enough", "unexplained"),
        ]
        for name, code, text, limit in cases:
            fn = self.fns[name]
            msg = self.message(text, [self.span("src/lib.rs", f"pub async fn {name}")], code=code)
            self.assertEqual(self.adjust(msg), "changed", name)
            self.assertEqual(fn.reason, limit, name)

    def test_an_error_outside_every_function_is_unmapped(self):
        msg = self.message("unused variable: `x`", [self.span("tests/t.rs", "let x = 1;")], code="E0999")
        self.assertEqual(self.adjust(msg), "unmapped")
        self.assertTrue(all(fn.reason is None for fn in self.crate.functions))

    def test_limits_are_found_in_the_readme(self):
        readme = "- The future's auto traits are\n  fixed by the arguments\n- Lifetimes the macro cannot see"
        self.assertTrue(real_code.documented(readme, real_code.LIMITS[0][0]))
        self.assertTrue(real_code.documented(readme, real_code.LIMITS[3][0]))
        self.assertFalse(real_code.documented(readme, real_code.LIMITS[1][0]))


class OffsetMapping(unittest.TestCase):
    def test_rewritten_offsets_map_back(self):
        text = "fn a() {}\nasync fn \u00e9() {}\nasync fn b() {}\n"
        crate = real_code.Crate("c", "", "/nonexistent", set())
        crate.files["f.rs"] = text
        first, second = text.index("async fn \u00e9"), text.index("async fn b")
        attr = real_code.attribute(["?Send"])
        crate.inserts["f.rs"] = [(first, attr), (second, attr)]
        rewritten = (text[:first] + attr + text[first:second] + attr + text[second:]).encode()
        for original in (0, first, first + 9, first + 10, second - 1, second, len(text) - 1):
            before = text[:original].encode()
            pos = len(before) + len(attr) * sum(at <= original for at in (first, second))
            self.assertEqual(rewritten[pos:pos + 1], text[original].encode()[:1])
            self.assertEqual(real_code.rewritten_to_original(crate, "f.rs", pos), original)
        # Inside an attribute: the item it stands before.
        self.assertEqual(real_code.rewritten_to_original(crate, "f.rs", rewritten.find(b"#[") + 5), first)
        self.assertEqual(real_code.rewritten_to_original(crate, "f.rs", rewritten.rfind(b"#[") + 5), second)


if __name__ == "__main__":
    unittest.main()
