#[quorvel]async fn f() -> u8 {#![ l(Sync)]
async fnOf(x: &u8) _{ 1
}
}
