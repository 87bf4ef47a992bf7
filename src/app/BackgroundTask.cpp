#include "app/BackgroundTask.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>

#include <exception>
#include <thread>

namespace quill {

void runWithProgress(QWidget* parent, const QString& label, const std::function<void()>& work)
{
    QProgressDialog progress(label, QString(), 0, 0, parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setCancelButton(nullptr);
    progress.show();

    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    progress.close();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quill
