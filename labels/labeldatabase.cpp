#include "labels/labeldatabase.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

QString key(const QString &name)
{
    QString folded = name.toCaseFolded();
    folded.removeIf([](QChar character) { return character.isSpace(); });
    return folded;
}

QStringList systemDataFolders()
{
    // Unset, it stands for the desktop's usual data folders.
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share/:/usr/share/");
    QStringList folders;
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts))
        folders += dir + QStringLiteral("/libglabels-3.0/templates");
    return folders;
}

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
    LabelDatabase database = read(systemDataFolders(), userFolders(), stop);
    database.addBuiltIn();
    return database;
}

// Where both have a code, the database's sheet is the one measured by its
// maker's drawings.
void LabelDatabase::addBuiltIn()
{
    for (const KnownSheet &known : LabelSheet::builtIn()) {
        const bool inDatabase =
            std::any_of(m_templates.cbegin(), m_templates.cend(), [&](const Template &entry) {
                return key(entry.part) == key(known.sheet.code);
            });
        if (!inDatabase) {
            m_templates += Template{known.brand,
                                    known.sheet.code,
                                    QStringLiteral("built in"),
                                    known.sheet.paperName(),
                                    QStringLiteral("rectangle"),
                                    {},
                                    known.sheet};
        }
    }
}

LabelDatabase LabelDatabase::read(const QStringList &systemFolders, const QStringList &userFolders,
                                  const Stop &stop)
{
    LabelDatabase database;
    TemplateFile::Papers papers;
    for (const QString &folder : systemFolders) {
        QFile file(folder + QStringLiteral("/paper-sizes.xml"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString error;
        if (TemplateFile::readPapers(file, papers, error))
            break;
        database.m_problems += file.fileName() + QStringLiteral(": ") + error;
    }
    for (const QString &folder : systemFolders)
        database.readFolder(folder, QStringLiteral("*-templates.xml"), papers, stop);
    for (const QString &folder : userFolders)
        database.readFolder(folder, QStringLiteral("*.template"), papers, stop);
    database.resolveEquivalents();
    return database;
}

void LabelDatabase::readFolder(const QString &folder, const QString &pattern,
                               const TemplateFile::Papers &papers, const Stop &stop)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({pattern}, QDir::Files | QDir::Readable, QDir::Name)) {
        if (m_stopped || (stop && stop())) {
            m_stopped = true;
            return;
        }
        QFile file(dir.filePath(name));
        QString error;
        QStringList skipped;
        if (!file.open(QIODevice::ReadOnly))
            error = file.errorString();
        else if (TemplateFile::readTemplates(file, papers, m_templates, skipped, error))
            continue;
        m_problems += file.fileName() + QStringLiteral(": ") + error;
    }
}

// An alias takes the sheet of the part it names, of its own brand, which
// may be an alias too.
void LabelDatabase::resolveEquivalents()
{
    QHash<QString, qsizetype> byName;
    for (qsizetype i = 0; i < m_templates.size(); ++i)
        byName.insert(key(m_templates.at(i).brand + m_templates.at(i).part), i);
    QList<Template> resolved;
    for (const Template &entry : std::as_const(m_templates)) {
        const Template *original = &entry;
        // A chain longer than the templates is a loop.
        for (qsizetype step = 0; original && !original->equiv.isEmpty(); ++step) {
            const auto found = byName.constFind(key(entry.brand + original->equiv));
            original = found == byName.cend() || step > m_templates.size()
                           ? nullptr
                           : &m_templates.at(*found);
        }
        if (!original) {
            m_problems += QStringLiteral("%1 %2: the same as %3, which is not there")
                              .arg(entry.brand, entry.part, entry.equiv);
            continue;
        }
        Template alias = *original;
        alias.part = entry.part;
        if (!entry.description.isEmpty())
            alias.description = entry.description;
        resolved += alias;
    }
    m_templates = resolved;
}

const LabelDatabase::Template *LabelDatabase::find(const QString &name, QString &error) const
{
    QString preferredBrand;
    for (const KnownSheet &known : LabelSheet::builtIn()) {
        if (key(known.sheet.code) == key(name))
            preferredBrand = known.brand;
    }
    const QString wanted = key(name);
    QList<const Template *> byPart;
    for (const Template &entry : m_templates) {
        if (key(entry.brand + entry.part) == wanted)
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
    if (byPart.isEmpty()) {
        error =
            QStringLiteral("'%1' is no sheet of the label database (see --list-labels)").arg(name);
        return nullptr;
    }
    return byPart.first();
}

std::optional<LabelSheet> LabelDatabase::sheet(const QString &name, QString &error) const
{
    const Template *found = find(name, error);
    if (!found)
        return std::nullopt;
    const QString fullName = found->brand + u' ' + found->part;
    if (!found->usable()) {
        error = QStringLiteral("%1 is a sheet of %2 labels, which rv61-plates does not draw")
                    .arg(fullName, found->shape);
        return std::nullopt;
    }
    LabelSheet sheet = found->sheet;
    sheet.code = fullName;
    QString unsound;
    if (!sheet.isSound(unsound)) {
        error = fullName + QStringLiteral(": ") + unsound;
        return std::nullopt;
    }
    return sheet;
}
