# Thin front end: `make run` builds and starts the tool, `make test` builds and runs every test.
.PHONY: run test deps clean

run:
	bash scripts/run.sh

test:
	bash scripts/test.sh

deps:
	bash scripts/install-deps.sh

clean:
	rm -rf build build-test
