/*
 * Finds the user's default printer and the options for printers and their instances from the
 * lpoptions files and the environment. read() takes the system's file, then the user's, then the
 * environment, each able to replace the default found before it. Every line that names a printer
 * is kept in file order, in a list for each file, and the questions asked later search those lists
 * anew. Precedence therefore rests on order: mergeInto lets the later value win, and optionsOf
 * goes through the lines from the weakest to the strongest.
 */
#include "print/lpoptions.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// lpoptions files are a few lines; one larger than this is not read.
constexpr qint64 largestFile = 1 << 20;

QString systemFile()
{
    const QByteArray root = qgetenv("CUPS_SERVERROOT");
    return QFile::decodeName(root.isEmpty() ? QByteArray("/etc/cups") : root) +
           QStringLiteral("/lpoptions");
}

QString usersFile()
{
    // Without HOME the path is empty, which readFile takes as no file, rather than one under the
    // root directory.
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? QString()
                          : QFile::decodeName(home) + QStringLiteral("/.cups/lpoptions");
}

} // namespace

QString LpOptions::Destination::shown() const
{
    const QString name = QString::fromUtf8(printer);
    return instance.isEmpty() ? name : name + QLatin1Char('/') + QString::fromUtf8(instance);
}

LpOptions LpOptions::read()
{
    LpOptions options;
    options.readFile(systemFile(), false);
    options.readFile(usersFile(), true);
    const QByteArray lpdest = qgetenv("LPDEST");
    const QByteArray printer = qgetenv("PRINTER");
    // LPDEST wins even when it is "lp"; PRINTER with that value is passed over, and a default from
    // the files stays.
    if (!lpdest.isEmpty())
        options.m_default = parseName(lpdest, QStringLiteral("LPDEST"));
    else if (!printer.isEmpty() && printer != "lp")
        options.m_default = parseName(printer, QStringLiteral("PRINTER"));
    return options;
}

// Only the first slash divides: "office/draft/x" is printer "office", instance "draft/x".
// "office/" has an empty instance and so means the printer itself.
LpOptions::Destination LpOptions::parseName(const QByteArray &name, const QString &source)
{
    const qsizetype slash = name.indexOf('/');
    if (slash < 0)
        return {name, QByteArray(), source};
    return {name.left(slash), name.mid(slash + 1), source};
}

void LpOptions::readFile(const QString &path, bool usersOwn)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > largestFile)
        return;
    QList<Line> &lines = usersOwn ? m_user : m_system;
    for (const QByteArray &text : file.readAll().split('\n')) {
        std::optional<Line> line = parseLine(text);
        if (!line)
            continue;
        // parseLine does not know the file, so the source is filled in here, before the
        // destination is copied into m_default.
        line->destination.source = QDir::cleanPath(path);
        if (line->isDefault)
            m_default = line->destination; // the user's file is read last, and wins
        // A Default line is kept too: its options count for its printer, and an instance it names
        // counts as defined.
        lines.append(*line);
    }
}

// "Default office/draft media=A4" gives the keyword "default", the name "office/draft" and
// "media=A4" for parseOptions. Comments, blank lines and lines without a name give nothing.
std::optional<LpOptions::Line> LpOptions::parseLine(const QByteArray &text)
{
    const QByteArray line = text.trimmed();
    const qsizetype space = line.indexOf(' ');
    const QByteArray keyword = line.left(space < 0 ? line.size() : space).toLower();
    if (keyword != "dest" && keyword != "default")
        return std::nullopt;
    const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
    const qsizetype end = rest.indexOf(' ');
    const QByteArray name = rest.left(end < 0 ? rest.size() : end);
    if (name.isEmpty())
        return std::nullopt;
    return Line{keyword == "default", parseName(name),
                parseOptions(end < 0 ? QByteArray() : rest.mid(end + 1))};
}

// As lp -o reads them: NAME=VALUE, the value quoted with ' or " or not, a
// backslash taking the next character as it is; NAME alone is true, noNAME false.
JobAttributes LpOptions::parseOptions(const QByteArray &text)
{
    JobAttributes options;
    qsizetype at = 0;
    const auto skipSpace = [&] {
        while (at < text.size() && (text.at(at) == ' ' || text.at(at) == '\t'))
            ++at;
    };
    // Each pass starts on a character that is not a space and takes at least that one, if only a
    // lone "=", so the loop ends on any text.
    for (skipSpace(); at < text.size(); skipSpace()) {
        QByteArray name;
        while (at < text.size() && text.at(at) != '=' && text.at(at) != ' ' && text.at(at) != '\t')
            name += text.at(at++);
        if (at >= text.size() || text.at(at) != '=') {
            // "nocollate" becomes collate=false, while "no" alone is an option of that name. These
            // are appended without dropping an earlier one of the same name; optionsOf merges them
            // in order, so the last still wins.
            if (name.startsWith("no") && name.size() > 2)
                options.append({name.mid(2), "false"});
            else if (!name.isEmpty())
                options.append({name, "true"});
            continue;
        }
        ++at;
        QByteArray value;
        // The quote mark now open, or 0. Marks are dropped from the value and may stand in its
        // middle: a'b c'd gives "ab cd". A quote left open takes the rest of the text.
        char quote = 0;
        for (; at < text.size(); ++at) {
            const char c = text.at(at);
            // Tested before the quotes and spaces, so that an escaped one neither closes the value
            // nor ends it. A backslash that is the last character is kept.
            if (c == '\\' && at + 1 < text.size()) {
                value += text.at(++at);
            } else if (quote != 0 && c == quote) {
                quote = 0;
            } else if (quote == 0 && (c == '\'' || c == '"')) {
                quote = c;
            } else if (quote == 0 && (c == ' ' || c == '\t')) {
                break;
            } else {
                value += c;
            }
        }
        // A value without a name, as in "=x", has been read past and is dropped.
        if (!name.isEmpty())
            mergeInto(options, {{name, value}});
    }
    return options;
}

bool LpOptions::defines(const Destination &destination) const
{
    if (destination.instance.isEmpty())
        return true;
    for (const QList<Line> *lines : {&m_system, &m_user}) {
        for (const Line &line : *lines) {
            if (sameName(line.destination.printer, destination.printer) &&
                sameName(line.destination.instance, destination.instance)) {
                return true;
            }
        }
    }
    return false;
}

QList<LpOptions::Destination> LpOptions::instances() const
{
    QList<Destination> found;
    for (const QList<Line> *lines : {&m_system, &m_user}) {
        for (const Line &line : *lines) {
            // The first spelling met is kept, the system file's before the user's.
            if (!line.destination.instance.isEmpty() && !listed(found, line.destination))
                found += line.destination;
        }
    }
    return found;
}

bool LpOptions::listed(const QList<Destination> &destinations, const Destination &destination)
{
    return std::any_of(destinations.cbegin(), destinations.cend(), [&](const Destination &each) {
        return sameName(each.printer, destination.printer) &&
               sameName(each.instance, destination.instance);
    });
}

// The instance pass comes second, so even the system's line for "office/draft" wins over the
// user's line for "office". With sides=one-sided in the user's "office" and
// sides=two-sided-long-edge in the system's "office/draft", the instance gets two-sided-long-edge.
JobAttributes LpOptions::optionsOf(const Destination &destination) const
{
    JobAttributes options;
    // The printer's own lines, then the instance's, each the user's last.
    for (const bool instanceLines : {false, true}) {
        if (instanceLines && destination.instance.isEmpty())
            break;
        for (const QList<Line> *lines : {&m_system, &m_user}) {
            for (const Line &line : *lines) {
                // Empty in the first pass, so that lines of other instances do not leak into the
                // printer's own options.
                const QByteArray wanted = instanceLines ? destination.instance : QByteArray();
                if (sameName(line.destination.printer, destination.printer) &&
                    sameName(line.destination.instance, wanted)) {
                    mergeInto(options, line.options);
                }
            }
        }
    }
    return options;
}

// Printer and instance names are told apart without regard to case, as CUPS does.
bool LpOptions::sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Keeps each name once, and moves a replaced option to the end: a=1 b=2 with a=3 over it gives b=2
// a=3. Option names, unlike printer names, are compared with regard to case.
void LpOptions::mergeInto(JobAttributes &options, const JobAttributes &over)
{
    for (const auto &given : over) {
        options.removeIf([&](const auto &option) { return option.first == given.first; });
        options.append(given);
    }
}
