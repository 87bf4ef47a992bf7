// Preview pages of the colour adjustments: contrast and brightness, HSV, HSL, RGB, equalize,
// gamma.

#include "processing/NumberPage.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace quill {

namespace {

// Each page below adds its fields in the constructor and turns their current values into its
// adjustment, with the fields given in the order of the settings structure's members.
class ContrastPage : public NumberPage {
  public:
    explicit ContrastPage(QWidget* parent) : NumberPage(parent)
    {
        contrast_ = addField(QStringLiteral("Contrast"), -100, 100, 0);
        brightness_ = addField(QStringLiteral("Brightness"), -100, 100, 0);
    }
    // Brace initialisation fills members in declaration order, so the order contrast, brightness
    // must match ContrastBrightness.
    Adjustment adjustment() const override { return ContrastBrightness{whole(contrast_), whole(brightness_)}; }

  private:
    NumberField* contrast_;
    NumberField* brightness_;
};

class HsvPage : public NumberPage {
  public:
    explicit HsvPage(QWidget* parent) : NumberPage(parent)
    {
        // Hue spans a whole turn, -180 to 180 degrees; saturation and value are given in percent
        // from -100 to 100.
        hue_ = addField(QStringLiteral("Hue"), -180, 180, 0, 0, QStringLiteral("°"));
        saturation_ = addField(QStringLiteral("Saturation"), -100, 100, 0, 0, QStringLiteral(" %"));
        value_ = addField(QStringLiteral("Value"), -100, 100, 0, 0, QStringLiteral(" %"));
    }
    Adjustment adjustment() const override { return HsvShift{whole(hue_), whole(saturation_), whole(value_)}; }

  private:
    NumberField* hue_;
    NumberField* saturation_;
    NumberField* value_;
};

class HslPage : public NumberPage {
  public:
    explicit HslPage(QWidget* parent) : NumberPage(parent)
    {
        hue_ = addField(QStringLiteral("Hue"), -180, 180, 0, 0, QStringLiteral("°"));
        saturation_ = addField(QStringLiteral("Saturation"), -100, 100, 0, 0, QStringLiteral(" %"));
        lightness_ = addField(QStringLiteral("Lightness"), -100, 100, 0, 0, QStringLiteral(" %"));
    }
    Adjustment adjustment() const override
    {
        // Hue, saturation, lightness in that order, matching HslShift's members.
        return HslShift{whole(hue_), whole(saturation_), whole(lightness_)};
    }

  private:
    NumberField* hue_;
    NumberField* saturation_;
    NumberField* lightness_;
};

class RgbPage : public NumberPage {
  public:
    explicit RgbPage(QWidget* parent) : NumberPage(parent)
    {
        red_ = addField(QStringLiteral("Red"), -255, 255, 0);
        green_ = addField(QStringLiteral("Green"), -255, 255, 0);
        blue_ = addField(QStringLiteral("Blue"), -255, 255, 0);
    }
    Adjustment adjustment() const override { return RgbOffsets{whole(red_), whole(green_), whole(blue_)}; }

  private:
    NumberField* red_;
    NumberField* green_;
    NumberField* blue_;
};

class GammaPage : public NumberPage {
  public:
    explicit GammaPage(QWidget* parent) : NumberPage(parent)
    {
        gamma_ = addField(QStringLiteral("Gamma"), 0.1, 5.0, 1.0, 2);
    }
    // Unlike the other pages, the value is read as it is rather than through whole, so its
    // fraction survives; the field offers 0.1 to 5.0, starting at 1.0.
    Adjustment adjustment() const override { return GammaCorrection{gamma_->value()}; }

  private:
    NumberField* gamma_;
};

// Derives from the plain page widget because its setting is a choice rather than a number, and it
// reports its own changes.
class EqualizePage : public PreviewPageWidget {
  public:
    explicit EqualizePage(QWidget* parent) : PreviewPageWidget(parent)
    {
        auto* luminance = new QRadioButton(QStringLiteral("Brightness only (keeps the colours)"), this);
        auto* perChannel = new QRadioButton(QStringLiteral("Each channel apart"), this);
        // A checked start in a group that is exclusive by default keeps one button checked, so
        // checkedId never returns -1.
        luminance->setChecked(true);
        modes_ = new QButtonGroup(this);
        // The button ids are the EqualizeMode values, so checkedId converts straight back in
        // adjustment().
        modes_->addButton(luminance, int(EqualizeMode::Luminance));
        modes_->addButton(perChannel, int(EqualizeMode::PerChannel));
        form()->addRow(QStringLiteral("Equalize"), luminance);
        // An empty label puts the second button in the same column, under the first.
        form()->addRow(QString(), perChannel);
        // Each click is forwarded to the page's changed, so a change of mode is reported like any
        // other change.
        connect(modes_, &QButtonGroup::idClicked, this, &PreviewPageWidget::changed);
    }
    Adjustment adjustment() const override { return Equalization{EqualizeMode(modes_->checkedId())}; }

  private:
    QButtonGroup* modes_;
};

} // namespace

// The page classes live in an unnamed namespace; these factories are the only way to make them,
// and they hand them back as base pointers.
PreviewPageWidget* createContrastPage(QWidget* parent)
{
    return new ContrastPage(parent);
}

PreviewPageWidget* createHsvPage(QWidget* parent)
{
    return new HsvPage(parent);
}

PreviewPageWidget* createHslPage(QWidget* parent)
{
    return new HslPage(parent);
}

PreviewPageWidget* createRgbPage(QWidget* parent)
{
    return new RgbPage(parent);
}

PreviewPageWidget* createGammaPage(QWidget* parent)
{
    return new GammaPage(parent);
}

PreviewPageWidget* createEqualizePage(QWidget* parent)
{
    return new EqualizePage(parent);
}

} // namespace quill
