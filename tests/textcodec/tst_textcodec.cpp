/*
 * Feeds raw bytes to displayText and compares the exact text, covering valid UTF-8 and values that
 * fall back to Windows-1252.
 */
#include "textcodec/textcodec.h"

#include <QTest>

class TextCodecTest : public QObject
{
    Q_OBJECT

private slots:
    void displayText_data();
    void displayText();
};

void TextCodecTest::displayText_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ASCII") << QByteArray("Quorbin") << QStringLiteral("Quorbin");
    QTest::newRow("UTF-8") << QByteArray("Zo\xc3\xab \xe2\x82\xac")
                           << QStringLiteral("Zo\u00eb \u20ac");
    QTest::newRow("Latin-1") << QByteArray("Biblioth\xe8que de Zo\xeb")
                             << QStringLiteral("Biblioth\u00e8que de Zo\u00eb");
    // Latin-1 maps these bytes to control characters, so this row passes only with a real
    // windows-1252 decoder.
    QTest::newRow("Windows-1252 punctuation")
        << QByteArray("\x80\x85\x91\x92\x93\x94\x96\x97\x99")
        << QStringLiteral("\u20ac\u2026\u2018\u2019\u201c\u201d\u2013\u2014\u2122");
    // C3 A9 alone would read as one character, but the final E9 fails UTF-8, so all four bytes are
    // read singly.
    QTest::newRow("valid UTF-8 before a stray byte")
        << QByteArray("\xc3\xa9t\xe9") << QStringLiteral("\u00c3\u00a9t\u00e9");
    // A lead byte with no continuation must count as an error, not as input still to come.
    QTest::newRow("cut UTF-8 sequence at the end")
        << QByteArray("Zo\xc3") << QStringLiteral("Zo\u00c3");
    QTest::newRow("byte-order mark's bytes kept")
        << QByteArray("\xef\xbb\xbfZo") << QStringLiteral("\ufeffZo");
}

void TextCodecTest::displayText()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    QCOMPARE(TextCodec::displayText(value), shown);
}

QTEST_MAIN(TextCodecTest)
#include "tst_textcodec.moc"
