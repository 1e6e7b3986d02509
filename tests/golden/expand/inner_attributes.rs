// golden: tokens
#[quorvel]
#[inline]
pub async fn fib(n: u32) -> u64 {
    #![allow(dead_code)]
    #![allow(unused_variables)]
    let x = n;
    x as u64
}
