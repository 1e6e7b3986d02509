#[quorvel]
/// Counts down.
#[must_use]
/** More. */
async fn count(n: u32) -> u32 {
    n
}
