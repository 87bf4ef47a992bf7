// Preview pages of the operations that light or move pixels: bump map, lens, wave, rotate.

#include "processing/NumberPage.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace quill {

namespace {

// Each adjustment() call builds a BumpMap from the fields' current values, passed by position in
// the order direction, elevation, depth. Since addField wires every field to changed, any move of
// a slider or spin box announces a new adjustment.
class BumpMapPage : public NumberPage {
  public:
    explicit BumpMapPage(QWidget* parent) : NumberPage(parent)
    {
        direction_ = addField(QStringLiteral("Light direction"), 0, 360, 135, 0, QStringLiteral("°"));
        elevation_ = addField(QStringLiteral("Light elevation"), 1, 90, 45, 0, QStringLiteral("°"));
        // With one decimal, depth's slider runs 0 to 200 in units of 0.1, its arrow keys step by
        // 10 positions (1.0), and its spin box also steps by 1.0.
        depth_ = addField(QStringLiteral("Depth"), 0, 20, 3, 1);
    }
    Adjustment adjustment() const override
    {
        return BumpMap{direction_->value(), elevation_->value(), depth_->value()};
    }

  private:
    NumberField* direction_;
    NumberField* elevation_;
    NumberField* depth_;
};

class LensPage : public NumberPage {
  public:
    explicit LensPage(QWidget* parent) : NumberPage(parent)
    {
        // Centre and radius are whole percentages handed on as doubles. Refraction has two
        // decimals: its slider spans 100 to 400, with a page step of 15 positions (0.15).
        centreX_ = addField(QStringLiteral("Centre X"), 0, 100, 50, 0, QStringLiteral(" %"));
        centreY_ = addField(QStringLiteral("Centre Y"), 0, 100, 50, 0, QStringLiteral(" %"));
        radius_ = addField(QStringLiteral("Radius"), 1, 100, 40, 0, QStringLiteral(" %"));
        refraction_ = addField(QStringLiteral("Refraction"), 1.0, 4.0, 1.7, 2);
    }
    Adjustment adjustment() const override
    {
        return Lens{centreX_->value(), centreY_->value(), radius_->value(), refraction_->value()};
    }

  private:
    NumberField* centreX_;
    NumberField* centreY_;
    NumberField* radius_;
    NumberField* refraction_;
};

class WavePage : public NumberPage {
  public:
    explicit WavePage(QWidget* parent) : NumberPage(parent)
    {
        amplitude_ = addField(QStringLiteral("Amplitude"), 0, 200, 10, 0, QStringLiteral(" px"));
        // Wavelength's slider spans 2 to 2000, so its page step is 99 px, that is (2000 - 2) / 20
        // rounded down.
        wavelength_ = addField(QStringLiteral("Wavelength"), 2, 2000, 60, 0, QStringLiteral(" px"));
        phase_ = addField(QStringLiteral("Phase"), 0, 360, 0, 0, QStringLiteral("°"));
        direction_ = addField(QStringLiteral("Direction"), 0, 360, 0, 0, QStringLiteral("°"));
    }
    Adjustment adjustment() const override
    {
        return Wave{amplitude_->value(), wavelength_->value(), phase_->value(), direction_->value()};
    }

  private:
    NumberField* amplitude_;
    NumberField* wavelength_;
    NumberField* phase_;
    NumberField* direction_;
};

// Besides its angle field, this page builds its checkboxes, corner combo and colour button by hand
// and wires each one to changed. The fill colour lives in fill_ rather than in a widget, so
// chooseFill has to emit changed itself.
class RotatePage : public NumberPage {
  public:
    explicit RotatePage(QWidget* parent) : NumberPage(parent)
    {
        // One decimal over ±180 gives slider positions -1800 to 1800, with a page step of 180
        // positions (18°).
        angle_ = addField(QStringLiteral("Angle"), -180, 180, 0, 1, QStringLiteral("°"));
        antialias_ = addCheck(QStringLiteral("Antialias"), true);
        growCanvas_ = addCheck(QStringLiteral("Enlarge the canvas to hold the turned picture"), true);
        // adjustment() converts the current index straight to CornerFill, so reordering or adding
        // items changes which fill each entry selects.
        corners_ = new QComboBox(this);
        corners_->setObjectName(QStringLiteral("Corners"));
        corners_->addItems({QStringLiteral("Transparent"), QStringLiteral("Colour")});
        colorButton_ = new QPushButton(this);
        colorButton_->setObjectName(QStringLiteral("Fill colour"));
        auto* corners = new QHBoxLayout;
        corners->addWidget(corners_);
        corners->addWidget(colorButton_);
        corners->addStretch(1);
        form()->addRow(QStringLiteral("Uncovered corners"), corners);
        // fill_ is already black from its member initialiser here, so the first swatch shows
        // black.
        showFill();
        connect(corners_, &QComboBox::currentIndexChanged, this, &PreviewPageWidget::changed);
        // The click only opens the colour dialog; the change notice comes from chooseFill, and
        // only when a colour is accepted.
        connect(colorButton_, &QPushButton::clicked, this, [this] { chooseFill(); });
    }
    Adjustment adjustment() const override
    {
        Rotation rotation;
        rotation.angle = angle_->value();
        rotation.antialias = antialias_->isChecked();
        rotation.growCanvas = growCanvas_->isChecked();
        rotation.cornerFill = CornerFill(corners_->currentIndex());
        // The colour is narrowed to 8-bit red, green and blue, with no alpha. It is set even when
        // the corners are transparent.
        rotation.fill = makeColor(std::uint8_t(fill_.red()), std::uint8_t(fill_.green()), std::uint8_t(fill_.blue()));
        return rotation;
    }

  private:
    // Puts the box in a captionless form row so its own text serves as the label, names it after
    // that text, and forwards every toggle to changed.
    QCheckBox* addCheck(const QString& caption, bool checked)
    {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(caption);
        box->setChecked(checked);
        form()->addRow(QString(), box);
        connect(box, &QCheckBox::toggled, this, &PreviewPageWidget::changed);
        return box;
    }

    void showFill()
    {
        QPixmap swatch(16, 16);
        swatch.fill(fill_);
        colorButton_->setIcon(QIcon(swatch));
        colorButton_->setText(QStringLiteral("Fill colour..."));
    }

    void chooseFill()
    {
        const QColor chosen = QColorDialog::getColor(fill_, this, QStringLiteral("Fill colour"));
        // QColorDialog returns an invalid colour when the user cancels, so the previous fill and
        // the preview stay as they were.
        if (!chosen.isValid())
            return;
        fill_ = chosen;
        showFill();
        emit changed();
    }

    NumberField* angle_;
    QCheckBox* antialias_;
    QCheckBox* growCanvas_;
    QComboBox* corners_;
    QPushButton* colorButton_;
    QColor fill_ = Qt::black;
};

} // namespace

// The page classes sit in an unnamed namespace, so these factories are the only way other files
// can create them; each returns its page through the PreviewPageWidget base.
PreviewPageWidget* createBumpMapPage(QWidget* parent)
{
    return new BumpMapPage(parent);
}

PreviewPageWidget* createLensPage(QWidget* parent)
{
    return new LensPage(parent);
}

PreviewPageWidget* createWavePage(QWidget* parent)
{
    return new WavePage(parent);
}

PreviewPageWidget* createRotatePage(QWidget* parent)
{
    return new RotatePage(parent);
}

} // namespace quill
