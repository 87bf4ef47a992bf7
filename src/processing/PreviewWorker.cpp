#include "processing/PreviewWorker.h"

#include <QMetaObject>
#include <QObject>

#include <exception>
#include <utility>

namespace quill {

PreviewResult computePreview(const Adjustment& adjustment, const PicturePlanes& source)
{
    PreviewResult result;
    try {
        applyAdjustment(adjustment, source, result.picture);
        // Colour operations leave the alpha plane as it was.
        if (result.picture.alpha.empty() && source.hasAlpha() && result.picture.color.size() == source.color.size())
            result.picture.alpha = source.alpha;
    } catch (const WorkCancelled&) {
        throw;
    } catch (const std::exception& error) {
        // The settings cannot be applied (they are checked again on OK).
        result.picture = {};
        result.failure = QString::fromUtf8(error.what());
    }
    return result;
}

PreviewWorker::PreviewWorker(PicturePlanes source, QObject* receiver, Delivery deliver)
    : source_(std::move(source)), receiver_(receiver), deliver_(std::move(deliver)), thread_([this] { run(); })
{
}

PreviewWorker::~PreviewWorker()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        if (computing_)
            computing_->raise();
    }
    wake_.notify_one();
    thread_.join();
}

void PreviewWorker::request(std::uint64_t number, Adjustment adjustment)
{
    {
        const std::lock_guard lock(mutex_);
        waiting_ = Request{number, std::move(adjustment)};
        if (computing_)
            computing_->raise();
    }
    wake_.notify_one();
}

void PreviewWorker::run()
{
    for (;;) {
        std::optional<Request> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || waiting_; });
            if (stopping_)
                return;
            next = std::exchange(waiting_, std::nullopt);
            computing_ = std::make_shared<CancelFlag>();
        }
        PreviewResult result;
        try {
            const ScopedCancelFlag cancellable(*computing_);
            result = computePreview(next->adjustment, source_);
        } catch (const WorkCancelled&) {
            // A newer request is waiting (or the worker is stopping).
            continue;
        }
        // Queued to the receiver's thread; Qt drops it with the receiver, which outlives this.
        QMetaObject::invokeMethod(
            receiver_, [deliver = deliver_, number = next->number, result = std::move(result)] { deliver(number, result); },
            Qt::QueuedConnection);
    }
}

} // namespace quill
