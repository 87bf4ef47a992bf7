/*
 * Keeps a slider and a double spin box showing one number. The spin box holds the value itself and
 * is the only store that value() reads. The slider holds the same value as a whole count of units
 * of 10^-decimals. Each control's handler blocks the other's signals before moving it, so one user
 * change emits valueChanged once instead of bouncing between the two.
 */
#include "processing/NumberField.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace quill {

NumberField::NumberField(double minimum, double maximum, double value, int decimals, const QString& suffix,
                         QWidget* parent)
    : QWidget(parent), slider_(new QSlider(Qt::Horizontal, this)), spinBox_(new QDoubleSpinBox(this)),
      unit_(std::pow(10.0, -decimals))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slider_, 1);
    layout->addWidget(spinBox_);
    spinBox_->setDecimals(decimals);
    spinBox_->setRange(minimum, maximum);
    spinBox_->setSingleStep(decimals > 0 ? unit_ * 10 : 1.0);
    spinBox_->setSuffix(suffix);
    spinBox_->setValue(value);
    // With 2 decimals unit_ is 0.01, so a range of 1.0 to 4.0 becomes slider positions 100 to 400
    // and a value of 1.7 becomes 170; lround keeps inexact quotients such as 1.7 / 0.01 from
    // truncating to 169.
    slider_->setRange(toSlider(minimum), toSlider(maximum));
    slider_->setSingleStep(decimals > 0 ? 10 : 1);
    slider_->setPageStep(std::max(1, (slider_->maximum() - slider_->minimum()) / 20));
    slider_->setValue(toSlider(value));
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        const QSignalBlocker block(spinBox_);
        spinBox_->setValue(position * unit_);
        // Reports the spin box's value rather than position × unit_, so the signal carries the
        // number after the spin box has clamped and rounded it.
        emit valueChanged(spinBox_->value());
    });
    connect(spinBox_, &QDoubleSpinBox::valueChanged, this, [this](double number) {
        const QSignalBlocker block(slider_);
        slider_->setValue(toSlider(number));
        emit valueChanged(number);
    });
}

int NumberField::toSlider(double value) const
{
    return int(std::lround(value / unit_));
}

double NumberField::value() const
{
    return spinBox_->value();
}

void NumberField::setValue(double value)
{
    // Goes through the spin box's own handler, which moves the slider and emits valueChanged when
    // the value differs.
    spinBox_->setValue(value);
}

} // namespace quill
