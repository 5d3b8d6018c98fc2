#pragma once

#include "tests/support/runprogram.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QTemporaryDir>

// The separate marks of ink in a rendering: joined Arabic letters make one
// mark a word (with its dots), letters set apart one mark each, so a count
// tells what text extraction cannot.

// 8-connected marks of pixels darker than mid-grey.
inline int inkMarks(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    const auto dark = [&](int x, int y) { return grey.constScanLine(y)[x] < 128; };
    QList<bool> seen(qsizetype(width) * height, false);
    int marks = 0;
    QList<QPoint> stack;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!dark(x, y) || seen.at(qsizetype(y) * width + x))
                continue;
            ++marks;
            seen[qsizetype(y) * width + x] = true;
            stack = {QPoint(x, y)};
            while (!stack.isEmpty()) {
                const QPoint at = stack.takeLast();
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = at.x() + dx;
                        const int ny = at.y() + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height ||
                            seen.at(qsizetype(ny) * width + nx) || !dark(nx, ny))
                            continue;
                        seen[qsizetype(ny) * width + nx] = true;
                        stack += QPoint(nx, ny);
                    }
                }
            }
        }
    }
    return marks;
}

// The marks of text drawn by Qt in font at dpi, as a reference.
inline int referenceMarks(const QString &text, const QFont &font, int dpi)
{
    QImage image(6000, 800, QImage::Format_Grayscale8);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(100, 500), text);
    painter.end();
    return inkMarks(image);
}

// The first page of a PDF as pdftoppm (package poppler-utils) renders it.
inline QImage firstPage(const QString &pdf, int dpi, QString *failure)
{
    QTemporaryDir folder;
    const QString prefix = folder.filePath(QStringLiteral("page"));
    QString output;
    if (!runProgram(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                     QStringLiteral("1"), QStringLiteral("-singlefile"), QStringLiteral("-png"),
                     pdf, prefix},
                    &output, failure))
        return {};
    return QImage(prefix + QStringLiteral(".png"));
}
