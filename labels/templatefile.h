#pragma once

#include "labels/labelsheet.h"

#include <QHash>
#include <QList>
#include <QPageSize>
#include <QString>

#include <optional>

class QIODevice;

// One file of the label database of the Linux desktop's label designer:
// its paper sizes, or its templates. Lengths carry pt, in, mm, cm or pc;
// a length without a unit is in points.
class TemplateFile
{
public:
    struct Paper
    {
        QString name; // as the database shows it: "A4", "US Letter"
        QSizeF size;  // mm
    };
    using Papers = QHash<QString, Paper>; // by the id templates name them with

    // A sheet of the database. shape is "rectangle" for the labels rv61-plates
    // draws on; others ("round", "CD", "ellipse") are listed but never used.
    struct Template
    {
        QString brand;
        QString part;
        QString description;
        QString paperName;
        QString shape;
        QString equiv; // the part this one is the same sheet as; empty when none
        LabelSheet sheet;

        bool usable() const { return shape == u"rectangle" && equiv.isEmpty(); }
    };

    // In mm; nothing when text is no length.
    static std::optional<double> length(QStringView text);

    // false, with error set, when the file is no paper-sizes file or holds
    // a DTD.
    static bool readPapers(QIODevice &file, Papers &papers, QString &error);
    // The templates of the file; those naming a paper not in papers, or with
    // a length that is none, are left out and told in skipped.
    static bool readTemplates(QIODevice &file, const Papers &papers, QList<Template> &templates,
                              QStringList &skipped, QString &error);
};
