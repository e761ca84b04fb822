# Shortcuts for the scripts in scripts/: "make run" builds and starts the lexicon,
# "make test" builds and runs every test (what CI runs), "make bench" and "make fuzz"
# run the benchmarks and the fuzz targets.
.PHONY: run test bench fuzz

run:
	scripts/run

test:
	scripts/test

bench:
	scripts/bench

fuzz:
	scripts/fuzz
