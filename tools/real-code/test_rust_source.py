"""Tests of the `async fn` finder and the reading of cargo's output:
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
