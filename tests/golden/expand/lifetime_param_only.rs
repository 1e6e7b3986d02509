#[quorvel]
async fn f<'a>(x: Wrapper<'a>) {}
