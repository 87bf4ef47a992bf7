#include "app/MainWindow.h"

#include "app/TextLayer.h"
#include "app/TextLayerDialog.h"
#include "document/EditHistory.h"
#include "vector/VectorView.h"

// "Add Text Layer": the dialog, then a new layer with the text burnt into it.
namespace quill {

void MainWindow::addTextLayerClick()
{
    TextLayerDialog textLayerDialog(settings_, this);
    if (textLayerDialog.exec() != QDialog::Accepted)
        return;
    const FontChoice font = textLayerDialog.fontChoice();
    TextLayerRequest request;
    request.text = textLayerDialog.text();
    request.fontName = font.face;
    request.fontSize = font.size;
    request.color = font.color;
    request.fontStyle = font.style;
    request.shadow = textLayerDialog.shadow();
    request.antialias = textLayerDialog.antialias();
    history_->record(QStringLiteral("Add Text Layer"), [&] { addTextLayer(vectorView(), request); });
}

} // namespace quill
