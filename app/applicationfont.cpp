#include "app/applicationfont.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

// Where the nearest sibling that shares some of the caption's height begins
// on its right, or the inner right edge of the parent.
int roomOf(const QWidget &caption)
{
    const QWidget &parent = *caption.parentWidget();
    const QRect own = caption.geometry();
    int end = parent.contentsRect().right() + 1;
    for (const QWidget *sibling : parent.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect other = sibling->geometry();
        const bool sharesHeight = other.top() <= own.bottom() && other.bottom() >= own.top();
        if (sibling != &caption && sharesHeight && other.left() > own.left())
            end = std::min(end, other.left());
    }
    return end - own.left();
}

} // namespace

ApplicationFont::ApplicationFont(QList<Caption> captions, QStringList preferredFaces)
    : m_captions(std::move(captions)), m_preferredFaces(std::move(preferredFaces))
{}

QFont ApplicationFont::choose(const QFont &toolkitDefault) const
{
    QFont font = toolkitDefault;
    font.setFamily(installedFace(toolkitDefault));
    // A default given in pixels has no point size of its own until matched.
    const int largest = std::max(smallestPointSize, QFontInfo(toolkitDefault).pointSize());
    for (int size = largest; size > smallestPointSize; --size) {
        font.setPointSize(size);
        if (fits(font))
            return font;
    }
    font.setPointSize(smallestPointSize);
    return font;
}

bool ApplicationFont::fits(const QFont &font) const
{
    return std::all_of(m_captions.cbegin(), m_captions.cend(), [&](const Caption &caption) {
        return captionWidth(caption, font) <= caption.room;
    });
}

// Asking for a face that is missing gives another one: only the face the
// font system really matches counts as installed.
QString ApplicationFont::installedFace(const QFont &toolkitDefault) const
{
    for (const QString &face : m_preferredFaces) {
        QFont candidate = toolkitDefault;
        candidate.setFamily(face);
        if (QFontInfo(candidate).family() == face)
            return face;
    }
    return toolkitDefault.family();
}

// Where the caption's text ends, from the control's left edge: a radio
// button draws it after its indicator.
int ApplicationFont::captionWidth(const Caption &caption, const QFont &font) const
{
    const QFontMetrics metrics(font);
    const int text =
        metrics.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, caption.text)
            .width();
    if (!caption.radioButton)
        return text;
    QStyleOptionButton option;
    option.fontMetrics = metrics;
    option.rect = QRect(0, 0, caption.room + text, metrics.height());
    return QApplication::style()->subElementRect(QStyle::SE_RadioButtonContents, &option).left() +
           text;
}

QList<ApplicationFont::Caption> ApplicationFont::captionsOf(const QWidget &form)
{
    QList<Caption> captions;
    // Labels named Label1, Label2... hold fixed captions; the others are
    // filled in while the program runs.
    for (const QLabel *label : form.findChildren<QLabel *>(QRegularExpression("^Label\\d+$")))
        captions.append({label->text(), roomOf(*label), false});
    for (const QRadioButton *button : form.findChildren<QRadioButton *>())
        captions.append({button->text(), roomOf(*button), true});
    return captions;
}

QFont ApplicationFont::forForm(const QWidget &form, const QFont &toolkitDefault)
{
    return ApplicationFont(captionsOf(form), {QStringLiteral("Liberation Sans")})
        .choose(toolkitDefault);
}
