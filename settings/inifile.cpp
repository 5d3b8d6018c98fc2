#include "settings/inifile.h"

#include "settings/filerewriter.h"

#include <QDir>

#include <algorithm>
#include <optional>

namespace {

const QByteArray lineEnd = QByteArrayLiteral("\r\n");
const QByteArray utf8ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// Space and the ASCII control characters; bytes from 0x80 up are text in
// whatever 8-bit encoding the file uses and are never stripped.
bool isBlank(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
}

QByteArray stripped(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

bool isSectionHeader(const QByteArray &line)
{
    return line.size() >= 2 && line.startsWith('[') && line.endsWith(']');
}

// An optional sign and at least one decimal digit, nothing else, in range.
std::optional<qint32> parseInteger(const QByteArray &text)
{
    const bool negative = text.startsWith('-');
    const QByteArray digits = negative || text.startsWith('+') ? text.sliced(1) : text;
    if (digits.isEmpty())
        return std::nullopt;
    const qint64 limit = negative ? 2147483648LL : 2147483647LL;
    qint64 magnitude = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = 10 * magnitude + (c - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return qint32(negative ? -magnitude : magnitude);
}

bool hasLineBreak(const QByteArray &text)
{
    return text.contains('\r') || text.contains('\n');
}

bool hasOuterBlank(const QByteArray &text)
{
    return !text.isEmpty() && (isBlank(text.front()) || isBlank(text.back()));
}

// Whether the line key=value reads back as that key and value: reading strips
// blanks round both, ends a key at its first "=", takes a line starting with
// ";" for a comment and one in brackets for a section header.
bool readsBackAsWritten(const QByteArray &key, const QByteArray &value)
{
    return !hasLineBreak(key) && !hasLineBreak(value) && !hasOuterBlank(key) &&
           !hasOuterBlank(value) && !key.contains('=') && !key.startsWith(';') &&
           !(key.startsWith('[') && value.endsWith(']'));
}

} // namespace

bool IniFile::open(const QString &path)
{
    m_path = path;
    m_isOpen = false;
    m_errorString.clear();
    load({});

    m_file.emplace(path);
    QByteArray bytes;
    if (!m_file->read(&bytes)) {
        const QString reason = m_file->errorString();
        m_file.reset();
        return fail(QStringLiteral("read"), reason);
    }
    load(bytes);
    m_isOpen = true;
    return true;
}

qint32 IniFile::readInteger(const QByteArray &section, const QByteArray &key,
                            qint32 defaultValue) const
{
    const Line *line = findKey(section, key);
    return line ? parseInteger(line->value).value_or(defaultValue) : defaultValue;
}

QByteArray IniFile::readText(const QByteArray &section, const QByteArray &key,
                             const QByteArray &defaultValue) const
{
    const Line *line = findKey(section, key);
    return line ? line->value : defaultValue;
}

void IniFile::release()
{
    m_file.reset();
    m_isOpen = false;
}

bool IniFile::writeInteger(const QByteArray &section, const QByteArray &key, qint32 value)
{
    return writeText(section, key, QByteArray::number(value));
}

bool IniFile::writeText(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    if (!m_isOpen)
        return fail(QStringLiteral("write"), QStringLiteral("it has not been read"));
    if (hasLineBreak(section) || !readsBackAsWritten(key, value))
        return fail(QStringLiteral("write"),
                    QStringLiteral("the key or value would not read back as given"));

    const QList<Section> before = m_sections;
    setValue(section, key, value);
    if (save())
        return true;
    m_sections = before;
    return false;
}

void IniFile::load(const QByteArray &bytes)
{
    m_byteOrderMark = bytes.startsWith(utf8ByteOrderMark) ? utf8ByteOrderMark : QByteArray();
    m_leadingLines.clear();
    m_sections.clear();

    // Every CR and LF ends a line: a CR LF pair leaves an empty line between
    // them, which is skipped like any other empty line.
    QByteArray text = bytes.sliced(m_byteOrderMark.size());
    for (const QByteArray &rawLine : text.replace('\r', '\n').split('\n')) {
        const QByteArray line = stripped(rawLine);
        if (line.isEmpty())
            continue;
        if (isSectionHeader(line))
            m_sections.append(Section{line.sliced(1, line.size() - 2), {}});
        else if (m_sections.isEmpty())
            m_leadingLines.append(line);
        else
            m_sections.last().lines.append(parseLine(line));
    }
}

// A comment or a line without "=" is no key line; it is kept as it stands.
IniFile::Line IniFile::parseLine(const QByteArray &line)
{
    const qsizetype equals = line.indexOf('=');
    if (line.startsWith(';') || equals < 0)
        return Line{line, {}, false};
    return Line{stripped(line.first(equals)), stripped(line.sliced(equals + 1)), true};
}

QByteArray IniFile::toBytes() const
{
    QByteArray bytes = m_byteOrderMark;
    // A line that begins with the bytes of a byte-order mark must not come
    // first, where reading would take them for one; an empty line is skipped.
    if (m_byteOrderMark.isEmpty() && !m_leadingLines.isEmpty() &&
        m_leadingLines.first().startsWith(utf8ByteOrderMark))
        bytes += lineEnd;
    for (const QByteArray &line : m_leadingLines)
        bytes += line + lineEnd;
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        const Section &section = m_sections.at(i);
        if (i > 0)
            bytes += lineEnd;
        bytes += '[' + section.name + ']' + lineEnd;
        for (const Line &line : section.lines)
            bytes += (line.isKey ? line.text + '=' + line.value : line.text) + lineEnd;
    }
    return bytes;
}

// Only the first section of a name counts, even when a later one of the same
// name holds the key.
const IniFile::Line *IniFile::findKey(const QByteArray &section, const QByteArray &key) const
{
    for (const Section &candidate : m_sections) {
        if (!sameName(candidate.name, section))
            continue;
        for (const Line &line : candidate.lines) {
            if (line.isKey && sameName(line.text, key))
                return &line;
        }
        return nullptr;
    }
    return nullptr;
}

void IniFile::setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    auto target = std::find_if(m_sections.begin(), m_sections.end(),
                               [&](const Section &s) { return sameName(s.name, section); });
    if (target == m_sections.end()) {
        m_sections.append(Section{section, {}});
        target = std::prev(m_sections.end());
    }
    const auto found = std::find_if(target->lines.begin(), target->lines.end(), [&](const Line &l) {
        return l.isKey && sameName(l.text, key);
    });
    if (found == target->lines.end())
        target->lines.append(Line{key, value, true});
    else
        found->value = value;
}

bool IniFile::save()
{
    if (m_file->keepsNothing())
        return true;
    if (!m_file->rewrite(toBytes()))
        return fail(QStringLiteral("write"), m_file->errorString());
    return true;
}

bool IniFile::fail(const QString &action, const QString &reason)
{
    m_errorString = QStringLiteral("Cannot %1 the settings file \"%2\": %3")
                        .arg(action, QDir::toNativeSeparators(m_path), reason);
    return false;
}
