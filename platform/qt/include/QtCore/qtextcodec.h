#ifndef QTEXTCODEC_H
#define QTEXTCODEC_H

#include "qglobal.h"
#include "qstring.h"
#include "qbytearray.h"
#include "qlist.h"

class QTextCodecPrivate;

// Conversion between 8-bit encodings and UTF-16. The built-in codecs are
// found by name or MIB number; a codec object lives for the whole process,
// and a subclass registers itself when it is constructed.
class Q_CORE_EXPORT QTextCodec
{
public:
    static QTextCodec *codecForName(const QByteArray &name);
    static inline QTextCodec *codecForName(const char *name)
    {
        return codecForName(QByteArray(name));
    }
    static QTextCodec *codecForMib(int mib);

    static QTextCodec *codecForLocale();
    static void setCodecForLocale(QTextCodec *c);

    static QTextCodec *codecForCStrings();
    static void setCodecForCStrings(QTextCodec *c);

    QString toUnicode(const QByteArray &a) const;
    QByteArray fromUnicode(const QString &uc) const;

    // Apart from DefaultConversion, which is 0, the values are separate bits and can be combined
    // in ConversionFlags.
    enum ConversionFlag {
        DefaultConversion,
        ConvertInvalidToNull = 0x80000000,
        IgnoreHeader = 0x1,
        FreeFunction = 0x2
    };
    Q_DECLARE_FLAGS(ConversionFlags, ConversionFlag)

    struct Q_CORE_EXPORT ConverterState
    {
        // A new state starts with zero counters and cleared codec data. Pass the same object for
        // consecutive pieces of one text, and a fresh one for the next text.
        ConverterState(ConversionFlags f = DefaultConversion)
            : flags(f), remainingChars(0), invalidChars(0), d(0)
        {
            state_data[0] = state_data[1] = state_data[2] = 0;
        }
        ~ConverterState();
        ConversionFlags flags;
        int remainingChars;
        int invalidChars;
        uint state_data[3];
        void *d;

    private:
        // Private to forbid copying: a member-wise copy would leave two states holding the same
        // raw pointer d.
        ConverterState(const ConverterState &);
        ConverterState &operator=(const ConverterState &);
    };

    QString toUnicode(const char *in, int length, ConverterState *state = 0) const
    {
        return convertToUnicode(in, length, state);
    }
    QByteArray fromUnicode(const QChar *in, int length, ConverterState *state = 0) const
    {
        return convertFromUnicode(in, length, state);
    }

    virtual QByteArray name() const = 0;
    virtual QList<QByteArray> aliases() const;
    virtual int mibEnum() const = 0;

protected:
    virtual QString convertToUnicode(const char *in, int length, ConverterState *state) const = 0;
    virtual QByteArray convertFromUnicode(const QChar *in, int length,
                                          ConverterState *state) const = 0;

    QTextCodec();
    virtual ~QTextCodec();

private:
    QTextCodec(const QTextCodec &);
    QTextCodec &operator=(const QTextCodec &);
    friend class QTextCodecPrivate;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(QTextCodec::ConversionFlags)

inline QTextCodec *QTextCodec::codecForCStrings() { return QString::codecForCStrings; }
// Writes the pointer that codecForCStrings() reads, so the setting applies to the whole process.
inline void QTextCodec::setCodecForCStrings(QTextCodec *c) { QString::codecForCStrings = c; }

#endif
