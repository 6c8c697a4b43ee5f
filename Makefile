# Thin front end: `make run` builds and starts the tool, `make test` builds and runs every test.
.PHONY: run test bench fuzz deps clean

run:
	bash scripts/run.sh

test:
	bash scripts/test.sh

bench:
	bash scripts/bench.sh

fuzz:
	bash scripts/fuzz.sh 3600

deps:
	bash scripts/install-deps.sh

clean:
	rm -rf build build-test build-asan build-fuzz build-bench
