#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// Where a title may go onto a new line, and the most even way to put it on
// a few lines. Lines end only between grapheme clusters: first at the
// title's line-break opportunities (after blanks, hyphens, slashes), and,
// as the last resort, inside a word with a visible hyphen.
class TitleBreaker
{
public:
    // The width of a text in any unit, at one font size.
    using Width = std::function<double(QStringView)>;

    // Measures the pieces between the opportunities once, in one pass.
    TitleBreaker(const QString &title, const Width &width);

    // The title on exactly lines lines, each ending at an opportunity, the
    // widest line as narrow as it can be; nothing when the title has too few
    // opportunities. Linear in the opportunities.
    std::optional<QStringList> atOpportunities(int lines) const;
    // The title filled onto lines no wider than lineWidth, words too wide
    // for what is left of a line broken between grapheme clusters with a
    // hyphen; nothing when that takes more than mostLines lines.
    std::optional<QStringList> hyphenated(double lineWidth, int mostLines) const;

private:
    // Text from opportunity from to opportunity to, without its trailing
    // blanks; its width likewise.
    QString piece(qsizetype from, qsizetype to) const;
    double widthOf(qsizetype from, qsizetype to) const;
    double widestOf(const QList<qsizetype> &breaks) const;
    QStringList pieces(const QList<qsizetype> &breaks) const;
    std::optional<QList<qsizetype>> evenestTwo(qsizetype from) const;
    std::optional<QList<qsizetype>> evenestThree() const;

    QString m_title;
    Width m_width;
    QList<qsizetype> m_breaks; // the opportunities, with 0 and the title's end
    QList<double> m_before;    // the width of the title up to each opportunity
    QList<double> m_blanks;    // of the blanks before each opportunity
};
