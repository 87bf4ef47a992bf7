#pragma once

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

class Bitmap;
class Document;
class Layer;
class LayerStack;
class StackEdit;
struct RecordedStep;

// The undo history of a layer stack: a QUndoStack of the steps the window's commands made, each
// holding only what its command changed (StackEdit), within a memory budget.
//
// Commands run through record(), which notes what they change and pushes one step named after the
// command; a command that changed nothing leaves no step. A mouse drag is one step from the press
// (notePress) to the release (finishDrag). Undo and redo swap a step with the stack and let the
// window refresh (setAfterStep).
//
// The stack's clean state follows the document: saving or loading (Document::setClean) marks the
// present step clean, and undo or redo that returns there makes the document unmodified again.
//
// When the steps hold more than the budget, the oldest ones go first; the newest step stays even
// when it alone is over, so that the last change can always be taken back. QUndoStack drops old
// commands only by count, so dropping them rebuilds its list from the remaining steps (no picture
// is copied for that).
class EditHistory : public QObject {
    Q_OBJECT

  public:
    // A quarter of the machine's physical memory, at most 2 GiB (512 MiB when it cannot be read).
    static std::int64_t defaultBudget();

    explicit EditHistory(LayerStack& stack, QObject* parent = nullptr);
    ~EditHistory() override;

    // The document whose modified mark and file the history keeps in step with the stack.
    void followDocument(Document& document);
    // Called after undo or redo changed the stack.
    void setAfterStep(std::function<void()> refresh) { afterStep_ = std::move(refresh); }

    QUndoStack& undoStack() { return undoStack_; }
    const QUndoStack& undoStack() const { return undoStack_; }

    // Runs `command` and keeps what it changed as one step named `text`. A command run inside
    // another one's recording, or by undo and redo, joins that or is not recorded. A step is kept
    // also when the command throws: what it did before that stands. Steps of the same merge group
    // in a row become one (a slider dragged).
    void record(const QString& text, const std::function<void()>& command,
                std::optional<std::uint64_t> mergeGroup = std::nullopt);
    bool isRecording() const { return recording_ != nullptr; }
    // A change of the stack now becomes part of a step, or is one being taken back or made again:
    // a command records, undo or redo runs, or a drag is under way since the press.
    bool isTracking() const { return recording_ != nullptr || applying_ || drag_ != nullptr; }
    // Inside record, before the command changes the layer's picture in place: keeps a copy.
    void keepPicture(Layer& layer);
    // Inside record: the layer's picture as it was, handed over by whoever changed it.
    void keepPicture(Layer& layer, std::unique_ptr<Bitmap> before);

    // A new merge group: the changes of one slider drag.
    std::uint64_t startMergeGroup() { return ++mergeGroup_; }
    std::uint64_t mergeGroup() const { return mergeGroup_; }

    // The mouse went down on the view: the stack as it is now is what a drag changes.
    void notePress();
    // The drag ended: one step of what it changed since the press. Any step, undo or redo in
    // between ends the drag's recording.
    void finishDrag(const QString& text);

    std::int64_t budget() const { return budget_; }
    // A smaller budget drops old steps at once.
    void setBudget(std::int64_t bytes);
    // Bytes held by all steps.
    std::int64_t bytes() const;

    // Forgets every step; the document's modified mark stays.
    void clear();
    // The stack matches no saved state in the history (a restored recovery copy).
    void forgetCleanState();

  private:
    friend class HistoryCommand;
    struct Recording;

    void finishRecording(const QString& text, std::optional<std::uint64_t> mergeGroup);
    void push(const QString& text, std::shared_ptr<RecordedStep> step);
    // Undo and redo of one step.
    void exchange(RecordedStep& step);
    void trim();
    void rebuildWithout(int oldest);
    void documentCleaned();
    void followCleanState();

    LayerStack& stack_;
    Document* document_ = nullptr;
    QUndoStack undoStack_;
    std::function<void()> afterStep_;
    std::int64_t budget_;
    std::uint64_t mergeGroup_ = 0;
    Recording* recording_ = nullptr;
    std::unique_ptr<StackEdit> drag_;
    bool applying_ = false;
    bool rebuilding_ = false;
    bool quiet_ = false;
    bool cleanPending_ = false;
};

} // namespace quill
