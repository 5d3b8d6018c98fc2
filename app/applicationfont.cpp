#include "app/applicationfont.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

using Kind = ApplicationFont::Caption::Kind;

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

// Where the nearest sibling below begins that shares some of the width the
// caption may take (its room across), or the inner bottom edge of the parent.
int heightRoomOf(const QWidget &caption, int room)
{
    const QWidget &parent = *caption.parentWidget();
    const QRect own = caption.geometry();
    const int right = own.left() + room - 1;
    int end = parent.contentsRect().bottom() + 1;
    for (const QWidget *sibling : parent.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect other = sibling->geometry();
        const bool sharesWidth = other.left() <= right && other.right() >= own.left();
        if (sibling != &caption && sharesWidth && other.top() > own.top())
            end = std::min(end, other.top());
    }
    return end - own.top();
}

ApplicationFont::Caption selfSizing(const QWidget &control, const QString &text, Kind kind)
{
    const int room = roomOf(control);
    return {text, room, kind, heightRoomOf(control, room)};
}

ApplicationFont::Caption fixed(const QWidget &control, const QString &text, Kind kind)
{
    return {text, control.width(), kind, control.height()};
}

QRect textRect(const QString &text, const QFontMetrics &metrics)
{
    return metrics.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, text);
}

// The height QLineEdit asks for: a line of text, its margins and the frame.
int lineEditHeight(const QFontMetrics &metrics)
{
    const QStyle &style = *QApplication::style();
    QStyleOptionFrame option;
    option.fontMetrics = metrics;
    option.lineWidth = style.pixelMetric(QStyle::PM_DefaultFrameWidth, &option);
    const int verticalMargin = 1;
    const int text = metrics.height() + std::max(2 * verticalMargin, metrics.leading());
    return style.sizeFromContents(QStyle::CT_LineEdit, &option, QSize(metrics.maxWidth(), text))
        .height();
}

bool showsWhole(const ApplicationFont::Caption &caption, const QFontMetrics &metrics)
{
    QStyleOptionButton option;
    option.fontMetrics = metrics;
    option.rect = QRect(0, 0, caption.room, caption.heightRoom);
    const QRect contents =
        QApplication::style()->subElementRect(QStyle::SE_PushButtonContents, &option);
    const QRect text = textRect(caption.text, metrics);
    return text.width() <= contents.width() && text.height() <= contents.height();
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
    return std::all_of(m_captions.cbegin(), m_captions.cend(),
                       [&](const Caption &caption) { return fitsIn(caption, font); });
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

bool ApplicationFont::fitsIn(const Caption &caption, const QFont &font)
{
    const QFontMetrics metrics(font);
    switch (caption.kind) {
    case Kind::Label:
    case Kind::RadioButton:
        return captionWidth(caption, metrics) <= caption.room &&
               captionHeight(caption, metrics) <= caption.heightRoom;
    case Kind::RuntimeLabel:
    case Kind::FixedLabel:
        return captionHeight(caption, metrics) <= caption.heightRoom;
    case Kind::PushButton:
        return showsWhole(caption, metrics);
    case Kind::LineEdit:
        return lineEditHeight(metrics) <= caption.heightRoom;
    }
    return false;
}

// Where the caption's text ends, from the control's left edge: a radio
// button draws it after its indicator.
int ApplicationFont::captionWidth(const Caption &caption, const QFontMetrics &metrics)
{
    const int text = textRect(caption.text, metrics).width();
    if (caption.kind != Kind::RadioButton)
        return text;
    QStyleOptionButton option;
    option.fontMetrics = metrics;
    option.rect = QRect(0, 0, caption.room + text, metrics.height());
    return QApplication::style()->subElementRect(QStyle::SE_RadioButtonContents, &option).left() +
           text;
}

// The height the control takes once it has sized itself: a label its line
// of text, a radio button the larger of its text and its indicator.
int ApplicationFont::captionHeight(const Caption &caption, const QFontMetrics &metrics)
{
    if (caption.kind != Kind::RadioButton)
        return textRect(caption.text, metrics).height();
    // Measured as the button measures itself.
    const QStyle &style = *QApplication::style();
    const QSize text =
        style.itemTextRect(metrics, QRect(), Qt::TextShowMnemonic, false, caption.text).size();
    QStyleOptionButton option;
    option.fontMetrics = metrics;
    option.text = caption.text;
    return style.sizeFromContents(QStyle::CT_RadioButton, &option, text).height();
}

QList<ApplicationFont::Caption> ApplicationFont::captionsOf(const QWidget &form,
                                                            const QList<const QWidget *> &fixedSize)
{
    QList<Caption> captions;
    // Labels named Label1, Label2... hold fixed captions; the others are
    // filled in while the program runs.
    const QRegularExpression fixedCaption(QStringLiteral("^Label\\d+$"));
    for (const QLabel *label : form.findChildren<QLabel *>()) {
        if (fixedSize.contains(label))
            captions.append(fixed(*label, label->text(), Kind::FixedLabel));
        else if (fixedCaption.match(label->objectName()).hasMatch())
            captions.append(selfSizing(*label, label->text(), Kind::Label));
        else
            captions.append(selfSizing(*label, label->text(), Kind::RuntimeLabel));
    }
    for (const QRadioButton *button : form.findChildren<QRadioButton *>())
        captions.append(selfSizing(*button, button->text(), Kind::RadioButton));
    for (const QPushButton *button : form.findChildren<QPushButton *>())
        captions.append(fixed(*button, button->text(), Kind::PushButton));
    for (const QLineEdit *edit : form.findChildren<QLineEdit *>())
        captions.append(fixed(*edit, edit->text(), Kind::LineEdit));
    return captions;
}

ApplicationFont ApplicationFont::forForm(const QWidget &form,
                                         const QList<const QWidget *> &fixedSize)
{
    return ApplicationFont(captionsOf(form, fixedSize), {QStringLiteral("Liberation Sans")});
}
