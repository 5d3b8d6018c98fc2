#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// The one font of the whole program. The window's controls stand at fixed
// places drawn for a small font while its captions size themselves, so the
// font must be one in which every fixed caption fits the room its neighbours
// leave it.
class ApplicationFont
{
public:
    // A caption that sizes itself, and the width from its control's left edge
    // to the nearest control on its right or to the inner edge of its parent:
    // the caption fits when its text ends within that room.
    struct Caption
    {
        QString text;
        int room = 0;
        bool radioButton = false;
    };

    // Below this a caption is no longer comfortable to read on a 96-100 dpi
    // screen; the wide default face of Debian fits at this size.
    static constexpr int smallestPointSize = 7;

    ApplicationFont(QList<Caption> captions, QStringList preferredFaces);

    // The first preferred face that is installed, or the default's face when
    // none is, at the largest whole point size from the default's size down
    // to the smallest one at which every caption fits; at the smallest size
    // when none fits, since a caption that runs on is better than one too
    // small to read.
    QFont choose(const QFont &toolkitDefault) const;
    bool fits(const QFont &font) const;

    // The fixed captions of a built form: the static labels and the radio buttons.
    static QList<Caption> captionsOf(const QWidget &form);

    // The font the program uses, chosen for the captions of its window's
    // form, built but with no caption yet sized to its text.
    static QFont forForm(const QWidget &form, const QFont &toolkitDefault);

private:
    QString installedFace(const QFont &toolkitDefault) const;
    int captionWidth(const Caption &caption, const QFont &font) const;

    const QList<Caption> m_captions;
    const QStringList m_preferredFaces;
};
