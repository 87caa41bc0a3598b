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

Train::Train(Ofx::Progress* progress, Ofx::Transform* first)
    : progress_(progress)
{
    if (first && !append(first))
        first->destroy();
}

Train::~Train()
{
    for (auto transform = transforms_.rbegin(); transform != transforms_.rend(); ++transform)
        (*transform)->destroy();
}

bool Train::append(Ofx::Transform* transform)
{
    if (!transform || !transform->link(last()))
        return false;
    transforms_.push_back(transform);
    return true;
}

void Train::appendOwn(Ofx::Transform* transform)
{
    if (!append(transform)) {
        transform->destroy();
        throw Oerr::Exception(Oerr::InvalidParameter);
    }
}

void Train::removeTransform(Ofx::Transform* transform, bool relink)
{
    auto found = std::find(transforms_.begin(), transforms_.end(), transform);
    if (found == transforms_.end())
        return;
    if (relink && found + 1 != transforms_.end())
        found[1]->link(found == transforms_.begin() ? nullptr : found[-1]);
    transforms_.erase(found);
}

Ofx::Transform* Train::transform(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return transforms_[index];
}

int32_t Train::read(float* buffer, int32_t count)
{
    return transforms_.empty() ? 0 : transforms_.back()->read(buffer, count);
}

void Train::reset()
{
    if (!transforms_.empty())
        transforms_.back()->reset();
}

int32_t Train::channels() const
{
    return transforms_.empty() ? 2 : transforms_.back()->channels();
}

int32_t Train::rate() const
{
    return transforms_.empty() ? 44100 : transforms_.back()->rate();
}

double Train::position() const
{
    return transforms_.empty() ? 0.0 : transforms_.back()->position();
}

void Train::setProgress(Ofx::Progress* progress)
{
    progress_.reset(progress);
}

int64_t Train::run()
{
    TransformBuffer buffer;
    Ofx::Progress* progress = progress_.get();
    ShownProgress shown(progress);

    int64_t total = 0;
    for (;;) {
        int32_t got = read(buffer.data(), blockFrames);
        if (got < 0)
            throw Oerr::Exception(-got);
        if (got == 0)
            return total;
        total += got;
        if (progress && !progress->update(position()))
            throw Oerr::Exception(Oerr::Cancelled);
    }
}

TrainEffect::TrainEffect(VirtualSound& document, int64_t start, int64_t end, Ofx::Progress* progress)
    : Train(progress)
{
    oneShot_ = true;
    appendOwn(new TransformReader(document, start, end));
}

TrainEffect::TrainEffect(VirtualSound& document, Ofx::Progress* progress)
    : TrainEffect(document, document.selectionStart, document.selectionEnd, progress)
{
}

void TrainEffect::done()
{
    if (oneShot_)
        return;
    if (Ofx::Transform* transform = last())
        transform->reset();
    stop_.store(false, std::memory_order_relaxed);
}

namespace {

// The conversions of a source document's stream into a target document's
// channels and rate: the resampler runs on whichever side has fewer channels.
void appendConversions(Train& train, VirtualSound& source, VirtualSound& target, int64_t targetLength)
{
    bool rates = source.rate() != target.rate();
    if (rates && source.channels() == 1)
        train.appendOwn(new TransformResample(source.rate(), target.rate(), targetLength));
    if (source.channels() < target.channels())
        train.appendOwn(new TransformToStereo);
    else if (source.channels() > target.channels())
        train.appendOwn(new TransformToMono);
    else if (target.channels() > 1 && (target.channelSelection == 1 || target.channelSelection == 2))
        train.appendOwn(new TransformChannelCombine(CombineAverage, CombineAverage));
    if (rates && source.channels() > 1)
        train.appendOwn(new TransformResample(source.rate(), target.rate(), targetLength));
}

// A transform with a second input, which it owns once it exists.
template <typename Transform2Class, typename... Arguments>
Ofx::Transform* withSecondInput(Ofx::Transform* second, Arguments... arguments)
{
    std::unique_ptr<Ofx::Transform, void (*)(Ofx::Transform*)> owned(second, [](Ofx::Transform* t) { t->destroy(); });
    auto* transform = new Transform2Class(second, arguments...);
    owned.release();
    return transform;
}

} // namespace

TrainMix::TrainMix(VirtualSound& source, VirtualSound& target, int64_t position, int64_t targetLength, float volume)
    : TrainEffect(source, source.selectionStart, source.selectionEnd)
{
    appendConversions(*this, source, target, targetLength);
    appendOwn(withSecondInput<TransformMix>(new TransformReader(target, position, target.length()), volume));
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
    appendOwn(withSecondInput<TransformCrossfade>(
        new TransformReader(target, start, end), atEnd, fadeOutCurve, fadeInCurve));
}

bool appendFormatConversion(Train& train, int32_t rate, int32_t channels)
{
    auto appendOrDestroy = [&train](Ofx::Transform* transform) {
        if (train.append(transform))
            return true;
        transform->destroy();
        return false;
    };
    int32_t trainRate = train.rate();
    int32_t trainChannels = train.channels();
    auto resample = [&] { return trainRate == rate || appendOrDestroy(new TransformResample(trainRate, rate)); };
    if (channels < trainChannels)
        return appendOrDestroy(new TransformToMono) && resample();
    if (channels > trainChannels)
        return resample() && appendOrDestroy(new TransformToStereo);
    return resample();
}

bool appendFormatConversion(Train& train, Oap::Format& format)
{
    return appendFormatConversion(train, format.Rate(), format.Channels());
}
