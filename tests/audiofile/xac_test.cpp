// Extended audio files: what we write as Python's struct reads it, round
// trips of every layout with information and cues, and hand-made damaged
// files whose sizes lie.
#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "audiofile/xac.h"
#include "base/errors.h"
#include "base/referencer.h"
#include "support/required_tools.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

// Adding 8 to this value wraps to 0 in 64-bit unsigned arithmetic, so any reader that adds a
// header or padding to such a size without checking overflows.
constexpr uint64_t nearWrap = ~uint64_t { 0 } - 7; // 2^64 - 8

// Little-endian chunks with 8-character tags and 64-bit sizes.
struct Xac8 {
    std::vector<uint8_t> data;
    // Copies exactly 8 characters, so each tag is written padded with spaces to 8, as in "FORMAT
    // ".
    Xac8& tag(const char* text)
    {
        data.insert(data.end(), text, text + 8);
        return *this;
    }
    // Takes a 32-bit value but writes only its low two bytes.
    Xac8& u16(uint32_t v)
    {
        for (int i = 0; i < 2; ++i)
            data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Xac8& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Xac8& u64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Xac8& bytes(const std::vector<uint8_t>& more)
    {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
    Xac8& pad()
    {
        // Rounds the length up to a multiple of 8 with zero bytes: 13 becomes 16.
        data.resize((data.size() + 7) / 8 * 8, 0);
        return *this;
    }
    // A chunk with its true size unless another is given.
    Xac8& chunk(const char* name, const std::vector<uint8_t>& body, std::optional<uint64_t> size = {})
    {
        tag(name).u64(size.value_or(body.size())).bytes(body);
        return pad();
    }
};

std::vector<uint8_t> text(const std::string& value)
{
    // Includes the terminating zero: "ab" gives 3 bytes.
    return std::vector<uint8_t>(value.c_str(), value.c_str() + value.size() + 1);
}

// The 72-byte header of 16-bit stereo PCM at 44100 Hz; the rest size is
// patched by finish().
Xac8 header()
{
    Xac8 file;
    file.tag("XACFF100").u64(0).tag("FORMAT  ").u64(40).tag("PCM     ").tag("NONE    ");
    file.u32(4).u64(1).u32(44100).u32(0).u16(2).u16(16);
    return file;
}

std::vector<uint8_t> finish(Xac8 file, std::optional<uint64_t> rest = {})
{
    // By default the rest size counts every byte after the signature and this field: a 4096-byte
    // file stores 4080.
    uint64_t value = rest.value_or(file.data.size() - 16);
    for (int i = 0; i < 8; ++i)
        file.data[8 + i] = static_cast<uint8_t>(value >> (8 * i));
    return file.data;
}

// A WAVEFORM body of `frames` stereo 16-bit frames, sample i of frame f
// being f * 2 + i.
std::vector<uint8_t> waveform(uint64_t frames, uint64_t stored)
{
    Xac8 body;
    body.u64(stored);
    for (uint64_t f = 0; f < frames; ++f)
        body.u16(static_cast<uint32_t>(f * 2)).u16(static_cast<uint32_t>(f * 2 + 1));
    return body.data;
}

Referencer<Oap::Format> xacFormat(int index, int rate)
{
    Referencer<Oap::FormatList> list(makeXacFormatList());
    Referencer<Oap::Format> format(list->Get(index)->Clone());
    // EXPECT rather than ASSERT, because this helper returns a value; a refused rate is recorded
    // and the format is still returned.
    EXPECT_EQ(format->SetRate(rate), 0);
    return format;
}

// Writes frames of a ramp through a fresh Xac in the list's format `index`.
std::vector<float> writeRamp(const std::string& path, int index, int rate, int frames, Oap::CueList* cues = nullptr,
    Oap::InfoList* info = nullptr)
{
    Referencer<Oap::Format> format = xacFormat(index, rate);
    const int channels = format->Channels();
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(static_cast<int>(i % 2000) - 1000) / 32767.0f;
    Referencer<Oap::AudioFile> file(createBuiltinAudioFile("Extended Audio"));
    file->Attach(cues, info, nullptr);
    EXPECT_EQ(file->Create(path.c_str(), format.get()), 0);
    EXPECT_EQ(file->Write(samples.data(), frames), 0);
    EXPECT_EQ(file->Finish(), 0);
    return samples;
}

// The -1 defaults mark values never filled; length and samples are set only when Open returns 0.
struct Opened {
    int code = -1;
    int64_t length = -1;
    std::vector<std::string> questions;
    std::vector<float> samples;
};

Opened openWith(
    const std::string& path, std::vector<int> answers, Oap::CueList* cues = nullptr, Oap::InfoList* info = nullptr)
{
    Opened result;
    // The asker answers in the given order and records every question text it is asked.
    ScriptedAsker asker(std::move(answers));
    Referencer<Oap::AudioFile> file(new Xac);
    file->Attach(cues, info, &asker);
    result.code = file->Open(path.c_str(), nullptr);
    result.questions = asker.questions;
    if (result.code == 0) {
        result.length = file->Length();
        result.samples = readAll(*file, 2);
    }
    // Clears the attachments before the file, the local asker and the caller's tables go out of
    // scope.
    file->Attach(nullptr, nullptr, nullptr);
    return result;
}

} // namespace

// Writes 1000 frames of 16-bit stereo and lets Python's struct read every header field and sample,
// so our layout is checked against an independent reader.
TEST(ExtendedAudio, PythonStructReadsOurSizesAndSamples)
{
    SKIP_WITHOUT(requireTool(python));
    TempDir dir;
    const std::string path = dir.file("ramp.xac");
    std::vector<float> written = writeRamp(path, 2, 44100, 1000);
    const char* script = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
rest, = struct.unpack_from('<Q', data, 8)
fmt_size, = struct.unpack_from('<Q', data, 24)
block, one, rate, channels, bits = struct.unpack_from('<IQIxxxxHH', data, 48)
tag = data[72:80].decode()
size, frames = struct.unpack_from('<QQ', data, 80)
samples = struct.unpack_from('<%dh' % (frames * channels), data, 96)
print(len(data), data[0:8].decode(), rest, data[16:24].decode(), fmt_size, data[32:40].decode(),
      data[40:48].decode(), block, one, rate, channels, bits, tag, size, frames)
print(' '.join(map(str, samples)))
)";
    writeBytes(dir.file("read.py"), std::vector<uint8_t>(script, script + std::strlen(script)));
    std::istringstream out(runText(std::string(python) + " '" + dir.file("read.py") + "' '" + path + "'"));
    std::string line;
    std::getline(out, line);
    // 4096 bytes = 72 of header + 16 of chunk header + 8 of frame count + 4000 of samples; the
    // WAVEFORM size is 4008 and the rest size 4096 - 16 = 4080.
    EXPECT_EQ(line, "4096 XACFF100 4080 FORMAT   40 PCM      NONE     4 1 44100 2 16 WAVEFORM 4008 1000");
    std::vector<float> read;
    for (int value; out >> value;)
        read.push_back(static_cast<float>(value) / 32767.0f);
    EXPECT_EQ(read, written);
}

// For each of the ten list entries, checks its description and flags, writes 1001 frames at an
// unusual rate, and reads them back within the layout's step; a step of 0 demands exact floats.
TEST(ExtendedAudio, EveryLayoutRoundTrips)
{
    struct Case {
        int index;
        const char* description;
        int rate;
        float step;
    };
    const Case cases[] = {
        { 0, "PCM signed 8 bit, stereo", 8000, 1.0f / 127 },
        { 1, "PCM signed 8 bit, mono", 11025, 1.0f / 127 },
        { 2, "PCM signed 16 bit, stereo", 44100, 1.0f / 32767 },
        { 3, "PCM signed 16 bit, mono", 48000, 1.0f / 32767 },
        { 4, "PCM signed 24 bit, stereo", 96000, 1.0f / 8388608 },
        { 5, "PCM signed 24 bit, mono", 192000, 1.0f / 8388608 },
        { 6, "PCM signed 32 bit, stereo", 22050, 1e-6f },
        { 7, "PCM signed 32 bit, mono", 100, 1e-6f },
        { 8, "IEEE float signed 32 bit, stereo", 44100, 0 },
        { 9, "IEEE float signed 32 bit, mono", 32000, 0 },
    };
    TempDir dir;
    Referencer<Oap::FormatList> list(makeXacFormatList());
    ASSERT_EQ(list->count, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Referencer<Oap::Format> format = xacFormat(c.index, c.rate);
        EXPECT_STREQ(list->Get(c.index)->Description(), c.description);
        // DefaultFormat is masked out here and checked on its own next: only entries 2 and 3 carry
        // it.
        EXPECT_EQ(list->Get(c.index)->Flags() & ~Oap::DefaultFormat, Oap::AnyRate | Oap::Beyond4GB);
        EXPECT_EQ((list->Get(c.index)->Flags() & Oap::DefaultFormat) != 0, c.index == 2 || c.index == 3);
        const std::string path = dir.file("layout.xac");
        std::vector<float> written = writeRamp(path, c.index, c.rate, 1001);
        Referencer<Oap::AudioFile> file(createBuiltinAudioFile(path.c_str()));
        ASSERT_TRUE(file);
        ASSERT_STREQ(file->Name(), "Extended Audio");
        ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
        EXPECT_EQ(file->Length(), 1001);
        Referencer<Oap::Format> current(file->CurrentFormat());
        EXPECT_EQ(current->Rate(), c.rate);
        EXPECT_EQ(current->Channels(), format->Channels());
        EXPECT_TRUE(current->Matches(format.get()));
        std::vector<float> read = readAll(*file, format->Channels(), 333);
        ASSERT_EQ(read.size(), written.size());
        for (size_t i = 0; i < read.size(); ++i)
            ASSERT_NEAR(read[i], written[i], c.step) << i;
        // The odd frame count leaves 8-bit mono data at 1001 bytes, so this checks that chunks are
        // padded to multiples of 8.
        EXPECT_EQ(readBytes(path).size() % 8, 0u);
    }
}

TEST(ExtendedAudio, TitleAndCuesRoundTrip)
{
    TempDir dir;
    const std::string path = dir.file("marked.xac");
    CueTable cues;
    const Oap::CuePoint points[] = { { 0.5, "Intro", "first words" }, { 1.25, "Verse", "" }, { 2.0, "End", "last" } };
    for (const Oap::CuePoint& point : points)
        cues.Add(&point);
    InfoTable info;
    info.Set(InfoItem::Title, "Title");
    info.Set(InfoItem::Artist, "Кто-то");
    // 100000 frames at 48000 Hz last past 2.0 s, so the last cue lies inside the samples.
    writeRamp(path, 2, 48000, 100000, &cues, &info);

    // The title chunk: size 6 (text and its zero), then 2 padding bytes.
    std::vector<uint8_t> bytes = readBytes(path);
    std::string all(bytes.begin(), bytes.end());
    size_t title = all.find("TITLE   ");
    ASSERT_NE(title, std::string::npos);
    // The low byte of the 64-bit size: "Title" plus its zero is 6.
    EXPECT_EQ(bytes[title + 8], 6);
    EXPECT_EQ(all.substr(title + 16, 8), std::string("Title\0\0\0", 8));
    EXPECT_LT(all.find("DETAILS "), all.find("MARKERS "));
    EXPECT_LT(all.find("MARKERS "), all.find("WAVEFORM"));

    CueTable readCues;
    InfoTable readInfo;
    Opened opened = openWith(path, {}, &readCues, &readInfo);
    ASSERT_EQ(opened.code, 0);
    // A well-formed file opens without asking anything.
    EXPECT_TRUE(opened.questions.empty());
    EXPECT_STREQ(readInfo.Get(InfoItem::Title), "Title");
    EXPECT_STREQ(readInfo.Get(InfoItem::Artist), "Кто-то");
    EXPECT_EQ(readInfo.Get(InfoItem::Album), nullptr);
    ASSERT_EQ(readCues.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(readCues.Get(i)->position, points[i].position);
        EXPECT_STREQ(readCues.Get(i)->name, points[i].name);
        EXPECT_STREQ(readCues.Get(i)->text, points[i].text);
    }
}

// 70000 cues do not fit in a 16-bit count; every one, down to the last name and position, must
// come back.
TEST(ExtendedAudio, MoreCuesThanSixteenBitsCountAreAllKept)
{
    TempDir dir;
    const std::string path = dir.file("many.xac");
    CueTable cues;
    const int count = 70000;
    for (int i = 0; i < count; ++i) {
        std::string name = std::to_string(i);
        Oap::CuePoint point { i / 44100.0, name.c_str(), nullptr };
        cues.Add(&point);
    }
    writeRamp(path, 3, 44100, count);
    CueTable read;
    Referencer<Oap::AudioFile> file(new Xac);
    file->Attach(&read, nullptr, nullptr);
    // The cues were not attached to the writer above; write again with them.
    file->Attach(&cues, nullptr, nullptr);
    Referencer<Oap::Format> format = xacFormat(3, 44100);
    // Format 3 is mono, so `count` samples are `count` frames.
    std::vector<float> silence(count);
    ASSERT_EQ(file->Create(path.c_str(), format.get()), 0);
    ASSERT_EQ(file->Write(silence.data(), count), 0);
    ASSERT_EQ(file->Finish(), 0);
    file->Attach(&read, nullptr, nullptr);
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    ASSERT_EQ(read.count, count);
    EXPECT_STREQ(read.Get(count - 1)->name, "69999");
    EXPECT_DOUBLE_EQ(read.Get(count - 1)->position, 69999 / 44100.0);
}

// Damaged and hostile files: none may hang or allocate by a size it
// states rather than the bytes it has. Each opens after one question
// answered Yes (with only the frames its data holds) or gives 17 on No.
TEST(ExtendedAudio, HostileSizesAskOnceAndOpenOnlyWhatIsThere)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* question; // null when the file opens without one
        int64_t frames; // opened on Yes
        int cues = 0; // read before a malformed marker
    };
    // The texts must equal what Open asks, line breaks included.
    const std::string fileSize = "Internal file size is incorrect.  The file may be corrupt.\n\nOpen anyway?";
    const std::string inconsistent = "Файл содержит противоречивые данные, испорчен или усечен.\n\nВсе равно открыть?";
    const std::string order = "File contains information that is not ordered correctly.\n\nOpen anyway?";

    // Cut after 400 sample bytes, 100 frames, though the chunk and stored count claim 1000.
    std::vector<uint8_t> truncated = finish(header().chunk("WAVEFORM", waveform(1000, 1000)));
    truncated.resize(72 + 16 + 8 + 400);
    Xac8 hugeItem = header();
    // DETAILS claims 32 bytes: a 16-byte item header and the 16-byte text; the TITLE item inside
    // claims nearWrap bytes.
    hugeItem.tag("DETAILS ").u64(32).tag("TITLE   ").u64(nearWrap).bytes(text("Title..........")).pad();
    hugeItem.chunk("WAVEFORM", waveform(10, 10));
    Xac8 longName = header();
    Xac8 markers;
    markers.u64(2);
    // Each marker body is 8 bytes of position, 4 of name length, the name, 4 zero bytes, padded to
    // 24; the second marker's name length of 100 passes its end.
    markers.tag("MARKER  ").u64(24).u64(0).u32(3).bytes(text("ab")).u32(0).pad();
    markers.tag("MARKER  ").u64(24).u64(5).u32(100).bytes(text("cd")).u32(0).pad();
    longName.chunk("MARKERS ", markers.data).chunk("WAVEFORM", waveform(10, 10));
    Xac8 countless = header();
    Xac8 oneMarker;
    // The marker count is all ones, but only one marker follows.
    oneMarker.u64(~uint64_t { 0 });
    oneMarker.tag("MARKER  ").u64(24).u64(0).u32(3).bytes(text("ab")).u32(0).pad();
    countless.chunk("MARKERS ", oneMarker.data).chunk("WAVEFORM", waveform(10, 10));

    // Near-wrap rest or WAVEFORM sizes and chunks out of order each ask one question; a stored
    // frame count, item size, marker name or marker count beyond the data opens silently with what
    // is there.
    std::vector<Case> cases = {
        { "rest size near 2^64", finish(header().chunk("WAVEFORM", waveform(10, 10)), nearWrap), fileSize.c_str(), 10 },
        { "WAVEFORM size near 2^64", finish(header().chunk("WAVEFORM", waveform(10, 10), nearWrap)),
            inconsistent.c_str(), 10 },
        { "stored frame count beyond the data", finish(header().chunk("WAVEFORM", waveform(10, ~uint64_t { 0 }))),
            nullptr, 10 },
        { "DETAILS after WAVEFORM",
            finish(header().chunk("WAVEFORM", waveform(10, 10)).chunk("DETAILS ", text("........"))), order.c_str(),
            10 },
        { "WAVEFORM truncated", truncated, fileSize.c_str(), 100 },
        { "information item size near 2^64", finish(hugeItem), nullptr, 10 },
        { "marker name longer than its marker", finish(longName), nullptr, 10, 1 },
        { "marker count near 2^64", finish(countless), nullptr, 10, 1 },
        { "rest size near 2^64 and an empty chunk after the samples",
            finish(header().chunk("WAVEFORM", waveform(10, 10)).tag("JUNK    ").u64(0), nearWrap), fileSize.c_str(),
            10 },
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("hostile.xac");
        writeBytes(path, c.bytes);
        CueTable cues;
        InfoTable info;
        Opened yes = openWith(path, { Oap::AnswerYes }, &cues, &info);
        ASSERT_EQ(yes.code, 0);
        EXPECT_EQ(yes.length, c.frames);
        EXPECT_EQ(cues.count, c.cues);
        ASSERT_EQ(yes.samples.size(), static_cast<size_t>(c.frames) * 2);
        // E.g. the truncated case gives 100 frames, so the last sample must be 199/32767.
        EXPECT_EQ(yes.samples.back(), static_cast<float>(c.frames * 2 - 1) / 32767.0f);
        if (c.question) {
            EXPECT_EQ(yes.questions, std::vector<std::string> { c.question });
            Opened no = openWith(path, { Oap::AnswerNo });
            EXPECT_EQ(no.code, Oerr::Cancelled);
        } else {
            EXPECT_TRUE(yes.questions.empty());
        }
    }
}

// Three markers; the second has name length 0, so only the first is kept though the third is well
// formed, and the file still opens. Its position 4410 at 44100 Hz is 0.1 s.
TEST(ExtendedAudio, MalformedMarkersEndTheMarkerReadingOnly)
{
    TempDir dir;
    const std::string path = dir.file("markers.xac");
    Xac8 file = header();
    Xac8 markers;
    markers.u64(3);
    markers.tag("MARKER  ").u64(24).u64(4410).u32(3).bytes(text("ab")).u32(0).pad();
    markers.tag("MARKER  ").u64(24).u64(8820).u32(0).bytes(text("cd")).u32(0).pad(); // name length 0
    markers.tag("MARKER  ").u64(24).u64(13230).u32(3).bytes(text("ef")).u32(0).pad();
    file.chunk("MARKERS ", markers.data).chunk("WAVEFORM", waveform(20000, 20000));
    writeBytes(path, finish(file));
    CueTable cues;
    Opened opened = openWith(path, {}, &cues);
    ASSERT_EQ(opened.code, 0);
    ASSERT_EQ(cues.count, 1);
    EXPECT_STREQ(cues.Get(0)->name, "ab");
    EXPECT_DOUBLE_EQ(cues.Get(0)->position, 0.1);
}

// Each case changes one field of a fresh valid file and expects its own error code; the offsets
// are those of header().
TEST(ExtendedAudio, HeadersThatAreRefused)
{
    struct Case {
        const char* name;
        size_t offset; // of the field to change
        std::vector<uint8_t> value;
        int code;
    };
    const Case cases[] = {
        { "wrong signature", 0, { 'X', 'A', 'C', 'F', 'F', '2' }, Oerr::TypeNotSupported },
        { "FORMAT size 41", 24, { 41 }, Oerr::Corrupt },
        { "no channels", 68, { 0, 0 }, Oerr::Corrupt },
        { "three channels", 68, { 3, 0 }, Oerr::FormatNotSupported },
        { "rate 99", 60, { 99, 0, 0, 0 }, Oerr::FormatNotSupported },
        { "65 bits", 70, { 65, 0 }, Oerr::FormatNotSupported },
        { "encoding ULAW", 32, { 'U', 'L', 'A', 'W' }, Oerr::FormatNotSupported },
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = finish(header().chunk("WAVEFORM", waveform(10, 10)));
        // Overwrites only as many bytes as the value holds: "ULAW" replaces the first four of "PCM
        // ".
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<long>(c.offset));
        const std::string path = dir.file("refused.xac");
        writeBytes(path, bytes);
        EXPECT_EQ(openWith(path, {}).code, c.code) << c.name;
    }
    // A chunk of size 0 before the samples ends the walk with nothing found.
    const std::string path = dir.file("empty-chunk.xac");
    writeBytes(path, finish(header().chunk("JUNK    ", {}).chunk("WAVEFORM", waveform(10, 10))));
    EXPECT_EQ(openWith(path, {}).code, Oerr::Corrupt);
}

// Sizes past 32 bits: a sparse file of 5 GB of samples opens with all its
// frames, and its last frames are read where they are.
TEST(ExtendedAudio, SamplesBeyondFourGigabytesAreReachable)
{
    TempDir dir;
    const std::string path = dir.file("large.xac");
    const uint64_t frames = 1250000000; // 5 GB of 16-bit stereo
    Xac8 file = header();
    file.tag("WAVEFORM").u64(8 + frames * 4).u64(frames);
    const uint64_t dataStart = file.data.size();
    // The rest size counts the WAVEFORM body, its 16-byte header and the 56-byte FORMAT chunk.
    std::vector<uint8_t> bytes = finish(file, 8 + frames * 4 + 16 + 56);
    writeBytes(path, bytes);
    // Extending with truncate leaves a hole that reads as zeros, so the 5 GB file needs no written
    // samples.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(dataStart + frames * 4)), 0);
    // The last frame: 0x1234 left, -2 right.
    FILE* out = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    // fseeko takes off_t, which holds this offset past 2^32 where fseek's long may not.
    ASSERT_EQ(::fseeko(out, static_cast<off_t>(dataStart + (frames - 1) * 4), SEEK_SET), 0);
    // Little-endian 0x1234, then 0xFFFE, which is -2 as a signed 16-bit value.
    const uint8_t last[4] = { 0x34, 0x12, 0xFE, 0xFF };
    ASSERT_EQ(std::fwrite(last, 1, 4, out), 4u);
    std::fclose(out);

    ScriptedAsker asker;
    Referencer<Oap::AudioFile> xac(createBuiltinAudioFile(path.c_str()));
    ASSERT_TRUE(xac);
    xac->Attach(nullptr, nullptr, &asker);
    ASSERT_EQ(xac->Open(path.c_str(), nullptr), 0);
    // The stated sizes match the file, so no question is asked.
    EXPECT_TRUE(asker.questions.empty());
    EXPECT_EQ(xac->Length(), static_cast<int64_t>(frames));
    ASSERT_EQ(xac->Seek(static_cast<int64_t>(frames) - 2), 0);
    float samples[8] = {};
    // Four frames are asked for but only two remain after frames - 2; the first of them lies in
    // the hole, so its left sample is 0.
    ASSERT_EQ(xac->Read(samples, 4), 2);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples[2], 0x1234 / 32767.0f);
    EXPECT_EQ(samples[3], -2 / 32767.0f);
    xac->Attach(nullptr, nullptr, nullptr);
}
