#pragma once

#include "processing/NumberField.h"
#include "processing/PreviewPageWidget.h"

#include <QFormLayout>

#include <cmath>

namespace quill {

// A preview page made mostly of number fields, each added in a row with its caption.
class NumberPage : public PreviewPageWidget {
  public:
    using PreviewPageWidget::PreviewPageWidget;

  protected:
    NumberField* addField(const QString& caption, double minimum, double maximum, double value, int decimals = 0,
                          const QString& suffix = {})
    {
        auto* field = new NumberField(minimum, maximum, value, decimals, suffix, this);
        field->setObjectName(caption);
        form()->addRow(caption, field);
        connect(field, &NumberField::valueChanged, this, &PreviewPageWidget::changed);
        return field;
    }

    static int whole(const NumberField* field) { return int(std::lround(field->value())); }
};

} // namespace quill
