@IMPORT@

@ATTRIBUTE@
pub async fn depth(n: u32, label: &str) -> usize {
    if n == 0 {
        label.len()
    } else {
        Box::pin(depth(n - 1, label)).await + 1
    }
}
