#[quorvel]
async fn f<'a, T, 'b, const N: usize>(x: &'a T, y: &'b [u8; N], z: &u8) {}
