/*
 * The train keeps an ordered list of links, each owned or borrowed, and links every appended
 * transform to the current last one. Read, reset, channels, rate and position all go to the last
 * link, which pulls from the links before it. run pumps blocks until the chain returns 0 and turns
 * errors and cancels into exceptions. TrainEffect heads a train with a document reader, and
 * TrainMix and TrainCrossfade add format conversions and then a second-input transform that reads
 * the target document. appendFormatConversion adds the down-mix, resample and up-mix steps a train
 * needs to reach a given format.
 */
#include "pipeline/train.h"

#include "base/errors.h"
#include "base/shown_progress.h"
#include "pipeline/channel_transforms.h"
#include "pipeline/rate_conversion.h"
#include "pipeline/second_input_transforms.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/transform_buffer.h"

#include <algorithm>
#include <memory>

Train::Train(Ofx::Progress* progress)
    : progress_(progress)
{
}

Train::Train(Ofx::Progress* progress, OwnedTransform<> first)
    : progress_(progress)
{
    append(std::move(first));
}

Train::~Train()
{
    // Last first: a transform may still read its source while it goes.
    while (!links_.empty())
        links_.pop_back();
}

Ofx::Transform* Train::pointerOf(const Link& link)
{
    if (const auto* owned = std::get_if<OwnedTransform<>>(&link))
        return owned->get();
    return std::get<Ofx::Transform*>(link);
}

bool Train::appendLink(Link link)
{
    Ofx::Transform* transform = pointerOf(link);
    // The first transform is linked to null. When link refuses, the link is not stored, and an
    // owned transform is destroyed when link goes out of scope.
    if (!transform || !transform->link(last()))
        return false;
    links_.push_back(std::move(link));
    return true;
}

bool Train::append(OwnedTransform<> transform)
{
    return appendLink(std::move(transform));
}

bool Train::appendBorrowed(Ofx::Transform& transform)
{
    return appendLink(&transform);
}

void Train::appendOwned(OwnedTransform<> transform)
{
    // This turns append's false into an exception, for appendOwn.
    if (!append(std::move(transform)))
        throw Oerr::Exception(Oerr::InvalidParameter);
}

OwnedTransform<> Train::takeTransform(Ofx::Transform* transform, bool relink)
{
    auto found = std::find_if(
        links_.begin(), links_.end(), [transform](const Link& link) { return pointerOf(link) == transform; });
    if (found == links_.end())
        return nullptr;
    // The successor is relinked while found is still valid; if the removed link was first, its
    // successor becomes a head linked to null.
    if (relink && found + 1 != links_.end())
        pointerOf(found[1])->link(found == links_.begin() ? nullptr : pointerOf(found[-1]));
    OwnedTransform<> taken;
    // A borrowed link leaves taken empty, so the caller gets null even though it was removed.
    if (auto* owned = std::get_if<OwnedTransform<>>(&*found))
        taken = std::move(*owned);
    links_.erase(found);
    return taken;
}

Ofx::Transform* Train::transform(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return pointerOf(links_[static_cast<size_t>(index)]);
}

int32_t Train::read(float* buffer, int32_t count)
{
    // An empty train reads 0 frames and so looks already finished.
    return links_.empty() ? 0 : last()->read(buffer, count);
}

void Train::reset()
{
    if (!links_.empty())
        last()->reset();
}

int32_t Train::channels() const
{
    // An empty train reports 2 channels and 44100 Hz as defaults.
    return links_.empty() ? 2 : last()->channels();
}

int32_t Train::rate() const
{
    return links_.empty() ? 44100 : last()->rate();
}

double Train::position() const
{
    return links_.empty() ? 0.0 : last()->position();
}

void Train::setProgress(Ofx::Progress* progress)
{
    // The previous progress object is handed to ReleaseProgress, that is, to its release.
    progress_.reset(progress);
}

int64_t Train::run()
{
    TransformBuffer buffer;
    Ofx::Progress* progress = progress_.get();
    ShownProgress shown(progress);

    int64_t total = 0;
    for (;;) {
        // The frames are discarded here, so running matters only for what transforms along the
        // chain do, such as a writer storing them.
        int32_t got = read(buffer.data(), blockFrames);
        if (got < 0)
            Oerr::raise(-got);
        if (got == 0)
            return total;
        total += got;
        // Progress is reported as the last link's position in seconds, and a false answer cancels.
        if (progress && !progress->update(position()))
            throw Oerr::Exception(Oerr::Cancelled);
    }
}

TrainEffect::TrainEffect(VirtualSound& document, int64_t start, int64_t end, Ofx::Progress* progress)
    : Train(progress)
{
    // Effect trains start as one-shot, and setOneShot changes that.
    oneShot_ = true;
    appendOwn(makeTransform<TransformReader>(document, start, end));
}

TrainEffect::TrainEffect(VirtualSound& document, Ofx::Progress* progress)
    : TrainEffect(document, document.selectionStart, document.selectionEnd, progress)
{
}

void TrainEffect::done()
{
    if (oneShot_)
        return;
    // For a replayable train, the last link is rewound, and the stop flag is cleared so a later
    // play is not stopped at once.
    if (Ofx::Transform* transform = last())
        transform->reset();
    stop_.store(false, std::memory_order_relaxed);
}

namespace {

// The conversions of a source document's stream into a target document's
// channels and rate: the resampler runs on whichever side has fewer channels.
void appendConversions(Train& train, VirtualSound& source, VirtualSound& target, int64_t targetLength)
{
    // A mono source is resampled before it is widened to stereo, and a multichannel source after
    // it is narrowed or kept. For example, a stereo 48000 Hz source into a mono 44100 Hz target
    // gets TransformToMono, then TransformResample.
    bool rates = source.rate() != target.rate();
    if (rates && source.channels() == 1)
        train.appendOwn(makeTransform<TransformResample>(source.rate(), target.rate(), targetLength));
    if (source.channels() < target.channels())
        train.appendOwn(makeTransform<TransformToStereo>());
    else if (source.channels() > target.channels())
        train.appendOwn(makeTransform<TransformToMono>());
    else if (target.channels() > 1 && (target.channelSelection == 1 || target.channelSelection == 2))
        train.appendOwn(makeTransform<TransformChannelCombine>(CombineAverage, CombineAverage));
    if (rates && source.channels() > 1)
        train.appendOwn(makeTransform<TransformResample>(source.rate(), target.rate(), targetLength));
}

} // namespace

TrainMix::TrainMix(VirtualSound& source, VirtualSound& target, int64_t position, int64_t targetLength, float volume)
    : TrainEffect(source, source.selectionStart, source.selectionEnd)
{
    appendConversions(*this, source, target, targetLength);
    // The second input reads the target from position to its end, so the result follows the
    // target's frames.
    appendOwn(makeTransform<TransformMix>(makeTransform<TransformReader>(target, position, target.length()), volume));
}

TrainCrossfade::TrainCrossfade(VirtualSound& target, VirtualSound& source, int64_t targetLength, double duration,
    int32_t fadeOutCurve, int32_t fadeInCurve, bool atEnd)
    : TrainEffect(source,
        atEnd ? source.selectionStart
              : std::max<int64_t>(0, source.selectionEnd - static_cast<int64_t>(duration * source.rate() + 0.5)),
        source.selectionEnd)
{
    appendConversions(*this, source, target, targetLength);
    // The target's frames that the crossfade replaces: the last ones of its
    // selection at the end, its first ones at the start.
    auto targetFrames = static_cast<int64_t>(target.rate() * duration + 0.5);
    int64_t start = atEnd ? std::max<int64_t>(0, target.selectionEnd - targetFrames) : target.selectionStart;
    int64_t end = atEnd ? target.selectionEnd : std::min(target.selectionStart + targetFrames, target.length());
    // atEnd sets direction_, so the fade length is measured on the target reader at the end and on
    // the source otherwise.
    appendOwn(makeTransform<TransformCrossfade>(
        makeTransform<TransformReader>(target, start, end), atEnd, fadeOutCurve, fadeInCurve));
}

bool appendFormatConversion(Train& train, int32_t rate, int32_t channels, int64_t sourceFrames)
{
    int32_t trainRate = train.rate();
    int32_t trainChannels = train.channels();
    // -1 tells TransformResample that no output length is fixed.
    const int64_t targetLength = sourceFrames >= 0 ? convertedLength(sourceFrames, trainRate, rate) : -1;
    auto resample = [&] {
        // When the rates match, nothing is appended and the step counts as done.
        return trainRate == rate || train.append(makeTransform<TransformResample>(trainRate, rate, targetLength));
    };
    // Down-mixing comes before resampling and up-mixing after it, so the resampler runs on fewer
    // channels. The && stops at the first refused append.
    if (channels < trainChannels)
        return train.append(makeTransform<TransformToMono>()) && resample();
    if (channels > trainChannels)
        return resample() && train.append(makeTransform<TransformToStereo>());
    return resample();
}

bool appendFormatConversion(Train& train, Oap::Format& format, int64_t sourceFrames)
{
    return appendFormatConversion(train, format.Rate(), format.Channels(), sourceFrames);
}
