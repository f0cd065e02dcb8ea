# Two entry points for people: `make run` and `make test`. Both install what is
# missing first (scripts/install-deps.sh: apt-get as root or through sudo, npm ci).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Product site and outside services' base addresses, for the host and the front end alike.
BUILD_SETTINGS ?= host/manifest/build_settings.json
PREFIX ?= /usr/local
SETTINGS_PATH := $(abspath $(BUILD_SETTINGS))

.PHONY: deps frontend host run test test-unit test-host test-e2e typecheck install bench clean

deps:
	bash scripts/install-deps.sh

frontend: deps
	ORMEX_BUILD_SETTINGS=$(SETTINGS_PATH) npm run build

host: frontend
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DORMEX_BUILD_SETTINGS=$(SETTINGS_PATH) \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX)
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

# The binary, the desktop entry (the zozaredu:// handler) and the icons under $(PREFIX).
install: host
	cmake --install $(BUILD_DIR)

bench: host
	bash bench/startup/run.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) dist
