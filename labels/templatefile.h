#pragma once

#include "labels/labelsheet.h"

#include <QHash>
#include <QList>
#include <QPageSize>
#include <QString>

#include <optional>

class QIODevice;

// One file of the label database of the Linux desktop's label designer:
// its paper sizes, or its templates, read as the designer reads them: a
// length carries pt, in, mm, cm or pc, is in points without a unit, and is
// 0 when empty or missing. Lengths must be finite, sizes positive; a sheet
// may hold up to 10,000 labels in up to 100 layouts.
class TemplateFile
{
public:
    static constexpr qint64 mostLabels = 10000;
    static constexpr int mostLayouts = 100;
    static constexpr double largestPaper = 10000; // mm each way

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
        QString file; // read from; empty for the built-in table

        bool usable() const { return shape == u"rectangle" && equiv.isEmpty(); }
    };

    // A template that is not taken, and why.
    struct LeftOut
    {
        QString name; // brand and part
        QString file;
        QString reason;
    };

    // In mm; 0 for an empty text; nothing when text is no finite length.
    static std::optional<double> length(QStringView text);

    // false, with error set, when the file is no paper-sizes file or holds
    // a DTD.
    static bool readPapers(QIODevice &file, Papers &papers, QString &error);
    // The templates of the file, each with its file set to fileName; those
    // that name a paper not in papers, hold a length that is none, or whose
    // labels do not lie on the paper side by side, go to leftOut.
    static bool readTemplates(QIODevice &file, const QString &fileName, const Papers &papers,
                              QList<Template> &templates, QList<LeftOut> &leftOut, QString &error);
};
