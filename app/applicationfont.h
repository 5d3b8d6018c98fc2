#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>

class QWidget;

// The one font of the whole program. The window's controls stand at fixed
// places drawn for a small font while its captions size themselves, so the
// font must be one in which every caption fits the room its neighbours leave
// it, across and down, and every fixed-size control shows its text whole.
class ApplicationFont
{
public:
    // A control with text, and the room it has: for a control that sizes
    // itself, from its left and top edges to the nearest control on its
    // right or below it, or to the inner edge of its parent; for one of fixed
    // size, its own size.
    struct Caption
    {
        enum class Kind {
            Label,        // a fixed caption that sizes itself
            RadioButton,  // likewise, after its indicator
            RuntimeLabel, // sizes itself to a text set while the program runs:
                          // only its height is known beforehand
            FixedLabel,   // keeps its size, its text one character
            PushButton,   // keeps its size
            LineEdit,     // keeps its size, its text typed
        };
        QString text;
        int room = 0;
        Kind kind = Kind::Label;
        int heightRoom = std::numeric_limits<int>::max();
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

    // The captions of a built form, from where its controls stand: the
    // labels, the radio buttons, the push buttons and the edits. The labels
    // in fixedSize keep their size.
    static QList<Caption> captionsOf(const QWidget &form,
                                     const QList<const QWidget *> &fixedSize = {});

    // The choice the program makes for its window's form.
    static ApplicationFont forForm(const QWidget &form, const QList<const QWidget *> &fixedSize);

private:
    QString installedFace(const QFont &toolkitDefault) const;
    static bool fitsIn(const Caption &caption, const QFont &font);
    static int captionWidth(const Caption &caption, const QFontMetrics &metrics);
    static int captionHeight(const Caption &caption, const QFontMetrics &metrics);

    const QList<Caption> m_captions;
    const QStringList m_preferredFaces;
};
