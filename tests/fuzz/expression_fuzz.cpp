// Formulas come from the user and from stored presets: the compiler must
// refuse what is not a formula with a code and a position inside the text,
// and what it accepts must run on its preallocated stack.
#include "tools/expression.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// A sound of a ramp that keeps what is written, for wave references.
class RampWave final : public ExpressionWave {
public:
    double sample(int64_t k, int channel) override { return k >= 0 && k < 64 ? written_[k] + channel : 0.0; }
    bool store(int64_t k, int, double value) override
    {
        if (k < 0 || k >= 64)
            return false;
        written_[k] = value;
        return true;
    }

private:
    double written_[64] = {};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Expression expression;
    int code = expression.compile(text);
    if (code != 0) {
        if (expression.errorPosition() > text.size())
            __builtin_trap();
        return 0;
    }
    RampWave destination, other;
    if (expression.prepare(&destination, {&other}, 2, 64) != 0)
        return 0;
    expression.evaluate(64);
    return 0;
}
