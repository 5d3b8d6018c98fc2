#pragma once

#include "labels/templatefile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The label database of the Linux desktop's label designer (Debian package
// glabels-data): the system's templates, found through XDG_DATA_DIRS, and
// the user's, in $XDG_CONFIG_HOME/libglabels/templates and ~/.glabels.
class LabelDatabase
{
public:
    using Template = TemplateFile::Template;

    using Stop = std::function<bool()>;

    // Reads every template file there is, and adds the sheets of the built-in
    // table it lacks; a file that cannot be read is told in problems() and
    // left out. Asked before each file, stop ends the reading: stopped().
    static LabelDatabase installed(const Stop &stop = {});
    // Reads the templates of these folders, with the paper sizes of the
    // first paper-sizes.xml among them.
    static LabelDatabase read(const QStringList &systemFolders, const QStringList &userFolders,
                              const Stop &stop = {});
    // Whether the reading was stopped before its end.
    bool stopped() const { return m_stopped; }

    const QList<Template> &templates() const { return m_templates; }
    QStringList problems() const { return m_problems; }

    // By brand and part ("Avery L7160"), case and blanks not mattering, or
    // by part alone when only one brand has it, or the built-in table's
    // brand; nothing, with error set, when no sheet or several have the name.
    const Template *find(const QString &name, QString &error) const;
    // The sheet of find(), when its labels are rectangles on sound places.
    std::optional<LabelSheet> sheet(const QString &name, QString &error) const;

private:
    void readFolder(const QString &folder, const QString &pattern,
                    const TemplateFile::Papers &papers, const Stop &stop);
    void resolveEquivalents();
    void addBuiltIn();

    QList<Template> m_templates;
    QStringList m_problems;
    bool m_stopped = false;
};
