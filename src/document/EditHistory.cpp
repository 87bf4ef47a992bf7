#include "document/EditHistory.h"

#include "document/Document.h"
#include "layers/LayerStack.h"
#include "layers/StackEdit.h"
#include "pixels/SystemMemory.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QUndoCommand>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quill {

// One step: the edit and, when the command gave the stack another file (a load), the other file.
struct RecordedStep {
    StackEdit edit;
    std::optional<QString> otherFilePath;
    std::optional<std::uint64_t> mergeGroup;
};

// What the QUndoStack holds: a handle on a step. The step is shared so that the stack's list can be
// rebuilt around the same steps when old ones are dropped.
class HistoryCommand final : public QUndoCommand {
  public:
    HistoryCommand(EditHistory& history, const QString& text, std::shared_ptr<RecordedStep> step)
        : QUndoCommand(text), history_(history), step_(std::move(step))
    {
    }

    const std::shared_ptr<RecordedStep>& step() const { return step_; }

    // The command was made after its change (or is being put back into a rebuilt list): the push's
    // redo has nothing to do.
    void redo() override
    {
        if (std::exchange(alreadyDone_, false) || history_.rebuilding_)
            return;
        history_.exchange(*step_);
    }
    void undo() override
    {
        if (!history_.rebuilding_)
            history_.exchange(*step_);
    }

    int id() const override { return step_->mergeGroup ? mergeableId : -1; }

    bool mergeWith(const QUndoCommand* other) override
    {
        const auto& later = static_cast<const HistoryCommand*>(other)->step_;
        if (history_.rebuilding_ || later->mergeGroup != step_->mergeGroup || later->otherFilePath ||
            step_->otherFilePath || !step_->edit.absorb(later->edit))
            return false;
        // A slider dragged back to where it started leaves nothing to take back.
        setObsolete(step_->edit.isEmpty());
        return true;
    }

  private:
    static constexpr int mergeableId = 1;

    EditHistory& history_;
    std::shared_ptr<RecordedStep> step_;
    bool alreadyDone_ = true;
};

struct EditHistory::Recording {
    StackEdit edit;
    QString filePath;
};

std::int64_t EditHistory::defaultBudget()
{
    constexpr std::int64_t ceiling = std::int64_t(2) << 30;
    const std::int64_t memory = totalPhysicalMemory();
    return memory > 0 ? std::min(ceiling, memory / 4) : ceiling / 4;
}

EditHistory::EditHistory(LayerStack& stack, QObject* parent)
    : QObject(parent), stack_(stack), budget_(defaultBudget())
{
    connect(&undoStack_, &QUndoStack::indexChanged, this, &EditHistory::followCleanState);
    connect(&undoStack_, &QUndoStack::cleanChanged, this, &EditHistory::followCleanState);
}

EditHistory::~EditHistory()
{
    // The commands go before the stack they refer to, without telling the document.
    quiet_ = true;
    undoStack_.clear();
}

void EditHistory::followDocument(Document& document)
{
    document_ = &document;
    connect(&document, &Document::cleaned, this, &EditHistory::documentCleaned);
}

// --- Recording ---------------------------------------------------------------------------------------

void EditHistory::record(const QString& text, const std::function<void()>& command,
                         std::optional<std::uint64_t> mergeGroup)
{
    if (recording_ || applying_) {
        command();
        return;
    }
    Recording recording{StackEdit(stack_), document_ ? document_->filePath() : QString()};
    recording_ = &recording;
    stack_.keepRemovedLayers(true);
    try {
        command();
    } catch (...) {
        finishRecording(text, mergeGroup);
        throw;
    }
    finishRecording(text, mergeGroup);
}

void EditHistory::keepPicture(Layer& layer)
{
    if (recording_)
        recording_->edit.keepPicture(layer);
}

void EditHistory::keepPicture(Layer& layer, std::unique_ptr<Bitmap> before)
{
    if (recording_)
        recording_->edit.keepPicture(layer, std::move(before));
}

void EditHistory::finishRecording(const QString& text, std::optional<std::uint64_t> mergeGroup)
{
    Recording& recording = *std::exchange(recording_, nullptr);
    std::vector<LayerStack::Entry> removed = stack_.takeRemovedLayers();
    stack_.keepRemovedLayers(false);
    auto step = std::make_shared<RecordedStep>(std::move(recording.edit), std::nullopt, mergeGroup);
    bool changed = false;
    try {
        changed = step->edit.finish(stack_, std::move(removed));
    } catch (const std::logic_error&) {
        // A layer vanished unrecorded: older steps may refer to it too, so none of them is safe.
        clear();
        throw;
    }
    if (document_ && document_->filePath() != recording.filePath)
        step->otherFilePath = recording.filePath;
    if (changed || step->otherFilePath) {
        push(text, std::move(step));
        return;
    }
    if (std::exchange(cleanPending_, false))
        undoStack_.setClean();
}

void EditHistory::notePress()
{
    if (!recording_ && !applying_)
        drag_ = std::make_unique<StackEdit>(stack_);
}

void EditHistory::finishDrag(const QString& text)
{
    if (!drag_)
        return;
    auto step = std::make_shared<RecordedStep>(std::move(*drag_), std::nullopt, std::nullopt);
    drag_.reset();
    if (step->edit.finish(stack_, {}))
        push(text, std::move(step));
}

void EditHistory::push(const QString& text, std::shared_ptr<RecordedStep> step)
{
    drag_.reset();
    {
        const QScopedValueRollback quiet(quiet_, true);
        undoStack_.push(new HistoryCommand(*this, text, std::move(step)));
        if (std::exchange(cleanPending_, false))
            undoStack_.setClean();
    }
    trim();
    followCleanState();
}

void EditHistory::exchange(RecordedStep& step)
{
    drag_.reset();
    const QScopedValueRollback applying(applying_, true);
    step.edit.exchange(stack_);
    if (step.otherFilePath && document_) {
        QString now = document_->filePath();
        document_->setFilePath(*step.otherFilePath);
        step.otherFilePath = std::move(now);
    }
    if (afterStep_)
        afterStep_();
}

// --- Memory ------------------------------------------------------------------------------------------

std::int64_t EditHistory::bytes() const
{
    std::int64_t total = 0;
    for (int i = 0; i < undoStack_.count(); ++i)
        total += static_cast<const HistoryCommand*>(undoStack_.command(i))->step()->edit.bytes();
    return total;
}

void EditHistory::setBudget(std::int64_t bytes)
{
    budget_ = std::max<std::int64_t>(bytes, 0);
    trim();
}

// Only steps that are done can go, oldest first, and never the newest of them.
void EditHistory::trim()
{
    std::int64_t total = bytes();
    int oldest = 0;
    while (total > budget_ && oldest < undoStack_.index() - 1) {
        total -= static_cast<const HistoryCommand*>(undoStack_.command(oldest))->step()->edit.bytes();
        ++oldest;
    }
    if (oldest > 0)
        rebuildWithout(oldest);
}

// The same steps less the `oldest` first ones, at the same index and clean state. Nothing visible
// changes (the newest step, what can be undone and redone and the clean mark stay), so the stack's
// signals stay quiet; the commands neither undo nor redo while they are put back.
void EditHistory::rebuildWithout(int oldest)
{
    std::vector<std::pair<QString, std::shared_ptr<RecordedStep>>> kept;
    for (int i = oldest; i < undoStack_.count(); ++i) {
        const auto* command = static_cast<const HistoryCommand*>(undoStack_.command(i));
        kept.emplace_back(command->text(), command->step());
    }
    const int index = undoStack_.index() - oldest;
    // Below 0: the clean state was dropped (or never reachable).
    const int clean = undoStack_.cleanIndex() - oldest;
    const QSignalBlocker quiet(undoStack_);
    const QScopedValueRollback rebuilding(rebuilding_, true);
    undoStack_.clear();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (int(i) == clean)
            undoStack_.setClean();
        undoStack_.push(new HistoryCommand(*this, kept[i].first, kept[i].second));
    }
    if (clean == int(kept.size()))
        undoStack_.setClean();
    else if (clean < 0)
        undoStack_.resetClean();
    undoStack_.setIndex(index);
}

// --- Clean state ---------------------------------------------------------------------------------------

void EditHistory::clear()
{
    drag_.reset();
    {
        const QScopedValueRollback quiet(quiet_, true);
        undoStack_.clear();
        // clear() leaves an empty stack's clean mark as it was.
        if (document_ && document_->isModified())
            undoStack_.resetClean();
        else
            undoStack_.setClean();
    }
}

void EditHistory::forgetCleanState()
{
    undoStack_.resetClean();
}

// A save or load while a command records marks the step that command makes.
void EditHistory::documentCleaned()
{
    if (recording_)
        cleanPending_ = true;
    else
        undoStack_.setClean();
}

void EditHistory::followCleanState()
{
    if (quiet_ || !document_)
        return;
    if (undoStack_.isClean())
        document_->markUnmodified();
    else
        document_->markModified();
}

} // namespace quill
