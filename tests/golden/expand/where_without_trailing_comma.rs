#[quorvel]
async fn f<T>(x: T)
where
    T: Clone
{
}
