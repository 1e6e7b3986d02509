@IMPORT@

@ATTRIBUTE@
async fn depth(n: u32, label: &str) -> usize {
    if n == 0 {
        label.len()
    } else {
        Box::pin(depth(n - 1, label)).await + 1
    }
}

#[tokio::main]
async fn main() {
    let handle = tokio::spawn(async { depth(3, "tokio").await });
    println!("{}", handle.await.unwrap());
}
