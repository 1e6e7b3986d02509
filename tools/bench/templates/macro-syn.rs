//! Parses the item as a full `syn::ItemFn` and prints it back with quote.
use proc_macro::TokenStream;
use quote::ToTokens;

#[proc_macro_attribute]
pub fn quorvel(_args: TokenStream, item: TokenStream) -> TokenStream {
    let function = syn::parse_macro_input!(item as syn::ItemFn);
    function.into_token_stream().into()
}
