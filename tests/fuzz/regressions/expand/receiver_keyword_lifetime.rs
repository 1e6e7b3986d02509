    #[quorvel]
    async fn clear(&'mut self) {
        self.dense.clear();
    }
