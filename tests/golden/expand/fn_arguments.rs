#[quorvel]
async fn f(f: impl Fn(&u8) -> &u8, g: Box<dyn Fn(&u8)>, h: fn(&u8)) {}
