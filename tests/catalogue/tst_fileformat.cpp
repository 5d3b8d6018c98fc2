/*
 * Feeds the first bytes of many kinds of file to FileFormat::of() and checks the kind it answers
 * and the length of the byte order mark to skip. The table covers plain text, UTF-16 with and
 * without a mark, binary files, zip and OLE2 containers, and flat XML spreadsheets next to XML
 * that must stay text. Kinds travel through the table as int and are compared as int.
 */
#include "catalogue/fileformat.h"

#include <QTest>

// How a file given to --scan is told by its first bytes.
class FileFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void tellsByContent_data();
    void tellsByContent();
};

void FileFormatTest::tellsByContent_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("bomLength");

    const QByteArray ascii = "id,title\r\nTf-12929a,First\r\n";
    QByteArray utf16le;
    QByteArray utf16be;
    // ASCII in UTF-16 has a NUL beside each character: at odd indexes in little endian, at even
    // ones in big endian. That side is what the cases without a mark leave to go by.
    for (const char c : ascii) {
        utf16le += QByteArray(1, c) + '\0';
        utf16be += '\0' + QByteArray(1, c);
    }
    QTest::newRow("empty") << QByteArray() << int(FileFormat::Utf8) << 0;
    QTest::newRow("ASCII") << ascii << int(FileFormat::Utf8) << 0;
    QTest::newRow("UTF-8 with a byte order mark")
        << "\xEF\xBB\xBF" + ascii << int(FileFormat::Utf8) << 3;
    // Utf8 is expected for Windows-1252 bytes too, so this kind does not promise valid UTF-8. The
    // literal is split because a hex escape would swallow the digits after it.
    QTest::newRow("Windows-1252") << QByteArray("Tf\x96"
                                                "12929a;Caf\xE9\r\n")
                                  << int(FileFormat::Utf8) << 0;
    QTest::newRow("UTF-16LE with a byte order mark")
        << "\xFF\xFE" + utf16le << int(FileFormat::Utf16LE) << 2;
    QTest::newRow("UTF-16BE with a byte order mark")
        << "\xFE\xFF" + utf16be << int(FileFormat::Utf16BE) << 2;
    QTest::newRow("UTF-16LE without one") << utf16le << int(FileFormat::Utf16LE) << 0;
    QTest::newRow("UTF-16BE without one") << utf16be << int(FileFormat::Utf16BE) << 0;
    // Half a character at the end, as a cut can leave, must not change the answer.
    QTest::newRow("UTF-16LE of an odd length")
        << utf16le.chopped(1) << int(FileFormat::Utf16LE) << 0;
    // The single NUL, at index 6, is not enough to tell a byte order. The explicit length keeps
    // the bytes from ending at that NUL.
    QTest::newRow("UTF-16 with few NULs is not plain")
        << QByteArray("\xE5\x4E\x2D\x4E\x87\x65\x00\x4E", 8) << int(FileFormat::NotText) << 0;
    // The NULs stand at indexes 2, 3, 6 and 7, even and odd alike, so neither byte order fits.
    QTest::newRow("NULs on both sides")
        << QByteArray("ab\0\0cd\0\0", 8) << int(FileFormat::NotText) << 0;
    // The NUL is at index 4096, the first one past the limit.
    QTest::newRow("a NUL after 4 KiB of text is not looked at")
        << QByteArray(4096, 'x') + QByteArray(1, '\0') << int(FileFormat::Utf8) << 0;
    QTest::newRow("binary") << QByteArray("\x7F"
                                          "ELF\x02\x01\x01\0",
                                          8)
                            << int(FileFormat::NotText) << 0;
    // These bytes hold no NUL, so a PDF has to be known by its opening.
    QTest::newRow("PDF") << QByteArray("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") << int(FileFormat::NotText)
                         << 0;
    QTest::newRow("zip") << QByteArray("PK\x03\x04\x14\0\0\0", 8) << int(FileFormat::Zip) << 0;
    // An archive without entries is just its 22-byte end record, which starts with other bytes
    // than a file entry does.
    QTest::newRow("empty zip") << QByteArray("PK\x05\x06") + QByteArray(18, '\0')
                               << int(FileFormat::Zip) << 0;
    QTest::newRow("OLE2") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10)
                          << int(FileFormat::Ole2) << 0;
    // Flat XML, by its root element and its kind's namespace.
    const QByteArray fods = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<office:document "
                            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                            "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">";
    // A processing instruction and a comment stand before the root element and have to be passed
    // over.
    const QByteArray excel = "<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>"
                             "<!-- saved --><Workbook "
                             "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">";
    QTest::newRow(".fods") << fods << int(FileFormat::XmlSpreadsheet) << 0;
    // The length is 0 although there is a mark: bomLength() reports one only for the text kinds in
    // this table.
    QTest::newRow(".fods with a byte order mark")
        << "\xEF\xBB\xBF" + fods << int(FileFormat::XmlSpreadsheet) << 0;
    QTest::newRow("Excel 2003 XML") << excel << int(FileFormat::XmlSpreadsheet) << 0;
    QTest::newRow("other XML is text")
        << QByteArray("<?xml version=\"1.0\"?><books><id>Tf-12929a</id></books>")
        << int(FileFormat::Utf8) << 0;
    // The element name alone is not enough; the namespace has to match as well.
    QTest::newRow("a Workbook of another namespace is text")
        << QByteArray("<Workbook xmlns=\"urn:example\"><id>Tf-12929a</id></Workbook>")
        << int(FileFormat::Utf8) << 0;
    QTest::newRow("an XML declaration cut short is text")
        << QByteArray("<?xml version=") << int(FileFormat::Utf8) << 0;
    // Root and namespace are right here, yet the document type before them keeps the file text.
    QTest::newRow("a DTD first is text")
        << QByteArray("<!DOCTYPE Workbook><Workbook "
                      "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">")
        << int(FileFormat::Utf8) << 0;
}

void FileFormatTest::tellsByContent()
{
    QFETCH(QByteArray, head);
    QFETCH(int, kind);
    QFETCH(int, bomLength);

    const FileFormat format = FileFormat::of(head);
    QCOMPARE(int(format.kind()), kind);
    QCOMPARE(format.bomLength(), bomLength);
}

QTEST_GUILESS_MAIN(FileFormatTest)
#include "tst_fileformat.moc"
