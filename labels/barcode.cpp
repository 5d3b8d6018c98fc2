/*
 * Encodes text with libzint and keeps the result as plain rectangles, so that painting needs no
 * libzint. encode turns the library's vector drawing into module units, and paint scales those to
 * whatever target it is given. Nothing is kept of the library's symbol once encode returns.
 */
#include "labels/barcode.h"

#include <QPainter>

#include <memory>
#include <zint.h>

std::optional<Barcode> Barcode::encode(Kind kind, const QByteArray &text, QString &error)
{
    // The deleter frees the symbol and its vector on each way out, so the rectangles must be
    // copied before the return.
    const std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(),
                                                                          ZBarcode_Delete);
    if (!symbol) {
        error = QStringLiteral("libzint has no memory for a barcode");
        return std::nullopt;
    }
    symbol->symbology = kind == Kind::QrCode ? BARCODE_QRCODE : BARCODE_CODE128;
    symbol->show_hrt = 0;
    symbol->output_options |= BARCODE_QUIET_ZONES;
    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char *>(text.constData()), int(text.size()),
        0);
    // A status below ZINT_ERROR is a warning, and the symbol is still used. The width is a divisor
    // below, so 0 is refused here.
    if (status >= ZINT_ERROR || !symbol->vector || symbol->width <= 0) {
        error = QStringLiteral("libzint cannot encode \"%1\": %2")
                    .arg(QString::fromUtf8(text), QString::fromLatin1(symbol->errtxt));
        return std::nullopt;
    }
    // The vector is drawn in units of its own; the dark modules span the
    // symbol's width, and the quiet zones lie round them.
    QRectF dark;
    for (const zint_vector_rect *rect = symbol->vector->rectangles; rect; rect = rect->next)
        dark |= QRectF(rect->x, rect->y, rect->width, rect->height);
    // The size of one module in the vector's units: dark modules spanning 42 units in a symbol 21
    // wide give 2, so a rectangle at 8, 2 wide, lands at 4, 1 wide.
    const double unit = dark.width() / symbol->width;
    Barcode code;
    code.m_kind = kind;
    code.m_size = QSizeF(symbol->vector->width / unit, symbol->vector->height / unit);
    for (const zint_vector_rect *rect = symbol->vector->rectangles; rect; rect = rect->next) {
        code.m_modules +=
            QRectF(rect->x / unit, rect->y / unit, rect->width / unit, rect->height / unit);
    }
    return code;
}

void Barcode::paint(QPainter &painter, const QRectF &target) const
{
    // Each axis has a scale of its own, so a target of other proportions stretches the modules.
    const double xScale = target.width() / m_size.width();
    const double yScale = target.height() / m_size.height();
    for (const QRectF &module : m_modules) {
        painter.fillRect(QRectF(target.left() + module.left() * xScale,
                                target.top() + module.top() * yScale, module.width() * xScale,
                                module.height() * yScale),
                         Qt::black);
    }
}
