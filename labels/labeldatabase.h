#pragma once

#include "labels/templatefile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The label database of the Linux desktop's label designer (Debian package
// glabels-data): the user's templates, in $XDG_CONFIG_HOME/libglabels/templates
// and ~/.glabels, before the system's, found through XDG_DATA_DIRS. A
// template of the user's with the brand and part of another replaces it.
// What the user's folders may hold is bounded, so that no folder can make
// a run wait.
class LabelDatabase
{
public:
    using Template = TemplateFile::Template;
    using LeftOut = TemplateFile::LeftOut;

    // Of the user's folders, together: the entries looked at, the files and
    // the bytes read.
    static constexpr int mostUserEntries = 4096;
    static constexpr int mostUserFiles = 256;
    static constexpr qint64 mostUserBytes = 2 * 1024 * 1024;

    using Stop = std::function<bool()>;

    // Reads every template file there is, and adds the sheets of the built-in
    // table it lacks; a file that cannot be read is told in problems() and
    // left out. Asked before each file, stop ends the reading: stopped().
    static LabelDatabase installed(const Stop &stop = {});
    // Reads the templates of these folders, with the paper sizes of the
    // first paper-sizes.xml among the system's.
    static LabelDatabase read(const QStringList &systemFolders, const QStringList &userFolders,
                              const Stop &stop = {});
    // Whether the reading was stopped before its end.
    bool stopped() const { return m_stopped; }

    // The user's first, each brand and part once.
    const QList<Template> &templates() const { return m_templates; }
    // Each template not taken, once, with its reason.
    const QList<LeftOut> &leftOut() const { return m_leftOut; }
    QStringList problems() const { return m_problems; }

    // By brand and part ("Avery L7160"), case and blanks not mattering, or
    // by part alone when only one brand has it, or the built-in table's
    // brand; nothing, with error set, when no sheet or several have the name.
    const Template *find(const QString &name, QString &error) const;
    // The sheet of find(), when its labels are rectangles.
    std::optional<LabelSheet> sheet(const QString &name, QString &error) const;

private:
    struct UserBudget
    {
        int entries = mostUserEntries;
        int files = mostUserFiles;
        qint64 bytes = mostUserBytes;
    };

    void readFolder(const QString &folder, const QString &suffix,
                    const TemplateFile::Papers &papers, UserBudget *budget, const Stop &stop);
    static QStringList namesIn(const QString &folder, const QString &suffix, UserBudget *budget,
                               QStringList &problems);
    bool readUserFile(const QString &path, const TemplateFile::Papers &papers, UserBudget &budget);
    void keepFirstOfEachName();
    void resolveEquivalents();
    void addBuiltIn();

    QList<Template> m_templates;
    QList<LeftOut> m_leftOut;
    QStringList m_problems;
    bool m_stopped = false;
};
