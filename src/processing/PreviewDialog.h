#pragma once

#include "processing/Adjustment.h"
#include "processing/PreviewPage.h"
#include "processing/PreviewSource.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QDialogButtonBox;
class QTabWidget;
class QTimer;

namespace quill {

class PreviewPageWidget;
class PreviewPane;
class PreviewWorker;
struct PreviewResult;

// The processing component's modal preview dialog: the source picture and a live preview side by
// side, then the controls of the pages (a tab each; one page alone shows no tab bar), a
// "Lock preview" check box, OK and Cancel. The preview is recomputed on the reduced copy of the
// picture whenever a control changes, on a worker thread so that the controls never wait for it;
// changes made meanwhile make one further run, and the newest settings' preview is the one that
// stays.
class PreviewDialog : public QDialog {
    Q_OBJECT

  public:
    PreviewDialog(PreviewSource source, PreviewPageSet pages, PreviewOptionSet options, QWidget* parent = nullptr);
    ~PreviewDialog() override;

    // The size the dialog opens at unless told otherwise.
    QSize designedSize() const { return {900, 640}; }
    // Sizeable border with system menu and maximise box, or a fixed size.
    void setResizable(bool resizable);

    // The operation of the shown page, with its controls' settings at full picture scale.
    Adjustment adjustment() const;
    PreviewOptionSet options() const;
    PreviewPage currentPage() const;
    // Shows a page of the set (ignored for one not in it).
    void setCurrentPage(PreviewPage page);
    PreviewPageWidget* page(PreviewPage page) const;

    // Recomputes the preview now, here, rather than on the worker.
    void updatePreview();
    // Whether a preview asked of the worker has not been shown yet.
    bool isPreviewPending() const { return shownRequest_ < requested_; }
    const PreviewPane& previewPane() const { return *previewPane_; }

    // OK applies the shown page alone: when another page's controls were changed, the user is
    // asked first, and may go back to the dialog.
    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void schedulePreview();
    void requestPreview();
    void showPreview(std::uint64_t request, const PreviewResult& result);
    void applyLock();
    // With several pages OK names the one it applies.
    void nameOkButton();
    QStringList changedOtherPages() const;

    PreviewSource source_;
    std::vector<std::pair<PreviewPage, PreviewPageWidget*>> pages_;
    QTabWidget* tabs_ = nullptr;
    PreviewPane* sourcePane_ = nullptr;
    PreviewPane* previewPane_ = nullptr;
    QCheckBox* lockPreview_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QTimer* previewTimer_ = nullptr;
    bool resizable_ = true;
    std::unique_ptr<PreviewWorker> worker_;
    // Numbers of the newest preview asked for and of the one shown; an older one never replaces
    // a newer one.
    std::uint64_t requested_ = 0;
    std::uint64_t shownRequest_ = 0;
    PreviewPageSet changedPages_ = 0;
};

} // namespace quill
