//! The host side of the C boundary: one `qv_expand` call per use of the
//! attribute, with both input streams laid out flat for the core (`input`;
//! the fn's body is not sent, but for its braces and inner attributes), the
//! input trees kept by entry for the output to reuse (`store`), and the
//! core's output built back into the compiler's tokens inside the sink
//! (`output`).

mod ffi;
mod input;
mod output;
mod store;

use proc_macro::{Span, TokenStream};
use std::ffi::c_void;
use std::panic::{self, AssertUnwindSafe};

/// Runs the core on the attribute's arguments and item.
pub fn expand(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut input = input::InputLayout::new();
    let mut store = store::Store::new(Span::call_site());
    let args_len = input.lay_out(args, &mut store);
    let item_len = input.lay_out_item(item, &mut store);

    let raw = ffi::qv_input {
        tokens: input.tokens.as_ptr(),
        args_len,
        item_len,
        text: input.text.as_ptr().cast(),
        text_len: input.text.len(),
        call_site: store::CALL_SITE,
    };
    let mut answer = Answer {
        store: &mut store,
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

/// What the core answered, turned into a stream inside the sink.
enum Failure {
    Panic(String),
    PanicNoText,
    Malformed(String),
}

struct Answer<'a> {
    store: &'a mut store::Store,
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
            ffi::QV_OK => output::rebuild(answer.store, tokens, text).map_err(Failure::Malformed),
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
