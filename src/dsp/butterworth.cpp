/*
 * Computes coefficients for cascades of filter sections from the Butterworth prototype's poles.
 * passDesign gives low-pass or high-pass biquads, bandDesign gives band-pass or band-stop
 * fourth-order sections, and peakingSection gives one peaking biquad. Each clamps its frequencies
 * first, and the sections feed Cascade, whose recursion never reads a[0].
 */
#include "dsp/butterworth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Butterworth {

namespace {

constexpr double pi = std::numbers::pi;

// The angle of the prototype's pole pair i of order n.
double poleAngle(int order, int i)
{
    // For order 4, pairs 0 and 1 sit at 5pi/8 and 7pi/8, both with a negative cosine, in the left
    // half-plane.
    return pi * (order + 2 * i + 1) / (2.0 * order);
}

} // namespace

std::vector<Biquad> passDesign(int order, double frequency, bool highPass)
{
    frequency = std::min(frequency, highestFrequency);
    // Prewarped frequency: f = 0.5 gives t = tan(pi/4) = 1.
    const double t = std::tan(pi * frequency / 2);
    const double w = highPass ? 1 / t : t;
    // High-pass inverts w and flips the sign of the odd-power terms.
    const double d = highPass ? -1.0 : 1.0;
    const double w2 = w * w;
    // Integer division: order 5 yields two sections, like order 4.
    std::vector<Biquad> sections(static_cast<size_t>(order / 2));
    for (int i = 0; i < order / 2; ++i) {
        const double c = std::cos(poleAngle(order, i));
        const double g = 1 - 2 * w * c + w2;
        Biquad& s = sections[i];
        s.b[0] = s.b[2] = w2 / g;
        s.b[1] = 2 * d * s.b[0];
        s.a[0] = 1;
        s.a[1] = 2 * d * (w2 - 1) / g;
        s.a[2] = (w2 + 2 * w * c + 1) / g;
    }
    return sections;
}

std::vector<Quad> bandDesign(int order, double f1, double f2, bool bandPass)
{
    f1 = std::min(f1, highestFrequency);
    f2 = std::min(f2, highestFrequency);
    const double p = pi * f1;
    const double q = pi * f2;
    // Equals the cosine of the band's centre angle over the cosine of its half-width.
    const double m = std::sin(p + q) / (std::sin(p) + std::sin(q));
    const double r = bandPass ? std::abs((m - std::cos(p)) / std::sin(p)) : std::abs(std::sin(p) / (std::cos(p) - m));
    const double t = r * r;
    const double m2 = m * m;
    std::vector<Quad> sections(static_cast<size_t>(order / 2));
    for (int i = 0; i < order / 2; ++i) {
        const double u = r * std::cos(poleAngle(order, i));
        const double w = t + 1 - 2 * u;
        const double A = t / w;
        Quad& s = sections[i];
        s.a[0] = 1;
        if (bandPass) {
            s.b = { A, 0, -2 * A, 0, A };
            s.a[1] = 4 * m * (u - 1) / w;
            s.a[2] = 2 * (2 * m2 + 1 - t) / w;
            s.a[3] = -4 * m * (u + 1) / w;
        } else {
            s.b = { A, -4 * m * A, A * (4 * m2 + 2), -4 * m * A, A };
            s.a[1] = 4 * m * (u - t) / w;
            s.a[2] = 2 * (t + 2 * m2 * t - 1) / w;
            s.a[3] = -4 * m * (t + u) / w;
        }
        s.a[4] = (t + 2 * u + 1) / w;
    }
    return sections;
}

Biquad peakingSection(double centre, double width, double gainDb)
{
    centre = std::min(centre, highestFrequency);
    width = std::min(width, 0.999);
    // At 0 dB g is 1 and b equals a term for term, so the section passes everything unchanged.
    const double g = std::pow(10.0, gainDb / 20);
    const double h = std::tan(pi * width / 2) / std::sqrt(g);
    const double l = h + 1;
    Biquad s;
    s.b[0] = (g * h + 1) / l;
    s.b[1] = -2 * std::cos(pi * centre) / l;
    s.b[2] = (1 - g * h) / l;
    s.a[0] = 1;
    s.a[1] = -2 * std::cos(pi * centre) / l;
    s.a[2] = (1 - h) / l;
    return s;
}

} // namespace Butterworth
