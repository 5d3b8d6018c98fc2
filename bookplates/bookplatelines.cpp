/*
 * Decodes the owner and prefix bytes through TextCodec; the ID and third line pass unchanged.
 */
#include "bookplates/bookplatelines.h"

#include "textcodec/textcodec.h"

BookplateLines BookplateLines::of(const QByteArray &owner, const QByteArray &prefix,
                                  const QString &shownId, const QString &third)
{
    return {TextCodec::displayText(owner), TextCodec::displayText(prefix) + shownId, third};
}
