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
    QXmlStreamAttribute(const QXmlStreamAttribute &other);
    QXmlStreamAttribute &operator=(const QXmlStreamAttribute &other);
    ~QXmlStreamAttribute();

    inline QStringRef namespaceUri() const { return ref(NamespaceUri); }
    inline QStringRef name() const { return ref(Name); }
    inline QStringRef qualifiedName() const { return ref(QualifiedName); }
    inline QStringRef value() const { return ref(Value); }

private:
    enum Part { NamespaceUri, Name, QualifiedName, Value, PartCount };
    QStringRef ref(Part p) const;

    // The text parts, in the reader.
    QStringRef refs[PartCount];

    friend class QXmlStreamReaderPrivate;
};

class Q_CORE_EXPORT QXmlStreamAttributes : public QList<QXmlStreamAttribute>
{
public:
    QStringRef value(const QString &namespaceUri, const QString &name) const;
    QStringRef value(const QString &qualifiedName) const;
    QStringRef value(const QLatin1String &qualifiedName) const;
};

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
    ~QXmlStreamReader();

    void setDevice(QIODevice *device);
    QIODevice *device() const;
    void addData(const QByteArray &data);
    void clear();

    bool atEnd() const;
    TokenType readNext();

    void skipCurrentElement();

    TokenType tokenType() const;
    QString tokenString() const;

    inline bool isEndDocument() const { return tokenType() == EndDocument; }
    inline bool isStartElement() const { return tokenType() == StartElement; }
    inline bool isEndElement() const { return tokenType() == EndElement; }
    inline bool isCharacters() const { return tokenType() == Characters; }
    bool isWhitespace() const;
    bool isCDATA() const;
    inline bool isComment() const { return tokenType() == Comment; }

    qint64 lineNumber() const;
    qint64 columnNumber() const;
    qint64 characterOffset() const;

    QXmlStreamAttributes attributes() const;
    // Call it on a StartElement; after success the reader stands on the matching EndElement.
    QString readElementText(ReadElementTextBehaviour behaviour = ErrorOnUnexpectedElement);

    QStringRef name() const;
    QStringRef qualifiedName() const;

    QStringRef text() const;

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
