"""Tests of the `async fn` finder: python3 -m unittest discover tools/real-code"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rust_source  # noqa: E402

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
        self.assertTrue(self.found["defaulted"].in_trait)
        self.assertFalse(self.found["last"].in_trait)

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


if __name__ == "__main__":
    unittest.main()
