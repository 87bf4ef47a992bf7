/*
 * Stores a text layer's record as attributes of its OpenRaster layer element, in our own
 * namespace, and rebuilds the record when reading. Writing turns the record's colour, style bits
 * and flags into text; reading pairs each of those text forms with an inverse here
 * (styleText/styleBits, colourText/colourOf). The Attributes helper yields nothing for a missing
 * or out-of-range value. recordOf accepts a record only when every part parses, and the layer is
 * changed only in that case.
 */
#include "formats/ora/TextLayerAttributes.h"

#include "layers/Layer.h"
#include "layers/TextLayerRecord.h"

#include <QXmlStreamAttributes>
#include <QXmlStreamWriter>

#include <optional>

namespace quill {

namespace {

// One bit per style; bit i becomes character i of the style text.
constexpr int styleCount = 4;

// Bits 0b0101 give "1010", with bit 0 first; bits above the fourth are not written.
QString styleText(std::uint8_t bits)
{
    QString text;
    for (int i = 0; i < styleCount; ++i)
        text += (bits & (1u << i)) ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

// Rejects text of the wrong length or with any character other than 0 and 1; "1010" gives 5.
std::optional<std::uint8_t> styleBits(const QString& text)
{
    if (text.size() != styleCount)
        return std::nullopt;
    std::uint8_t bits = 0;
    for (int i = 0; i < styleCount; ++i) {
        if (text[i] == QLatin1Char('1'))
            bits = std::uint8_t(bits | (1u << i));
        else if (text[i] != QLatin1Char('0'))
            return std::nullopt;
    }
    return bits;
}

// The colour 0x00BBGGRR as #rrggbb, and back.
QString colourText(Color colour)
{
    // Red and blue bytes swap places: 0x00332211 becomes 0x112233, written as "#112233"; any byte
    // above the low three is dropped.
    const unsigned rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

std::optional<Color> colourOf(const QString& text)
{
    // Only '#' followed by six more characters is considered.
    if (text.size() != 7 || text[0] != QLatin1Char('#'))
        return std::nullopt;
    bool ok = false;
    // The six characters are parsed as hex and a parse failure yields nothing; red and blue then
    // swap back, so "#112233" gives 0x00332211.
    const unsigned rgb = text.mid(1).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return Color((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
}

// XML 1.0 cannot hold control characters other than tab and line breaks, nor U+FFFE and U+FFFF.
bool fitsXml(const QString& text)
{
    // Tested per UTF-16 unit; surrogates lie above 0x20 and below 0xFFFE, so characters outside
    // the BMP pass.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

// Holds references to the element's attributes and the namespace, so it must not outlive either;
// readTextLayerAttributes uses it within one call.
class Attributes {
  public:
    Attributes(const QXmlStreamAttributes& attributes, const QString& ns) : attributes_(attributes), ns_(ns) {}

    bool has(const char* name) const { return attributes_.hasAttribute(ns_, QString::fromLatin1(name)); }
    QString text(const char* name) const { return attributes_.value(ns_, QString::fromLatin1(name)).toString(); }
    // A missing attribute reads as empty text, which fails to parse and yields nothing; both
    // bounds are inclusive.
    std::optional<long long> integer(const char* name, long long minimum, long long maximum) const
    {
        bool ok = false;
        const long long value = text(name).toLongLong(&ok);
        if (!ok || value < minimum || value > maximum)
            return std::nullopt;
        return value;
    }
    // Only values that parse to 0 or 1 give a flag; anything else yields nothing.
    std::optional<bool> flag(const char* name) const
    {
        const auto value = integer(name, 0, 1);
        return value ? std::optional<bool>(*value == 1) : std::nullopt;
    }

  private:
    const QXmlStreamAttributes& attributes_;
    const QString& ns_;
};

std::optional<TextLayerRecord> recordOf(const Attributes& a)
{
    // Every attribute is parsed up front, and one missing or bad value rejects the whole record.
    // "text" and "text-font" only need to be present, so either may be empty.
    const auto version = a.integer("text-layer", 1, 65535);
    // The font size must lie within textLayerMinFontSize..textLayerMaxFontSize.
    const auto size = a.integer("text-size", textLayerMinFontSize, textLayerMaxFontSize);
    const auto colour = colourOf(a.text("text-color"));
    const auto style = styleBits(a.text("text-style"));
    const auto shadow = a.flag("text-shadow");
    const auto antialias = a.flag("text-antialias");
    const auto transparent = a.flag("text-transparent");
    if (!version || !a.has("text") || !a.has("text-font") || !size || !colour || !style || !shadow || !antialias ||
        !transparent)
        return std::nullopt;
    TextLayerRecord record;
    record.text = a.text("text").toStdString();
    record.fontName = a.text("text-font").toStdString();
    record.fontSize = std::int32_t(*size);
    record.color = *colour;
    record.fontStyle = *style;
    record.shadow = *shadow;
    record.antialias = *antialias;
    record.transparentBackground = *transparent;
    return record;
}

} // namespace

// Non-text layers get nothing written. The version written is textLayerRecordVersion, while
// recordOf accepts any version from 1 to 65535.
bool writeTextLayerAttributes(QXmlStreamWriter& xml, const QString& ns, const Layer& layer)
{
    const auto record = textLayerRecordOf(layer);
    if (!record)
        return false;
    // Such a text goes out in the user data block instead, which holds any bytes.
    const QString text = QString::fromStdString(record->text);
    const QString font = QString::fromStdString(record->fontName);
    // Both strings are checked before the first attribute is written, so a false result means
    // nothing was written and the caller falls back to user data.
    if (!fitsXml(text) || !fitsXml(font))
        return false;
    const auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    xml.writeAttribute(ns, QStringLiteral("text-layer"), QString::number(textLayerRecordVersion));
    xml.writeAttribute(ns, QStringLiteral("text"), text);
    xml.writeAttribute(ns, QStringLiteral("text-font"), font);
    xml.writeAttribute(ns, QStringLiteral("text-size"), QString::number(record->fontSize));
    xml.writeAttribute(ns, QStringLiteral("text-color"), colourText(record->color));
    xml.writeAttribute(ns, QStringLiteral("text-style"), styleText(record->fontStyle));
    xml.writeAttribute(ns, QStringLiteral("text-shadow"), flag(record->shadow));
    xml.writeAttribute(ns, QStringLiteral("text-antialias"), flag(record->antialias));
    xml.writeAttribute(ns, QStringLiteral("text-transparent"), flag(record->transparentBackground));
    return true;
}

// A layer element without "text-layer" is not a text layer and is left untouched.
void readTextLayerAttributes(const QXmlStreamAttributes& attributes, const QString& ns, Layer& layer)
{
    const Attributes a(attributes, ns);
    if (!a.has("text-layer"))
        return;
    const auto record = recordOf(a);
    if (!record)
        return;
    // A layer that already holds non-empty user data which textLayerRecordOf does not recognise
    // keeps it unchanged; layers with no user data, or with a text record, get the parsed record
    // attached.
    const bool foreign = layer.userData && layer.userDataLength > 0 && !textLayerRecordOf(layer);
    if (!foreign)
        attachTextLayerRecord(layer, *record);
}

} // namespace quill
