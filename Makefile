# make run   installs what is missing, builds and starts the application
# make test  installs what is missing, builds and runs every test suite
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: deps build run test test-host test-asan test-web test-e2e test-desktop clean

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-app.sh $(BUILD)

test: build
	@BUILD=$(BUILD) JOBS=$(JOBS) scripts/run-tests.sh

test-host: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPARLOWEN_SANITIZE=ON -DPARLOWEN_WEB=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-web: deps
	npm run --silent typecheck
	npx vitest run

test-e2e: build
	flock /tmp/parlowen-8027.lock node --test --test-concurrency=1 tests/e2e/

test-desktop: build
	@flock /tmp/parlowen-8027.lock scripts/with-display.sh node --test --test-concurrency=1 tests/desktop/

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) dist
