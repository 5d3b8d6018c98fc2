/*
 * Checks that IdTokenScanner picks ID-shaped words out of raw bytes and reports each with its line
 * number, however the bytes are split between calls. Rows hold a text and the findings expected,
 * written as line:word. The tests feed the text in pieces, call finish, and compare what the
 * callback collected, order included. Shape alone decides: mistyped IDs must come through too, so
 * that they can be told bad later.
 */
#include "checker/idtokenscanner.h"

#include <QTest>

class IdTokenScannerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so
    // both must be renamed together.
    void findsIdShapedWords_data();
    void findsIdShapedWords();
    void findsTheSameWhereverCut_data();
    void findsTheSameWhereverCut();
};

void IdTokenScannerTest::findsIdShapedWords_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("found");

    QTest::newRow("one per line, both forms")
        << QByteArray("Tf-12929a\nhf12101a\n") << QByteArrayList{"1:Tf-12929a", "2:hf12101a"};
    QTest::newRow("catalogue export")
        << QByteArray("id,title\n\"Tf-12929a\",\"A title, 2nd ed.\"\nhf12101a;Notes\n")
        << QByteArrayList{"2:Tf-12929a", "3:hf12101a"};
    // The dash after LMV318 ends a word while the one after Tf joins two parts, so a dash has to
    // be judged by what stands around it.
    QTest::newRow("bookplate line with its prefix")
        << QByteArray("Catalog ID: LMV318-Tf-12929a") << QByteArrayList{"1:Tf-12929a"};
    // Two digits swapped, a small L for the 1, and a digit for the second letter: the shape still
    // allows each of them.
    QTest::newRow("mistyped IDs are found too")
        << QByteArray("see Tf-12992a and Tf-l2929a, T4-12929a")
        << QByteArrayList{"1:Tf-12992a", "1:Tf-l2929a", "1:T4-12929a"};
    // co-worker is two letters, a dash and six more characters, just as Tf-12929a is, so lengths
    // alone do not make an ID.
    QTest::newRow("words and numbers that are not IDs")
        << QByteArray("co-worker re-entered ABCDEFGH 12345678 12-345678 ab-cdef12 2024-01-05")
        << QByteArrayList{};
    QTest::newRow("longer words are not IDs")
        << QByteArray("xTf-12929a Tf-12929ab Tf129290a Tf-12929a0") << QByteArrayList{};
    QTest::newRow("two on a line, CRLF line ends")
        << QByteArray("Tf-12929a,hf12101a\r\nRf-13a10b\r\n")
        << QByteArrayList{"1:Tf-12929a", "1:hf12101a", "2:Rf-13a10b"};
    QTest::newRow("IDs joined by dashes")
        << QByteArray("Tf-12929a-Rf-13a10b") << QByteArrayList{"1:Tf-12929a", "1:Rf-13a10b"};
    QTest::newRow("no line break at the end")
        << QByteArray("x\n\nTf-12929a") << QByteArrayList{"3:Tf-12929a"};
    // The size of 23 is passed because the text starts with a NUL, where a plain C string would
    // end at once.
    QTest::newRow("NUL and invalid UTF-8 around")
        << QByteArray("\0Tf-12929a\xff\n\xc3(hf12101a\0", 23)
        << QByteArrayList{"1:Tf-12929a", "2:hf12101a"};
    QTest::newRow("long line") << QByteArray(200000, 'x') + " Tf-12929a " +
                                      QByteArray(100000, '-') + "hf12101a\nRf13a10b"
                               << QByteArrayList{"1:Tf-12929a", "1:hf12101a", "2:Rf13a10b"};
    // En dash, minus sign and non-breaking hyphen in UTF-8 count as the dash, and the finding
    // keeps their bytes. The literals are split because a hex escape would swallow the digits
    // after it.
    QTest::newRow("pasted dashes join a word") << QByteArray("LMV318\xE2\x80\x93Tf\xE2\x80\x93"
                                                             "12929a, hf\xE2\x88\x92"
                                                             "12101a;"
                                                             "Rf\xE2\x80\x91"
                                                             "13a10b\n")
                                               << QByteArrayList{"1:Tf\xE2\x80\x93"
                                                                 "12929a",
                                                                 "1:hf\xE2\x88\x92"
                                                                 "12101a",
                                                                 "1:Rf\xE2\x80\x91"
                                                                 "13a10b"};
    // The em dash and U+2010 do not join. The en dash does, but not in a word too long at either
    // end, nor across a line break.
    QTest::newRow("other characters in the dash's place do not")
        << QByteArray("Tf\xE2\x80\x94"
                      "12929a Tf\xE2\x80\x90"
                      "12929a "
                      "Tf\xE2\x80\x93"
                      "12929ab xTf\xE2\x80\x93"
                      "12929a Tf\xE2\x80\x93\n12929a")
        << QByteArrayList{};
    QTest::newRow("CR alone ends a line, as old Mac text does")
        << QByteArray("Tf-12929a\rhf12101a\r\rRf13a10b\r\nTf-12929a\n\rhf12101a")
        << QByteArrayList{"1:Tf-12929a", "2:hf12101a", "4:Rf13a10b", "5:Tf-12929a", "7:hf12101a"};
    // Shown raw, such a word looks like a good ID: it is found whole, for
    // the checker to tell it bad.
    QTest::newRow("invisible characters in a word and round it are part of it")
        << QByteArray("pf-62125n\xE2\x80\x8B; Ff-77\xC2\xAD"
                      "129i \xEF\xBB\xBFTf-12929a Tf\xE2\x80\x8D\xE2\x80\x8C-12929a "
                      "Tf\xC2\xAD"
                      "12929a\n\xE2\x80\x8B\n")
        << QByteArrayList{"1:pf-62125n\xE2\x80\x8B",
                          "1:Ff-77\xC2\xAD"
                          "129i",
                          "1:\xEF\xBB\xBFTf-12929a", "1:Tf\xE2\x80\x8D\xE2\x80\x8C-12929a",
                          "1:Tf\xC2\xAD"
                          "12929a"};
    QTest::newRow("an invisible character cut between pieces, far from any word")
        << QByteArray(60, ' ') + "\xE2\x80\x8BTf-12929a" + QByteArray(60, ' ') +
               "hf12101a\xE2\x80\x8B"
        << QByteArrayList{"1:\xE2\x80\x8BTf-12929a", "1:hf12101a\xE2\x80\x8B"};
    // Without its 14 invisible characters the first word would read Tf-12929a, but at 51 bytes it
    // is too long to be reported.
    QTest::newRow("a word too long to be an ID, invisible characters in it")
        << QByteArray("Tf") + QByteArray("\xE2\x80\x8B").repeated(14) + "-12929a " +
               QByteArray(70, 'x') + "\xC2\xAD" + "Tf-12929a"
        << QByteArrayList{};
    // Taking the invisible characters out leaves Tf-12929ab and Tf1, neither of ID shape. The
    // no-break space is different: it separates, so the ID after it is found without it.
    QTest::newRow("words that are no IDs without the invisible characters either")
        << QByteArray("Tf-12929\xE2\x80\x8B"
                      "ab Tf\xE2\x80\x8B\xE2\x80\x8B"
                      "1 \xC2\xA0Tf-12929a")
        << QByteArrayList{"1:Tf-12929a"};
    // Here the en dash is the single byte 0x96, not valid UTF-8. The one after 12101a joins
    // nothing and only ends the ID.
    QTest::newRow("Windows-1252 en dash joins a word") << QByteArray("Tf\x96"
                                                                     "12929a;hf\x96"
                                                                     "12101a\x96x\r\n")
                                                       << QByteArrayList{"1:Tf\x96"
                                                                         "12929a",
                                                                         "1:hf\x96"
                                                                         "12101a"};
    QTest::newRow("other Windows-1252 dashes do not") << QByteArray("Tf\x97"
                                                                    "12929a Tf\xAD"
                                                                    "12929a Tf\x96"
                                                                    "12929ab")
                                                      << QByteArrayList{};
    // The text stops after two of the three bytes of an en dash, so finish meets a character that
    // never gets completed.
    QTest::newRow("ID at the very end, and a pasted dash cut short")
        << QByteArray("hf12101a\nTf-12929a hf\xE2\x80")
        << QByteArrayList{"1:hf12101a", "2:Tf-12929a"};
    // With the dash counted as one character this has 8, as many as hf12101a, but only five follow
    // the dash.
    QTest::newRow("pasted dash in a word of 8 is no ID") << QByteArray("hf\xE2\x80\x93"
                                                                       "1210a")
                                                         << QByteArrayList{};
    // Long lines are scanned in pieces of 64 KiB; IDs at every offset
    // around a piece's end must be found once.
    for (const QByteArray &id : {QByteArray("Tf-12929a"), QByteArray("Tf\xE2\x80\x93"
                                                                     "12929a")}) {
        QByteArray aroundPieceEnd;
        QByteArrayList foundAroundPieceEnd;
        // The offsets run from 24 bytes before 65536 to 9 after it, so the ID lies before the
        // boundary, across it at each possible cut, and behind it.
        for (int offset = 65512; offset < 65546; ++offset) {
            aroundPieceEnd += QByteArray(offset, ' ') + id + QByteArray(70000, ' ') + "hf12101a\n";
            const QByteArray line = QByteArray::number(offset - 65511) + ':';
            foundAroundPieceEnd << line + id << line + "hf12101a";
        }
        // The ID with a plain dash has 9 bytes, the one with a three-byte en dash 11, which picks
        // the row's name.
        QTest::addRow("%s around the end of a piece", id.size() == 9 ? "IDs" : "pasted dashes")
            << aroundPieceEnd << foundAroundPieceEnd;
    }
    // The ID's letters start 6 bytes before 65536, inside a word that began long before;
    // forgetting that at the cut would report a false ID.
    QTest::newRow("long word across a piece's end")
        << QByteArray(65530, 'a') + "Tf-12929a" << QByteArrayList{};
}

// The same findings whether the text comes at once, byte by byte or in odd
// pieces, so no ID is lost or found twice where a read ends.
void IdTokenScannerTest::findsIdShapedWords()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, found);

    // One more than the size feeds the whole text at once and keeps the step above zero even for
    // an empty text.
    for (const qsizetype pieceSize :
         {text.size() + 1, qsizetype(1), qsizetype(7), qsizetype(4096)}) {
        QByteArrayList tokens;
        // The token is only a view that owns no bytes, so it is copied into the list.
        IdTokenScanner scanner([&](qint64 line, QByteArrayView token) {
            tokens += QByteArray::number(line) + ':' + token.toByteArray();
        });
        for (qsizetype start = 0; start < text.size(); start += pieceSize)
            scanner.feed(
                QByteArrayView(text).sliced(start, std::min(pieceSize, text.size() - start)));
        // A word at the very end can be reported only now: until then a further byte could still
        // make it too long.
        scanner.finish();
        QCOMPARE(tokens, found);
    }
}

void IdTokenScannerTest::findsTheSameWhereverCut_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("found");

    // A word with an invisible character in it, too long to be an ID, that
    // ends a byte or two before a piece does: the next word is a word of its
    // own, found as in the whole text.
    const QByteArray longHiding = "pf" + QByteArray(14, '7') + "\xE2\x80\x8C" + QByteArray(28, '7');
    // The NUL is added as a QByteArray of size 1, since in a literal it would cut the text short.
    // The long word itself has 47 bytes.
    QTest::newRow("after a NUL that ends a long word with an invisible character")
        << longHiding + QByteArray(1, '\0') + "Ff-76129i\r\nhf12101a"
        << QByteArrayList{"1:Ff-76129i", "2:hf12101a"};
    QTest::newRow("after a dash that ends it")
        << longHiding + "-Tf-12929a" << QByteArrayList{"1:Tf-12929a"};
    QTest::newRow("after a CR that ends it")
        << longHiding + "\rTf\xC2\xAD-12929a" << QByteArrayList{"2:Tf\xC2\xAD-12929a"};
}

// Fed whole, then in two pieces cut at every byte.
void IdTokenScannerTest::findsTheSameWhereverCut()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, found);

    // The first round feeds everything and then an empty piece, the last an empty piece and then
    // everything, so empty input must change nothing.
    for (qsizetype cut = text.size(); cut >= 0; --cut) {
        QByteArrayList tokens;
        IdTokenScanner scanner([&](qint64 line, QByteArrayView token) {
            tokens += QByteArray::number(line) + ':' + token.toByteArray();
        });
        scanner.feed(QByteArrayView(text).first(cut));
        scanner.feed(QByteArrayView(text).sliced(cut));
        scanner.finish();
        // The message names the cut, which a plain comparison would not show. Latin-1 gives every
        // byte a character, even where the tokens are not valid UTF-8.
        QVERIFY2(tokens == found,
                 qPrintable(
                     QString("cut at %1: %2").arg(cut).arg(QString::fromLatin1(tokens.join(' ')))));
    }
}

QTEST_GUILESS_MAIN(IdTokenScannerTest)
#include "tst_idtokenscanner.moc"
