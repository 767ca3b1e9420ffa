# make run   - install what is missing, build everything against a local stand-in
#              of the web service, start the application (the stand-in stops with it)
# make test  - the same install and build, then every suite
# make bench - benchmarks (figures only; not part of make test)
# make install - install the executable and its icon, register the sign-in link scheme

BUILD ?= build
PREFIX ?= $(HOME)/.local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
EXE := $(BUILD)/tessolane-screenwriting
# Test builds talk to this address, where the end-to-end scenarios that need
# the web service start its stand-in (tests/service).
E2E_SERVICE_URL ?= http://127.0.0.1:41789

.PHONY: all deps frontend host run test test-host test-frontend test-e2e bench install clean

all: host

deps:
	@scripts/install-deps.sh

frontend: deps
	npm run --silent build

host: frontend
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: deps
	@JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" scripts/run.sh $(BUILD)

test test-e2e: export TSL_SERVICE_URL = $(E2E_SERVICE_URL)

test: host
	$(MAKE) --no-print-directory test-host test-frontend test-e2e

test-host:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-frontend:
	npx vitest run

test-e2e:
	@if [ -x tests/e2e/run.sh ]; then tests/e2e/run.sh $(EXE); else echo "no end-to-end suite yet"; fi

bench: host
	scripts/bench.sh $(BUILD)

install: host
	cmake --install $(BUILD) --prefix $(PREFIX)
	scripts/install-desktop-entry.sh $(PREFIX)

clean:
	rm -rf $(BUILD) dist
