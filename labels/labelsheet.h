#pragma once

#include <QList>
#include <QPageSize>
#include <QRectF>
#include <QString>

#include <optional>

struct KnownSheet;

// COLUMNS by ROWS labels from the first one's corner, a pitch apart, in mm
// from the paper's top left corner.
struct LabelLayout
{
    int columns = 0;
    int rows = 0;
    double left = 0; // of the first label
    double top = 0;
    double pitchX = 0; // from one label's left edge to the next one's
    double pitchY = 0;
};

// A sheet of labels: the paper, the size of its labels, and where on it each
// lies. Most sheets have one layout; some have labels in several groups.
struct LabelSheet
{
    QString code; // as printed on the box; empty for a sheet given by its numbers
    QPageSize paper = QPageSize(QPageSize::A4);
    double width = 0; // of one label
    double height = 0;
    QList<LabelLayout> layouts;

    int labelsPerSheet() const;
    // Label index from 0, across and then down the whole sheet.
    QRectF labelRect(int index) const;
    // Row and column of a label, from 1, as labelRect orders them.
    QPoint rowAndColumn(int index) const;
    QSizeF paperSize() const;     // in mm
    QString paperName() const;    // as people write it: "A4", "B4", "US Letter"
    QByteArray mediaName() const; // as a printer names the paper
    QString description() const;

    // How far labels may reach past the paper or into each other: numbers
    // typed are exact; the label database rounds its lengths, by up to 1 mm
    // past the paper and 0.3 mm into a neighbour.
    enum class Rounding { Exact, Database };
    // Labels inside the paper, and none overlapping another; the error says
    // by how much they do. Near-linear in the labels.
    bool isSound(QString &error, Rounding rounding = Rounding::Exact) const;

    // COLSxROWS:WIDTHxHEIGHTmm[:paper=a4|letter][:margin=LEFT,TOP][:pitch=X,Y],
    // or a code of the built-in table. Without a margin the labels are
    // centred on the paper; without a pitch they touch.
    static std::optional<LabelSheet> parse(const QString &text, QString &error);
    // Whether text is given by its numbers rather than by a code.
    static bool isNumbers(const QString &text);

    static QList<KnownSheet> builtIn();
    // A4 3x8 with 70x37 mm labels, or Letter 2x5 with 4x2 in labels where
    // the locale measures in inches.
    static LabelSheet localeDefault();

private:
    QList<QRectF> labelRects() const;
    QString paperKeyword() const;
};

// A sheet of the built-in table, with the brand the label database gives it.
struct KnownSheet
{
    QString brand;
    LabelSheet sheet;
};
