#pragma once

#include "filters/PicturePlanes.h"
#include "pixels/WorkCancellation.h"
#include "processing/Adjustment.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QObject;

namespace quill {

// A preview: the picture an operation makes of the reduced source, or why there is none.
struct PreviewResult {
    PicturePlanes picture;
    QString failure;
};

// The operation applied to the reduced source; colour operations keep its alpha plane.
PreviewResult computePreview(const Adjustment& adjustment, const PicturePlanes& source);

// Computes previews on a thread of its own, so that the dialog never waits for one. Only the
// newest request waits: one made while another is being computed replaces any still waiting and
// cancels the one being computed (it stops at its next band of rows and is never delivered), so
// no queue builds up behind a slider being dragged and the last request is the one that stays.
// Each result goes to `deliver` through the receiver's event loop, never after the worker is gone.
class PreviewWorker {
  public:
    using Delivery = std::function<void(std::uint64_t request, const PreviewResult& result)>;

    // `source` is only read, also while the caller reads it.
    PreviewWorker(PicturePlanes source, QObject* receiver, Delivery deliver);
    ~PreviewWorker();

    PreviewWorker(const PreviewWorker&) = delete;
    PreviewWorker& operator=(const PreviewWorker&) = delete;

    void request(std::uint64_t number, Adjustment adjustment);

  private:
    void run();

    struct Request {
        std::uint64_t number;
        Adjustment adjustment;
    };

    const PicturePlanes source_;
    QObject* receiver_;
    Delivery deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> waiting_;
    // The flag of the preview being computed, raised by a newer request.
    std::shared_ptr<CancelFlag> computing_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace quill
