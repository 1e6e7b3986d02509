#[quorvel]
async fn f(
    g: for<'x> fn(&'x u8) -> &'x u8,
    h: Box<dyn for<'y> Fn(&'y u8) + Send>,
    i: impl for<'z> Fn(&'z u8, &u8),
) {}
