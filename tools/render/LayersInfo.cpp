#include "LayersInfo.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <string>

namespace quill {

namespace {

// Text as a JSON string: UTF-8 (bytes that are not become U+FFFD), with quotes, backslashes and
// control characters escaped.
std::string jsonString(const std::string& text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8();
    std::string out = "\"";
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20)
                out += std::string("\\u00") + hex[u >> 4] + hex[u & 0xF];
            else
                out += c;
        }
    }
    return out + "\"";
}

// The shortest text that reads back as the same double.
std::string jsonNumber(double value)
{
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest).toStdString();
}

std::string jsonBool(bool value)
{
    return value ? "true" : "false";
}

// Appends an object member by member at one indentation depth (4 spaces a level); members must
// come in key order.
class ObjectWriter {
  public:
    ObjectWriter(std::string& out, int depth) : out_(out), depth_(depth) { out_ += '{'; }

    void member(const char* key, const std::string& value)
    {
        beginMember(key);
        out_ += value;
    }
    void member(const char* key, long long value) { member(key, std::to_string(value)); }
    // The value is appended by `writeValue`, which gets the member's depth.
    template <typename WriteValue> void object(const char* key, WriteValue writeValue)
    {
        beginMember(key);
        writeValue(out_, depth_ + 1);
    }
    void end()
    {
        out_ += '\n';
        out_.append(std::size_t(4 * depth_), ' ');
        out_ += '}';
    }

  private:
    void beginMember(const char* key)
    {
        out_ += first_ ? "\n" : ",\n";
        out_.append(std::size_t(4 * (depth_ + 1)), ' ');
        out_ += '"';
        out_ += key;
        out_ += "\": ";
        first_ = false;
    }

    std::string& out_;
    int depth_;
    bool first_ = true;
};

void writeMagnify(std::string& out, int depth, const Magnification& magnify)
{
    ObjectWriter o(out, depth);
    o.member("enabled", jsonBool(magnify.enabled));
    o.member("factor", jsonNumber(magnify.factor));
    o.member("source", int(magnify.source));
    o.member("style", int(magnify.style));
    o.end();
}

void writeBitmap(std::string& out, int depth, const Bitmap& bitmap)
{
    ObjectWriter o(out, depth);
    o.member("hasAlpha", jsonBool(bitmap.getHasAlphaChannel()));
    o.member("height", bitmap.getHeight());
    o.member("pixelFormat", int(bitmap.getPixelFormat()));
    o.member("width", bitmap.getWidth());
    o.end();
}

void writeLayer(std::string& out, int depth, const Layer& layer)
{
    ObjectWriter o(out, depth);
    o.object("bitmap", [&](std::string& s, int d) { writeBitmap(s, d, layer.getBitmap()); });
    o.member("cropped", jsonBool(layer.cropped));
    o.member("drawOuter", jsonBool(layer.drawOuter));
    o.member("height", layer.height);
    o.member("locked", jsonBool(layer.locked));
    o.object("magnify", [&](std::string& s, int d) { writeMagnify(s, d, layer.magnify); });
    o.member("mask", jsonBool(layer.mask));
    o.member("name", jsonString(layer.name));
    o.member("operation", int(layer.operation));
    o.member("originX", layer.originX);
    o.member("originY", layer.originY);
    o.member("resampleFilter", int(layer.resampleFilter));
    o.member("selectable", jsonBool(layer.selectable));
    o.member("transparency", layer.transparency);
    o.member("useResampleFilter", jsonBool(layer.useResampleFilter));
    o.member("userDataLength", layer.userDataLength);
    o.member("visible", jsonBool(layer.visible));
    o.member("visibleBox", jsonBool(layer.visibleBox));
    o.member("width", layer.width);
    o.end();
}

// The layers as a JSON array; each layer's text goes out as soon as it is made, so a file of many
// layers needs no document of them all in memory.
void writeLayerArray(std::string& s, int depth, const LayerStack& layers, std::ostream& out)
{
    s += '[';
    for (std::size_t i = 0; i < layers.size(); ++i) {
        s += i == 0 ? "\n" : ",\n";
        s.append(std::size_t(4 * (depth + 1)), ' ');
        writeLayer(s, depth + 1, *layers[i]);
        out << s;
        s.clear();
    }
    s += '\n';
    s.append(std::size_t(4 * depth), ' ');
    s += ']';
}

} // namespace

// Laid out as the toolkit's indented JSON documents are (keys in order, 4 spaces a level). Each
// layer's text goes out as soon as it is made.
void writeLayersInfo(std::ostream& out, const OpenedStack& file)
{
    std::string text;
    ObjectWriter document(text, 0);
    // A canvas the layers cannot tell, kept in layer 0's user data (which then shows without it).
    if (const std::optional<CanvasSize>& canvas = file.layers.canvas()) {
        document.object("canvas", [&](std::string& s, int depth) {
            ObjectWriter o(s, depth);
            o.member("height", canvas->height);
            o.member("width", canvas->width);
            o.end();
        });
    }
    document.member("codec", file.layersCodec);
    document.object("layers", [&](std::string& s, int depth) { writeLayerArray(s, depth, file.layers, out); });
    document.member("version", file.layersVersion);
    document.end();
    out << text << '\n';
}

void writeOpenRasterInfo(std::ostream& out, const OpenedStack& file)
{
    std::string text;
    ObjectWriter document(text, 0);
    document.member("format", jsonString("openraster"));
    document.member("height", file.canvasHeight);
    document.object("layers", [&](std::string& s, int depth) { writeLayerArray(s, depth, file.layers, out); });
    document.member("width", file.canvasWidth);
    document.end();
    out << text << '\n';
}

} // namespace quill
