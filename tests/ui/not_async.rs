use quorvel::quorvel;

#[quorvel]
fn plain() {}

// The item is read first: its error wins over the bad arguments.
#[quorvel(Foo)]
fn with_bad_arguments() {}

#[quorvel(?Send, Sync)]
pub unsafe extern "C" fn qualified() {}

pub struct S;

impl S {
    #[quorvel]
    pub fn method(&self) -> u8 {
        0
    }
}
