#pragma once

#include <QAnyStringView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

class QXmlStreamAttributes;

namespace quill {

// The attributes of one XML element kept for later: those of no namespace and those of one
// namespace, looked up as QXmlStreamAttributes looks them up (the first of a name wins). Names
// and values share one buffer of their own size. A copy of the XML reader's attributes holds
// strings sized for the reader's buffers, several hundred bytes an element: for 100,000 layer
// elements more than the layers themselves.
class ElementAttributes {
  public:
    ElementAttributes() = default;
    // Attributes of namespaces other than `keptNamespace` are left out; `keptNamespace` must
    // outlive this object.
    ElementAttributes(const QXmlStreamAttributes& attributes, const QString& keptNamespace);

    // Of no namespace.
    bool hasAttribute(QAnyStringView name) const { return find(false, name) != nullptr; }
    QStringView value(QAnyStringView name) const { return valueOf(find(false, name)); }
    // Of the kept namespace; none of any other.
    bool hasAttribute(QAnyStringView namespaceUri, QAnyStringView name) const;
    QStringView value(QAnyStringView namespaceUri, QAnyStringView name) const;
    // Those of the kept namespace, for code that reads the toolkit's attributes.
    QXmlStreamAttributes inKeptNamespace() const;

  private:
    // text_[nameStart, valueStart) is the name, text_[valueStart, valueEnd) the value.
    struct Attribute {
        std::uint32_t nameStart = 0;
        std::uint32_t valueStart = 0;
        std::uint32_t valueEnd = 0;
        bool inKeptNamespace = false;
    };

    const Attribute* find(bool inKeptNamespace, QAnyStringView name) const;
    QStringView valueOf(const Attribute* attribute) const;

    std::vector<Attribute> attributes_;
    QString text_;
    const QString* keptNamespace_ = nullptr;
};

} // namespace quill
