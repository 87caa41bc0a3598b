# make run / make test work on a fresh Debian 12 machine: missing packages
# are installed first, then CMake configures with Ninja into build/.
BUILD      ?= build
JOBS       ?= $(shell nproc)
GENERATOR  := -G Ninja
CMAKE_ARGS ?=

.PHONY: all deps build run test test-asan test-tsan bench clean

all: build

deps:
	@scripts/install-deps

define configure_and_build
	@if [ ! -f $(1)/build.ninja ]; then cmake -S . -B $(1) $(GENERATOR) $(2) $(CMAKE_ARGS); fi
	@cmake --build $(1) -j $(JOBS)
endef

build: deps
	$(call configure_and_build,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo)

run: build
	@scripts/run-editor $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	$(call configure_and_build,build-asan,-DCMAKE_BUILD_TYPE=Debug -DOSTREVAN_SANITIZE=address)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	$(call configure_and_build,build-tsan,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREVAN_SANITIZE=thread)
	@cd build-tsan && ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/run-benchmarks $(BUILD)

.PHONY: screenshots
# A picture of a sound window (stereo sound, selection, cues, axes), drawn on
# Qt's offscreen platform into $(BUILD)/screenshots/.
screenshots: build
	@mkdir -p $(BUILD)/screenshots
	@QT_QPA_PLATFORM=offscreen $(BUILD)/tests/soundwindow/soundwindow_screenshot $(BUILD)/screenshots/sound-window.png

clean:
	rm -rf $(BUILD) build-asan build-tsan
