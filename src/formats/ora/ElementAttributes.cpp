/*
 * Copies the kept attributes of one XML element into a single string, each name followed directly
 * by its value, and records every attribute's offsets into it. The constructor measures first, so
 * the vector and the string are each allocated once. Lookups scan those offsets in order. The
 * namespaced overloads answer only for the kept namespace, whose string is held by pointer.
 */
#include "formats/ora/ElementAttributes.h"

#include <QXmlStreamAttributes>

namespace quill {

ElementAttributes::ElementAttributes(const QXmlStreamAttributes& attributes, const QString& keptNamespace)
    : keptNamespace_(&keptNamespace)
{
    const auto kept = [&](const QXmlStreamAttribute& attribute) {
        return attribute.namespaceUri().isEmpty() || attribute.namespaceUri() == keptNamespace;
    };
    // The sizes are summed first so that text_ is reserved once at its final size. For example,
    // x="10" and name="ink" give 1+2+4+3 = 10 characters.
    qsizetype length = 0;
    qsizetype count = 0;
    for (const QXmlStreamAttribute& attribute : attributes)
        if (kept(attribute)) {
            length += attribute.name().size() + attribute.value().size();
            ++count;
        }
    attributes_.reserve(std::size_t(count));
    text_.reserve(length);
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (!kept(attribute))
            continue;
        // nameStart is the current end of text_. The value offsets are filled in after the name
        // has been appended.
        Attribute entry{std::uint32_t(text_.size()), 0, 0, !attribute.namespaceUri().isEmpty()};
        text_ += attribute.name();
        entry.valueStart = std::uint32_t(text_.size());
        text_ += attribute.value();
        entry.valueEnd = std::uint32_t(text_.size());
        attributes_.push_back(entry);
    }
}

bool ElementAttributes::hasAttribute(QAnyStringView namespaceUri, QAnyStringView name) const
{
    // A default-constructed object has no kept namespace, so this returns false instead of
    // dereferencing null.
    return keptNamespace_ && namespaceUri == QAnyStringView(*keptNamespace_) && find(true, name);
}

QStringView ElementAttributes::value(QAnyStringView namespaceUri, QAnyStringView name) const
{
    return keptNamespace_ && namespaceUri == QAnyStringView(*keptNamespace_) ? valueOf(find(true, name)) : QStringView();
}

QXmlStreamAttributes ElementAttributes::inKeptNamespace() const
{
    QXmlStreamAttributes kept;
    for (const Attribute& attribute : attributes_)
        if (attribute.inKeptNamespace)
            kept.append(*keptNamespace_,
                        QStringView(text_).sliced(attribute.nameStart, attribute.valueStart - attribute.nameStart).toString(),
                        valueOf(&attribute).toString());
    return kept;
}

// Returns the first match, so a duplicated name yields its earliest entry.
const ElementAttributes::Attribute* ElementAttributes::find(bool inKeptNamespace, QAnyStringView name) const
{
    for (const Attribute& attribute : attributes_)
        if (attribute.inKeptNamespace == inKeptNamespace &&
            QAnyStringView(QStringView(text_).sliced(attribute.nameStart, attribute.valueStart - attribute.nameStart)) == name)
            return &attribute;
    return nullptr;
}

QStringView ElementAttributes::valueOf(const Attribute* attribute) const
{
    // When find found nothing, the result is an empty view.
    if (!attribute)
        return {};
    return QStringView(text_).sliced(attribute->valueStart, attribute->valueEnd - attribute->valueStart);
}

} // namespace quill
