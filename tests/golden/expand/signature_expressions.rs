#[quorvel]
async fn lens(b: [u8; { let r: &u8 = &0; *r as usize }], c: [u8; { const fn inner(z: &u8) -> usize { 1 } inner(&0) }]) {}
