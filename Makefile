# Two entry points for people: `make run` and `make test`. Both install what is
# missing first (scripts/install-deps.sh: apt-get as root or through sudo, npm ci).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Product site and outside services' base addresses, for the host and the front end alike.
BUILD_SETTINGS ?= host/manifest/build_settings.json
PREFIX ?= /usr/local
SETTINGS_PATH := $(abspath $(BUILD_SETTINGS))

.PHONY: deps frontend host run test test-unit test-host test-sanitize test-tsan test-e2e typecheck install bench clean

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

# The host's GoogleTest suites built with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of their own; any finding fails.
SANITIZE_DIR ?= build-asan
HOST_TEST_SUITES := common_tests commands_tests platform_tests desktop_tests manifest_tests app_tests
SANITIZER_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$(abspath host/tests/lsan.supp) \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DORMEX_SANITIZE=ON -DORMEX_BUILD_SETTINGS=$(SETTINGS_PATH)
	$(SANITIZER_ENV) cmake --build $(SANITIZE_DIR) -j $(JOBS) --target $(HOST_TEST_SUITES)
	cd $(SANITIZE_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The host's suites that run threads, built with ThreadSanitizer in a build
# folder of their own; any report fails (suppressions for system libraries
# only, in host/tests/tsan.supp). Run with address randomisation off where
# that is allowed: the wide randomisation of newer kernels can land a mapping
# where TSan keeps its shadow memory.
TSAN_DIR ?= build-tsan
TSAN_SUITES := platform_tests commands_tests app_tests
# GLib's slice allocator hands memory between threads through locks TSan
# cannot see; plain malloc it sees.
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(abspath host/tests/tsan.supp) \
  G_SLICE=always-malloc
NO_ASLR := $(shell setarch $$(uname -m) -R true 2>/dev/null && echo setarch $$(uname -m) -R)
empty :=
space := $(empty) $(empty)

test-tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMEX_TSAN=ON -DORMEX_BUILD_SETTINGS=$(SETTINGS_PATH)
	$(TSAN_ENV) $(NO_ASLR) cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_SUITES)
	cd $(TSAN_DIR) && $(TSAN_ENV) $(NO_ASLR) ctest --output-on-failure -j $(JOBS) -L '^($(subst $(space),|,$(TSAN_SUITES)))$$'

test-e2e: host
	bash scripts/test-e2e.sh $(BUILD_DIR)

test: deps
	$(MAKE) typecheck
	$(MAKE) test-unit
	$(MAKE) test-host
	$(MAKE) test-sanitize
	$(MAKE) test-tsan
	$(MAKE) test-e2e

# The binary, the desktop entry (the zozaredu:// handler) and the icons under $(PREFIX).
install: host
	cmake --install $(BUILD_DIR)

bench: host
	bash bench/startup/run.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) dist
