// Cue points, labels, information and the header rules of WAVE files,
// checked with ffprobe, Python's struct and hand-made fixtures.
#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "audiofile/wave.h"
#include "base/errors.h"
#include "base/referencer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Runs riff_chunks.py on the file and returns what it prints. Most checks look for single lines
// with find; the odd-size test expects the whole listing. In that listing "riff 40 48" gives the
// RIFF size and the file's length, and "chunk data 3 36" gives a chunk's id (space shown as _),
// its size and its offset.
std::string chunkListing(const std::string& path)
{
    return runText(std::string(python) + " " AUDIOFILE_TEST_DIR "/riff_chunks.py '" + path + "'");
}

// Builds a WAVE format from four header fields and derives the other two. Block align is channels
// × bits / 8 and the byte rate is align × rate, so (1, 2, 8000, 16) gives 4 and 32000, and (3, 1,
// 8000, 48) gives 6 and 48000. The AnyRate flag lets Matches ignore the rate, as the format test
// checks.
Referencer<Oap::Format> waveFormat(int tag, int channels, int rate, int bits)
{
    int align = channels * bits / 8;
    return Referencer<Oap::Format>(
        new WaveFormat(WaveRecord::make(tag, channels, rate, align, bits, align * rate), Oap::AnyRate));
}

// Writes the given number of zero frames through the registered "Wave" type. Either table may be
// null, as the header test passes them. Attach comes before Create, so the tables are in place
// before anything is written.
void saveSilence(const std::string& path, Oap::Format& format, int frames, CueTable* cues, InfoTable* info)
{
    Referencer<Oap::AudioFile> writer(createBuiltinAudioFile("Wave"));
    writer->Attach(cues, info, nullptr);
    ASSERT_EQ(writer->Create(path.c_str(), &format), 0);
    // One float per channel per frame, interleaved. The size is computed in size_t so frames ×
    // channels cannot overflow int. Write takes a count of frames, not of samples.
    std::vector<float> silence(static_cast<size_t>(frames) * format.Channels(), 0.0f);
    ASSERT_EQ(writer->Write(silence.data(), frames), 0);
    // The file is complete only after Finish; every caller reads it afterwards.
    ASSERT_EQ(writer->Finish(), 0);
}

// Result of openWave: the Open return code, the length in frames, the tables the reader filled,
// and the text of each question asked, in the order asked.
struct Opened {
    int code;
    int64_t length = 0;
    CueTable cues;
    InfoTable info;
    std::vector<std::string> questions;
};

// Opens with Wave::create, so the bytes are read as WAVE whatever the file is called, and with a
// ScriptedAsker fed the given answers. Length is taken even when Open fails; every refused or
// cancelled case in the table expects it to be 0. The questions are copied out before the asker
// goes out of scope.
std::unique_ptr<Opened> openWave(const std::string& path, std::vector<int> answers = {})
{
    auto opened = std::make_unique<Opened>();
    ScriptedAsker asker(std::move(answers));
    Referencer<Oap::AudioFile> file(Wave::create());
    // The reader fills these tables during Open, so they are attached first. They live in the heap
    // object that is returned, which outlives the file.
    file->Attach(&opened->cues, &opened->info, &asker);
    opened->code = file->Open(path.c_str(), nullptr);
    opened->length = file->Length();
    opened->questions = asker.questions;
    return opened;
}

TEST(WaveCues, SavedCuesAndInfoAreListedByFfprobe)
{
    TempDir dir;
    std::string path = dir.file("cues.wav");
    CueTable cues;
    // A description with CR LF inside, a name with double quotes and an empty description test
    // three things: what survives the file, what ffprobe escapes, and which cues get a note.
    Oap::CuePoint first { 0.25, "Intro", "First part\r\nof two lines" };
    Oap::CuePoint second { 1.5, "Verse \"one\"", "" };
    Oap::CuePoint third { 0.75, "abc", "third" };
    cues.Add(&first);
    cues.Add(&second);
    cues.Add(&third);
    // Sorting by position puts abc (0.75 s) before Verse (1.5 s). The checks below rely on this
    // order: Verse is index 2, and the written cue identifiers run 0, 1, 2 in it.
    cues.sort();
    InfoTable info;
    // A non-ASCII title, to check that INFO text goes through the file byte for byte and that
    // ffprobe shows it.
    info.Set(InfoItem::Title, "Вечерний звон");
    info.Set(InfoItem::Artist, "The Artist");
    info.Set(InfoItem::Tool, "Ostrevan");
    // 16-bit stereo at 8000 Hz. 16000 frames make 2 seconds, so all three cues fall inside the
    // sound.
    auto format = waveFormat(1, 2, 8000, 16);
    saveSilence(path, *format, 16000, &cues, &info);

    std::string probe = runText("ffprobe -v error -show_chapters -show_entries format_tags -of flat '" + path + "'");
    // Chapter starts are in samples: 0.25, 0.75 and 1.5 s at 8000 Hz are 2000, 6000 and 12000. The
    // newline after the number keeps 2000 from matching a longer value.
    EXPECT_NE(probe.find("chapters.chapter.0.start=2000\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("chapters.chapter.0.tags.title=\"Intro\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("chapters.chapter.1.start=6000\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("chapters.chapter.1.tags.title=\"abc\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("chapters.chapter.2.start=12000\n"), std::string::npos) << probe;
    // The flat writer escapes the quotes inside the name, hence the backslashes in the expected
    // text.
    EXPECT_NE(probe.find("chapters.chapter.2.tags.title=\"Verse \\\"one\\\"\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("format.tags.title=\"Вечерний звон\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("format.tags.artist=\"The Artist\""), std::string::npos) << probe;

    // Descriptions, which ffprobe does not show, as Python's struct reads them;
    // the 3-character label takes 8 bytes and no pad, so "note" follows it.
    std::string chunks = chunkListing(path);
    EXPECT_NE(chunks.find("labl 1 abc\n"), std::string::npos) << chunks;
    EXPECT_NE(chunks.find("note 0 First part\r\nof two lines\n"), std::string::npos) << chunks;
    EXPECT_NE(chunks.find("note 1 third\n"), std::string::npos) << chunks;
    // Verse, whose description is empty, gets no note, so no note carries identifier 2.
    EXPECT_EQ(chunks.find("note 2"), std::string::npos) << chunks;
    // The cue point for identifier 2, Verse, carries 12000 samples: 1.5 s at 8000 Hz.
    EXPECT_NE(chunks.find("cue 2 12000 12000\n"), std::string::npos) << chunks;
    EXPECT_NE(chunks.find("info ISFT Ostrevan\n"), std::string::npos) << chunks;
    EXPECT_EQ(chunks.find("chunk fact"), std::string::npos) << "16-bit PCM has no fact chunk";

    // Read back through the same code. The cues keep the sorted order, the CR LF survives in the
    // description, and index 2 is again at 1.5 s.
    auto opened = openWave(path);
    ASSERT_EQ(opened->code, 0);
    ASSERT_EQ(opened->cues.count, 3);
    EXPECT_STREQ(opened->cues.Get(0)->name, "Intro");
    EXPECT_STREQ(opened->cues.Get(0)->text, "First part\r\nof two lines");
    EXPECT_DOUBLE_EQ(opened->cues.Get(2)->position, 1.5);
    EXPECT_STREQ(opened->info.Get(InfoItem::Title), "Вечерний звон");
    EXPECT_STREQ(opened->info.Get(InfoItem::Tool), "Ostrevan");
}

// A file written by Python's struct: cue points in a different order from
// their labels, a label before its cue point, a note, INFO items, a label
// for an identifier without a cue point in between.
TEST(WaveCues, CuesWrittenByPythonStructComeBack)
{
    TempDir dir;
    std::string path = dir.file("python.wav");
    // ch builds one chunk: a four-byte id, a little-endian size, the body, and a pad byte after an
    // odd body that the size does not count. The adtl list comes before both fmt and cue, so
    // labels are met before the positions they name. The cue and INFO chunks come after data.
    std::string script = R"(
import struct, sys
def ch(i, b):
    return i + struct.pack('<I', len(b)) + b + (b'\0' if len(b) % 2 else b'')
rate = 44100
fmt = struct.pack('<HHIIHH', 1, 1, rate, rate * 2, 2, 16)
adtl = b'adtl' + ch(b'labl', struct.pack('<I', 7) + b'Seven\0') + ch(b'labl', struct.pack('<I', 9) + b'Orphan\0') \
     + ch(b'labl', struct.pack('<I', 5) + b'Intro\0') + ch(b'note', struct.pack('<I', 5) + b'Notes\0')
cue = struct.pack('<I', 2) + struct.pack('<II4sIII', 5, 44100, b'data', 0, 0, 44100) \
    + struct.pack('<II4sIII', 7, 88200, b'data', 0, 0, 88200)
info = b'INFO' + ch(b'IART', b'Someone\0') + ch(b'ICMT', b'\0') + ch(b'IXYZ', b'ignored\0')
body = b'WAVE' + ch(b'fmt ', fmt) + ch(b'LIST', adtl) + ch(b'data', b'\0\0' * 100000) + ch(b'cue ', cue) \
     + ch(b'LIST', info)
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
)";
    // The script is saved in the temporary folder and run with the target path as its argument.
    writeBytes(dir.file("make.py"), std::vector<uint8_t>(script.begin(), script.end()));
    runCommand(std::string(python) + " '" + dir.file("make.py") + "' '" + path + "'");

    auto opened = openWave(path);
    ASSERT_EQ(opened->code, 0);
    // 200000 data bytes at 2 bytes per mono 16-bit frame make 100000 frames.
    EXPECT_EQ(opened->length, 100000);
    // The orphan label has no position and is skipped; the cues after it stay.
    ASSERT_EQ(opened->cues.count, 2);
    // The cues come back in the order of their labels in adtl, 7 then 5. That is neither the cue
    // chunk's order, where 5 comes first, nor position order: Seven's 88200 samples at 44100 Hz
    // are 2.0 s, and Intro's 44100 are 1.0 s.
    EXPECT_STREQ(opened->cues.Get(0)->name, "Seven");
    EXPECT_DOUBLE_EQ(opened->cues.Get(0)->position, 2.0);
    EXPECT_STREQ(opened->cues.Get(1)->name, "Intro");
    // The note for identifier 5 joins the label for 5, although it comes after the Orphan label in
    // the list.
    EXPECT_STREQ(opened->cues.Get(1)->text, "Notes");
    EXPECT_DOUBLE_EQ(opened->cues.Get(1)->position, 1.0);
    EXPECT_STREQ(opened->info.Get(InfoItem::Artist), "Someone");
    // The ICMT item holds only a NUL, one byte padded to two, so Description stays unset.
    EXPECT_EQ(opened->info.Get(InfoItem::Description), nullptr) << "one-byte items are skipped";
}

TEST(WaveHeader, FactPadAndSizesFollowTheRiffRules)
{
    TempDir dir;
    // 8-bit mono, 3 frames: odd data size, one pad byte not counted.
    std::string odd = dir.file("odd.wav");
    // 8-bit mono has an align of 1, so 3 frames are 3 data bytes, an odd size.
    auto u8 = waveFormat(1, 1, 8000, 8);
    saveSilence(odd, *u8, 3, nullptr, nullptr);
    std::vector<uint8_t> bytes = readBytes(odd);
    // 12 bytes of RIFF header and WAVE, 8 + 16 for fmt, 8 + 3 for data and 1 pad byte make 48.
    ASSERT_EQ(bytes.size(), 48u);
    // Offset 40 is the low byte of the data size, right after the data id at 36. It says 3,
    // leaving the pad out.
    EXPECT_EQ(bytes[40], 3);
    // The pad byte at the very end is zero.
    EXPECT_EQ(bytes[47], 0);
    // The RIFF size, 40, is the file's 48 bytes less the 8 of "RIFF" and the size field, so it
    // counts the pad. No fact chunk is written for 8-bit PCM.
    EXPECT_EQ(chunkListing(odd), "riff 40 48\nchunk fmt_ 16 12\nchunk data 3 36\n");
    // Python's wave module sees 3 one-byte frames at 8000 Hz, so it does not take the pad for a
    // sample.
    EXPECT_EQ(runText(std::string(python) + " -c \"import wave; w = wave.open('" + odd
                  + "'); print(w.getnframes(), w.getsampwidth(), w.getframerate())\""),
        "3 1 8000\n");

    // 32-bit extensible PCM carries a fact chunk with the frame count.
    std::string wide = dir.file("wide.wav");
    Referencer<Oap::AudioFile> type(Wave::create());
    Referencer<Oap::FormatList> list(type->Formats());
    // Index 7 ties this test to the order of the list that Formats returns. The entry is cloned
    // before its rate is changed.
    Referencer<Oap::Format> format(list->Get(7)->Clone()); // 32-bit mono
    ASSERT_EQ(format->SetRate(48000), 0);
    saveSilence(wide, *format, 1000, nullptr, nullptr);
    std::string listing = chunkListing(wide);
    // The extensible fmt chunk is 40 bytes at offset 12, against 16 bytes for the plain record.
    EXPECT_NE(listing.find("chunk fmt_ 40 12\n"), std::string::npos) << listing;
    // The fact chunk's 4 bytes hold the frame count.
    EXPECT_NE(listing.find("chunk fact 4"), std::string::npos) << listing;
    std::vector<uint8_t> wideBytes = readBytes(wide);
    // Offset 20, after 12 bytes of RIFF header and 8 of fmt header, is the format tag. It is
    // little-endian, so FE then FF.
    EXPECT_EQ(wideBytes[20], 0xFE);
    EXPECT_EQ(wideBytes[21], 0xFF);
    // ffprobe sees signed 32-bit little-endian PCM at the rate set above.
    EXPECT_EQ(runText("ffprobe -v error -show_entries stream=codec_name,sample_rate -of csv=p=0 '" + wide + "'"),
        "pcm_s32le,48000\n");
}

// Hand-made headers: what opens, what asks, what is refused.
struct HeaderCase {
    // Instance name for gtest, also what PrintTo prints.
    const char* name;
    // The whole file, written to disk unchanged.
    std::vector<uint8_t> file;
    // Answers given to the ScriptedAsker for the questions Open asks.
    std::vector<int> answers;
    // Expected Open result, 0 for success.
    int code;
    // Expected Length after Open; 0 for every refused or cancelled file.
    int64_t length;
    // How many questions Open is expected to ask.
    size_t questions;
};

// gtest calls this to print a parameter in its messages. Printing the name keeps the byte vector
// out of them.
void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Four bytes per frame, as 16-bit stereo needs. Byte i holds i mod 256, so samples differ and can
// be traced: sample 19 is bytes 38 and 39.
std::vector<uint8_t> frames16(int frames)
{
    std::vector<uint8_t> data(static_cast<size_t>(frames) * 4);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    return data;
}

// Matches frames16, which counts 4 bytes per frame.
Bytes fmtPcm16Stereo()
{
    return pcmFormat(2, 8000, 16);
}

std::vector<HeaderCase> headerCases()
{
    std::vector<HeaderCase> cases;
    Bytes good;
    good.chunk("fmt ", fmtPcm16Stereo()).chunk("data", Bytes().raw(frames16(10)));
    // Plain opens without a question: 40 data bytes at 4 per frame make 10 frames.
    cases.push_back({ "Plain", riff(good), {}, 0, 10, 0 });
    // With 100 as the RIFF size, more than the chunks hold, one question is asked. Yes opens the
    // 10 frames; No gives Cancelled and a length of 0.
    cases.push_back({ "RiffSizeTooLargeYes", riff(good, 100), { Oap::AnswerYes }, 0, 10, 1 });
    cases.push_back({ "RiffSizeTooLargeNo", riff(good, 100), { Oap::AnswerNo }, Oerr::Cancelled, 0, 1 });

    Bytes badAlign;
    // Stereo 16-bit needs 4 bytes per frame. A block align of 3 is refused as Corrupt without
    // asking.
    badAlign.chunk("fmt ", Bytes().u16(1).u16(2).u32(8000).u32(24000).u16(3).u16(16))
        .chunk("data", Bytes().raw(frames16(10)));
    cases.push_back({ "BlockAlignThreeForStereo16", riff(badAlign), {}, Oerr::Corrupt, 0, 0 });

    Bytes noData;
    noData.chunk("fmt ", fmtPcm16Stereo());
    // A fmt chunk with no data chunk is NoAudio, not Corrupt.
    cases.push_back({ "NoDataChunk", riff(noData), {}, Oerr::NoAudio, 0, 0 });

    Bytes noFormat;
    noFormat.chunk("data", Bytes().raw(frames16(10)));
    // A data chunk with no fmt chunk is Corrupt.
    cases.push_back({ "NoFormatChunk", riff(noFormat), {}, Oerr::Corrupt, 0, 0 });

    std::vector<uint8_t> notWave = riff(good);
    // Bytes 8 to 11, after "RIFF" and the size, hold the form type; any other type is
    // TypeNotSupported.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    cases.push_back({ "NotWave", notWave, {}, Oerr::TypeNotSupported, 0, 0 });

    // A "fmt " chunk of 14 bytes lacks the bits field: read as zero, never
    // past the chunk, and the layout is then impossible.
    Bytes shortFormat;
    // Tag 1, 2 channels, 8000 Hz, 32000 bytes/s and align 4, with no bits field after them.
    shortFormat.chunk("fmt ", Bytes().u16(1).u16(2).u32(8000).u32(32000).u16(4))
        .chunk("data", Bytes().raw(frames16(10)));
    cases.push_back({ "FormatOf14Bytes", riff(shortFormat), {}, Oerr::Corrupt, 0, 0 });

    // Float with a 16-byte record: the missing extra size reads as zero.
    Bytes float16;
    // Mono 32-bit float with align 4, so the 40 data bytes are 10 frames.
    float16.chunk("fmt ", Bytes().u16(3).u16(1).u32(8000).u32(32000).u16(4).u16(32))
        .chunk("data", Bytes().raw(frames16(10)));
    cases.push_back({ "FloatRecordOf16Bytes", riff(float16), {}, 0, 10, 0 });

    // Extensible with an extra size larger than the chunk: cut to the chunk,
    // which leaves no sub-format, so no codec can read it.
    Bytes cutExtensible;
    // The chunk ends right after the extra size field, 18 bytes in, so none of the 22 bytes it
    // claims are there.
    cutExtensible.chunk("fmt ", Bytes().u16(0xFFFE).u16(2).u32(8000).u32(32000).u16(4).u16(16).u16(22))
        .chunk("data", Bytes().raw(frames16(10)));
    cases.push_back({ "ExtraSizeBeyondChunk", riff(cutExtensible), {}, Oerr::NoCodec, 0, 0 });

    // Extensible 24-bit with the PCM sub-format decodes as PCM.
    Bytes extensible24;
    // Mono, with 3-byte blocks at 8000 Hz. Valid bits are 24, the channel mask is 4, and the same
    // 16 sub-format bytes as pcmGuid follow. The 30 data bytes are 10 frames.
    extensible24
        .chunk("fmt ",
            Bytes().u16(0xFFFE).u16(1).u32(8000).u32(24000).u16(3).u16(24).u16(22).u16(24).u32(4).raw(
                { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 }))
        .chunk("data", Bytes().raw(std::vector<uint8_t>(30, 1)));
    cases.push_back({ "Extensible24", riff(extensible24), {}, 0, 10, 0 });

    // 24-bit samples in 4-byte containers open only in that exact layout.
    Bytes in32;
    // Stereo with 24 bits in blocks of 8, so 4 bytes per sample; 80 bytes are 10 frames.
    in32.chunk("fmt ", Bytes().u16(1).u16(2).u32(8000).u32(64000).u16(8).u16(24))
        .chunk("data", Bytes().raw(std::vector<uint8_t>(80, 1)));
    cases.push_back({ "Pcm24In32", riff(in32), {}, 0, 10, 0 });
    const std::vector<uint8_t> pcmGuid
        = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
    // Mono extensible with 24 bits in 4-byte blocks and the given valid bits; 40 data bytes are 10
    // frames.
    auto extensibleIn32 = [&](int validBits) {
        Bytes chunks;
        chunks
            .chunk("fmt ",
                Bytes().u16(0xFFFE).u16(1).u32(8000).u32(32000).u16(4).u16(24).u16(22).u16(validBits).u32(4).raw(
                    pcmGuid))
            .chunk("data", Bytes().raw(std::vector<uint8_t>(40, 1)));
        return riff(chunks);
    };
    cases.push_back({ "Extensible24In32", extensibleIn32(24), {}, 0, 10, 0 });
    // The same container with 20 valid bits is refused.
    cases.push_back({ "Extensible20ValidIn32", extensibleIn32(20), {}, Oerr::Corrupt, 0, 0 });
    Bytes sixteenIn32;
    // 16 bits in 4-byte containers is refused.
    sixteenIn32.chunk("fmt ", Bytes().u16(1).u16(2).u32(8000).u32(64000).u16(8).u16(16))
        .chunk("data", Bytes().raw(std::vector<uint8_t>(80, 1)));
    cases.push_back({ "Pcm16In32", riff(sixteenIn32), {}, Oerr::Corrupt, 0, 0 });
    Bytes in24x2;
    // 24 bits in 6-byte containers (align 12 for stereo) is refused.
    in24x2.chunk("fmt ", Bytes().u16(1).u16(2).u32(8000).u32(96000).u16(12).u16(24))
        .chunk("data", Bytes().raw(std::vector<uint8_t>(120, 1)));
    cases.push_back({ "Pcm24In48", riff(in24x2), {}, Oerr::Corrupt, 0, 0 });

    // A cue count whose 4 + 24 x count wraps in 32 bits: 8, not a read far
    // past the chunk. Before "fmt " so that no question is asked.
    Bytes wrappingCue;
    // 0x0AAAAAAB × 24 is 2^32 + 8. The product wraps to 8, and 4 plus it to 12, which is less than
    // the 28 bytes the chunk holds; the case still expects Corrupt.
    wrappingCue.chunk("cue ", Bytes().u32(0x0AAAAAABu).u32(1).u32(0).id("data").u32(0).u32(0).u32(0))
        .chunk("fmt ", fmtPcm16Stereo())
        .chunk("data", Bytes().raw(frames16(10)));
    cases.push_back({ "CueCountWraps", riff(wrappingCue), {}, Oerr::Corrupt, 0, 0 });

    // An "adtl" sub-chunk larger than its list.
    Bytes longLabel;
    // The labl sub-chunk claims 200 bytes inside a list of a few. Because it comes before fmt, it
    // is refused without a question.
    longLabel.chunk("LIST", Bytes().id("adtl").id("labl").u32(200).u32(1).text("abc"))
        .chunk("fmt ", fmtPcm16Stereo())
        .chunk("data", Bytes().raw(frames16(10)));
    cases.push_back({ "LabelPastItsList", riff(longLabel), {}, Oerr::Corrupt, 0, 0 });

    // The same after "fmt " and "data": the question decides.
    Bytes longLabelLate;
    longLabelLate.chunk("fmt ", fmtPcm16Stereo())
        .chunk("data", Bytes().raw(frames16(10)))
        .chunk("LIST", Bytes().id("adtl").id("labl").u32(200).u32(1).text("abc"));
    // After fmt and data the same damage becomes a question. Yes opens the 10 frames; No cancels.
    cases.push_back({ "LabelPastItsListAskedYes", riff(longLabelLate), { Oap::AnswerYes }, 0, 10, 1 });
    cases.push_back({ "LabelPastItsListAskedNo", riff(longLabelLate), { Oap::AnswerNo }, Oerr::Cancelled, 0, 1 });

    // An INFO item larger than its list.
    Bytes longInfo;
    // INAM claims 99 bytes in a list that ends sooner. It comes before fmt, so no question is
    // asked.
    longInfo.chunk("LIST", Bytes().id("INFO").id("INAM").u32(99).text("x"))
        .chunk("fmt ", fmtPcm16Stereo())
        .chunk("data", Bytes().raw(frames16(10)));
    cases.push_back({ "InfoPastItsList", riff(longInfo), {}, Oerr::Corrupt, 0, 0 });

    // A recording cut short: the data chunk claims 400 frames, the file holds
    // 10 and a half. The question comes first; the length is whole frames.
    Bytes truncated;
    // The data header is built by hand so that its size, 1600, differs from the bytes present.
    // 1600 / 4 is 400 frames, while 40 + 2 bytes are present: 10 frames and a half.
    truncated.chunk("fmt ", fmtPcm16Stereo()).id("data").u32(1600).raw(frames16(10)).raw({ 1, 2 });
    std::vector<uint8_t> truncatedFile = riff(truncated);
    cases.push_back({ "TruncatedRecordingYes", truncatedFile, { Oap::AnswerYes }, 0, 10, 1 });
    cases.push_back({ "TruncatedRecordingNo", truncatedFile, { Oap::AnswerNo }, Oerr::Cancelled, 0, 1 });

    // Damage is asked about only in a file that opens, and once: a wrong
    // RIFF size with truncated data is one question; with no channels, or an
    // impossible layout, none, however damaged the rest.
    cases.push_back({ "TruncatedWithWrongRiffSizeAsksOnce", riff(truncated, 5000), { Oap::AnswerYes }, 0, 10, 1 });
    cases.push_back(
        { "TruncatedWithWrongRiffSizeNo", riff(truncated, 5000), { Oap::AnswerNo }, Oerr::Cancelled, 0, 1 });
    Bytes noChannels;
    // With zero channels no frame size can be formed, so the file is Corrupt before any question.
    // The wrong RIFF size and short data are never asked about.
    noChannels.chunk("fmt ", Bytes().u16(1).u16(0).u32(8000).u32(32000).u16(4).u16(16))
        .id("data")
        .u32(1600)
        .raw(frames16(10));
    cases.push_back({ "NoChannelsTruncatedAsksNothing", riff(noChannels, 5000), {}, Oerr::Corrupt, 0, 0 });
    cases.push_back({ "BadAlignWithWrongRiffSizeAsksNothing", riff(badAlign, 100), {}, Oerr::Corrupt, 0, 0 });

    // A chunk size that runs past the RIFF limit, before the data is found.
    Bytes pastLimit;
    // The junk chunk claims 0x7FFFFFF0 bytes while only 16 follow, and no data chunk has been
    // found yet.
    pastLimit.chunk("fmt ", fmtPcm16Stereo()).id("junk").u32(0x7FFFFFF0).raw(frames16(4));
    cases.push_back({ "ChunkPastTheEnd", riff(pastLimit), {}, Oerr::Corrupt, 0, 0 });

    // fmt chunk sizes outside 14..65535.
    Bytes tinyFormat;
    // A fmt body of 8 bytes: tag, channels and rate only.
    tinyFormat.chunk("fmt ", Bytes().u16(1).u16(2).u32(8000)).chunk("data", Bytes().raw(frames16(10)));
    cases.push_back({ "FormatOf8Bytes", riff(tinyFormat), {}, Oerr::Corrupt, 0, 0 });

    // An empty data chunk followed by other chunks has no frames.
    Bytes emptyData;
    // A data chunk of size 0, followed by 32 bytes of junk. The junk is not taken as sound: Open
    // succeeds with length 0 and no question.
    emptyData.chunk("fmt ", fmtPcm16Stereo()).chunk("data", Bytes()).chunk("junk", Bytes().raw(frames16(8)));
    cases.push_back({ "EmptyDataChunk", riff(emptyData), {}, 0, 0, 0 });

    // Rate zero is impossible.
    Bytes zeroRate;
    // Both the rate and the byte rate are 0.
    zeroRate.chunk("fmt ", Bytes().u16(1).u16(2).u32(0).u32(0).u16(4).u16(16)).chunk("data", Bytes().raw(frames16(10)));
    cases.push_back({ "RateZero", riff(zeroRate), {}, Oerr::Corrupt, 0, 0 });
    return cases;
}

// Holds no state; TEST_P and the instantiation below need a fixture class.
class WaveHeaderCase : public testing::TestWithParam<HeaderCase> { };

TEST_P(WaveHeaderCase, OpensAsksOrRefuses)
{
    const HeaderCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("case.wav");
    writeBytes(path, c.file);
    // Writes the case's bytes, then opens them with the case's answers and compares all three
    // results.
    auto opened = openWave(path, c.answers);
    EXPECT_EQ(opened->code, c.code);
    EXPECT_EQ(opened->length, c.length);
    EXPECT_EQ(opened->questions.size(), c.questions);
}

// Each instance is named after its case. gtest needs those names unique and made of letters,
// digits or underscores, as every name in the table is.
INSTANTIATE_TEST_SUITE_P(Fixtures, WaveHeaderCase, testing::ValuesIn(headerCases()),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaveHeader, TruncatedRecordingReadsTheFramesThatExist)
{
    TempDir dir;
    std::string path = dir.file("cut.wav");
    Bytes truncated;
    truncated.chunk("fmt ", fmtPcm16Stereo()).id("data").u32(1600).raw(frames16(10)).raw({ 1, 2 });
    writeBytes(path, riff(truncated));
    Referencer<Oap::AudioFile> file(Wave::create());
    // No asker is attached, and Open succeeds on the same bytes that the TruncatedRecordingNo case
    // cancels.
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    // Samples are interleaved for 2 channels. 10 whole frames give 20, and the 2 extra bytes are
    // not read.
    std::vector<float> all = readAll(*file, 2);
    ASSERT_EQ(all.size(), 20u);
    // The last sample, frame 9's right channel, is bytes 38 and 39, low first: 39 × 256 + 38 =
    // 10022, scaled by 1/32767.
    EXPECT_FLOAT_EQ(all[19], static_cast<float>(39 << 8 | 38) / 32767);
}

// 24-bit samples in 4-byte containers, the low three bytes significant and
// the top byte anything, as capture tools write them: every sample decodes
// exactly, and saving the sound in its own format gives packed 24-bit PCM.
TEST(WaveHeader, TwentyFourBitsInFourByteContainersOpenAndSavePacked)
{
    TempDir dir;
    std::string path = dir.file("capture.wav");
    // Two stereo frames of 32-bit words, tag 1, 48000 Hz, align 8, and 24 in the bits field.
    std::string script = R"(
import struct, sys
words = [0x007FFFFF, 0xFF800000, 0xAB000001, 0x12FFFFFE]
data = struct.pack('<4I', *words)
fmt = struct.pack('<HHIIHH', 1, 2, 48000, 48000 * 8, 8, 24)
body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
)";
    writeBytes(dir.file("make.py"), std::vector<uint8_t>(script.begin(), script.end()));
    runCommand(std::string(python) + " '" + dir.file("make.py") + "' '" + path + "'");

    Referencer<Oap::AudioFile> file(Wave::create());
    ASSERT_EQ(file->Open(path.c_str(), nullptr), 0);
    // 16 data bytes at 8 per frame make 2 frames.
    EXPECT_EQ(file->Length(), 2);
    std::vector<float> samples = readAll(*file, 2);
    // Only the low three bytes count, as signed 24-bit. 0x007FFFFF gives 8388607, 0xFF800000 gives
    // -8388608, 0xAB000001 gives 1 and 0x12FFFFFE gives -2, whatever the top byte.
    const std::vector<int32_t> values = { 8388607, -8388608, 1, -2 };
    ASSERT_EQ(samples.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(samples[i], static_cast<float>(values[i]) / 8388608.0f) << i;

    Referencer<Oap::Format> format(file->CurrentFormat());
    // 48000 × 2 × 24 = 2304000 bits/s: the format describes packed 24-bit samples, not the 32-bit
    // containers that were read.
    EXPECT_STREQ(format->Description(), "PCM signed 24 bit, 48000 Hz, 2304 kbps, stereo");
    std::string saved = dir.file("saved.wav");
    Referencer<Oap::AudioFile> writer(Wave::create());
    // The new file is created with the opened file's own format and nothing attached.
    ASSERT_EQ(writer->Create(saved.c_str(), format.get()), 0);
    ASSERT_EQ(writer->Write(samples.data(), 2), 0);
    ASSERT_EQ(writer->Finish(), 0);
    // readframes(9) asks for more than exists and gets the 2 frames, 12 bytes. Each 3 bytes read
    // back as one signed little-endian sample.
    EXPECT_EQ(
        runText(std::string(python) + " -c \"import wave, struct; w = wave.open('" + saved
            + "'); b = w.readframes(9); print(w.getnchannels(), w.getsampwidth(), w.getframerate(), "
              "w.getnframes(), [int.from_bytes(b[i:i + 3], 'little', signed=True) for i in range(0, len(b), 3)])\""),
        "2 3 48000 2 [8388607, -8388608, 1, -2]\n");
}

TEST(WaveFile, EntryPointsOutOfOrder)
{
    TempDir dir;
    Referencer<Oap::AudioFile> file(Wave::create());
    float buffer[8];
    // With nothing open, Read gives the error negated, while Seek, Finish and Write return it as
    // is.
    EXPECT_EQ(file->Read(buffer, 2), -Oerr::InterfaceNotAvailable);
    EXPECT_EQ(file->Seek(0), Oerr::InterfaceNotAvailable);
    EXPECT_EQ(file->Finish(), Oerr::InterfaceNotAvailable);
    EXPECT_EQ(file->Write(buffer, 1), Oerr::InterfaceNotAvailable);
    // Close with nothing open is not an error.
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(file->Reserved(), 18);
    EXPECT_EQ(file->Open(dir.file("missing.wav").c_str(), nullptr), Oerr::CannotOpen);

    auto format = waveFormat(1, 1, 8000, 16);
    std::string path = dir.file("twice.wav");
    ASSERT_EQ(file->Create(path.c_str(), format.get()), 0);
    // A second Create while a file is being written is refused; the first one is still finished
    // below.
    EXPECT_EQ(file->Create(dir.file("other.wav").c_str(), format.get()), Oerr::InterfaceNotAvailable);
    // After Finish the same object accepts Create again, so the next results come from the format
    // and the path alone.
    ASSERT_EQ(file->Finish(), 0);

    // Only WAVE formats with a rate can be written; no codec for float 48.
    auto noRate = waveFormat(1, 1, 0, 16);
    // A rate of 0 is refused as FormatNotSupported.
    EXPECT_EQ(file->Create(path.c_str(), noRate.get()), Oerr::FormatNotSupported);
    auto float48 = waveFormat(3, 1, 8000, 48);
    // Float at 48 bits, align 6, has no codec.
    EXPECT_EQ(file->Create(path.c_str(), float48.get()), Oerr::NoCodec);
    // A folder that does not exist gives CannotCreate.
    EXPECT_EQ(file->Create(dir.file("no/such/folder.wav").c_str(), format.get()), Oerr::CannotCreate);
}

TEST(WaveFormat, MatchesAndSettersFollowTheRecord)
{
    auto a = waveFormat(1, 2, 44100, 16);
    auto b = waveFormat(1, 2, 22050, 16);
    EXPECT_TRUE(a->Matches(b.get())) << "plain formats with AnyRate ignore the rate";
    auto mono = waveFormat(1, 1, 44100, 16);
    EXPECT_FALSE(a->Matches(mono.get()));
    // Flags 0 instead of AnyRate makes the rate count, so 44100 and 22050 no longer match.
    Referencer<Oap::Format> fixed(new WaveFormat(WaveRecord::make(1, 2, 44100, 4, 16, 176400), 0));
    Referencer<Oap::Format> fixedOther(new WaveFormat(WaveRecord::make(1, 2, 22050, 4, 16, 88200), 0));
    EXPECT_FALSE(fixed->Matches(fixedOther.get()));

    // A Format of another type with the same channels and rate as a; Matches still says no below.
    class OtherFormat final : public Oap::Format {
    public:
        int SetChannels(int) override { return 0; }
        int SetRate(int) override { return 0; }
        int Reserved(int) override { return 18; }
        int Flags() override { return Oap::AnyRate; }
        int Channels() override { return 2; }
        int Rate() override { return 44100; }
        int BitRate() override { return 1411200; }
        bool Matches(Oap::Format*) override { return false; }
        Oap::Format* Clone() override { return new OtherFormat; }
        const char* TypeName() override { return "Other"; }
        const char* Description() override { return ""; }
        const char* Extension() override { return "oth"; }
    } other;
    EXPECT_FALSE(a->Matches(&other));

    EXPECT_EQ(a->SetChannels(2), 0);
    // 3 channels are refused with 18, and the record stays stereo until SetChannels(1) succeeds.
    EXPECT_EQ(a->SetChannels(3), 18);
    EXPECT_EQ(a->SetChannels(1), 0);
    // Mono 16-bit at 44100 Hz is 705600 bits/s.
    EXPECT_EQ(a->BitRate(), 44100 * 16);
    EXPECT_EQ(a->SetRate(0), 18);
    EXPECT_EQ(a->SetRate(8000), 0);
    // 8000 × 16 = 128000, the 128 kbps in the description.
    EXPECT_EQ(a->BitRate(), 8000 * 16);
    EXPECT_STREQ(a->Description(), "PCM signed 16 bit, 8000 Hz, 128 kbps, mono");
    auto u8 = waveFormat(1, 2, 0, 8);
    // With rate 0 the description leaves out the rate and the bit rate; 8-bit PCM is named
    // unsigned.
    EXPECT_STREQ(u8->Description(), "PCM unsigned 8 bit, stereo");
    auto mu = waveFormat(7, 1, 8000, 8);
    // Tag 7 at 8000 Hz, 8 bits, mono: 64 kbps.
    EXPECT_STREQ(mu->Description(), "µ-Law, 8000 Hz, 64 kbps, mono");

    Referencer<Oap::AudioFile> file(Wave::create());
    // A new Wave object's current format is stereo at 44100 before any file is opened.
    Referencer<Oap::Format> current(file->CurrentFormat());
    EXPECT_EQ(current->Rate(), 44100);
    EXPECT_EQ(current->Channels(), 2);
    EXPECT_EQ(current->Flags(), Oap::AnyRate | Oap::Beyond4GB) << "plain samples pass 4 GB as RF64";
}

} // namespace
