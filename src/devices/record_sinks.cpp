/*
 * Sinks at the end of a record train that write captured frames into a growing region over the
 * document's selection. SoundRecorder tracks a write position that wraps in looped mode and stops
 * at the selection's end when bounded. Its destructor packs the region and selection into a
 * Recording and posts commitRecording, which replaces the selection on the interface thread.
 * ThresholdRecorder filters frames first, keeping a ring pre-buffer and a hold count, and gathers
 * each passage into one output block before writing it.
 */
#include "devices/record_sinks.h"

#include "base/errors.h"
#include "devices/record_mail.h"
#include "document/sound_document.h"
#include "storage/region_silence.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {
constexpr int32_t outputBlockFrames = 8192;
}

void commitRecording(SoundDocument& document, const Recording& recording)
{
    document.clearOverlay();
    // A missing region counts as an empty recording.
    const int64_t length = recording.region ? recording.region->length() : 0;
    if (length == 0)
        return; // nothing was recorded: the selection stays as it was
    // The document may have changed while the recording was on its way.
    const int64_t selStart = std::min(recording.selStart, document.length());
    // Worked example: with a selection of 800–1500 and a document cut to 1000 frames, the range
    // becomes 800–1000.
    const int64_t selEnd = std::clamp(recording.selEnd, selStart, document.length());
    document.recordUndo("Record");
    document.replaceRange(recording.region.get(), selStart, selEnd);
    // d is negative when the recording is shorter than the range: a range of 1000 frames with 600
    // recorded gives d = -400. Bounded, 400 frames of silence follow; unbounded, the selection
    // ends at selStart + 600.
    const int64_t d = length - (selEnd - selStart);
    if (recording.setFinish || (d < 0 && !recording.bounded))
        document.selectionEnd = selStart + length;
    if (d < 0 && recording.bounded) {
        RegionRef silence = makeRegion<RegionSilence>(-d, document.channels());
        document.insertRegion(silence.get(), selStart + length);
    }
}

SoundRecorder::SoundRecorder(SoundDocument& document, const RecordSettings& settings, RecordMail& mail)
    : document_(document)
    , mail_(mail)
    , selStart_(document.selectionStart)
    , selEnd_(document.selectionEnd)
    , loopMode_(settings.mode == RecordMode::Looped)
    , bounded_(settings.mode != RecordMode::Unbounded)
    , setFinish_(settings.setFinish)
    , region_(document.createStorage(0, -1, DefaultKind, true))
{
    channelCount = document.channels();
    sampleRate = document.rate();
    // The overlay shows the growing region at the selection's start until commitRecording clears
    // it.
    document.setOverlay(region_.get(), selStart_);
}

SoundRecorder::~SoundRecorder()
{
    // The region and selection are copied into the letter, and the document is the owner, so
    // RecordMail::drop can discard the commit if the document goes away.
    Recording recording { region_, selStart_, selEnd_, bounded_, setFinish_ };
    SoundDocument* document = &document_;
    mail_.post(document, [document, recording] { commitRecording(*document, recording); });
}

double SoundRecorder::position()
{
    return static_cast<double>(selStart_ + writePos_.load(std::memory_order_acquire)) / sampleRate;
}

int32_t SoundRecorder::write(const float* frames, int32_t count)
{
    const int64_t room = selEnd_ - selStart_;
    // Nothing fits an empty selection, however often it wraps.
    if (loopMode_ && room <= 0)
        return 0;
    int32_t done = 0;
    while (done < count) {
        const int64_t at = writePos_.load(std::memory_order_relaxed);
        int32_t n = count - done;
        if (bounded_)
            n = static_cast<int32_t>(std::clamp<int64_t>(room - at, 0, n));
        if (n > 0) {
            try {
                region_->write(frames + static_cast<int64_t>(done) * channelCount, at, n);
            } catch (const Oerr::Exception&) {
                // When the region write fails, only the frames already written are reported.
                return done;
            }
            // The release store pairs with the acquire loads in position and written on other
            // threads.
            writePos_.store(at + n, std::memory_order_release);
            done += n;
            continue;
        }
        // Only a full bounded selection gets here, since an unbounded n is always positive.
        // Non-looped recording stops; looped recording rewinds to the start and overwrites.
        if (!loopMode_)
            break;
        writePos_.store(0, std::memory_order_release);
    }
    return done;
}

int32_t SoundRecorder::framesWanted(int32_t count) const
{
    // Looped and unbounded recordings never fill, so they always take everything.
    if (!bounded_ || loopMode_)
        return count;
    const int64_t room = selEnd_ - selStart_ - writePos_.load(std::memory_order_relaxed);
    return static_cast<int32_t>(std::clamp<int64_t>(room, 0, count));
}

int32_t SoundRecorder::read(float* buffer, int32_t count)
{
    count = framesWanted(count);
    if (count == 0)
        return 0;
    // Zero or a negative result from the source is passed on unchanged, which ends the train's
    // read loop.
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    // The result may be less than got once the selection fills.
    return write(buffer, got);
}

ThresholdRecorder::ThresholdRecorder(SoundDocument& document, const RecordSettings& settings, RecordMail& mail)
    : SoundRecorder(document, settings, mail)
    , threshold_(static_cast<float>(settings.threshold))
    , holdFrames_(static_cast<int32_t>(settings.holdTime * document.rate() + 0.5))
    , prebufferCapacity_(static_cast<int32_t>(std::clamp(settings.prebufferTime, 0.0, 1.0) * document.rate() + 0.5))
    , timeStamp_(settings.timeStamp)
    , timeStampFormat_(settings.timeStampFormat)
    , output_(static_cast<size_t>(outputBlockFrames) * document.channels())
    , prebuffer_(static_cast<size_t>(prebufferCapacity_) * document.channels())
{
}

bool ThresholdRecorder::flushOutput()
{
    if (outputFrames_ == 0)
        return true;
    int32_t n = outputFrames_;
    // The count is reset before the write, so a short write still empties the block; false then
    // ends reading.
    outputFrames_ = 0;
    return write(output_.data(), n) == n;
}

// The pre-buffer's frames, oldest first.
bool ThresholdRecorder::writePrebuffer()
{
    const int32_t c = channelCount;
    // Worked example: capacity 100, head 10 and 30 frames held gives a start at 80; a full ring of
    // 100 frames starts at 10.
    int32_t from = (prebufferHead_ - prebufferFrames_ + prebufferCapacity_) % prebufferCapacity_;
    int32_t left = prebufferFrames_;
    while (left > 0) {
        // Each piece stops at the ring's end and is no larger than one output block.
        int32_t n = std::min({ left, prebufferCapacity_ - from, outputBlockFrames });
        if (write(prebuffer_.data() + static_cast<int64_t>(from) * c, n) != n)
            return false;
        from = (from + n) % prebufferCapacity_;
        left -= n;
    }
    return true;
}

void ThresholdRecorder::addTimeStamp()
{
    // The position is taken before any pending output and the pre-buffer are written, so the cue
    // marks where this passage's frames begin.
    const double at = position();
    SoundDocument* document = &document_;
    // The name is formatted now on the record thread; the cue itself is added on the interface
    // thread, which owns the document's cues.
    mail_.post(document, [document, at, name = timeStampText(timeStampFormat_)] {
        Oap::CuePoint cue;
        cue.position = at;
        cue.name = name.c_str();
        cue.text = "";
        document->cues.Add(&cue);
    });
}

int32_t ThresholdRecorder::read(float* buffer, int32_t count)
{
    // A call never reads more than one block, so output_, which holds one block, cannot overflow.
    count = framesWanted(std::min(count, outputBlockFrames));
    if (count == 0)
        return 0;
    const int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    const int32_t c = channelCount;
    // With a hold time of 0, holdLeft_ stays at 10 and is never counted down, so once a passage
    // starts it records until the train ends.
    const int32_t hold = holdFrames_ != 0 ? holdFrames_ : 10;
    for (int32_t i = 0; i < got; ++i) {
        const float* frame = buffer + static_cast<int64_t>(i) * c;
        // Only the first channel, plus the second in stereo, is tested against the threshold.
        const bool loud = std::fabs(frame[0]) > threshold_ || (c == 2 && std::fabs(frame[1]) > threshold_);
        // Every frame goes into the ring, including those in a passage, so the ring always holds
        // the most recent frames.
        if (prebufferCapacity_ > 0) {
            std::copy_n(frame, c, prebuffer_.data() + static_cast<int64_t>(prebufferHead_) * c);
            prebufferHead_ = (prebufferHead_ + 1) % prebufferCapacity_;
            prebufferFrames_ = std::min(prebufferFrames_ + 1, prebufferCapacity_);
        }
        if (active_) {
            if (loud)
                holdLeft_ = hold;
            else if (holdFrames_ != 0)
                --holdLeft_;
            if (holdLeft_ != 0) {
                std::copy_n(frame, c, output_.data() + static_cast<int64_t>(outputFrames_) * c);
                ++outputFrames_;
            } else {
                active_ = false;
                // Only the quiet frame just stored stays in the ring, so the next passage's
                // pre-buffer never repeats frames already written.
                prebufferFrames_ = std::min(1, prebufferCapacity_);
            }
        } else if (loud) {
            active_ = true;
            if (timeStamp_)
                addTimeStamp();
            holdLeft_ = hold;
            // Output gathered earlier in this call is written before the pre-buffer, which keeps
            // the passages in time order.
            if (!flushOutput())
                return 0;
            // The frame that triggers is the pre-buffer's newest; without a
            // pre-buffer it starts the passage on its own.
            if (prebufferCapacity_ > 0) {
                if (!writePrebuffer())
                    return 0;
            } else {
                std::copy_n(frame, c, output_.data());
                outputFrames_ = 1;
            }
        }
    }
    // A failed write reports 0 frames, which ends the train's read loop.
    return flushOutput() ? got : 0;
}

std::string timeStampText(const std::string& format)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[512];
    // strftime returns 0 when the text does not fit 512 bytes, and the result is then empty.
    size_t length = std::strftime(text, sizeof text, format.empty() ? "%a %b %e %H:%M:%S %Y" : format.c_str(), &local);
    std::string result(text, length);
    std::replace_if(
        result.begin(), result.end(), [](char ch) { return ch == '\n' || ch == '\t' || ch == '\r'; }, ' ');
    return result;
}
