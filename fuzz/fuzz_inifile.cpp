// Fuzzes the settings file reader and writer.
//
// An input is the text of a settings file, optionally followed by
// scriptSeparator and a script of writes, decoded with FuzzedDataProvider.
// Without a script the program's own close sequence runs on the file: its
// settings (settings/settingskeys.h) are read and written back. Every input
// is checked for:
//  - a rewrite keeps every line it does not own, in order: after each write
//    the file must be what a small model of the format in RV61(1)'s
//    "The settings file's format" says;
//  - values read from a file the writer produced are the values written;
//  - rewriting the same values twice gives identical bytes;
//  - a write of a name or value with a line break is refused and changes
//    nothing; the write leaves no other file behind.
// A broken property aborts, so that libFuzzer keeps the input as a crash.

#include "settings/inifile.h"
#include "settings/programsettings.h"
#include "settings/settingskeys.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

const QByteArray scriptSeparator("\0writes\0", 8);
const QByteArray byteOrderMark("\xEF\xBB\xBF");
const QByteArray fileName("RV61ini.txt");
constexpr std::size_t maxWrites = 12;

// The program's own sections and keys, from its table of keys.
QList<QByteArray> programNames(bool sections)
{
    QList<QByteArray> names;
    for (const SettingsKey &key : settingsKeys) {
        const QByteArray name = sections ? key.section : key.name;
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

const QList<QByteArray> programSections = programNames(true);
const QList<QByteArray> programKeys = programNames(false);

std::unique_ptr<QTemporaryDir> workFolder;
QString settingsPath;

struct Write
{
    QByteArray section;
    QByteArray key;
    QByteArray value; // for an integer, its decimal text
    bool isInteger = false;
    qint32 number = 0;
};

// The format's blanks, stripped around lines, keys and values: space, the
// ASCII control characters and DEL. Bytes from 0x80 up are text.
bool isBlank(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
}

QByteArray stripped(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Section and key names match without regard to ASCII case, and only ASCII.
bool sameName(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool hasLineBreak(const QByteArray &text)
{
    return text.contains('\r') || text.contains('\n');
}

// Bytes as C escapes, so that a report shows blanks, line ends and NULs.
std::string shown(const QByteArray &bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            text += escape;
        }
    }
    return text;
}

std::string shown(const Write &write)
{
    return "[" + shown(write.section) + "] " + shown(write.key) + " = " + shown(write.value);
}

[[noreturn]] void broken(const char *property, const std::string &detail)
{
    std::fprintf(stderr, "\n*** Property broken: %s\n%s\n", property, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

QByteArray fileBytes()
{
    QFile file(settingsPath);
    if (!file.open(QIODevice::ReadOnly))
        broken("the settings file can be read back", file.errorString().toStdString());
    return file.readAll();
}

void setFileBytes(const QByteArray &bytes)
{
    QFile file(settingsPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        broken("the fuzz target can write its input", file.errorString().toStdString());
}

// Whether the file's text gives a key and value back as written: the reader
// strips blanks around keys and values, a key ends at its first "=", a line
// that starts with ";" is a comment and one in brackets a section header.
// Every section name is carried, its brackets keeping its blanks.
bool carried(const Write &write)
{
    const auto outerBlank = [](const QByteArray &text) {
        return !text.isEmpty() && (isBlank(text.front()) || isBlank(text.back()));
    };
    return !outerBlank(write.key) && !outerBlank(write.value) && !write.key.contains('=') &&
           !write.key.startsWith(';') && !(write.key.startsWith('[') && write.value.endsWith(']'));
}

// The settings file as RV61(1)'s "The settings file's format" reads it, and the
// lines a rewrite is to leave in it: kept apart from IniFile's own structures
// so that the two can disagree. Empty lines go; every other line stays where
// it stood, stripped, a key line as key=value. (Where empty lines go between
// sections is left to the unit tests.)
class FileModel
{
public:
    explicit FileModel(QByteArray bytes)
    {
        if (bytes.startsWith(byteOrderMark)) {
            m_byteOrderMark = byteOrderMark;
            bytes.remove(0, byteOrderMark.size());
        }
        bool inSection = false;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= bytes.size(); ++i) {
            if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n')
                continue;
            const QByteArray line = stripped(bytes.sliced(start, i - start));
            start = i + 1;
            if (line.isEmpty())
                continue;
            const qsizetype equals = line.indexOf('=');
            if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
                m_lines.push_back({Kind::Header, line.sliced(1, line.size() - 2), {}});
                inSection = true;
            } else if (inSection && !line.startsWith(';') && equals >= 0) {
                m_lines.push_back(
                    {Kind::Key, stripped(line.first(equals)), stripped(line.sliced(equals + 1))});
            } else {
                m_lines.push_back({Kind::Other, line, {}});
            }
        }
    }

    // The first key line of that name in the first section of that name takes
    // the value; else a new key line ends that section, or a new section ends
    // the file.
    void set(const QByteArray &section, const QByteArray &key, const QByteArray &value)
    {
        auto line = m_lines.begin();
        while (line != m_lines.end() &&
               !(line->kind == Kind::Header && sameName(line->text, section)))
            ++line;
        if (line == m_lines.end()) {
            m_lines.push_back({Kind::Header, section, {}});
            m_lines.push_back({Kind::Key, key, value});
            return;
        }
        for (++line; line != m_lines.end() && line->kind != Kind::Header; ++line) {
            if (line->kind == Kind::Key && sameName(line->text, key)) {
                line->value = value;
                return;
            }
        }
        m_lines.insert(line, {Kind::Key, key, value});
    }

    bool hasByteOrderMark() const { return !m_byteOrderMark.isEmpty(); }

    QList<QByteArray> lines() const
    {
        QList<QByteArray> texts;
        for (const Line &line : m_lines) {
            switch (line.kind) {
            case Kind::Header:
                texts.append('[' + line.text + ']');
                break;
            case Kind::Key:
                texts.append(line.text + '=' + line.value);
                break;
            case Kind::Other:
                texts.append(line.text);
                break;
            }
        }
        return texts;
    }

    QList<QByteArray> names(bool sections) const
    {
        QList<QByteArray> found;
        for (const Line &line : m_lines) {
            if (line.kind == (sections ? Kind::Header : Kind::Key))
                found.append(line.text);
        }
        return found;
    }

private:
    enum class Kind { Header, Key, Other };
    struct Line
    {
        Kind kind;
        QByteArray text; // a section's name, a key, or the whole line
        QByteArray value;
    };

    QByteArray m_byteOrderMark;
    std::vector<Line> m_lines;
};

QByteArray consumeText(FuzzedDataProvider &provider, std::size_t maxLength)
{
    const std::string text = provider.ConsumeRandomLengthString(maxLength);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// A name typed by the fuzzer, one the program uses, or one the file holds, so
// that writes reach existing sections and keys as often as new ones.
QByteArray pickName(FuzzedDataProvider &provider, int how, const QList<QByteArray> &inFile,
                    const QList<QByteArray> &ofProgram)
{
    if (how == 1)
        return ofProgram.at(provider.ConsumeIntegralInRange<qsizetype>(0, ofProgram.size() - 1));
    if (how == 2 && !inFile.isEmpty())
        return inFile.at(provider.ConsumeIntegralInRange<qsizetype>(0, inFile.size() - 1));
    return consumeText(provider, 64);
}

QByteArray swappedCase(QByteArray name)
{
    for (char &c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            c = char(c ^ 0x20);
    }
    return name;
}

std::vector<Write> scriptedWrites(const QByteArray &script, const FileModel &model)
{
    FuzzedDataProvider provider(reinterpret_cast<const std::uint8_t *>(script.constData()),
                                std::size_t(script.size()));
    const QList<QByteArray> sections = model.names(true);
    const QList<QByteArray> keys = model.names(false);
    std::vector<Write> writes;
    while (provider.remaining_bytes() > 0 && writes.size() < maxWrites) {
        const auto choice = provider.ConsumeIntegral<std::uint8_t>();
        Write write;
        write.section = pickName(provider, choice & 3, sections, programSections);
        write.key = pickName(provider, (choice >> 2) & 3, keys, programKeys);
        if (choice & 0x10) {
            write.isInteger = true;
            write.number = provider.ConsumeIntegral<qint32>();
            write.value = QByteArray::number(write.number);
        } else {
            write.value = consumeText(provider, 256);
        }
        if (choice & 0x20) {
            write.section = swappedCase(write.section);
            write.key = swappedCase(write.key);
        }
        writes.push_back(write);
    }
    return writes;
}

// What the program does at close: its settings, each as read at start,
// written one by one in the table's order so that every rewrite can be
// checked.
std::vector<Write> closeSequence(const IniFile &ini)
{
    const ProgramSettings read = ProgramSettings::readFrom(ini);
    std::vector<Write> writes;
    for (const SettingsKey &key : settingsKeys) {
        if (const auto *integer = std::get_if<IntegerSetting>(&key.value)) {
            const qint32 number = read.*integer->member;
            writes.push_back({key.section, key.name, QByteArray::number(number), true, number});
        } else {
            writes.push_back(
                {key.section, key.name, read.*std::get<TextSetting>(key.value).member});
        }
    }
    return writes;
}

bool apply(IniFile &ini, const Write &write)
{
    return write.isInteger ? ini.writeInteger(write.section, write.key, write.number)
                           : ini.writeText(write.section, write.key, write.value);
}

void checkRefused(IniFile &ini, const Write &write, const char *property)
{
    const QByteArray before = fileBytes();
    const QByteArray valueBefore = ini.readText(write.section, write.key, "\x01(none)");
    if (apply(ini, write))
        broken(property, shown(write));
    if (fileBytes() != before ||
        ini.readText(write.section, write.key, "\x01(none)") != valueBefore)
        broken("a refused write changes nothing", shown(write));
}

// Values read back, from the object that wrote them and from a new reader of
// the file: for each name, the last write to it.
void checkReadBack(const IniFile &ini, const std::vector<Write> &writes, const char *reader)
{
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const Write &write = writes[i];
        bool overwritten = false;
        for (std::size_t j = i + 1; j < writes.size(); ++j) {
            overwritten = overwritten || (sameName(writes[j].section, write.section) &&
                                          sameName(writes[j].key, write.key));
        }
        if (overwritten)
            continue;
        const QByteArray text = ini.readText(write.section, write.key, write.value + "\x01");
        if (text != write.value) {
            broken("values read from a file the writer produced are the values written",
                   std::string(reader) + ": wrote " + shown(write) + ", read " + shown(text));
        }
        const qint32 otherNumber = write.number == INT32_MAX ? write.number - 1 : write.number + 1;
        if (write.isInteger &&
            ini.readInteger(write.section, write.key, otherNumber) != write.number) {
            broken("values read from a file the writer produced are the values written",
                   std::string(reader) + ": integer " + shown(write));
        }
    }
}

// The file a write left, held against the model: the byte-order mark where the
// model has one, then every line the model holds, in order, each ending in
// CR LF; empty lines are the only others allowed.
void checkLines(const QByteArray &written, const FileModel &model, const Write &write)
{
    QByteArray rest = written;
    if (model.hasByteOrderMark()) {
        if (!rest.startsWith(byteOrderMark))
            broken("the byte-order mark is kept", shown(written));
        rest.remove(0, byteOrderMark.size());
    }
    QList<QByteArray> lines = rest.split('\n');
    const bool endsLastLine = lines.takeLast().isEmpty();
    bool endsEachLine = endsLastLine || lines.isEmpty();
    for (QByteArray &line : lines) {
        endsEachLine = endsEachLine && line.endsWith('\r');
        line.chop(1);
    }
    lines.removeAll(QByteArray());
    const QList<QByteArray> expected = model.lines();
    if (lines == expected && endsEachLine)
        return;
    qsizetype first = 0;
    while (first < lines.size() && first < expected.size() && lines[first] == expected[first])
        ++first;
    const auto lineAt = [](const QList<QByteArray> &list, qsizetype i) {
        return i < list.size() ? shown(list[i]) : std::string("(none)");
    };
    broken("a rewrite keeps every line it does not own, in order",
           "after the write " + shown(write) + "\nline " + std::to_string(first + 1) + " is " +
               lineAt(lines, first) + "\nexpected " + lineAt(expected, first) +
               (endsEachLine ? "" : "\n(a line does not end in CR LF)") +
               "\nfile: " + shown(written));
}

// Besides the file, only its lock file, made once and kept.
void checkOnlyTheFile()
{
    QStringList entries =
        QDir(workFolder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.removeOne(QLatin1Char('.') + QString::fromLatin1(fileName) + QStringLiteral(".lock"));
    if (entries != QStringList{QString::fromLatin1(fileName)})
        broken("a write leaves no other file behind", entries.join(u' ').toStdString());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A folder of this process's own: in $TMPDIR when set (the test sets it),
    // else in memory where /dev/shm is there, since every input writes files.
    QString base = QDir::tempPath();
    if (qEnvironmentVariableIsEmpty("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        base = QStringLiteral("/dev/shm");
    workFolder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/rv61-fuzz-XXXXXX"));
    if (!workFolder->isValid()) {
        std::fprintf(stderr, "Cannot make a work folder in %s\n", qPrintable(base));
        std::exit(1);
    }
    settingsPath = workFolder->filePath(QString::fromLatin1(fileName));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype separator = input.indexOf(scriptSeparator);
    const QByteArray original = separator < 0 ? input : input.first(separator);
    setFileBytes(original);

    IniFile ini;
    if (!ini.open(settingsPath))
        broken("a readable file opens", ini.errorString().toStdString());
    FileModel model(original);
    const std::vector<Write> writes =
        separator < 0 ? closeSequence(ini)
                      : scriptedWrites(input.sliced(separator + scriptSeparator.size()), model);

    std::vector<Write> accepted;
    for (const Write &write : writes) {
        if (hasLineBreak(write.section) || hasLineBreak(write.key) || hasLineBreak(write.value)) {
            checkRefused(ini, write, "a name or value with a line break is refused");
            continue;
        }
        if (!carried(write)) {
            checkRefused(ini, write, "a name or value the file cannot carry is refused");
            continue;
        }
        if (!apply(ini, write))
            broken("a write to a writable folder succeeds", ini.errorString().toStdString());
        model.set(write.section, write.key, write.value);
        checkLines(fileBytes(), model, write);
        accepted.push_back(write);
    }
    checkOnlyTheFile();

    checkReadBack(ini, accepted, "the writer");
    const QByteArray produced = fileBytes();
    ini.release();
    IniFile reader;
    if (!reader.open(settingsPath))
        broken("a file the writer produced opens", reader.errorString().toStdString());
    checkReadBack(reader, accepted, "a new reader");

    // The same values again, onto the file they produced.
    for (const Write &write : accepted) {
        if (!apply(reader, write))
            broken("a write to a writable folder succeeds", reader.errorString().toStdString());
    }
    const QByteArray rewritten = fileBytes();
    if (rewritten != produced) {
        broken("rewriting the same values twice gives identical bytes",
               "first:  " + shown(produced) + "\nsecond: " + shown(rewritten));
    }
    checkOnlyTheFile();
    return 0;
}
