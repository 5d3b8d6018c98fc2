/*
 * Builds a list of label sheets from the user's and the system's template files and the built-in
 * sheets, and looks sheets up by name. Reading gathers all templates first, then drops repeated
 * names, then gives aliases the sheet they stand for; these steps depend on that order. What is
 * dropped is kept in m_leftOut with a reason, so that a later lookup can say why a name is
 * missing. Files that cannot be read go to m_problems and do not end the reading.
 */
#include "labels/labeldatabase.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace {

// Names are compared without case or spaces: "Brand AB 12" and "brand ab12" both become
// "brandab12".
QString key(const QString &name)
{
    QString folded = name.toCaseFolded();
    folded.removeIf([](QChar character) { return character.isSpace(); });
    return folded;
}

QString keyOf(const TemplateFile::Template &entry)
{
    return key(entry.brand + entry.part);
}

QString nameOf(const TemplateFile::Template &entry)
{
    // Trimmed, so that a template without a brand is named by its part alone.
    return (entry.brand + u' ' + entry.part).trimmed();
}

QStringList systemDataFolders()
{
    // Unset, it stands for the desktop's usual data folders.
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share/:/usr/share/");
    QStringList folders;
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts))
        folders += QDir::cleanPath(dir + QStringLiteral("/libglabels-3.0/templates"));
    return folders;
}

// The order counts: of two templates with the same brand and part, the one in the earlier folder
// is kept.
QStringList userFolders()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return {config + QStringLiteral("/libglabels/templates"),
            QDir::homePath() + QStringLiteral("/.glabels")};
}

} // namespace

LabelDatabase LabelDatabase::installed(const Stop &stop)
{
    // The built-in sheets are added after the repeats and aliases are settled, so they neither
    // replace a template nor serve as the target of an alias.
    LabelDatabase database = read(systemDataFolders(), userFolders(), stop);
    database.addBuiltIn();
    return database;
}

// Where both have a code, the database's sheet is the one measured by its
// maker's drawings.
void LabelDatabase::addBuiltIn()
{
    // Compared by code alone, whatever the brand. The set is not added to below, so built-in
    // sheets sharing a code do not keep each other out.
    QSet<QString> parts;
    for (const Template &entry : std::as_const(m_templates))
        parts.insert(key(entry.part));
    for (const KnownSheet &known : LabelSheet::builtIn()) {
        if (!parts.contains(key(known.sheet.code))) {
            m_templates += Template{known.brand,
                                    known.sheet.code,
                                    QStringLiteral("built in"),
                                    known.sheet.paperName(),
                                    QStringLiteral("rectangle"),
                                    {},
                                    known.sheet,
                                    {}};
        }
    }
}

LabelDatabase LabelDatabase::read(const QStringList &systemFolders, const QStringList &userFolders,
                                  const Stop &stop)
{
    LabelDatabase database;
    TemplateFile::Papers papers;
    // The first paper list read without error ends the search. A folder without one is passed over
    // silently, but one that cannot be parsed is noted and the next folder tried.
    for (const QString &folder : systemFolders) {
        QFile file(folder + QStringLiteral("/paper-sizes.xml"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString error;
        if (TemplateFile::readPapers(file, papers, error))
            break;
        database.m_problems += file.fileName() + QStringLiteral(": ") + error;
    }
    // One budget for all the user's folders together, not one for each.
    UserBudget budget;
    for (const QString &folder : userFolders)
        database.readFolder(folder, QStringLiteral(".template"), papers, &budget, stop);
    for (const QString &folder : systemFolders)
        database.readFolder(folder, QStringLiteral("-templates.xml"), papers, nullptr, stop);
    // Repeats must go first: aliases are looked up by name, and a name must lead to a single
    // template. What is dropped here also lets an alias to a missing name be explained.
    database.keepFirstOfEachName();
    database.resolveEquivalents();
    return database;
}

// The user's files within budget; the system's all.
void LabelDatabase::readFolder(const QString &folder, const QString &suffix,
                               const TemplateFile::Papers &papers, UserBudget *budget,
                               const Stop &stop)
{
    const QDir dir(folder);
    for (const QString &name : namesIn(folder, suffix, budget, m_problems)) {
        // The stop is remembered, so the folders still to come end at their first file without
        // asking again. What was read up to then is still sorted out and returned.
        if (m_stopped || (stop && stop())) {
            m_stopped = true;
            return;
        }
        const QString path = dir.filePath(name);
        if (budget) {
            // The result is not needed: a failure is already noted in m_problems, and the next
            // file is tried either way.
            readUserFile(path, papers, *budget);
            continue;
        }
        QFile file(path);
        QString error;
        if (!file.open(QIODevice::ReadOnly))
            error = file.errorString();
        else if (TemplateFile::readTemplates(file, path, papers, m_templates, m_leftOut, error))
            continue;
        m_problems += path + QStringLiteral(": ") + error;
    }
}

// The plain files of folder whose names end in suffix, in order of name.
// Only FIFOs, devices and sockets could block a read; they are no plain
// files.
QStringList LabelDatabase::namesIn(const QString &folder, const QString &suffix, UserBudget *budget,
                                   QStringList &problems)
{
    QStringList names;
    QDirIterator entries(folder, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        // Any entry counts, whether or not its name fits. With 3 left, three entries are looked at
        // and the fourth ends the listing; a later folder then ends at its first entry.
        if (budget && budget->entries-- <= 0) {
            problems += QStringLiteral("%1: only the first %2 entries of the user's template "
                                       "folders are looked at")
                            .arg(folder)
                            .arg(mostUserEntries);
            break;
        }
        entries.next();
        const QFileInfo info = entries.fileInfo();
        if (info.fileName().endsWith(suffix) && info.isFile() && info.isReadable())
            names += info.fileName();
    }
    // A folder lists its entries in no fixed order; sorted, the same template wins among repeats
    // on each run.
    names.sort();
    return names;
}

bool LabelDatabase::readUserFile(const QString &path, const TemplateFile::Papers &papers,
                                 UserBudget &budget)
{
    const auto problem = [&](const QString &what) {
        m_problems += path + QStringLiteral(": ") + what;
        return false;
    };
    // Counted before the file is opened, so one that fails still uses up its place.
    if (budget.files-- <= 0) {
        return problem(
            QStringLiteral("not read: no more than %1 of the user's template files are read")
                .arg(mostUserFiles));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return problem(file.errorString());
    const QString tooLarge = QStringLiteral("not read: the user's template files may hold %1 MiB "
                                            "in all")
                                 .arg(mostUserBytes / (1024 * 1024));
    // Spares reading a file already known to be too large. It takes nothing from the budget, so a
    // smaller one after it may still be read.
    if (file.size() > budget.bytes)
        return problem(tooLarge);
    // One byte more than is left shows a file that holds more than its size told: with 100 bytes
    // left, 101 read means too large.
    QByteArray bytes = file.read(budget.bytes + 1);
    if (bytes.size() > budget.bytes)
        return problem(tooLarge);
    budget.bytes -= bytes.size();
    // Parsed from the bytes just counted, not from the file again, so what is parsed is what the
    // budget covered.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString error;
    if (!TemplateFile::readTemplates(buffer, path, papers, m_templates, m_leftOut, error))
        return problem(error);
    return true;
}

// The first of each brand and part: the user's come first.
void LabelDatabase::keepFirstOfEachName()
{
    QHash<QString, QString> fileOf;
    QList<Template> kept;
    // The order of reading decides: the user's folders were read before the system's.
    for (const Template &entry : std::as_const(m_templates)) {
        const auto taken = fileOf.constFind(keyOf(entry));
        if (taken != fileOf.cend()) {
            m_leftOut += {
                nameOf(entry), entry.file,
                QStringLiteral("replaced by the one of the same brand and part in %1").arg(*taken)};
            continue;
        }
        fileOf.insert(keyOf(entry), entry.file);
        kept += entry;
    }
    m_templates = kept;
}

// An alias takes the sheet of the part it names, of its own brand, which
// may be an alias too. Each template is walked over once: a walk stops at a
// template already resolved, or at one of its own path, which is a loop.
void LabelDatabase::resolveEquivalents()
{
    // Relies on names being unique by now; of two with the same key, the later would hide the
    // earlier.
    QHash<QString, qsizetype> byName;
    for (qsizetype i = 0; i < m_templates.size(); ++i)
        byName.insert(keyOf(m_templates.at(i)), i);
    // Used for the wording of a reason only: whether the part an alias names was left out earlier
    // or was not there at all.
    QSet<QString> leftOutNames;
    for (const LeftOut &entry : std::as_const(m_leftOut))
        leftOutNames.insert(key(entry.name));
    // New is not yet walked, and OnPath belongs to the walk under way. Resolved has its index in
    // original, LeftOut its text in reason.
    enum class State { New, OnPath, Resolved, LeftOut };
    QList<State> state(m_templates.size(), State::New);
    QList<qsizetype> original(m_templates.size(), -1);
    QStringList reason(m_templates.size());
    for (qsizetype start = 0; start < m_templates.size(); ++start) {
        if (m_templates.at(start).equiv.isEmpty()) {
            state[start] = State::Resolved;
            original[start] = start;
        }
        if (state.at(start) != State::New)
            continue;
        QList<qsizetype> path;
        qsizetype at = start;
        qsizetype found = -1; // the original the path leads to; -1 when none
        while (true) {
            const Template &entry = m_templates.at(at);
            // A template without equiv may be reached before the outer loop has marked it, so it
            // is recognised here as well.
            if (state.at(at) == State::Resolved || entry.equiv.isEmpty()) {
                found = state.at(at) == State::Resolved ? original.at(at) : at;
                break;
            }
            if (state.at(at) == State::LeftOut)
                break;
            if (state.at(at) == State::OnPath) {
                // For A to B to C to B, the path is A, B, C and B stands at 1, so the loop has 3 -
                // 1 = 2 templates. B and C get this reason; A, which only leads into the loop, is
                // left out further down.
                const qsizetype loop = path.size() - path.indexOf(at);
                for (qsizetype i = path.indexOf(at); i < path.size(); ++i) {
                    const Template &member = m_templates.at(path.at(i));
                    reason[path.at(i)] =
                        QStringLiteral("the same as %1, which leads back to it: a loop of %2 "
                                       "templates")
                            .arg(member.equiv)
                            .arg(loop);
                    state[path.at(i)] = State::LeftOut;
                }
                break;
            }
            state[at] = State::OnPath;
            path += at;
            // The alias's own brand is put before the part it names, so an alias cannot reach
            // another brand's sheet.
            const qsizetype next = byName.value(key(entry.brand + entry.equiv), -1);
            if (next < 0) {
                reason[at] =
                    QStringLiteral("the same as %1, which is %2")
                        .arg(entry.equiv, leftOutNames.contains(key(entry.brand + entry.equiv))
                                              ? QStringLiteral("left out")
                                              : QStringLiteral("not there"));
                state[at] = State::LeftOut;
                break;
            }
            at = next;
        }
        // The whole path shares the outcome. With an original found, each member points straight
        // at it, so later walks end at the first of them; without one, members that have no reason
        // yet get a general one.
        for (const qsizetype member : std::as_const(path)) {
            if (found >= 0) {
                state[member] = State::Resolved;
                original[member] = found;
            } else if (state.at(member) != State::LeftOut) {
                state[member] = State::LeftOut;
                reason[member] = QStringLiteral("the same as %1, which is left out")
                                     .arg(m_templates.at(member).equiv);
            }
        }
    }
    QList<Template> resolved;
    for (qsizetype i = 0; i < m_templates.size(); ++i) {
        const Template &entry = m_templates.at(i);
        if (state.at(i) == State::LeftOut) {
            m_leftOut += {nameOf(entry), entry.file, reason.at(i)};
            continue;
        }
        // Starts from a copy of the original, its sheet and shape included, and keeps the alias's
        // own part and file. A template that is no alias is its own original and comes out
        // unchanged.
        Template alias = m_templates.at(original.at(i));
        alias.part = entry.part;
        alias.file = entry.file;
        if (!entry.description.isEmpty())
            alias.description = entry.description;
        resolved += alias;
    }
    m_templates = resolved;
}

// A full match of brand and part wins over matches of the part alone. The pointer leads into
// m_templates, so it holds only while that list is unchanged. Whenever null is returned, error is
// set.
const LabelDatabase::Template *LabelDatabase::find(const QString &name, QString &error) const
{
    QString preferredBrand;
    // When several brands share a code, the brand of the built-in sheet with that code settles
    // which is meant.
    for (const KnownSheet &known : LabelSheet::builtIn()) {
        if (key(known.sheet.code) == key(name))
            preferredBrand = known.brand;
    }
    const QString wanted = key(name);
    QList<const Template *> byPart;
    for (const Template &entry : m_templates) {
        if (keyOf(entry) == wanted)
            return &entry;
        if (key(entry.part) == wanted)
            byPart += &entry;
    }
    if (byPart.size() > 1) {
        QStringList names;
        for (const Template *entry : std::as_const(byPart)) {
            if (key(entry->brand) == key(preferredBrand))
                return entry;
            names += entry->brand + u' ' + entry->part;
        }
        error = QStringLiteral("'%1' is the code of %2 sheets: %3; name the brand too")
                    .arg(name)
                    .arg(byPart.size())
                    .arg(names.join(QStringLiteral(", ")));
        return nullptr;
    }
    if (!byPart.isEmpty())
        return byPart.first();
    const auto left = std::find_if(m_leftOut.cbegin(), m_leftOut.cend(), [&](const LeftOut &entry) {
        // The name without its first word is tried too, so "AB 12" finds the left out "Brand AB
        // 12".
        return key(entry.name) == wanted || key(entry.name.section(u' ', 1)) == wanted;
    });
    if (left != m_leftOut.cend()) {
        error = QStringLiteral("%1 is left out of the label database: %2 (%3)")
                    .arg(left->name, left->reason, left->file);
    } else {
        error =
            QStringLiteral("'%1' is no sheet of the label database (see --list-labels)").arg(name);
    }
    return nullptr;
}

std::optional<LabelSheet> LabelDatabase::sheet(const QString &name, QString &error) const
{
    const Template *found = find(name, error);
    if (!found)
        return std::nullopt;
    const QString fullName = nameOf(*found);
    // Templates of shapes that cannot be drawn stay in the list, so they are found and refused
    // here by shape instead of being reported as unknown.
    if (!found->usable()) {
        error = QStringLiteral("%1 is a sheet of %2 labels, which rv61-plates does not draw")
                    .arg(fullName, found->shape);
        return std::nullopt;
    }
    LabelSheet sheet = found->sheet;
    // The copy takes the full name as its code, so the sheet handed out names its brand; the
    // database's own entry is unchanged.
    sheet.code = fullName;
    QString unsound;
    if (!sheet.isSound(unsound, LabelSheet::Rounding::Database)) {
        error = fullName + QStringLiteral(": ") + unsound;
        return std::nullopt;
    }
    return sheet;
}
