/*
 * Creates a built-in visual from its table name by a linear strcmp search over
 * builtinVisualInterface's entries, taking the matching index as the BuiltinKind.
 */
#include "visuals/builtin_visual.h"
#include "visuals/gl_visuals.h"
#include "visuals/level_visuals.h"
#include "visuals/simple_visuals.h"
#include "visuals/spectrum_visuals.h"
#include "visuals/wave_visuals.h"

#include <cstring>

Ovp::Visual* createBuiltinVisual(const char* name)
{
    // A null or unknown name gives null; each match gives a new object.
    if (!name)
        return nullptr;
    const Ovp::Interface& module = builtinVisualInterface();
    for (int i = 0; i < module.count; ++i) {
        if (std::strcmp(module.entries[i].name, name) != 0)
            continue;
        // The cast holds only while the table lists its names in BuiltinKind's order; with 13
        // entries and 13 kinds, each index has a case.
        switch (static_cast<BuiltinKind>(i)) {
        case BuiltinKind::Bars3D:
            return new Bar3DVisual;
        case BuiltinKind::Analog:
            return new AnalogVisual;
        case BuiltinKind::Bars:
            return new BarFlatVisual;
        case BuiltinKind::Blank:
            return new BlankVisual;
        case BuiltinKind::Inferno:
            return new InfernoVisual;
        case BuiltinKind::Bulge:
            return new BulgeVisual;
        case BuiltinKind::Spectrogram:
            return new SpectrogramVisual;
        case BuiltinKind::Spectrum:
            return new SpectrumVisual;
        case BuiltinKind::Logo:
            return new LogoVisual;
        case BuiltinKind::Status:
            return new StatusVisual;
        case BuiltinKind::Level:
            return new LevelVisual;
        case BuiltinKind::Waveform:
            return new WaveVisual;
        case BuiltinKind::XyGraph:
            return new XyVisual;
        }
    }
    return nullptr;
}
