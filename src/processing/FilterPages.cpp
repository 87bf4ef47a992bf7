// Preview pages of the neighbourhood filters: user filter, morphology, frequency filter, sharpen.

#include "processing/NumberPage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <array>

namespace quill {

namespace {

// The largest kernel side. The size combo offers the odd sides 3, 5 and 7 up to it, and the page
// always keeps a full grid of this size, hiding the cells outside the chosen kernel.
constexpr int maxKernelSize = 7;

// This page derives from PreviewPageWidget directly because its kernel cells are plain spin boxes,
// not number fields. Changing either the size or the preset reloads the whole grid through
// loadPreset, so any hand edits to the cells are overwritten.
class UserFilterPage : public PreviewPageWidget {
  public:
    explicit UserFilterPage(QWidget* parent) : PreviewPageWidget(parent)
    {
        size_ = new QComboBox(this);
        size_->setObjectName(QStringLiteral("Kernel size"));
        for (int side = 3; side <= maxKernelSize; side += 2)
            size_->addItem(QStringLiteral("%1 × %1").arg(side), side);
        preset_ = new QComboBox(this);
        preset_->setObjectName(QStringLiteral("Preset"));
        for (int i = 0; i < filterPresetCount; ++i)
            preset_->addItem(QString::fromUtf8(filterPresetName(FilterPreset(i)).data()));
        auto* grid = new QGridLayout;
        grid->setSpacing(2);
        for (int row = 0; row < maxKernelSize; ++row)
            for (int col = 0; col < maxKernelSize; ++col) {
                // A reference into the array, so each new spin box is stored in place at the
                // row-major index row × 7 + col.
                QSpinBox*& cell = cells_[std::size_t(row * maxKernelSize + col)];
                cell = new QSpinBox(this);
                cell->setRange(-999, 999);
                cell->setButtonSymbols(QAbstractSpinBox::NoButtons);
                cell->setAlignment(Qt::AlignRight);
                cell->setFixedWidth(cell->fontMetrics().horizontalAdvance(QStringLiteral("-9999")) + 12);
                grid->addWidget(cell, row, col);
                // Every cell reports its edits as changes. loadPreset blocks these signals while
                // it refills the grid.
                connect(cell, &QSpinBox::valueChanged, this, &PreviewPageWidget::changed);
            }
        divisor_ = new QSpinBox(this);
        divisor_->setObjectName(QStringLiteral("Divisor"));
        divisor_->setRange(-9999, 9999);
        bias_ = new QSpinBox(this);
        bias_->setObjectName(QStringLiteral("Bias"));
        bias_->setRange(-255, 255);
        form()->addRow(QStringLiteral("Kernel size"), size_);
        form()->addRow(QStringLiteral("Preset"), preset_);
        // Column 7 lies one past the last cell, so stretching it pushes the cells to the left
        // instead of spreading them out.
        grid->setColumnStretch(maxKernelSize, 1);
        form()->addRow(QStringLiteral("Kernel"), grid);
        form()->addRow(QStringLiteral("Divisor"), divisor_);
        form()->addRow(QStringLiteral("Bias"), bias_);
        connect(divisor_, &QSpinBox::valueChanged, this, &PreviewPageWidget::changed);
        connect(bias_, &QSpinBox::valueChanged, this, &PreviewPageWidget::changed);
        connect(size_, &QComboBox::currentIndexChanged, this, [this] { loadPreset(); });
        connect(preset_, &QComboBox::currentIndexChanged, this, [this] { loadPreset(); });
        // The connections above must exist before this call; an index change made before them
        // would reach no loadPreset and leave every cell at zero.
        preset_->setCurrentIndex(int(FilterPreset::Sharpen));
    }

    // Reads only the size × size centre cells into a row-major kernel. For side 5 that is 25
    // values from grid rows and columns 1 to 5.
    Adjustment adjustment() const override
    {
        UserFilter filter;
        filter.size = side();
        filter.kernel.resize(std::size_t(filter.size * filter.size));
        for (int row = 0; row < filter.size; ++row)
            for (int col = 0; col < filter.size; ++col)
                filter.kernel[std::size_t(row * filter.size + col)] = cell(row, col)->value();
        filter.divisor = divisor_->value();
        filter.bias = bias_->value();
        return filter;
    }

  private:
    int side() const { return size_->currentData().toInt(); }

    // The grid is centred: a smaller kernel uses the middle cells.
    QSpinBox* cell(int row, int col) const
    {
        // For side 3 the offset is (7 - 3) / 2 = 2, so cell(0, 0) is cells_[(0 + 2) × 7 + 0 + 2],
        // which is cells_[16].
        const int offset = (maxKernelSize - side()) / 2;
        return cells_[std::size_t((row + offset) * maxKernelSize + col + offset)];
    }

    // Every cell is first cleared and hidden, then the preset's values fill the centre cells for
    // the chosen size, which are shown again. With the spin boxes' signals blocked, those dozens
    // of setValue calls emit nothing. A single changed is emitted once the blockers have gone out
    // of scope.
    void loadPreset()
    {
        // The loops below index both the kernel and the grid by filter.size as returned here, not
        // by side().
        const UserFilter filter = filterPreset(FilterPreset(preset_->currentIndex()), side());
        {
            const QSignalBlocker blockDivisor(divisor_), blockBias(bias_);
            for (QSpinBox* c : cells_) {
                const QSignalBlocker block(c);
                c->setValue(0);
                c->setVisible(false);
            }
            for (int row = 0; row < filter.size; ++row)
                for (int col = 0; col < filter.size; ++col) {
                    QSpinBox* c = cell(row, col);
                    const QSignalBlocker block(c);
                    c->setValue(filter.kernel[std::size_t(row * filter.size + col)]);
                    c->setVisible(true);
                }
            // Divisor and bias are blocked too, so that the new preset is announced as one change
            // rather than several.
            divisor_->setValue(filter.divisor);
            bias_->setValue(filter.bias);
        }
        emit changed();
    }

    QComboBox* size_;
    QComboBox* preset_;
    // Holds 49 row-major pointers, null until the constructor fills every one.
    std::array<QSpinBox*, maxKernelSize * maxKernelSize> cells_{};
    QSpinBox* divisor_;
    QSpinBox* bias_;
};

// Operation and shape come from combos whose indices are cast to MorphOperation and MorphShape, so
// the item order decides which value each entry gives. Size is a field that whole() rounds to
// whole pixels.
class MorphPage : public NumberPage {
  public:
    explicit MorphPage(QWidget* parent) : NumberPage(parent)
    {
        operation_ = new QComboBox(this);
        operation_->setObjectName(QStringLiteral("Operation"));
        operation_->addItems({QStringLiteral("Erode"), QStringLiteral("Dilate"), QStringLiteral("Open"),
                              QStringLiteral("Close")});
        shape_ = new QComboBox(this);
        shape_->setObjectName(QStringLiteral("Shape"));
        shape_->addItems({QStringLiteral("Square"), QStringLiteral("Disc"), QStringLiteral("Cross")});
        form()->addRow(QStringLiteral("Operation"), operation_);
        // addField appends its own row, so the order of these calls puts size between the
        // operation and shape rows.
        size_ = addField(QStringLiteral("Size"), 0, 50, 1, 0, QStringLiteral(" px"));
        form()->addRow(QStringLiteral("Shape"), shape_);
        connect(operation_, &QComboBox::currentIndexChanged, this, &PreviewPageWidget::changed);
        connect(shape_, &QComboBox::currentIndexChanged, this, &PreviewPageWidget::changed);
    }
    Adjustment adjustment() const override
    {
        return Morphology{MorphOperation(operation_->currentIndex()), whole(size_),
                          MorphShape(shape_->currentIndex())};
    }

  private:
    QComboBox* operation_;
    NumberField* size_;
    QComboBox* shape_;
};

// The two radio buttons carry their FrequencyPass values as group ids. Low-pass starts checked and
// the group is exclusive, so checkedId returns one of those ids rather than -1.
class FftPage : public NumberPage {
  public:
    explicit FftPage(QWidget* parent) : NumberPage(parent)
    {
        auto* lowPass = new QRadioButton(QStringLiteral("Low-pass (smooth)"), this);
        auto* highPass = new QRadioButton(QStringLiteral("High-pass (details)"), this);
        lowPass->setChecked(true);
        pass_ = new QButtonGroup(this);
        pass_->addButton(lowPass, int(FrequencyPass::LowPass));
        pass_->addButton(highPass, int(FrequencyPass::HighPass));
        form()->addRow(QStringLiteral("Filter"), lowPass);
        form()->addRow(QString(), highPass);
        // One decimal gives slider positions 1 to 1000, with a page step of 49 positions, that is
        // (1000 - 1) / 20 rounded down.
        radius_ = addField(QStringLiteral("Radius"), 0.1, 100.0, 20.0, 1, QStringLiteral(" %"));
        connect(pass_, &QButtonGroup::idClicked, this, &PreviewPageWidget::changed);
    }
    Adjustment adjustment() const override
    {
        return FrequencyFilter{FrequencyPass(pass_->checkedId()), radius_->value()};
    }

  private:
    QButtonGroup* pass_;
    NumberField* radius_;
};

// Amount is a whole percentage and radius a tenth-pixel value. Threshold is rounded by whole()
// into the UnsharpMask's integer slot.
class SharpenPage : public NumberPage {
  public:
    explicit SharpenPage(QWidget* parent) : NumberPage(parent)
    {
        amount_ = addField(QStringLiteral("Amount"), 0, 500, 100, 0, QStringLiteral(" %"));
        // Radius spans slider positions 1 to 500, so its page step is 24 positions (2.4 px).
        radius_ = addField(QStringLiteral("Radius"), 0.1, 50.0, 2.0, 1, QStringLiteral(" px"));
        threshold_ = addField(QStringLiteral("Threshold"), 0, 255, 0);
    }
    Adjustment adjustment() const override
    {
        return UnsharpMask{amount_->value(), radius_->value(), whole(threshold_)};
    }

  private:
    NumberField* amount_;
    NumberField* radius_;
    NumberField* threshold_;
};

} // namespace

// These factories return the page types hidden in the unnamed namespace, each through its
// PreviewPageWidget base.
PreviewPageWidget* createUserFilterPage(QWidget* parent)
{
    return new UserFilterPage(parent);
}

PreviewPageWidget* createMorphPage(QWidget* parent)
{
    return new MorphPage(parent);
}

PreviewPageWidget* createFftPage(QWidget* parent)
{
    return new FftPage(parent);
}

PreviewPageWidget* createSharpenPage(QWidget* parent)
{
    return new SharpenPage(parent);
}

} // namespace quill
