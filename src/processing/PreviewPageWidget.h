#pragma once

#include "processing/Adjustment.h"

#include <QWidget>

class QFormLayout;

namespace quill {

// One page of the preview dialog: the controls of one operation. It says what they are set to as
// an Adjustment and signals every change, so that the dialog can redo the preview.
class PreviewPageWidget : public QWidget {
    Q_OBJECT

  public:
    explicit PreviewPageWidget(QWidget* parent = nullptr);

    virtual Adjustment adjustment() const = 0;

  signals:
    void changed();

  protected:
    // The page's layout: one row per setting, caption on the left.
    QFormLayout* form() const { return form_; }

  private:
    QFormLayout* form_;
};

// The page of each operation (PreviewPage::All has none).
PreviewPageWidget* createPreviewPage(PreviewPage page, QWidget* parent);
// Its tab title.
QString previewPageTitle(PreviewPage page);

// The families, one file each.
PreviewPageWidget* createContrastPage(QWidget* parent);
PreviewPageWidget* createHsvPage(QWidget* parent);
PreviewPageWidget* createHslPage(QWidget* parent);
PreviewPageWidget* createRgbPage(QWidget* parent);
PreviewPageWidget* createEqualizePage(QWidget* parent);
PreviewPageWidget* createGammaPage(QWidget* parent);
PreviewPageWidget* createUserFilterPage(QWidget* parent);
PreviewPageWidget* createMorphPage(QWidget* parent);
PreviewPageWidget* createFftPage(QWidget* parent);
PreviewPageWidget* createSharpenPage(QWidget* parent);
PreviewPageWidget* createBumpMapPage(QWidget* parent);
PreviewPageWidget* createLensPage(QWidget* parent);
PreviewPageWidget* createWavePage(QWidget* parent);
PreviewPageWidget* createRotatePage(QWidget* parent);

} // namespace quill
