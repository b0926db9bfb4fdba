"""The benchmark: drives the built editor through its port. Run it with scripts/bench."""
