// Shows an effect's settings block in hex, so that scripts can compare it
// with blocks packed by other tools.
//
//   effect_settings_probe write LOCATION
//       prints "written HEX" or "failed HEX": what a new effect writes.
//   effect_settings_probe read LOCATION [--save PRESET] < HEX
//       hands the block to a new effect and prints "ok", "refused" or
//       "raised", a space, and the block the effect writes afterwards. With
//       --save, an accepted block is also stored as that preset.
#include "config/chains.h"
#include "config/on_demand_store.h"
#include "config/presets.h"
#include "config/settings_stream.h"
#include "effects/effect_manager.h"
#include "engine/engine_context.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string hexOf(const unsigned char* bytes, int count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::optional<std::vector<unsigned char>> bytesOf(const std::string& text)
{
    auto value = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            digits += c;
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        int high = value(digits[i]), low = value(digits[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

// "written"/"failed" and the bytes written; a write that raises shows as failed.
std::string written(Ofx::Effect& effect)
{
    SettingsWriter stream;
    bool succeeded = false;
    try {
        succeeded = effect.WriteConfig(stream);
    } catch (const Obase::ConfigException&) {
    }
    return std::string(succeeded ? "written " : "failed ") + hexOf(stream.data(), stream.size());
}

int usage()
{
    std::fputs("usage: effect_settings_probe write LOCATION\n"
               "       effect_settings_probe read LOCATION [--save PRESET] < HEX\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    std::string mode = argv[1];
    std::string savedAs;
    if (mode == "read" && argc == 5 && std::string(argv[3]) == "--save")
        savedAs = argv[4];
    else if (argc != 3 || (mode != "write" && mode != "read"))
        return usage();

    // Presets go to the user's store, as the programs keep them.
    EngineContext engine(userStoreOnDemand(), {});
    Ofx::Effect* effect = createEffect(engine.plugins().effects.modules(), splitEffectLocation(argv[2]));
    if (!effect) {
        std::fprintf(stderr, "no effect at %s\n", argv[2]);
        return 1;
    }
    int status = 0;
    if (mode == "write") {
        std::printf("%s\n", written(*effect).c_str());
    } else {
        std::string text(std::istreambuf_iterator<char>(std::cin), {});
        auto block = bytesOf(text);
        if (!block) {
            std::fputs("the input is not hex\n", stderr);
            effect->Release();
            return 2;
        }
        SettingsReader stream(block->data(), static_cast<int>(block->size()));
        const char* outcome = "refused";
        try {
            if (effect->ReadConfig(stream))
                outcome = "ok";
        } catch (const Obase::ConfigException&) {
            outcome = "raised";
        }
        std::string after = written(*effect);
        std::printf("%s %s\n", outcome, after.substr(after.find(' ') + 1).c_str());
        if (!savedAs.empty() && (std::string(outcome) != "ok" || !savePreset(engine.settings(), effectPresetGroup, *effect, savedAs))) {
            std::fprintf(stderr, "the preset %s was not saved\n", savedAs.c_str());
            status = 1;
        }
    }
    effect->Release();
    return status;
}
