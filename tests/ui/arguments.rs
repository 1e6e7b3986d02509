use quorvel::quorvel;

#[quorvel(?Sync)]
async fn a1() {}

#[quorvel(Send)]
async fn a2() {}

#[quorvel(sync)]
async fn a3() {}

#[quorvel(r#Sync)]
async fn a4() {}

#[quorvel(?Send ?Send)]
async fn a5() {}

#[quorvel(,)]
async fn a6() {}

#[quorvel(Sync,,)]
async fn a7() {}

#[quorvel(?)]
async fn a8() {}

#[quorvel(?Send, ?Send)]
async fn a9() {}

#[quorvel(Sync, Sync)]
async fn a10() {}

#[quorvel(Sync, ?Send, Sync)]
async fn a11() {}

#[quorvel(?Send, Sync, Sync)]
async fn a12() {}

#[quorvel(Sync ?Send)]
async fn a13() {}

#[quorvel(?Send, 1)]
async fn a14() {}
