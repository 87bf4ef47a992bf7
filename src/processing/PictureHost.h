#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace quill {

class Bitmap;
class UndoSink;

// What a processing component is attached to: a holder of pictures with one current picture
// (a view and its current layer). Owners identify pictures across changes of the current one, so
// that an undo step goes back to the picture it was taken from.
class PictureHost {
  public:
    virtual ~PictureHost() = default;

    // The picture operations work on.
    virtual Bitmap& currentPicture() = 0;
    // Whose picture it is (a layer); stays the same while that owner exists.
    virtual const void* currentPictureOwner() const = 0;
    // The picture of an owner, or null when the owner is gone.
    virtual Bitmap* pictureOf(const void* owner) = 0;
    // A picture was changed in place or reshaped: show it.
    virtual void pictureChanged() = 0;
    // The window dialogs are centred on and modal to (null: the screen).
    virtual QWidget* dialogParent() const { return nullptr; }
    // Where the pictures as they were before each operation go (the host's undo), or null when
    // the processor is to keep them in its own UndoHistory.
    virtual UndoSink* undoSink() { return nullptr; }
    // Runs an operation's work on a picture of `bytes` bytes, named by `label` for the user. The
    // work owns everything it writes and, once it has copied the current picture, everything it
    // reads, so a host may run it on another thread and drop its result when the user cancels it
    // (it then throws instead of returning; the processor waits for a copy under way). While it
    // runs, the host must not change its pictures. Here and now by default.
    virtual void runWork(const QString& label, std::int64_t bytes, std::function<void()> work)
    {
        (void)label;
        (void)bytes;
        work();
    }
};

} // namespace quill
