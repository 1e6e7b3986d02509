#[quorvel]
pub(crate) const async unsafe extern "C" fn f() {}
