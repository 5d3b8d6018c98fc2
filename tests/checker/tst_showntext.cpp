/*
 * Runs byte strings through ShownText and compares what comes back: the text made fit to show, the
 * number of characters in it, and its first few characters. The table in shown_data() feeds
 * shown(), which checks of() and characterCount() on the same input, so each row ties an escape to
 * its count. The two other tests call of() with a QString and leading() with limits inside, at and
 * past the end of a text.
 */
#include "checker/showntext.h"

#include <QTest>

// How text from the user is shown in a report: valid UTF-8 as itself, and
// only what cannot be shown on one line, or is no character, escaped.
class ShownTextTest : public QObject
{
    Q_OBJECT

private slots:
    void shown_data();
    void shown();
    void decodedText();
    void leadingCharacters();
};

void ShownTextTest::shown_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<int>("characters");

    QTest::newRow("visible ASCII and a blank")
        << QByteArray("Tf 12929a") << QByteArray("Tf 12929a") << 9;
    // The literal is cut after \x93 because a hex escape takes in every hex digit that follows, so
    // \x9312929a would be read as one number. Three bytes count as one character: 2 + 1 + 6 is 9.
    QTest::newRow("en dash") << QByteArray("Tf\xE2\x80\x93"
                                           "12929a")
                             << QByteArray("Tf\xE2\x80\x93"
                                           "12929a")
                             << 9;
    QTest::newRow("e acute") << QByteArray("Tf-1292\xC3\xA9") << QByteArray("Tf-1292\xC3\xA9") << 8;
    QTest::newRow("four-byte character")
        << QByteArray("\xF0\x9F\x93\x9A") << QByteArray("\xF0\x9F\x93\x9A") << 1;
    // The length 3 is given because the constructor would otherwise stop at the NUL and leave only
    // the a.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a\\x00b") << 3;
    QTest::newRow("byte 0x96, no UTF-8") << QByteArray("Tf\x96"
                                                       "12929a")
                                         << QByteArray("Tf\\x9612929a") << 9;
    QTest::newRow("escape, a control character")
        << QByteArray("\x1B[31mred") << QByteArray("\\x1B[31mred") << 8;
    QTest::newRow("DEL") << QByteArray("a\x7F") << QByteArray("a\\x7F") << 2;
    // U+0085 is valid UTF-8, so it counts as one character, yet both its bytes are escaped: a, NEL
    // and z make 3.
    QTest::newRow("C1 control NEL in UTF-8")
        << QByteArray("a\xC2\x85z") << QByteArray("a\\xC2\\x85z") << 3;
    QTest::newRow("zero-width space, joiner and non-joiner")
        << QByteArray("a\xE2\x80\x8B"
                      "b\xE2\x80\x8D"
                      "c\xE2\x80\x8C"
                      "d")
        << QByteArray("a\\xE2\\x80\\x8Bb\\xE2\\x80\\x8Dc\\xE2\\x80\\x8Cd") << 7;
    QTest::newRow("soft hyphen") << QByteArray("Ff-77\xC2\xAD"
                                               "129i")
                                 << QByteArray("Ff-77\\xC2\\xAD129i") << 10;
    QTest::newRow("byte order mark inside text")
        << QByteArray("a\xEF\xBB\xBF") << QByteArray("a\\xEF\\xBB\\xBF") << 2;
    QTest::newRow("marks and overrides of the direction of text")
        << QByteArray("\xE2\x80\x8F\xE2\x80\xAE\xE2\x81\xA6\xD8\x9C")
        << QByteArray("\\xE2\\x80\\x8F\\xE2\\x80\\xAE\\xE2\\x81\\xA6\\xD8\\x9C") << 4;
    QTest::newRow("a visible character of the same lead bytes is shown")
        << QByteArray("\xE2\x80\x93\xC2\xA9\xEF\xBC\xA1")
        << QByteArray("\xE2\x80\x93\xC2\xA9\xEF\xBC\xA1") << 3;
    QTest::newRow("no-break space is no control")
        << QByteArray("a\xC2\xA0z") << QByteArray("a\xC2\xA0z") << 3;
    // A backslash is escaped too, or the typed text \x41 could not be told from an escaped byte.
    QTest::newRow("backslash") << QByteArray("a\\x41") << QByteArray("a\\x5Cx41") << 5;
    // Bytes that form no character count one each: E2, 80 and z make 3.
    QTest::newRow("a lead byte cut short")
        << QByteArray("\xE2\x80z") << QByteArray("\\xE2\\x80z") << 3;
    QTest::newRow("a lone continuation byte") << QByteArray("\x80") << QByteArray("\\x80") << 1;
    // C0 AF would decode to 2F, the slash, in two bytes where one is enough, which UTF-8 forbids.
    QTest::newRow("an overlong slash") << QByteArray("\xC0\xAF") << QByteArray("\\xC0\\xAF") << 2;
    QTest::newRow("a surrogate") << QByteArray("\xED\xA0\x80") << QByteArray("\\xED\\xA0\\x80")
                                 << 3;
    QTest::newRow("above U+10FFFF")
        << QByteArray("\xF4\x90\x80\x80") << QByteArray("\\xF4\\x90\\x80\\x80") << 4;
    QTest::newRow("byte order mark halves")
        << QByteArray("\xFF\xFE") << QByteArray("\\xFF\\xFE") << 2;
    QTest::newRow("empty") << QByteArray() << QByteArray() << 0;
}

void ShownTextTest::shown()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, shown);
    QFETCH(int, characters);

    QCOMPARE(ShownText::of(text), shown);
    QCOMPARE(ShownText::characterCount(text), characters);
}

// Text decoded from a catalogue holds no invalid bytes, but may hold controls.
void ShownTextTest::decodedText()
{
    QCOMPARE(ShownText::of(QStringLiteral("Caf\u00e9 \u2013 \u001b[2J")),
             QStringLiteral("Caf\u00e9 \u2013 \\x1B[2J"));
}

void ShownTextTest::leadingCharacters()
{
    const QByteArray text = "\xC3\xA9t\xC3\xA9";
    // The accented e and the t are two characters but three bytes; a limit counted in bytes would
    // return the e alone.
    QCOMPARE(ShownText::leading(text, 2), QByteArrayView("\xC3\xA9t"));
    QCOMPARE(ShownText::leading(text, 3), QByteArrayView(text));
    QCOMPARE(ShownText::leading(text, 9), QByteArrayView(text));
    // An invalid byte uses up one character of the limit, as it does in characterCount().
    QCOMPARE(ShownText::leading("\xFF\xFE", 1), QByteArrayView("\xFF"));
}

QTEST_GUILESS_MAIN(ShownTextTest)
#include "tst_showntext.moc"
