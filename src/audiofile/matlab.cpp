/*
 * Reads and writes sound in version 4 MAT files. Such a file is a series of matrices, each with a
 * 20-byte header of five 32-bit words (type, rows, columns, imaginary flag, name length) followed
 * by the name and then the data. openFile walks the matrices for a rate and a sound matrix, then
 * sets up a decoder over the sound's samples. createFile writes a samplerate matrix and a zeroed
 * header for the sound, the encoder appends samples after it, and finishFile fills that header in.
 * The type's decimal digits give byte order and precision, and TypeFormat's extra value marks
 * big-endian.
 */
#include "audiofile/matlab.h"

#include "audiofile/byte_fields.h"
#include "audiofile/codecs/plain_codecs.h"
#include "audiofile/format_list.h"
#include "audiofile/planar.h"
#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

using namespace ByteFields;

namespace {

constexpr int headerBytes = 20;
// The largest name length accepted, both by probe and by openFile.
constexpr int maxNameBytes = 100;
// The name a sound matrix is recognised by, and the name given to the sound matrix when writing.
constexpr const char* soundName = "wavedata";

// Any code other than the three listed counts as two bytes, which covers both 16-bit types.
int sampleBytes(int precision)
{
    switch (precision) {
    case Matlab::Double:
        return 8;
    case Matlab::Float:
    case Matlab::Int32:
        return 4;
    default:
        return 2;
    }
}

// Signed 16-bit stereo at 44100 Hz gives 44100 * 2 * 8 * 2 = 1411200.
int64_t bitRate(const TypeFormat& format)
{
    return int64_t { format.rate() } * format.channels() * 8 * sampleBytes(format.code());
}

std::string describe(const TypeFormat& format)
{
    const char* order = format.extra() ? "big-endian" : "little-endian";
    switch (format.code()) {
    case Matlab::Double:
        return std::string("IEEE float 64 bit ") + order;
    case Matlab::Float:
        return std::string("IEEE float 32 bit ") + order;
    case Matlab::Int32:
        return std::string("PCM signed 32 bit ") + order;
    case Matlab::Int16:
        return std::string("PCM signed 16 bit ") + order;
    default:
        return std::string("PCM unsigned 16 bit ") + order;
    }
}

// openFile passes swap as true for big-endian matrices.
template <bool swap>
std::unique_ptr<AudioDecoder> decoderFor(int precision, std::unique_ptr<CodecReader> reader, int channels)
{
    switch (precision) {
    case Matlab::Double:
        return std::make_unique<BasicDecoderOf<double, swap>>(std::move(reader), channels);
    case Matlab::Float:
        return std::make_unique<BasicDecoderOf<float, swap>>(std::move(reader), channels);
    case Matlab::Int32:
        return std::make_unique<BasicDecoderOf<int, swap>>(std::move(reader), channels);
    case Matlab::Int16:
        return std::make_unique<BasicDecoderOf<short, swap>>(std::move(reader), channels);
    default:
        return std::make_unique<BasicDecoderOf<unsigned short, swap>>(std::move(reader), channels);
    }
}

template <bool swap> std::unique_ptr<AudioEncoder> encoderFor(int precision, File& file, int channels)
{
    auto writer = std::make_unique<CodecFileWriter>(file);
    switch (precision) {
    case Matlab::Double:
        return std::make_unique<BasicEncoderOf<double, swap>>(std::move(writer), channels);
    case Matlab::Float:
        return std::make_unique<BasicEncoderOf<float, swap>>(std::move(writer), channels);
    case Matlab::Int32:
        return std::make_unique<BasicEncoderOf<int, swap>>(std::move(writer), channels);
    case Matlab::Int16:
        return std::make_unique<BasicEncoderOf<short, swap>>(std::move(writer), channels);
    default:
        return std::make_unique<BasicEncoderOf<unsigned short, swap>>(std::move(writer), channels);
    }
}

// One value of a 1 x 1 matrix as a double.
double valueOf(const uint8_t* p, int precision, bool big)
{
    uint8_t bytes[8];
    const int size = sampleBytes(precision);
    std::memcpy(bytes, p, static_cast<size_t>(size));
    if (big)
        std::reverse(bytes, bytes + size);
    switch (precision) {
    case Matlab::Double: {
        double v;
        std::memcpy(&v, bytes, 8);
        return v;
    }
    case Matlab::Float: {
        float v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    case Matlab::Int32: {
        int32_t v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    case Matlab::Int16: {
        int16_t v;
        std::memcpy(&v, bytes, 2);
        return v;
    }
    default: {
        uint16_t v;
        std::memcpy(&v, bytes, 2);
        return v;
    }
    }
}

// A matrix header as read; dataStart is the file offset just past its name. The type's decimal
// digits are M (1 for big-endian), O, P (precision) and T.
struct Matrix {
    uint32_t type = 0;
    int64_t rows = 0;
    int64_t columns = 0;
    uint32_t imaginary = 0;
    std::string name;
    int64_t dataStart = 0;

    int m() const { return static_cast<int>(type / 1000); }
    int o() const { return static_cast<int>(type / 100 % 10); }
    int p() const { return static_cast<int>(type / 10 % 10); }
    int t() const { return static_cast<int>(type % 10); }
    // Only real, full numeric matrices of precision 0 to 4 pass, which is the range sampleBytes
    // and the decoders handle.
    bool numeric() const { return m() <= 1 && o() == 0 && t() == 0 && imaginary == 0 && p() <= 4; }
    bool big() const { return m() == 1; }
};

} // namespace

const TypeFormat::Rules Matlab::rules { "Matlab", "mat", 2, 192000, bitRate, describe };

// A big-endian type read little-endian comes out huge: 1000, stored as 00 00 03 E8, reads as
// 0xE8030000. So values from 9000 up are read again big-endian, after which the type must be below
// 2000 with a zero O digit.
bool Matlab::probe(const std::string&, const uint8_t* bytes, int count, const std::string& extension)
{
    if (extension != ".mat" || count < headerBytes)
        return false;
    uint32_t type = get32le(bytes);
    uint32_t nameBytes = get32le(bytes + 16);
    if (type >= 9000) {
        type = get32be(bytes);
        nameBytes = get32be(bytes + 16);
    }
    return type < 2000 && type / 100 % 10 == 0 && nameBytes <= maxNameBytes;
}

Oap::FormatList* Matlab::Formats()
{
    // Twenty formats: 16-bit unsigned and signed in both byte orders, then 32-bit integer, float
    // and double in both orders. Each comes stereo first, then mono, and little-endian signed
    // 16-bit is the default.
    auto* list = new OwnedFormatList;
    for (int big : { 0, 1 })
        for (int precision : { Uint16, Int16 })
            for (int channels : { 2, 1 })
                list->add(new TypeFormat(rules, precision, 16, channels, 0,
                    Oap::AnyRate | (precision == Int16 && !big ? Oap::DefaultFormat : 0), big));
    for (int precision : { Int32, Float, Double })
        for (int big : { 0, 1 })
            for (int channels : { 2, 1 })
                list->add(new TypeFormat(rules, precision, 8 * sampleBytes(precision), channels, 0, Oap::AnyRate, big));
    return list;
}

Oap::Format* Matlab::CurrentFormat()
{
    // With nothing open, the format is signed 16-bit stereo at 44100 Hz.
    if (decoder_)
        return new TypeFormat(rules, precision_, 8 * sampleBytes(precision_), channels_, rate_, 0, bigEndian_);
    return new TypeFormat(rules, Int16, 16, 2, 44100, Oap::AnyRate, 0);
}

void Matlab::openFile(const std::string& path, Oap::Format*)
{
    File file;
    if (!file.openForReading(path))
        throw Oerr::Exception(Oerr::CannotOpen);
    const int64_t fileSize = file.size();
    bool haveSound = false;
    bool soundNamed = false;
    Matrix sound;
    bool haveRate = false;
    double rate = 0;
    int64_t position = 0;
    // The walk stops at the end of the file, or once both a rate and a sound named wavedata are
    // found. An unnamed sound chosen earlier can still be replaced by a later named one.
    while (fileSize - position >= headerBytes && !(soundNamed && haveRate)) {
        uint8_t header[headerBytes];
        if (file.readAt(header, headerBytes, position) != headerBytes)
            throw Oerr::Exception(Oerr::Corrupt);
        // Byte order is judged per matrix from its own type word, as in probe.
        const bool swapped = get32le(header) >= 9000;
        auto word = [&](int index) { return swapped ? get32be(header + 4 * index) : get32le(header + 4 * index); };
        Matrix matrix;
        matrix.type = word(0);
        const auto rows = static_cast<int32_t>(word(1));
        const auto columns = static_cast<int32_t>(word(2));
        matrix.imaginary = word(3);
        const auto nameBytes = static_cast<int32_t>(word(4));
        if (nameBytes < 0 || nameBytes > maxNameBytes || rows < 0 || columns < 0)
            throw Oerr::Exception(Oerr::Corrupt);
        matrix.rows = rows;
        matrix.columns = columns;
        char name[maxNameBytes + 1] = {};
        if (file.readAt(name, nameBytes, position + headerBytes) != nameBytes)
            throw Oerr::Exception(Oerr::Corrupt);
        matrix.name.assign(name, strnlen(name, static_cast<size_t>(nameBytes)));
        matrix.dataStart = position + headerBytes + nameBytes;
        // Both dimensions may reach 2^31: a matrix larger than the file ends
        // the walk before its size could wrap.
        const int64_t cells = matrix.rows * matrix.columns;
        const int storedBytes = matrix.p() <= 4 ? sampleBytes(matrix.p()) : matrix.p() == 5 ? 1 : 8;
        // Complex matrices hold twice the data. Precision 5 is stored in one byte, and any other
        // precision above 4 in eight.
        const int64_t dataBytes = cells > fileSize ? fileSize : cells * storedBytes * (matrix.imaginary ? 2 : 1);
        const bool isRate = strcasecmp(matrix.name.c_str(), "samplingrate") == 0
            || strcasecmp(matrix.name.c_str(), "samplerate") == 0;
        const bool isSound = strcasecmp(matrix.name.c_str(), soundName) == 0;
        if (isRate) {
            // The rate must be a real 1 x 1 numeric matrix; its value is taken as a double
            // whatever its precision.
            if (matrix.rows != 1 || matrix.columns != 1 || !matrix.numeric())
                throw Oerr::Exception(Oerr::FormatNotSupported);
            uint8_t value[8];
            const int size = sampleBytes(matrix.p());
            if (file.readAt(value, size, matrix.dataStart) != size)
                throw Oerr::Exception(Oerr::Corrupt);
            rate = valueOf(value, matrix.p(), matrix.big());
            haveRate = true;
        } else if (isSound || (!haveSound && matrix.numeric())) {
            // Frames by channels or channels by frames, up to two channels.
            const bool fits = matrix.numeric() && std::min(matrix.rows, matrix.columns) <= 2;
            // A named sound of the wrong shape fails the open. Otherwise the first numeric matrix
            // with more than three frames stands in for the sound.
            if (isSound && !fits)
                throw Oerr::Exception(Oerr::FormatNotSupported);
            const int64_t frames = matrix.columns > 2 ? matrix.columns : matrix.rows;
            if (fits && (isSound || frames > 3)) {
                sound = matrix;
                haveSound = true;
                soundNamed = isSound;
            }
        }
        // Clamped to the file size, so a matrix reaching past the end ends the walk.
        position = std::min(fileSize, matrix.dataStart + dataBytes);
    }
    if (!haveSound)
        throw Oerr::Exception(Oerr::NoAudio);
    // Two frames and more: columns are frames when there are more than two
    // of them, else the rows are.
    const bool byColumns = sound.columns > 2;
    const int64_t frames = byColumns ? sound.columns : sound.rows;
    const int channels = static_cast<int>(byColumns ? sound.rows : sound.columns);
    if (frames <= 3 || channels < 1)
        throw Oerr::Exception(Oerr::NoAudio);
    // A missing or zero rate falls back to 11025 Hz; the result must lie between 2 and 192000.
    if (!haveRate || rate == 0)
        rate = 11025;
    if (!(rate >= 2 && rate <= 192000))
        throw Oerr::Exception(Oerr::Corrupt);
    const int size = sampleBytes(sound.p());
    // The samples must lie wholly within the file.
    if (sound.dataStart + frames * channels * size > fileSize)
        throw Oerr::Exception(Oerr::Corrupt);
    std::unique_ptr<CodecReader> reader;
    // Column by column: a frames x 2 matrix holds all of the first channel,
    // then all of the second.
    if (!byColumns && channels == 2)
        reader = std::make_unique<PlanarReader>(path, sound.dataStart, frames, size);
    else
        reader = std::make_unique<CodecFileReader>(path, sound.dataStart, frames * channels * size);
    if (sound.big())
        decoder_ = decoderFor<true>(sound.p(), std::move(reader), channels);
    else
        decoder_ = decoderFor<false>(sound.p(), std::move(reader), channels);
    // Kept so that CurrentFormat can describe the open file.
    length_ = frames;
    precision_ = sound.p();
    bigEndian_ = sound.big();
    channels_ = channels;
    rate_ = static_cast<int>(rate);
}

void Matlab::createFile(const std::string& path, Oap::Format* format)
{
    // Only the program's own Matlab formats with a known precision are written.
    TypeFormat* ours = TypeFormat::of(format, rules);
    if (!ours || ours->code() < Double || ours->code() > Uint16)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    openOutput(path);
    output_.raiseErrors(true);
    writePrecision_ = ours->code();
    writeBigEndian_ = ours->extra() != 0;
    writeChannels_ = ours->channels();
    // Every header word follows the chosen byte order.
    auto put32 = [&](uint8_t* p, uint32_t v) { writeBigEndian_ ? put32be(p, v) : put32le(p, v); };
    constexpr char rateName[] = "samplerate";
    constexpr int rateNameBytes = sizeof rateName;
    // A 1 x 1 matrix named samplerate (11 name bytes with the terminator) holding the rate as a
    // double. It takes 20 + 11 + 8 = 39 bytes, which is where the sound's header goes.
    uint8_t header[headerBytes + rateNameBytes + 8] = {};
    put32(header, writeBigEndian_ ? 1000 : 0);
    put32(header + 4, 1);
    put32(header + 8, 1);
    put32(header + 12, 0);
    put32(header + 16, rateNameBytes);
    std::memcpy(header + headerBytes, rateName, rateNameBytes);
    double value = ours->rate();
    std::memcpy(header + headerBytes + rateNameBytes, &value, 8);
    if (writeBigEndian_)
        std::reverse(header + headerBytes + rateNameBytes, header + headerBytes + rateNameBytes + 8);
    output_.write(header, sizeof header);
    soundHeader_ = sizeof header;
    // Zeros reserve the sound header: 20 bytes plus the 9 of wavedata and its terminator.
    // finishFile fills it in, and samples follow straight after.
    uint8_t hole[headerBytes + 9] = {};
    output_.write(hole, sizeof hole);
    if (writeBigEndian_)
        encoder_ = encoderFor<true>(writePrecision_, output_, writeChannels_);
    else
        encoder_ = encoderFor<false>(writePrecision_, output_, writeChannels_);
}

void Matlab::finishFile()
{
    auto put32 = [&](uint8_t* p, uint32_t v) { writeBigEndian_ ? put32be(p, v) : put32le(p, v); };
    uint8_t header[headerBytes + 9] = {};
    // The type is 1000 for big-endian plus ten times the precision, with O and T left zero.
    put32(header, static_cast<uint32_t>(writePrecision_ * 10 + (writeBigEndian_ ? 1000 : 0)));
    // Rows are channels and columns are frames, so interleaved frames form a column-major matrix.
    // The column count from written_ is clamped to the largest int32.
    put32(header + 4, static_cast<uint32_t>(writeChannels_));
    put32(header + 8, static_cast<uint32_t>(std::min<int64_t>(written_, 0x7FFFFFFF)));
    put32(header + 12, 0);
    put32(header + 16, 9);
    std::memcpy(header + headerBytes, soundName, 9);
    // Written in place over the zeros createFile left at soundHeader_.
    output_.writeAt(header, sizeof header, soundHeader_);
}
