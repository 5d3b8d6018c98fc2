#include "catalogue/fileformat.h"

FileFormat FileFormat::of(QByteArrayView head)
{
    head = head.first(std::min(head.size(), headSize));
    if (isXmlSpreadsheet(head.startsWith("\xEF\xBB\xBF") ? head.sliced(3) : head))
        return {XmlSpreadsheet, 0};
    if (head.startsWith("\xEF\xBB\xBF"))
        return {Utf8, 3};
    if (head.startsWith("\xFF\xFE"))
        return {Utf16LE, 2};
    if (head.startsWith("\xFE\xFF"))
        return {Utf16BE, 2};
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return {Zip, 0};
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return {Ole2, 0};
    if (head.startsWith("%PDF-"))
        return {NotText, 0};
    return ofTextWithoutBom(head);
}

// Text holds no NUL, but for UTF-16 of mostly ASCII or Latin text, which has
// one in every other byte: in the high byte of at least half its units, and
// never in a low byte.
FileFormat FileFormat::ofTextWithoutBom(QByteArrayView head)
{
    qsizetype evenNuls = 0;
    qsizetype oddNuls = 0;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '\0')
            ++(i % 2 == 0 ? evenNuls : oddNuls);
    }
    if (evenNuls + oddNuls == 0)
        return {Utf8, 0};
    const qsizetype units = head.size() / 2;
    if (evenNuls == 0 && oddNuls * 2 >= units)
        return {Utf16LE, 0};
    if (oddNuls == 0 && evenNuls * 2 >= units)
        return {Utf16BE, 0};
    return {NotText, 0};
}

// Flat XML is told by its root element and the namespace of its kind,
// declared on it: scanned as text, its markup would pass for words.
bool FileFormat::isXmlSpreadsheet(QByteArrayView head)
{
    const QByteArrayView root = rootElement(head);
    const QByteArrayView name = root.sliced(root.lastIndexOf(':') + 1);
    if (name == "document")
        return head.contains("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    if (name == "Workbook")
        return head.contains("urn:schemas-microsoft-com:office:spreadsheet");
    return false;
}

// The name of the first element, past the declaration, processing
// instructions and comments; empty when the head is no XML.
QByteArrayView FileFormat::rootElement(QByteArrayView head)
{
    qsizetype at = 0;
    for (;;) {
        while (at < head.size() && QByteArrayView(" \t\r\n").contains(head[at]))
            ++at;
        const QByteArrayView rest = head.sliced(at);
        if (rest.startsWith("<?") || rest.startsWith("<!--")) {
            const QByteArrayView end = rest.startsWith("<?") ? "?>" : "-->";
            const qsizetype close = rest.indexOf(end);
            if (close < 0)
                return {};
            at += close + end.size();
            continue;
        }
        if (!rest.startsWith('<') || rest.startsWith("<!"))
            return {};
        qsizetype length = 1;
        while (length < rest.size() && !QByteArrayView(" \t\r\n/>").contains(rest[length]))
            ++length;
        return rest.sliced(1, length - 1);
    }
}

QString FileFormat::notTextMessage()
{
    return QStringLiteral("not a text file or a spreadsheet; save it as CSV or text");
}
