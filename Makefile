# Two entry points for people: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps frontend host run test test-unit test-host test-e2e typecheck install bench clean

deps:
	bash scripts/install-deps.sh

frontend: deps
	npm run build

host: frontend
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: host
	$(BUILD_DIR)/host/ormex

typecheck: deps
	npm run typecheck

test-unit: deps
	npx vitest run

test-host: host
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-e2e: host
	bash scripts/test-e2e.sh $(BUILD_DIR)

test: deps
	$(MAKE) typecheck
	$(MAKE) test-unit
	$(MAKE) test-host
	$(MAKE) test-e2e

install: host
	cmake --install $(BUILD_DIR)

bench: host
	bash scripts/bench.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) dist
