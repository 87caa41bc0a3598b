/*
 * Encodes interleaved float samples into an Ogg Vorbis stream for OggVorbis::createFile, which
 * hands the output file to a VorbisEncoder. open builds a VorbisState, puts the three header
 * packets into the stream and flushes them to pages of their own. Each write then copies frames
 * into the analysis buffer channel by channel and drains finished packets into pages through
 * writePackets. close marks the end of the input, flushes the last page and closes the writer.
 * write needs open to have run, and after close it throws.
 */
#include "audiofile/ogg_vorbis.h"

#include "base/errors.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <random>

namespace {

// Frames handed to the analysis at a time.
constexpr int analysisFrames = 1024;

// The libvorbis encoding state, cleared in the reverse order of its making.
struct VorbisState {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    bool infoReady = false;
    // Set only after both dsp and block are initialised, so a throw earlier in open leaves the
    // destructor clearing info and comment alone.
    bool analysisReady = false;
    bool streamReady = false;

    VorbisState()
    {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
        infoReady = true;
    }
    ~VorbisState()
    {
        if (streamReady)
            ogg_stream_clear(&stream);
        // The block was made from dsp, so it is cleared before dsp.
        if (analysisReady) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
};

class VorbisEncoder final : public AudioEncoder {
public:
    VorbisEncoder(File& file, const XiphFormat& format, std::vector<std::string> comments)
        : AudioEncoder(std::make_unique<CodecFileWriter>(file), format.channels, 0)
        , rate_(format.rate)
        , quality_(format.setting)
        , comments_(std::move(comments))
    {
    }

    // A rate or quality libvorbis refuses is Oerr::NoCodec.
    void open() override
    {
        writer_->open();
        // Made here rather than in the constructor; if a later step throws, state_ still owns it
        // and the destructor clears only the parts flagged ready.
        state_ = std::make_unique<VorbisState>();
        VorbisState& state = *state_;
        // The setting is divided by ten: a setting of 5 asks for quality 0.5, and -1 to 10 become
        // -0.1 to 1.0.
        if (vorbis_encode_init_vbr(&state.info, channels_, rate_, static_cast<float>(quality_) / 10.0f) != 0)
            throw Oerr::Exception(Oerr::NoCodec);
        // The comments must be in place before vorbis_analysis_headerout, which builds the comment
        // header from them.
        for (const std::string& comment : comments_)
            vorbis_comment_add(&state.comment, comment.c_str());
        if (vorbis_analysis_init(&state.dsp, &state.info) != 0)
            throw Oerr::Exception(Oerr::NoCodec);
        vorbis_block_init(&state.dsp, &state.block);
        state.analysisReady = true;
        // Chained streams are told apart by their serial numbers.
        std::random_device entropy;
        // Masked to 31 bits so the serial stays non-negative once cast to int.
        ogg_stream_init(&state.stream, static_cast<int>(entropy() & 0x7fffffff));
        state.streamReady = true;
        ogg_packet identification, comments, codebooks;
        // The identification, comment and codebook packets enter the stream in that order, before
        // any audio.
        vorbis_analysis_headerout(&state.dsp, &state.comment, &identification, &comments, &codebooks);
        ogg_stream_packetin(&state.stream, &identification);
        ogg_stream_packetin(&state.stream, &comments);
        ogg_stream_packetin(&state.stream, &codebooks);
        // The audio starts on a page of its own, as the format asks.
        ogg_page page;
        while (ogg_stream_flush(&state.stream, &page) != 0)
            writePage(page);
    }

    int write(const float* buffer, int frames) override
    {
        if (!state_)
            throw Oerr::Exception(Oerr::InterfaceNotAvailable);
        for (int done = 0; done < frames;) {
            // At most analysisFrames per pass: 2500 frames go in as 1024, 1024 and 452.
            int take = std::min(analysisFrames, frames - done);
            float** planes = vorbis_analysis_buffer(&state_->dsp, take);
            // Frame i of this chunk starts at block[i * channels_]; the offset is widened so that
            // done * channels_ cannot overflow int.
            const float* block = buffer + static_cast<int64_t>(done) * channels_;
            // libvorbis takes one plane per channel, so each interleaved sample is scattered to
            // its channel's plane.
            for (int c = 0; c < channels_; ++c)
                for (int i = 0; i < take; ++i)
                    planes[c][i] = block[i * channels_ + c];
            vorbis_analysis_wrote(&state_->dsp, take);
            // Drained after every chunk so finished blocks do not pile up in the dsp state.
            writePackets();
            done += take;
        }
        return frames;
    }

    void close() override
    {
        if (!state_)
            return;
        // Writing zero frames tells libvorbis the input has ended, which makes its last blocks
        // ready.
        vorbis_analysis_wrote(&state_->dsp, 0);
        writePackets();
        ogg_page page;
        // pageout held back the last partial page; flush forces it out.
        while (ogg_stream_flush(&state_->stream, &page) != 0)
            writePage(page);
        // The libvorbis state goes before the writer closes; with state_ null, a second close
        // returns at once and write throws.
        state_.reset();
        writer_->close();
    }

private:
    void writePage(const ogg_page& page)
    {
        writer_->write(page.header, page.header_len);
        writer_->write(page.body, page.body_len);
    }

    void writePackets()
    {
        VorbisState& state = *state_;
        // blockout returns 1 while a block is ready; each block goes through analysis and the
        // bitrate manager, which then hands back finished packets.
        while (vorbis_analysis_blockout(&state.dsp, &state.block) == 1) {
            // No packet is taken here: with the bitrate manager in use, packets come from
            // vorbis_bitrate_flushpacket.
            vorbis_analysis(&state.block, nullptr);
            vorbis_bitrate_addblock(&state.block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&state.dsp, &packet) == 1) {
                ogg_stream_packetin(&state.stream, &packet);
                ogg_page page;
                // pageout yields only full pages; whatever is left waits for later packets or for
                // the flush in close.
                while (ogg_stream_pageout(&state.stream, &page) != 0)
                    writePage(page);
            }
        }
    }

    int rate_;
    int quality_;
    std::vector<std::string> comments_;
    std::unique_ptr<VorbisState> state_;
};

} // namespace

OggVorbis::~OggVorbis()
{
    shutdown();
}

void OggVorbis::openFile(const std::string&, Oap::Format*)
{
    // Always refused: this type only writes files.
    throw Oerr::Exception(Oerr::TypeNotSupported);
}

void OggVorbis::createFile(const std::string& path, Oap::Format* format)
{
    const XiphFormat& given = formatToWrite(format);
    openOutput(path);
    output_.raiseErrors(true);
    // The encoder writes into output_, opened for path just above; comments() supplies the Vorbis
    // comments.
    encoder_ = std::make_unique<VorbisEncoder>(output_, given, comments());
}
