use quorvel::quorvel;

pub trait Visit {
    #[quorvel]
    async fn visit(&self);

    #[quorvel(?Send)]
    async fn visit_all(&self, depth: u32) -> u32;
}

#[quorvel]
async fn free(x: u8);
