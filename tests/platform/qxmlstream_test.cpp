// QXmlStreamReader and QFile behaviour that the key-map loader relies on
// beyond what the conformance probes record.
#include "tempdir.h"

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Missing paths, a device that is not open, a badly encoded byte and mixed element text are put to
// QFile and QXmlStreamReader. Input that must come from disk is written and closed before a QFile
// opens it by name, and is removed when the test's scope ends. Reader failures show as an Invalid
// token or an early end of the loop, with the cause in error().
class TempFile
{
public:
    explicit TempFile(const std::string &content)
    {
        // mkstemp writes the chosen name over the X's, so this must be a writable array, and the
        // path is copied only after the call.
        char tmpl[] = "/tmp/qxmlstream_test.XXXXXX";
        int fd = mkstemp(tmpl);
        path_ = tmpl;
        if (fd >= 0) {
            // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in
            // a constructor.
            EXPECT_EQ(ssize_t(content.size()), write(fd, content.data(), content.size()));
            close(fd);
        }
    }
    ~TempFile() { unlink(path_.c_str()); }
    QString path() const { return QString::fromLocal8Bit(path_.c_str()); }

private:
    std::string path_;
};

TEST(QFileExists, EmptyAndMissingPathsDoNotExist)
{
    // Qt tells a null string from an empty one, so both are tried.
    EXPECT_FALSE(QFile::exists(QString()));
    EXPECT_FALSE(QFile::exists(QString::fromLatin1("")));
    EXPECT_FALSE(QFile(QString::fromLatin1("/no/such/keymap.xml")).exists());
    TempFile f("<keyboard/>");
    EXPECT_TRUE(QFile::exists(f.path()));
}

TEST(QXmlStreamReaderErrors, FileThatCannotBeOpenedFailsAtFirstToken)
{
    // A folder exists but cannot be opened as a file.
    const TempDir tmp("qxmlstream_test");
    ASSERT_FALSE(tmp.path().empty());
    QFile file(QString::fromLocal8Bit(tmp.path().c_str()));
    EXPECT_TRUE(file.exists());
    EXPECT_FALSE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader r(&file);
    // Nothing has been read yet, so a loop on atEnd() still enters once and meets the error.
    EXPECT_FALSE(r.atEnd());
    EXPECT_EQ(QXmlStreamReader::Invalid, r.readNext());
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(QXmlStreamReader::PrematureEndOfDocumentError, r.error());
}

TEST(QXmlStreamReaderErrors, BadEncodingLateInALongFileKeepsEarlierTokens)
{
    // The reader decodes its input a block at a time: elements before the
    // block with the bad byte are delivered, then the error follows.
    std::string doc = "<keyboard>";
    // 12 bytes a round put the bad byte more than 12000 bytes into the file, beyond the first
    // block.
    for (int i = 0; i < 1000; ++i)
        doc += "<key>k</key>";
    // Without a declaration the input is read as UTF-8, where 0xE9 must be followed by
    // continuation bytes; the '<' is none.
    doc += "<led>caf\xe9</led></keyboard>";
    TempFile f(doc);
    QFile file(f.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader r(&file);
    int keys = 0;
    bool sawLed = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("key"))
            ++keys;
        if (r.isStartElement() && r.name() == QLatin1String("led"))
            sawLed = true;
    }
    // The exact number depends on the block size, so only some keys are required.
    EXPECT_GT(keys, 0);
    EXPECT_FALSE(sawLed);
    EXPECT_EQ(QXmlStreamReader::NotWellFormedError, r.error());
}

TEST(QXmlStreamReaderText, ReadElementTextAndAttributes)
{
    QXmlStreamReader r(QByteArray("<k a='1' p:b='2' xmlns:p='urn:x'>x<!--c-->y&amp;<s>z</s></k>"));
    ASSERT_EQ(QXmlStreamReader::StartDocument, r.readNext());
    ASSERT_EQ(QXmlStreamReader::StartElement, r.readNext());
    QXmlStreamAttributes attrs = r.attributes();
    // The namespace declaration is not counted as an attribute. The prefix is used before it is
    // declared, yet resolves, as the lookup by "urn:x" shows.
    ASSERT_EQ(2, attrs.size());
    EXPECT_EQ(QString::fromLatin1("1"), attrs.value(QLatin1String("a")).toString());
    EXPECT_EQ(QString::fromLatin1("2"), attrs.value(QString::fromLatin1("urn:x"), QString::fromLatin1("b")).toString());
    EXPECT_EQ(QString::fromLatin1("2"), attrs.value(QLatin1String("p:b")).toString());
    // The comment is skipped and the child's text joined in: "x", "y&" and "z". The reader is left
    // on the end tag of k.
    EXPECT_EQ(QString::fromLatin1("xy&z"), r.readElementText(QXmlStreamReader::IncludeChildElements));
    EXPECT_TRUE(r.isEndElement());
    EXPECT_EQ(QString::fromLatin1("k"), r.name().toString());

    QXmlStreamReader strict(QByteArray("<k>x<s/></k>"));
    strict.readNext();
    strict.readNext();
    // By default a child element is an error, but the text gathered before it is still returned.
    EXPECT_EQ(QString::fromLatin1("x"), strict.readElementText());
    EXPECT_EQ(QXmlStreamReader::UnexpectedElementError, strict.error());
}

} // namespace
