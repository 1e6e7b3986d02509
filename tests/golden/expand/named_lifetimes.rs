// golden: tokens
#[quorvel]
async fn f<'a>(x: &'a u8, y: &'a u8, z: &u8) {}
