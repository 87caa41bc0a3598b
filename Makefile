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
	@QT_QPA_PLATFORM=offscreen $(BUILD)/tests/app/main_window_pictures $(BUILD)/screenshots

clean:
	rm -rf $(BUILD) build-asan build-tsan

# Fuzzing the WAVE reader, the cue sheet reader and the readers of stored
# settings (effect blocks, shapes, curve profiles) with libFuzzer under
# AddressSanitizer: make fuzz-wave SECONDS=600, likewise fuzz-cue, fuzz-settings.
SECONDS ?= 600
FUZZ_BUILD := build-fuzz
.PHONY: fuzz-build fuzz-wave fuzz-cue fuzz-settings
fuzz-build: deps
	@if [ ! -f $(FUZZ_BUILD)/build.ninja ]; then CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREVAN_SANITIZE=address -DOSTREVAN_FUZZ=ON \
		-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link $(CMAKE_ARGS); fi
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target wave_fuzz cue_sheet_fuzz settings_fuzz
	@/usr/bin/python3 tests/fuzz/make_seeds.py $(FUZZ_BUILD)/seeds-wave $(FUZZ_BUILD)/seeds-cue
fuzz-wave: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/corpus-wave
	$(FUZZ_BUILD)/tests/fuzz/wave_fuzz -max_total_time=$(SECONDS) -timeout=10 -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/ \
		$(FUZZ_BUILD)/corpus-wave $(FUZZ_BUILD)/seeds-wave
fuzz-cue: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/corpus-cue
	$(FUZZ_BUILD)/tests/fuzz/cue_sheet_fuzz -max_total_time=$(SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/ \
		$(FUZZ_BUILD)/corpus-cue $(FUZZ_BUILD)/seeds-cue
fuzz-settings: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/corpus-settings
	$(FUZZ_BUILD)/tests/fuzz/settings_fuzz -max_total_time=$(SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/ \
		$(FUZZ_BUILD)/corpus-settings
