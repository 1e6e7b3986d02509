//! Returns its item: the cost of a proc-macro call itself.
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn quorvel(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
