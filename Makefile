# make run / make test work on a fresh Debian 12 machine: missing packages
# are installed first, then CMake configures with Ninja into build/.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
GENERATOR  := -G Ninja
CMAKE_ARGS ?=

.PHONY: all deps build run run-check test test-asan test-tsan bench clean package

all: build

deps:
	@scripts/install-deps

# Configures build folder $(1) with the arguments $(2) and CMAKE_ARGS, with
# $(3) before cmake (compilers), unless it was configured with the same
# ones: they are kept in $(1)/configure-args. Other arguments configure it
# afresh, so that an option left out does not linger in the cache.
shell_quoted = '$(subst ','\'',$(strip $(1)))'
define configure
	@args=$(call shell_quoted,$(3) $(GENERATOR) $(2) $(CMAKE_ARGS)); \
	if [ ! -f $(1)/build.ninja ] || [ "$$(cat $(1)/configure-args 2>/dev/null)" != "$$args" ]; then \
		rm -f $(1)/configure-args; \
		fresh=; [ -f $(1)/CMakeCache.txt ] && fresh=--fresh; \
		$(3) cmake $$fresh -S . -B $(1) $(GENERATOR) $(2) $(CMAKE_ARGS) && printf '%s\n' "$$args" >$(1)/configure-args; \
	fi
endef

define configure_and_build
	$(call configure,$(1),$(2))
	@cmake --build $(1) -j $(JOBS)
endef

build: deps
	$(call configure_and_build,$(BUILD),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE))

# Without a display the editor cannot start: say so before building.
run-check:
	@scripts/run-editor --check-display

run: run-check
	@$(MAKE) --no-print-directory build
	@scripts/run-editor $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Debian packages into $(BUILD): ostrevan (the programs and their data),
# ostrevan-examples (the example plug-in modules) and ostrevan-dev (the
# plug-in interfaces), with dependencies read from the binaries.
package: build
	@cd $(BUILD) && cpack --config CPackConfig.cmake

# The Slurm array script of docs/batch.md on a single-node Slurm cluster
# started for the test (not part of make test): installs slurm-wlm and munge
# when missing, and stops all it started.
.PHONY: test-cluster
test-cluster: build
	@scripts/test-cluster $(BUILD)

test-asan: deps
	$(call configure_and_build,build-asan,-DCMAKE_BUILD_TYPE=Debug -DOSTREVAN_SANITIZE=address)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	$(call configure_and_build,build-tsan,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREVAN_SANITIZE=thread)
	@cd build-tsan && ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/run-benchmarks $(BUILD)

.PHONY: screenshots
# A picture of a sound window (stereo sound, selection, cues, axes), one of
# every visual on a test signal, and the main window with the control window
# and its visuals while a sound plays, drawn on Qt's offscreen platform into
# $(BUILD)/screenshots/.
screenshots: build
	@mkdir -p $(BUILD)/screenshots
	@QT_QPA_PLATFORM=offscreen $(BUILD)/tests/soundwindow/soundwindow_screenshot $(BUILD)/screenshots/sound-window.png
	@QT_QPA_PLATFORM=offscreen $(BUILD)/tests/app/main_window_pictures $(BUILD)/screenshots
	@QT_QPA_PLATFORM=offscreen $(BUILD)/tests/visuals/visual_pictures $(BUILD)/screenshots
	@QT_QPA_PLATFORM=offscreen $(BUILD)/tests/app/control_window_picture $(BUILD)/screenshots

clean:
	rm -rf $(BUILD) build-asan build-tsan

# Fuzzing the WAVE reader, the cue sheet reader and the readers of stored
# settings (effect blocks, shapes, curve profiles) with libFuzzer under
# AddressSanitizer: make fuzz-wave SECONDS=600, likewise fuzz-cue, fuzz-settings,
# and the other file types' readers: fuzz-aiff, fuzz-au, fuzz-voc, fuzz-vox,
# fuzz-sds, fuzz-smp, fuzz-mat, fuzz-xac (extended audio), fuzz-flac, fuzz-text
# (numerical text files), fuzz-raw-options (stored raw options) and
# fuzz-journal (the journals of unsaved sounds), fuzz-expression (formulas of
# the expression evaluator); fuzz-mp3 below.
SECONDS ?= 600
FUZZ_BUILD := build-fuzz
FUZZ_CMAKE_ARGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREVAN_SANITIZE=address -DOSTREVAN_FUZZ=ON \
	-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
TYPE_FUZZERS := aiff au voc vox sds smp mat xac flac
TYPE_FUZZ_TARGETS := $(addsuffix _fuzz,$(TYPE_FUZZERS))
.PHONY: fuzz-build fuzz-wave fuzz-cue fuzz-settings fuzz-text fuzz-raw-options fuzz-journal fuzz-expression $(addprefix fuzz-,$(TYPE_FUZZERS))
fuzz-build: deps
	$(call configure,$(FUZZ_BUILD),$(FUZZ_CMAKE_ARGS),CC=clang CXX=clang++)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target wave_fuzz cue_sheet_fuzz settings_fuzz text_fuzz raw_options_fuzz journal_fuzz expression_fuzz $(TYPE_FUZZ_TARGETS)
	@/usr/bin/python3 tests/fuzz/make_seeds.py $(FUZZ_BUILD)/seeds-wave $(FUZZ_BUILD)/seeds-cue $(FUZZ_BUILD)/seeds-
	@/usr/bin/python3 tests/fuzz/make_text_seeds.py $(FUZZ_BUILD)/seeds-text $(FUZZ_BUILD)/seeds-raw-options
	@/usr/bin/python3 tests/fuzz/make_journal_seeds.py $(FUZZ_BUILD)/seeds-journal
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
$(addprefix fuzz-,$(TYPE_FUZZERS)): fuzz-%: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/corpus-$*
	$(FUZZ_BUILD)/tests/fuzz/$*_fuzz -max_total_time=$(SECONDS) -timeout=10 -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/$*- \
		$(FUZZ_BUILD)/corpus-$* $(FUZZ_BUILD)/seeds-$*
fuzz-text: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/corpus-text
	$(FUZZ_BUILD)/tests/fuzz/text_fuzz -max_total_time=$(SECONDS) -timeout=10 -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/ \
		$(FUZZ_BUILD)/corpus-text $(FUZZ_BUILD)/seeds-text
fuzz-raw-options: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/corpus-raw-options
	$(FUZZ_BUILD)/tests/fuzz/raw_options_fuzz -max_total_time=$(SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/ \
		$(FUZZ_BUILD)/corpus-raw-options $(FUZZ_BUILD)/seeds-raw-options
fuzz-journal: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/corpus-journal
	$(FUZZ_BUILD)/tests/fuzz/journal_fuzz -max_total_time=$(SECONDS) -timeout=10 -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/journal- \
		$(FUZZ_BUILD)/corpus-journal $(FUZZ_BUILD)/seeds-journal
fuzz-expression: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/corpus-expression $(FUZZ_BUILD)/seeds-expression
	@printf 'sin(2*pi*f*t)' > $(FUZZ_BUILD)/seeds-expression/sine
	@printf 'wave(n-1)*0.5+rand(0.1)' > $(FUZZ_BUILD)/seeds-expression/feedback
	@printf -- '-2^3^2%%(1<x)>limit(wave1(N-n))' > $(FUZZ_BUILD)/seeds-expression/operators
	$(FUZZ_BUILD)/tests/fuzz/expression_fuzz -max_total_time=$(SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/expression- \
		$(FUZZ_BUILD)/corpus-expression $(FUZZ_BUILD)/seeds-expression

# The MP3 frame scan, ID3 readers and MP3 files: make fuzz-mp3 SECONDS=600.
.PHONY: fuzz-mp3
fuzz-mp3: deps
	$(call configure,$(FUZZ_BUILD),$(FUZZ_CMAKE_ARGS),CC=clang CXX=clang++)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target mp3_fuzz
	@/usr/bin/python3 tests/fuzz/make_mp3_seeds.py $(FUZZ_BUILD)/seeds-mp3
	@mkdir -p $(FUZZ_BUILD)/corpus-mp3
	$(FUZZ_BUILD)/tests/fuzz/mp3_fuzz -max_total_time=$(SECONDS) -timeout=10 -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/mp3- \
		$(FUZZ_BUILD)/corpus-mp3 $(FUZZ_BUILD)/seeds-mp3

# Cue sheets of CD images: make fuzz-cue-image SECONDS=600.
.PHONY: fuzz-cue-image
fuzz-cue-image: deps
	$(call configure,$(FUZZ_BUILD),$(FUZZ_CMAKE_ARGS),CC=clang CXX=clang++)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target cue_image_fuzz
	@mkdir -p $(FUZZ_BUILD)/seeds-cue-image $(FUZZ_BUILD)/corpus-cue-image
	@printf '\x10\x27FILE "d.bin" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 03:08:00\n  INDEX 01 03:08:40\n' \
		> $(FUZZ_BUILD)/seeds-cue-image/two-tracks
	@printf '\xdc\x05REM SESSION 01\nFILE d.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nREM SESSION 02\nTRACK 02 MODE1/2352\nINDEX 01 00:10:00\n' \
		> $(FUZZ_BUILD)/seeds-cue-image/enhanced
	$(FUZZ_BUILD)/tests/fuzz/cue_image_fuzz -max_total_time=$(SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/cue-image- \
		$(FUZZ_BUILD)/corpus-cue-image $(FUZZ_BUILD)/seeds-cue-image

# What drives and track database servers answer: make fuzz-disc-answers SECONDS=600.
.PHONY: fuzz-disc-answers
fuzz-disc-answers: deps
	$(call configure,$(FUZZ_BUILD),$(FUZZ_CMAKE_ARGS),CC=clang CXX=clang++)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target disc_answers_fuzz
	@mkdir -p $(FUZZ_BUILD)/seeds-disc-answers $(FUZZ_BUILD)/corpus-disc-answers
	@printf '\x04200 rock 15021a03 Artist / Album\n' > $(FUZZ_BUILD)/seeds-disc-answers/query
	@printf '\x04211 close matches\nrock 15021a03 A / B\nblues 15021a04 C / D\n.\n' > $(FUZZ_BUILD)/seeds-disc-answers/inexact
	@printf '\x05\x03210 rock 15021a03\nDTITLE=Artist / Album\nDYEAR=1999\nTTITLE0=One\nTTITLE1=Two\n.\n' > $(FUZZ_BUILD)/seeds-disc-answers/entry
	@printf '\x06gnudb.gnudb.org:8880/~cddb/cddb.cgi' > $(FUZZ_BUILD)/seeds-disc-answers/address
	@printf '\x07\x05HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n210 ok\r\n.' > $(FUZZ_BUILD)/seeds-disc-answers/http
	@printf '\x00\x00\x1a\x01\x03\x00\x10\x01\x00\x00\x00\x02\x00\x00\x10\x02\x00\x00\x03\x08\x28\x00\x10\xaa\x00\x00\x08\x58\x00' > $(FUZZ_BUILD)/seeds-disc-answers/toc
	$(FUZZ_BUILD)/tests/fuzz/disc_answers_fuzz -max_total_time=$(SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/disc-answers- \
		$(FUZZ_BUILD)/corpus-disc-answers $(FUZZ_BUILD)/seeds-disc-answers

# The rename records of killed saves: make fuzz-rename-records SECONDS=600.
.PHONY: fuzz-rename-records
fuzz-rename-records: deps
	$(call configure,$(FUZZ_BUILD),$(FUZZ_CMAKE_ARGS),CC=clang CXX=clang++)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target rename_record_fuzz
	@mkdir -p $(FUZZ_BUILD)/seeds-rename-records $(FUZZ_BUILD)/corpus-rename-records
	@printf '1234\000/music/ovtAb12cd.tmp\000/music/take.wav\000' > $(FUZZ_BUILD)/seeds-rename-records/whole
	@printf -- '-1\000/music/ovtAb12cd.tmp\000\000' > $(FUZZ_BUILD)/seeds-rename-records/no-target
	$(FUZZ_BUILD)/tests/fuzz/rename_record_fuzz -max_total_time=$(SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/rename-records- \
		$(FUZZ_BUILD)/corpus-rename-records $(FUZZ_BUILD)/seeds-rename-records

# A stored step list's steps: make fuzz-stored-steps SECONDS=600.
.PHONY: fuzz-stored-steps
fuzz-stored-steps: deps
	$(call configure,$(FUZZ_BUILD),$(FUZZ_CMAKE_ARGS),CC=clang CXX=clang++)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target stored_steps_fuzz
	@/usr/bin/python3 tests/fuzz/make_step_seeds.py $(FUZZ_BUILD)/seeds-stored-steps
	@mkdir -p $(FUZZ_BUILD)/corpus-stored-steps
	$(FUZZ_BUILD)/tests/fuzz/stored_steps_fuzz -max_total_time=$(SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/stored-steps- \
		$(FUZZ_BUILD)/corpus-stored-steps $(FUZZ_BUILD)/seeds-stored-steps

# The settings blocks of the built-in visuals: make fuzz-visual-settings SECONDS=600.
.PHONY: fuzz-visual-settings
fuzz-visual-settings: deps
	$(call configure,$(FUZZ_BUILD),$(FUZZ_CMAKE_ARGS),CC=clang CXX=clang++)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target visual_settings_fuzz
	@mkdir -p $(FUZZ_BUILD)/corpus-visual-settings $(FUZZ_BUILD)/seeds-visual-settings
	@/usr/bin/python3 -c "import struct,sys; d=sys.argv[1]; \
		open(d+'/level','wb').write(b'\x00'+struct.pack('<iBff',2,1,0.83,0.5)); \
		open(d+'/wave','wb').write(b'\x01'+struct.pack('<i4B',2,1,0,0,1)); \
		open(d+'/range','wb').write(b'\x02'+struct.pack('<iBBii',2,1,1,1000,5000)); \
		open(d+'/scheme','wb').write(b'\x03'+struct.pack('<ii',1,3)); \
		open(d+'/bulge','wb').write(b'\x04'+struct.pack('<iiB',1,2,1))" $(FUZZ_BUILD)/seeds-visual-settings
	$(FUZZ_BUILD)/tests/fuzz/visual_settings_fuzz -max_total_time=$(SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/visual-settings- \
		$(FUZZ_BUILD)/corpus-visual-settings $(FUZZ_BUILD)/seeds-visual-settings
