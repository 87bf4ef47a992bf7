#pragma once

#include <QWidget>

class QDoubleSpinBox;
class QSlider;

namespace quill {

// One number edited by a slider and a spin box side by side; either control moves the other.
// The slider steps by the spin box's smallest step (10^-decimals).
class NumberField : public QWidget {
    Q_OBJECT

  public:
    NumberField(double minimum, double maximum, double value, int decimals, const QString& suffix,
                QWidget* parent = nullptr);

    double value() const;
    void setValue(double value);
    QSlider* slider() const { return slider_; }
    QDoubleSpinBox* spinBox() const { return spinBox_; }

  signals:
    void valueChanged(double value);

  private:
    int toSlider(double value) const;

    QSlider* slider_;
    QDoubleSpinBox* spinBox_;
    double unit_;
};

} // namespace quill
