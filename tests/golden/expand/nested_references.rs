#[quorvel]
async fn f(a: &&u8, b: &Vec<&u8>, c: Vec<&u8>, d: (&u8, [&u8; 2])) {}
