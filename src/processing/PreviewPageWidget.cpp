/*
 * Holds the base of every preview page and two lookups keyed by PreviewPage. One makes the page
 * widget for an operation by calling its family's factory. The other gives the title used on its
 * tab, in the window title of a one-page dialog and on the OK button. The constructor installs a
 * form layout, which derived pages fill through form().
 */
#include "processing/PreviewPageWidget.h"

#include <QFormLayout>

#include <stdexcept>

namespace quill {

PreviewPageWidget::PreviewPageWidget(QWidget* parent) : QWidget(parent), form_(new QFormLayout(this))
{
    // Lets every field that is not of fixed size stretch to the page's width, so sliders and boxes
    // line up at one width.
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
}

PreviewPageWidget* createPreviewPage(PreviewPage page, QWidget* parent)
{
    // Each operation maps to its own factory; All, and any value outside the enum, falls out of
    // the switch to the throw below.
    switch (page) {
    case PreviewPage::Contrast:
        return createContrastPage(parent);
    case PreviewPage::Hsv:
        return createHsvPage(parent);
    case PreviewPage::Hsl:
        return createHslPage(parent);
    case PreviewPage::Rgb:
        return createRgbPage(parent);
    case PreviewPage::UserFilter:
        return createUserFilterPage(parent);
    case PreviewPage::Equalize:
        return createEqualizePage(parent);
    case PreviewPage::BumpMap:
        return createBumpMapPage(parent);
    case PreviewPage::Lens:
        return createLensPage(parent);
    case PreviewPage::Wave:
        return createWavePage(parent);
    case PreviewPage::Morph:
        return createMorphPage(parent);
    case PreviewPage::Rotate:
        return createRotatePage(parent);
    case PreviewPage::Fft:
        return createFftPage(parent);
    case PreviewPage::Gamma:
        return createGammaPage(parent);
    case PreviewPage::Sharpen:
        return createSharpenPage(parent);
    case PreviewPage::All:
        break;
    }
    throw std::invalid_argument("No preview page stands for all pages");
}

QString previewPageTitle(PreviewPage page)
{
    // The same text also appears in the dialog's question box when settings on other pages would
    // be left unapplied.
    switch (page) {
    case PreviewPage::Contrast:
        return QStringLiteral("Contrast");
    case PreviewPage::Hsv:
        return QStringLiteral("HSV");
    case PreviewPage::Hsl:
        return QStringLiteral("HSL");
    case PreviewPage::Rgb:
        return QStringLiteral("RGB");
    case PreviewPage::UserFilter:
        return QStringLiteral("User filter");
    case PreviewPage::Equalize:
        return QStringLiteral("Equalize");
    case PreviewPage::BumpMap:
        return QStringLiteral("Bump map");
    case PreviewPage::Lens:
        return QStringLiteral("Lens");
    case PreviewPage::Wave:
        return QStringLiteral("Wave");
    case PreviewPage::Morph:
        return QStringLiteral("Morph");
    case PreviewPage::Rotate:
        return QStringLiteral("Rotate");
    case PreviewPage::Fft:
        return QStringLiteral("FFT");
    case PreviewPage::Gamma:
        return QStringLiteral("Gamma");
    case PreviewPage::Sharpen:
        return QStringLiteral("Sharpen");
    case PreviewPage::All:
        break;
    }
    // All and any value outside the enum get an empty title.
    return {};
}

} // namespace quill
