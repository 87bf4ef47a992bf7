/*
 * Builds one format's option dialog from a copy of the save options. The constructor picks one
 * add...Controls method by the lowercased type; each adds rows to the form and registers a reader
 * closure. options() replays those readers over the copy, so fields of other formats pass through
 * unchanged. A type with no options gets a dialog with only OK and Cancel, and its options()
 * returns the copy as given.
 */
#include "app/SaveOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quill {

namespace {

bool isJpeg(const QString& type)
{
    return type == QLatin1String("jpg") || type == QLatin1String("jpeg");
}

bool isTiff(const QString& type)
{
    return type == QLatin1String("tif") || type == QLatin1String("tiff");
}

QSpinBox* spinBox(int minimum, int maximum, int value)
{
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

} // namespace

// Must name the same types the constructor branches on; both compare in lower case, so "JPEG" and
// "jpeg" both count.
bool SaveOptionsDialog::hasOptions(const QString& type)
{
    const QString t = type.toLower();
    return isJpeg(t) || isTiff(t) || t == QLatin1String("png") || t == QLatin1String("webp") ||
           t == QLatin1String("gif");
}

SaveOptionsDialog::SaveOptionsDialog(const QString& type, const PictureSaveOptions& options, QWidget* parent)
    : QDialog(parent), options_(options), form_(new QFormLayout)
{
    const QString t = type.toLower();
    // For example, type "jpeg" gives the title "JPEG options".
    setWindowTitle(QStringLiteral("%1 options").arg(t.toUpper()));
    if (isJpeg(t))
        addJpegControls();
    else if (t == QLatin1String("png"))
        addPngControls();
    else if (isTiff(t))
        addTiffControls();
    else if (t == QLatin1String("webp"))
        addWebpControls();
    else if (t == QLatin1String("gif"))
        addGifControls();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // Adding the form to the dialog's layout reparents its controls to the dialog. The reader
    // closures hold plain pointers to those controls, so options() must be called while the dialog
    // still exists.
    layout->addLayout(form_);
    layout->addWidget(buttons);
}

PictureSaveOptions SaveOptionsDialog::options() const
{
    PictureSaveOptions result = options_;
    // Readers run in the order their controls were added, and each one writes only its own
    // format's fields.
    for (const auto& read : readers_)
        read(result);
    return result;
}

void SaveOptionsDialog::addJpegControls()
{
    // The spin box clamps the stored value to its range: a stored quality of 0 shows as 1 and is
    // written back as 1.
    auto* quality = spinBox(1, 100, options_.jpegQuality);
    quality->setObjectName(QStringLiteral("jpegQuality"));
    auto* progressive = new QCheckBox(QStringLiteral("Progressive"));
    progressive->setObjectName(QStringLiteral("jpegProgressive"));
    progressive->setChecked(options_.jpegProgressive);
    form_->addRow(QStringLiteral("Quality (1 to 100):"), quality);
    form_->addRow(progressive);
    readers_.emplace_back([=](PictureSaveOptions& o) {
        o.jpegQuality = quality->value();
        o.jpegProgressive = progressive->isChecked();
    });
}

void SaveOptionsDialog::addPngControls()
{
    auto* level = spinBox(0, 9, options_.pngCompressionLevel);
    level->setObjectName(QStringLiteral("pngCompressionLevel"));
    form_->addRow(QStringLiteral("Compression level (0 none, 9 smallest):"), level);
    readers_.emplace_back([=](PictureSaveOptions& o) { o.pngCompressionLevel = level->value(); });
}

void SaveOptionsDialog::addTiffControls()
{
    auto* compression = new QComboBox;
    compression->setObjectName(QStringLiteral("tiffCompression"));
    compression->addItems({QStringLiteral("None"), QStringLiteral("LZW"), QStringLiteral("Deflate")});
    // The item index and the TiffCompression value are cast to each other here and in the reader,
    // so the items must stay in the enum's order.
    compression->setCurrentIndex(int(options_.tiffCompression));
    form_->addRow(QStringLiteral("Compression:"), compression);
    readers_.emplace_back(
        [=](PictureSaveOptions& o) { o.tiffCompression = TiffCompression(compression->currentIndex()); });
}

void SaveOptionsDialog::addWebpControls()
{
    auto* quality = spinBox(1, 100, options_.webpQuality);
    quality->setObjectName(QStringLiteral("webpQuality"));
    auto* lossless = new QCheckBox(QStringLiteral("Lossless"));
    lossless->setObjectName(QStringLiteral("webpLossless"));
    lossless->setChecked(options_.webpLossless);
    // Quality is greyed out while Lossless is checked, but its value is still read back, so the
    // stored quality survives a lossless save.
    quality->setEnabled(!lossless->isChecked());
    connect(lossless, &QCheckBox::toggled, quality, [quality](bool on) { quality->setEnabled(!on); });
    form_->addRow(QStringLiteral("Quality (1 to 100):"), quality);
    form_->addRow(lossless);
    readers_.emplace_back([=](PictureSaveOptions& o) {
        o.webpQuality = quality->value();
        o.webpLossless = lossless->isChecked();
    });
}

void SaveOptionsDialog::addGifControls()
{
    auto* transparency = new QCheckBox(QStringLiteral("Transparent where the alpha is below half"));
    transparency->setObjectName(QStringLiteral("gifTransparency"));
    transparency->setChecked(options_.gifTransparency);
    form_->addRow(transparency);
    readers_.emplace_back([=](PictureSaveOptions& o) { o.gifTransparency = transparency->isChecked(); });
}

} // namespace quill
