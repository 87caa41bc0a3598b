// Prints filter designs as text, one section a line: the numerator, then the
// denominator with its leading 1, for comparison with scipy.
//
//   filter_probe pass ORDER FREQUENCY HIGH   HIGH 1 for high-pass
//   filter_probe band ORDER F1 F2 PASS       PASS 1 for band-pass
//   filter_probe peak CENTRE WIDTH GAIN_DB
#include "dsp/butterworth.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

double number(const char* text)
{
    double value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

template <int Order> void print(const std::vector<Butterworth::Section<Order>>& sections)
{
    for (const auto& section : sections) {
        for (double b : section.b)
            std::printf("%.17g ", b);
        for (double a : section.a)
            std::printf("%.17g ", a);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string kind = argc > 1 ? argv[1] : "";
    if (kind == "pass" && argc == 5) {
        print(Butterworth::passDesign(static_cast<int>(number(argv[2])), number(argv[3]), number(argv[4]) != 0));
    } else if (kind == "band" && argc == 6) {
        print(Butterworth::bandDesign(
            static_cast<int>(number(argv[2])), number(argv[3]), number(argv[4]), number(argv[5]) != 0));
    } else if (kind == "peak" && argc == 5) {
        print(std::vector { Butterworth::peakingSection(number(argv[2]), number(argv[3]), number(argv[4])) });
    } else {
        std::fputs("usage: filter_probe pass ORDER F HIGH | band ORDER F1 F2 PASS | peak CENTRE WIDTH GAIN\n", stderr);
        return 2;
    }
    return 0;
}
