// `-> !` becomes `Output = !`, which is unstable; the ways around are in
// never_fixed.rs.
use quorvel::quorvel;

#[quorvel]
pub async fn serve(n: u64) -> ! {
    serve(n + 1).await
}
