// Types: every form, where `+` may continue a type and where it may not,
// error positions, and the depth budget on deeply nested types.
#include <gtest/gtest.h>

#include <string>

#include "syntax_cases.h"

namespace quorvel {
namespace {

using testing::repeat;

using syntax::Parser;
using testing::ErrorCase;
using testing::ShapeCase;

// The case helpers take a plain `bool (*)(syntax::Parser&)`, so this wrapper hides the options
// argument of `parse_type`. The defaults it leaves in force let `+` join bounds, as the cases in
// `Forms` show.
bool type(Parser& p) { return syntax::parse_type(p); }
// A function pointer carries no captured state, so switching `+` off needs a wrapper of its own.
bool type_no_plus(Parser& p) {
  return syntax::parse_type(p, syntax::TypeOptions{.allow_plus = false});
}

TEST(Types, Forms) {
  // The trees are written as `compact` leaves them: `u8` stands for a path type holding a path
  // with the one segment `u8`. A path with arguments does not match its patterns, so `Box<...>`
  // keeps PathType, Path and PathSegment in full. Array lengths and macro bodies show as `<raw>`,
  // so their content is checked only through the printed tokens. A trailing comma decides between
  // two parenthesized forms: `(u8,)` is a TupleType, `(u8)` a ParenType.
  const ShapeCase cases[] = {
      {"&'a mut T", "(RefType & 'a mut T)"},
      {"&&T", "(RefType & (RefType & T))"},
      {"&'a &'b mut [u8]", "(RefType & 'a (RefType & 'b mut (SliceType [ u8 ])))"},
      {"*mut *const T", "(PtrType * mut (PtrType * const T))"},
      {"()", "(TupleType ( ))"},
      {"(u8,)", "(TupleType ( u8 , ))"},
      {"(u8)", "(ParenType ( u8 ))"},
      {"(u8, (u16, char))", "(TupleType ( u8 , (TupleType ( u16 , char )) ))"},
      {"[u8; 4]", "(ArrayType [ u8 ; <raw> ])"},
      {"[[u8; N]; 2 * M]", "(ArrayType [ (ArrayType [ u8 ; <raw> ]) ; <raw> ])"},
      {"!", "(NeverType !)"},
      {"_", "(InferType _)"},
      {"fn()", "(FnPtrType fn ( ))"},
      {"fn(u8, &str) -> bool",
       "(FnPtrType fn ( (FnPtrParam u8) , (FnPtrParam (RefType & str)) ) (RetType -> bool))"},
      {"unsafe extern \"C\" fn(x: u8, _: *mut u8, ...)",
       "(FnPtrType unsafe (Abi extern \"C\") fn ( (FnPtrParam x : u8) , "
       "(FnPtrParam _ : (PtrType * mut u8)) , (FnPtrVariadic ...) ))"},
      {"extern fn(#[attr] u8)",
       "(FnPtrType (Abi extern) fn ( (FnPtrParam (OuterAttr # [ attr ]) u8) ))"},
      {"for<'a> fn(&'a u8) -> &'a u8",
       "(FnPtrType (ForBinder for (GenericParams < (LifetimeParam 'a) >)) fn ( (FnPtrParam "
       "(RefType & 'a u8)) ) (RetType -> (RefType & 'a u8)))"},
      {"impl Trait + 'a", "(ImplTraitType impl (Bounds (TraitBound Trait) + (LifetimeBound 'a)))"},
      {"impl Sized + use<'a, T>",
       "(ImplTraitType impl (Bounds (TraitBound Sized) + (UseBound use < 'a , T >)))"},
      {"impl for<'a> Fn(&'a u8)",
       "(ImplTraitType impl (Bounds (TraitBound (ForBinder for (GenericParams < (LifetimeParam "
       "'a) >)) (Path (PathSegment Fn (ParenArgs ( (RefType & 'a u8) )))))))"},
      {"dyn Fn(u8) -> u8 + Send + 'static",
       "(DynTraitType dyn (Bounds (TraitBound (Path (PathSegment Fn (ParenArgs ( u8 ) -> u8)))) "
       "+ (TraitBound Send) + (LifetimeBound 'static)))"},
      // Bare trait objects (2015), first bound a path, a parenthesized
      // path, a binder, a lifetime or `?`.
      {"Trait + Send", "(DynTraitType (Bounds (TraitBound Trait) + (TraitBound Send)))"},
      {"(Trait) + Send", "(DynTraitType (Bounds (TraitBound ( Trait )) + (TraitBound Send)))"},
      {"for<'a> Tr<'a> + Send",
       "(DynTraitType (Bounds (TraitBound (ForBinder for (GenericParams < (LifetimeParam 'a) >)) "
       "(Path (PathSegment Tr (GenericArgs < 'a >)))) + (TraitBound Send)))"},
      {"'a + Trait", "(DynTraitType (Bounds (LifetimeBound 'a) + (TraitBound Trait)))"},
      {"?Sized", "(DynTraitType (Bounds (TraitBound ? Sized)))"},
      {"&(dyn A + Send)",
       "(RefType & (ParenType ( (DynTraitType dyn (Bounds (TraitBound A) + (TraitBound Send))) "
       ")))"},
      {"Box<dyn Error + Send + Sync>",
       "(PathType (Path (PathSegment Box (GenericArgs < (DynTraitType dyn (Bounds (TraitBound "
       "Error) + (TraitBound Send) + (TraitBound Sync))) >))))"},
      {"m!(u8)", "(MacroType (MacroCall m ! <raw>))"},
      {"<T as Iterator>::Item",
       "(PathType (QPath (QSelf < T as Iterator >) :: (PathSegment Item)))"},
  };
  testing::expect_shapes(cases, type);
}

TEST(Types, WithoutPlus) {
  const ShapeCase cases[] = {
      {"impl A", "(ImplTraitType impl (Bounds (TraitBound A)))"},
      {"&dyn A", "(RefType & (DynTraitType dyn (Bounds (TraitBound A))))"},
  };
  // A failed ASSERT inside `expect_shapes` returns from that helper alone: it skips the rest of
  // this table, but the error table below still runs.
  testing::expect_shapes(cases, type_no_plus);
  // After `dyn` or `impl` a `+` is an error placed at the start of the type, even when nothing
  // follows it. A bare `A` is a finished type by itself, so in `A + B` the `+` is left over and
  // the error points at it, column 3 counting from 1.
  const ErrorCase errors[] = {
      {"dyn A + B", "ambiguous `+` in a type", "1:1"},
      {"impl A + 'a", "ambiguous `+` in a type", "1:1"},
      {"dyn A +", "ambiguous `+` in a type", "1:1"},
      {"A + B", "unexpected token", "1:3"},
  };
  testing::expect_errors(errors, type_no_plus);
}

TEST(Types, Errors) {
  // Here `+` is allowed at the top, yet `&dyn A + B` fails: the target of a reference takes no `+`
  // without parentheses, as in the `&(dyn A + Send)` of `Forms`. An end of input inside a group is
  // placed at the closing delimiter, so `[u8; ]` gives 1:6; `<` opens no group, so `Vec<u8` runs
  // to the real end and gives `call-site`.
  const ErrorCase cases[] = {
      {"&dyn A + B", "ambiguous `+` in a type", "1:2"},
      {"&T + Send", "expected a path on the left-hand side of `+`", "1:1"},
      {"<T as Tr>::X + Send", "expected a path on the left-hand side of `+`", "1:1"},
      {"fn() -> u8 + Send", "expected a path on the left-hand side of `+`", "1:1"},
      {"*u8", "expected `mut` or `const` keyword in raw pointer type", "1:1"},
      {"&mut 'a T", "lifetime must precede `mut`", "1:1"},
      {"&'fn u8", "lifetimes cannot use keyword names", "1:2"},
      {"Vec<u8", "unexpected end of input, expected `,` or `>`", "call-site"},
      {"(u8 u16)", "unexpected token, expected `)`", "1:5"},
      {"[u8 u16]", "unexpected token, expected `]`", "1:5"},
      {"[u8; ]", "unexpected end of input, expected expression", "1:6"},
      {"fn(u8,, u8)", "expected type", "1:7"},
      {"match", "expected type, found keyword `match`", "1:1"},
      {"'a", "expected type, found lifetime", "1:1"},
      {"Box<('a) + Send>", "expected type, found lifetime", "1:6"},
      {"impl", "at least one trait must be specified", "1:1"},
      {"dyn", "at least one trait is required for an object type", "1:1"},
      {"extern 1 fn()", "non-string ABI literal", "1:8"},
      {"for fn()", "expected `<`", "1:5"},
      {"m!x", "expected one of `(`, `[`, or `{`", "1:3"},
  };
  testing::expect_errors(cases, type);
}

// Nesting within the budget parses; far past it, every form ends in the
// budget's error instead of exhausting the stack.
TEST(Types, DepthBudget) {
  struct Nested {
    const char* name;
    const char* open;
    const char* close;
  };
  // `close` is empty for the prefix forms. At depth 2 the generics row gives `V<V<u8>>` and the
  // qualified row `<<u8 as T>::X as T>::X`.
  const Nested forms[] = {
      {"parentheses", "(", ")"}, {"references", "&", ""},        {"generics", "V<", ">"},
      {"slices", "[", "]"},      {"fn returns", "fn() -> ", ""}, {"qualified", "<", " as T>::X"},
  };
  for (const Nested& form : forms) {
    SCOPED_TRACE(form.name);
    // The two depths only bracket the budget: it may move between them without touching this test.
    for (size_t depth : {size_t{60}, size_t{100000}}) {
      const std::string text = repeat(form.open, depth) + "u8" + repeat(form.close, depth);
      const auto outcome = testing::parse(text, type);
      if (depth == 60) {
        EXPECT_TRUE(outcome.ok) << outcome.error;
      } else {
        // Only the message is compared; the position where the budget runs out is left open.
        EXPECT_EQ(outcome.error, "nesting too deep");
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
