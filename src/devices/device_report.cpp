/*
 * Builds the device troubleshooting report as indented lines made of toned pieces, and renders it
 * as HTML or plain text. deviceReport writes the mixer section first when a MixerAccess is given,
 * then the playback devices, then the record devices. Each section opens its mixers or its device
 * list afresh and queries every device through the backend. ReportWriter only appends to the
 * caller's vector, so lines keep the order the sections write them in. Indent 0 heads a section, 1
 * names a device, and 2 and 3 hold its details.
 */
#include "devices/device_report.h"

#include "devices/device_list.h"
#include "devices/volume_mixer.h"

namespace {

using Tone = ReportLine::Tone;

class ReportWriter {
public:
    explicit ReportWriter(std::vector<ReportLine>& lines)
        : lines_(lines)
    {
    }
    void add(ReportLine line) { lines_.push_back(std::move(line)); }
    // Each helper makes a one-piece line. Lines with several tones are built by hand and passed to
    // add.
    void plain(int indent, std::string text) { add({ { { std::move(text), Tone::Plain } }, indent }); }
    void problem(int indent, std::string text) { add({ { { std::move(text), Tone::Problem } }, indent }); }

private:
    std::vector<ReportLine>& lines_;
};

std::string percent(int32_t level)
{
    return std::to_string(level) + "%";
}

void reportOutputLevels(ReportWriter& out, MixerAccess& access, int32_t device)
{
    PlaybackMixer mixer(access);
    if (!mixer.load(device)) {
        out.problem(2, "Playback outputs for this device cannot be opened.");
        return;
    }
    out.plain(2, "Output Levels:");
    // The master, when present, is the mixer's last line, at index count() - 1.
    if (mixer.hasMaster())
        out.plain(3, "Master Output:\t" + percent(mixer.level(mixer.count() - 1)));
    else
        out.problem(3, "No master output control.");
    // The wave output is the digital stream's own volume line.
    int32_t wave = mixer.findName("PCM");
    // When no line is named PCM, one named Wave is reported in its place.
    if (wave < 0)
        wave = mixer.findName("Wave");
    if (wave >= 0)
        out.plain(3, mixer.line(wave).name + ":\t" + percent(mixer.level(wave)));
    else
        out.problem(3, "Wave output volume control not detected!");
}

void reportInputLevels(ReportWriter& out, MixerAccess& access, int32_t device)
{
    RecordMixer mixer(access);
    if (!mixer.load(device)) {
        out.problem(2, "Recording inputs for this device cannot be opened.");
        return;
    }
    out.plain(2, "Input Levels:");
    const int32_t sources = mixer.hasMaster() ? mixer.count() - 1 : mixer.count();
    if (mixer.hasMaster())
        out.plain(3, "Master Input:\t" + percent(mixer.level(sources)));
    else
        out.problem(3, "No master input control.");
    if (sources == 0)
        out.problem(3, "No input sources detected!");
    for (int32_t n = 0; n < sources; ++n) {
        const int32_t level = mixer.level(n);
        ReportLine line { { { mixer.line(n).name + ":\t" + percent(level), Tone::Plain } }, 3 };
        // A source at 2 % or less gets a " !" problem mark ahead of its selection mark.
        if (level <= 2)
            line.pieces.push_back({ " !", Tone::Problem });
        line.pieces.push_back(mixer.isSelected(n) ? ReportLine::Piece { "\t(selected)", Tone::Good }
                                                  : ReportLine::Piece { "\t(unselected)", Tone::Problem });
        out.add(std::move(line));
    }
}

void reportMixers(ReportWriter& out, MixerAccess& access)
{
    out.plain(0, "Volume Devices:");
    // The position n in this name list is the device index that both level reports open.
    const std::vector<std::string> names = MixerList(access).names;
    for (size_t n = 0; n < names.size(); ++n) {
        out.plain(1, std::to_string(n + 1) + ". " + names[n]);
        reportOutputLevels(out, access, static_cast<int32_t>(n));
        reportInputLevels(out, access, static_cast<int32_t>(n));
    }
}

// Bit 3 × r + b of a capture format set: rate r at size b.
constexpr int32_t captureRates[] = { 44100, 48000, 88200, 96000 };
constexpr int32_t captureSizes[] = { 16, 24, 32 };

std::string captureFormats(uint32_t formats)
{
    std::string text = "Formats claimed to be supported: ";
    bool any = false;
    // Each rate with at least one size bit set adds a group. Bits 0, 1 and 5 give "44100Hz, 16
    // bit, 24 bit; 48000Hz, 32 bit". With no bit set, only the prefix is returned.
    for (int r = 0; r < 4; ++r) {
        std::string sizes;
        for (int b = 0; b < 3; ++b)
            if (formats & (1u << (3 * r + b)))
                sizes += ", " + std::to_string(captureSizes[b]) + " bit";
        if (!sizes.empty()) {
            text += (any ? "; " : "") + std::to_string(captureRates[r]) + "Hz" + sizes;
            any = true;
        }
    }
    return text;
}

void reportDevices(ReportWriter& out, AudioBackend& backend, bool capture, const std::string& chosen)
{
    out.plain(0, capture ? "Record Devices:" : "Playback Devices:");
    // A fresh list is built from the backend each time the report is made.
    std::unique_ptr<DeviceList> list;
    if (capture)
        list = std::make_unique<DeviceListRecord>(backend);
    else
        list = std::make_unique<DeviceListPlayback>(backend);
    if (list->devices().empty()) {
        out.problem(1, capture ? "No record devices detected!" : "No playback devices detected!");
        return;
    }
    for (const auto& device : list->devices()) {
        ReportLine name { { { device->name, Tone::Plain } }, 1 };
        // The chosen name is compared with the listed name, ordinal included, so a device now
        // listed at another place than when it was chosen is not marked.
        if (device->name == chosen)
            name.pieces.push_back({ " (selected)", Tone::Good });
        out.add(std::move(name));
        out.plain(2, "Driver: " + device->module);
        const auto* system = dynamic_cast<const SystemDeviceInfo*>(device.get());
        // Only sound-system entries have capabilities to query; any other entry ends at its driver
        // line.
        if (!system)
            continue;
        bool opened = false, certified = false, emulated = false;
        std::string detail;
        if (capture) {
            const CaptureCaps caps = queryCaptureCaps(backend, *system);
            opened = caps.opened;
            certified = caps.certified;
            emulated = caps.emulated;
            detail = captureFormats(caps.formats);
        } else {
            const OutputCaps caps = queryOutputCaps(backend, *system);
            // Output caps carry no opened flag, so a maximum rate of 0 counts as a device that
            // could not be opened.
            opened = caps.maxRate > 0;
            certified = caps.certified;
            emulated = caps.emulated;
            detail = "Max rate: " + std::to_string(caps.maxRate) + "Hz";
        }
        // Such a device gets only the problem line, with no certification, emulation or format
        // detail.
        if (!opened) {
            out.problem(2, "Device cannot be opened (may be in use).");
            continue;
        }
        out.add({ { certified ? ReportLine::Piece { "Certified", Tone::Good }
                              : ReportLine::Piece { "Not certified", Tone::Plain } },
            2 });
        if (emulated)
            out.problem(2, "Emulated (no DirectX support)");
        out.plain(2, detail);
    }
}

void appendEscaped(std::string& html, const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '&':
            html += "&amp;";
            break;
        case '"':
            html += "&quot;";
            break;
        // In HTML a tab would shrink to a space, so it becomes four non-breaking spaces that keep
        // the label-to-value gap wide.
        case '\t':
            html += "&nbsp;&nbsp;&nbsp;&nbsp;";
            break;
        default:
            html += c;
        }
    }
}

} // namespace

std::vector<ReportLine> deviceReport(AudioBackend& backend, MixerAccess* mixers, const ReportChoice& chosen)
{
    std::vector<ReportLine> lines;
    ReportWriter out(lines);
    // Without a mixer access the volume section is left out, and the report starts with the
    // playback devices.
    if (mixers)
        reportMixers(out, *mixers);
    reportDevices(out, backend, false, chosen.playbackDevice);
    reportDevices(out, backend, true, chosen.recordDevice);
    return lines;
}

std::string reportHtml(const std::vector<ReportLine>& lines)
{
    std::string html = "<html><body>";
    for (const ReportLine& line : lines) {
        // Each indent level moves the block 16 pixels right, so level 3 sits at 48 px.
        html += "<div style=\"margin-left:" + std::to_string(line.indent * 16) + "px\">";
        for (const ReportLine::Piece& piece : line.pieces) {
            // Plain pieces get no span and keep the page's own colour.
            const char* colour = piece.tone == Tone::Problem ? "maroon" : piece.tone == Tone::Good ? "green" : nullptr;
            if (colour)
                html += std::string("<span style=\"color:") + colour + "\">";
            appendEscaped(html, piece.text);
            if (colour)
                html += "</span>";
        }
        html += "</div>";
    }
    return html + "</body></html>";
}

std::string reportText(const std::vector<ReportLine>& lines)
{
    std::string text;
    for (const ReportLine& line : lines) {
        // Two spaces per level, so a level-3 line starts with six spaces. Tones are dropped in
        // plain text.
        text.append(static_cast<size_t>(line.indent) * 2, ' ');
        for (const ReportLine::Piece& piece : line.pieces)
            text += piece.text;
        text += '\n';
    }
    return text;
}
