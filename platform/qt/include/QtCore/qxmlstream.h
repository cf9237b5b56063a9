/*
 * Declares a pull parser for XML and the value types it hands out. The caller supplies input
 * through a constructor, setDevice() or addData(), then calls readNext() in a loop and asks the
 * reader about the current token; the isXxx() helpers just compare tokenType(). Attributes and
 * namespace declarations come back as lists of small objects, whose texts are QStringRef views
 * rather than copies. Errors do not interrupt the calling code, so check hasError() once the loop
 * has ended.
 */
#ifndef QXMLSTREAM_H
#define QXMLSTREAM_H

#include "qglobal.h"
#include "qiodevice.h"
#include "qlist.h"
#include "qstring.h"

class QXmlStreamReaderPrivate;

// One attribute of a start tag. The texts it returns refer to the reader's
// current token (or, for attributes made by hand, to the attribute itself).
class Q_CORE_EXPORT QXmlStreamAttribute
{
public:
    QXmlStreamAttribute();
    QXmlStreamAttribute(const QString &qualifiedName, const QString &value);
    QXmlStreamAttribute(const QString &namespaceUri, const QString &name, const QString &value);
    QXmlStreamAttribute(const QXmlStreamAttribute &other);
    QXmlStreamAttribute &operator=(const QXmlStreamAttribute &other);
    ~QXmlStreamAttribute();

    inline QStringRef namespaceUri() const { return ref(NamespaceUri); }
    inline QStringRef name() const { return ref(Name); }
    inline QStringRef qualifiedName() const { return ref(QualifiedName); }
    inline QStringRef prefix() const { return ref(Prefix); }
    inline QStringRef value() const { return ref(Value); }
    inline bool isDefault() const { return m_isDefault; }

    bool operator==(const QXmlStreamAttribute &other) const;
    inline bool operator!=(const QXmlStreamAttribute &other) const { return !operator==(other); }

private:
    // The values index refs, so PartCount has to stay last: it gives the array its size.
    enum Part { NamespaceUri, Name, QualifiedName, Prefix, Value, PartCount };
    QStringRef ref(Part p) const;

    // Text parts either live in 'owned' or are referenced in the reader.
    QString *owned;
    QStringRef refs[PartCount];
    bool m_isDefault;

    friend class QXmlStreamReaderPrivate;
};

// Looks attributes up by qualified name, or by namespace URI and local name. The hasAttribute()
// overloads are built on value(), so both follow the same matching rules.
class Q_CORE_EXPORT QXmlStreamAttributes : public QList<QXmlStreamAttribute>
{
public:
    QStringRef value(const QString &namespaceUri, const QString &name) const;
    QStringRef value(const QString &namespaceUri, const QLatin1String &name) const;
    QStringRef value(const QLatin1String &namespaceUri, const QLatin1String &name) const;
    QStringRef value(const QString &qualifiedName) const;
    QStringRef value(const QLatin1String &qualifiedName) const;
    void append(const QString &namespaceUri, const QString &name, const QString &value);
    void append(const QString &qualifiedName, const QString &value);
    // Needed because the append() overloads above hide the one inherited from QList; without it a
    // ready-made attribute could not be appended directly.
    inline void append(const QXmlStreamAttribute &attribute)
    {
        QList<QXmlStreamAttribute>::append(attribute);
    }

    // Tests for a null result, not an empty one: an attribute written as a="" has an empty value
    // but still counts as present.
    inline bool hasAttribute(const QString &qualifiedName) const
    {
        return !value(qualifiedName).isNull();
    }
    inline bool hasAttribute(const QLatin1String &qualifiedName) const
    {
        return !value(qualifiedName).isNull();
    }
    inline bool hasAttribute(const QString &namespaceUri, const QString &name) const
    {
        return !value(namespaceUri, name).isNull();
    }
};

class Q_CORE_EXPORT QXmlStreamNamespaceDeclaration
{
public:
    QXmlStreamNamespaceDeclaration();
    QXmlStreamNamespaceDeclaration(const QString &prefix, const QString &namespaceUri);
    // The result points at the member string, so it must not be used after this declaration object
    // is gone.
    inline QStringRef prefix() const { return QStringRef(&m_prefix); }
    inline QStringRef namespaceUri() const { return QStringRef(&m_namespaceUri); }
    // Both prefix and URI must match; the same URI bound to another prefix is a different
    // declaration.
    inline bool operator==(const QXmlStreamNamespaceDeclaration &other) const
    {
        return m_prefix == other.m_prefix && m_namespaceUri == other.m_namespaceUri;
    }
    inline bool operator!=(const QXmlStreamNamespaceDeclaration &other) const
    {
        return !operator==(other);
    }

private:
    QString m_prefix;
    QString m_namespaceUri;
};

typedef QList<QXmlStreamNamespaceDeclaration> QXmlStreamNamespaceDeclarations;

// A pull parser for XML 1.0. The whole input (device or added data) is
// taken as one complete document when the first token is read.
class Q_CORE_EXPORT QXmlStreamReader
{
public:
    enum TokenType {
        NoToken = 0,
        Invalid,
        StartDocument,
        EndDocument,
        StartElement,
        EndElement,
        Characters,
        Comment,
        DTD,
        EntityReference,
        ProcessingInstruction
    };

    // Chooses what readElementText() does on meeting a child element: raise
    // UnexpectedElementError, take in the child's text, or leave the child out.
    enum ReadElementTextBehaviour {
        ErrorOnUnexpectedElement,
        IncludeChildElements,
        SkipChildElements
    };

    enum Error {
        NoError,
        UnexpectedElementError,
        CustomError,
        NotWellFormedError,
        PrematureEndOfDocumentError
    };

    QXmlStreamReader();
    QXmlStreamReader(QIODevice *device);
    QXmlStreamReader(const QByteArray &data);
    QXmlStreamReader(const QString &data);
    QXmlStreamReader(const char *data);
    ~QXmlStreamReader();

    void setDevice(QIODevice *device);
    QIODevice *device() const;
    void addData(const QByteArray &data);
    void addData(const QString &data);
    void addData(const char *data);
    void clear();

    bool atEnd() const;
    TokenType readNext();

    // Returns false on reaching the end of the current element, which suits a while loop over its
    // children. The loop body must consume each child, with readElementText() or
    // skipCurrentElement(), or the next call descends into that child instead of moving to its
    // sibling.
    bool readNextStartElement();
    void skipCurrentElement();

    TokenType tokenType() const;
    QString tokenString() const;

    void setNamespaceProcessing(bool enabled);
    bool namespaceProcessing() const;

    inline bool isStartDocument() const { return tokenType() == StartDocument; }
    inline bool isEndDocument() const { return tokenType() == EndDocument; }
    inline bool isStartElement() const { return tokenType() == StartElement; }
    inline bool isEndElement() const { return tokenType() == EndElement; }
    inline bool isCharacters() const { return tokenType() == Characters; }
    bool isWhitespace() const;
    bool isCDATA() const;
    inline bool isComment() const { return tokenType() == Comment; }
    inline bool isDTD() const { return tokenType() == DTD; }
    inline bool isEntityReference() const { return tokenType() == EntityReference; }
    inline bool isProcessingInstruction() const { return tokenType() == ProcessingInstruction; }

    bool isStandaloneDocument() const;
    QStringRef documentVersion() const;
    QStringRef documentEncoding() const;

    qint64 lineNumber() const;
    qint64 columnNumber() const;
    qint64 characterOffset() const;

    QXmlStreamAttributes attributes() const;
    // Call it on a StartElement; after success the reader stands on the matching EndElement.
    QString readElementText(ReadElementTextBehaviour behaviour = ErrorOnUnexpectedElement);

    // These views describe the current token. Convert one with toString() to keep it past the next
    // readNext().
    QStringRef name() const;
    QStringRef namespaceUri() const;
    QStringRef qualifiedName() const;
    QStringRef prefix() const;

    QStringRef processingInstructionTarget() const;
    QStringRef processingInstructionData() const;

    QStringRef text() const;

    QXmlStreamNamespaceDeclarations namespaceDeclarations() const;
    void addExtraNamespaceDeclaration(const QXmlStreamNamespaceDeclaration &extraNamespaceDeclaraction);
    void addExtraNamespaceDeclarations(const QXmlStreamNamespaceDeclarations &extraNamespaceDeclaractions);

    QStringRef dtdName() const;
    QStringRef dtdPublicId() const;
    QStringRef dtdSystemId() const;

    // Lets the application report a problem of its own; error() then gives CustomError, and
    // hasError() becomes true.
    void raiseError(const QString &message = QString());
    QString errorString() const;
    Error error() const;

    inline bool hasError() const { return error() != NoError; }

private:
    // Private to forbid copying, since two readers would otherwise share the parser state behind
    // d.
    QXmlStreamReader(const QXmlStreamReader &);
    QXmlStreamReader &operator=(const QXmlStreamReader &);

    QXmlStreamReaderPrivate *d;
};

#endif
