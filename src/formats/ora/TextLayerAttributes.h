#pragma once

#include <QString>

class QXmlStreamAttributes;
class QXmlStreamWriter;

namespace quill {

class Layer;

// A text layer's record as readable attributes of its layer element in our own namespace
// ("text-layer" holds the record's version, then "text", "text-font", "text-size",
// "text-color" as #rrggbb, "text-style" as four 0/1 characters for bold, italic, underline and
// strike-out, and "text-shadow", "text-antialias", "text-transparent" as 0 or 1).

// Writes the attributes when the layer is a text layer whose text XML can hold; false (nothing
// written) otherwise, and then its user data, if any, goes out as it is.
bool writeTextLayerAttributes(QXmlStreamWriter& xml, const QString& ownNamespace, const Layer& layer);

// Makes the layer a text layer again when the element carries the attributes. Attributes that do
// not make a sound record, or a layer holding someone else's user data, leave the layer as it is:
// it is then an ordinary picture layer, and the file still opens.
void readTextLayerAttributes(const QXmlStreamAttributes& attributes, const QString& ownNamespace, Layer& layer);

} // namespace quill
