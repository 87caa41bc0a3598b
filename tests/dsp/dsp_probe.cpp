// Runs the transforms on float32 samples from standard input and writes
// float32 results to standard output, for comparison with numpy.
//
//   dsp_probe forward LOG2SIZE      M samples in, M + 2 spectrum floats out
//   dsp_probe roundtrip LOG2SIZE    M samples in, forward then inverse out
//   dsp_probe window LOG2SIZE TYPE  the window's M values, then its gain
//   dsp_probe vocoder LOG2SIZE OVERLAP STRETCH WINDOW PITCH RATE
//                                   samples in, the valid output out
#include "dsp/vocoder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<float> readAll()
{
    std::vector<float> samples;
    float chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, sizeof(float), 4096, stdin)) > 0)
        samples.insert(samples.end(), chunk, chunk + got);
    return samples;
}

void write(const float* values, size_t count)
{
    std::fwrite(values, sizeof(float), count, stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string command = argv[1];
    const int log2Size = std::atoi(argv[2]);
    if (command == "vocoder" && argc == 8) {
        Vocoder vocoder;
        std::optional<FourierWindow> window = fourierWindowNumbered(std::atoi(argv[5]));
        if (!window)
            return 2;
        vocoder.setWindow(*window);
        vocoder.setup(log2Size, std::atoi(argv[3]), std::atof(argv[4]), std::atoi(argv[7]));
        vocoder.setPitch(static_cast<float>(std::atof(argv[6])));
        std::vector<float> input = readAll();
        std::vector<float> output(vocoder.hopOut());
        for (size_t at = 0; at + vocoder.hopIn() <= input.size(); at += vocoder.hopIn()) {
            vocoder.analyseHop(input.data() + at);
            if (vocoder.synthesiseHop(output.data()))
                write(output.data(), output.size());
        }
        return 0;
    }
    Fourier fourier;
    if (command == "window" && argc == 4) {
        std::optional<FourierWindow> window = fourierWindowNumbered(std::atoi(argv[3]));
        if (!window)
            return 2;
        fourier.setWindow(*window);
        fourier.setSize(log2Size);
        write(fourier.window(), fourier.size());
        float gain = fourier.windowGain();
        write(&gain, 1);
        return 0;
    }
    fourier.setSize(log2Size);
    std::vector<float> input = readAll();
    if (input.size() != static_cast<size_t>(fourier.size()))
        return 2;
    std::copy(input.begin(), input.end(), fourier.data());
    fourier.forward();
    if (command == "forward") {
        write(fourier.data(), fourier.size() + 2);
        return 0;
    }
    if (command == "roundtrip") {
        fourier.inverse();
        write(fourier.data(), fourier.size());
        return 0;
    }
    return 2;
}
