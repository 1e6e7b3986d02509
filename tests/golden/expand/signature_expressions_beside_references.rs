// golden: tokens
#[quorvel]
async fn f(#[k = 0 as *const &u8] e: &u8, w: Width<{ let r: &u8 = &3; *r as usize }>, d: &[&u8; { 1 }]) {}
