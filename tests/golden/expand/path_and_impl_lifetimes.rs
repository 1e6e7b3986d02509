// golden: tokens
#[quorvel]
async fn f<'a>(a: &u8, it: Iter<'_, u8>, w: Wrapper<'a>, b: Box<dyn Tr + '_>, g: impl Fn(&u8) -> u8, p: *const impl Tr) {}
