use quorvel::quorvel;

pub struct S;

impl S {
    #[quorvel]
    async fn late(x: u8, &self) {}

    #[quorvel]
    async fn twice(&self, self) {}

    #[quorvel]
    async fn late_mut(x: u8, y: u8, &mut self) -> u8 {
        x + y
    }
}
