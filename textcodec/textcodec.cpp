/*
 * Tries UTF-8 on the whole value and rereads all of it as single bytes on any error, never mixing
 * the two.
 */
#include "textcodec/textcodec.h"

#include <QStringDecoder>

QString TextCodec::displayText(const QByteArray &value)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode is lazy: the conversion to QString runs it, so hasError must come after.
    const QString text = utf8.decode(value);
    if (!utf8.hasError())
        return text;
    return windows1252(value);
}

QString TextCodec::windows1252(QByteArrayView bytes)
{
    QStringDecoder windows1252("windows-1252", QStringDecoder::Flag::ConvertInitialBom);
    return windows1252.isValid() ? QString(windows1252.decode(bytes)) : QString::fromLatin1(bytes);
}
