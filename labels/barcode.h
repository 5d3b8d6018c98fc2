#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// A barcode drawn by libzint: its dark rectangles in modules, quiet zones
// included in its size, ready to be painted at any module size.
class Barcode
{
public:
    enum class Kind { QrCode, Code128 };

    // Nothing, with error set, when libzint cannot encode the text.
    static std::optional<Barcode> encode(Kind kind, const QByteArray &text, QString &error);

    Kind kind() const { return m_kind; }
    QSizeF size() const { return m_size; } // in modules, quiet zones included
    // The smallest module a reader still takes, in mm.
    static double smallestModule(Kind kind) { return kind == Kind::QrCode ? 0.5 : 0.25; }

    // Fills the target with the code, stretched to it; a QR code's target
    // should be square.
    void paint(QPainter &painter, const QRectF &target) const;

private:
    Kind m_kind = Kind::QrCode;
    QSizeF m_size;
    QList<QRectF> m_modules;
};
