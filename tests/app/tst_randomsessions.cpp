// Long random user sessions on the real window, each checked after every
// event against a model of the rules that shares no code with the program.
// A failing session is shrunk to the shortest event list that still fails,
// replayed on fresh windows. To replay one session, pass -seed N -events M,
// or set RANDOM_SESSION_SEED and RANDOM_SESSION_EVENTS. -seeds FIRST-LAST
// plays a range of the default seeds, so that a run can be split over CPUs.

#include "app/bookplatelist.h"
#include "tests/app/sessionmodel.h"
#include "tests/support/windowdriver.h"
#include "tests/support/workedexamples.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <optional>
#include <random>

namespace {

// The window's controls by name, grouped by the panel that holds them.
const QStringList onWindow = {
    "buQuit",       "paBookPlate",     "Label2",  "laCentury",  "buCentUp", "buCentDown",
    "Label3",       "laCheckSumValue", "Label4",  "laIDString", "Label5",   "eLSDYear",
    "buAdd",        "buPrint",         "laDebug", "paMonths",   "paDay",    "paSerial",
    "meBookPlates", "buClearMemo",     "Label9",  "Label11",    "laPlates"};
const QStringList onBookplate = {"laBookPlateFirstLine", "laBookPlateSecondLine", "Label1",
                                 "eThirdLine"};
const QStringList monthRadios = {"rbJan", "rbFeb", "rbMar", "rbApr", "rbMay", "rbJun",
                                 "rbJly", "rbAug", "rbSep", "rbOct", "rbNov", "rbDec"};
const QStringList onDay = {"paDayTens", "paDaysUnits", "laDay", "Label8"};
const QStringList dayTensRadios = {"rbDayTens0", "rbDayTens1", "rbDayTens2", "rbDayTens3"};
const QStringList dayUnitsRadios = {"rbDayUnits0", "rbDayUnits1", "rbDayUnits2", "rbDayUnits3",
                                    "rbDayUnits4", "rbDayUnits5", "rbDayUnits6", "rbDayUnits7",
                                    "rbDayUnits8", "rbDayUnits9"};
const QStringList serialButtons = {"buA", "buB", "buC",  "buD",  "buE",
                                   "buY", "buZ", "buY1", "buY2", "buY3"};
const QStringList onSerial = serialButtons + QStringList{"eSerial", "Label6", "Label7", "Label10"};

const QStringList allControls =
    onWindow + onBookplate + monthRadios + onDay + dayTensRadios + dayUnitsRadios + onSerial;

// The controls that change the book ID's inputs, clicked more often than
// the rest so that sessions reach many dates and serial letters.
const QStringList inputControls = QStringList{"buCentUp", "buCentDown"} + monthRadios +
                                  dayTensRadios + dayUnitsRadios + serialButtons;

const QStringList edits = {"eLSDYear", "eSerial", "eThirdLine"};

const QString punctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
const QString nonAscii = QStringLiteral("éÉüßñçøÆ€£¥ΩλЖжд中文字한글");

QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// A shown text against the expected one; long texts only around where they
// part.
QString difference(const QString &what, const QString &actual, const QString &expected)
{
    if (actual.size() + expected.size() <= 400)
        return QStringLiteral("%1 is %2, expected %3").arg(what, quoted(actual), quoted(expected));
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    const qsizetype from = std::max<qsizetype>(at - 60, 0);
    return QStringLiteral("%1 (%2 characters) differs from the expected text (%3 characters) at "
                          "character %4: ...%5..., expected ...%6...")
        .arg(what)
        .arg(actual.size())
        .arg(expected.size())
        .arg(at)
        .arg(quoted(actual.mid(from, 120)), quoted(expected.mid(from, 120)));
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// One user action of a session. Events say what the user does, not what
// should follow, so that any sublist of a session can be replayed.
struct Event
{
    enum Kind { Click, Key, AccessKey, Type, Backspace, Paste, Print, Close, Sentinel };
    enum Place { AtCursor, SelectAll, AtEnd };

    Kind kind = Click;
    QString control;     // Click; the edit of Type, Backspace and Paste
    int key = 0;         // Key: a Qt::Key; AccessKey: the letter
    Place place = AtEnd; // where Type, Backspace and Paste act
    QString text;        // typed or pasted text; Print: the printer step that fails
    int count = 0;       // Backspace presses; Print: the failing draw of this print

    QString describe() const
    {
        static const QStringList places = {"at the cursor", "after Ctrl+A", "after End"};
        switch (kind) {
        case Click:
            return QStringLiteral("click %1").arg(control);
        case Key:
            return QStringLiteral("press %1 on the focused control").arg(keyName());
        case AccessKey:
            return QStringLiteral("press Alt+%1 on the focused control").arg(QChar(key));
        case Type:
            if (place == SelectAll && text.isEmpty())
                return QStringLiteral("in %1, Ctrl+A then Delete").arg(control);
            return QStringLiteral("in %1, type %2 %3").arg(control, quoted(text), places.at(place));
        case Backspace:
            return QStringLiteral("in %1, press Backspace %2 times %3")
                .arg(control)
                .arg(count)
                .arg(places.at(place));
        case Paste:
            return QStringLiteral("in %1, paste %2 with Ctrl+V %3")
                .arg(control, quoted(text), places.at(place));
        case Print:
            if (text.isEmpty())
                return QStringLiteral("printer works; click buPrint");
            if (text == u"draw")
                return QStringLiteral("printer fails at draw %1 of the next print; click buPrint")
                    .arg(count);
            return QStringLiteral("printer fails at %1; click buPrint").arg(text);
        case Close:
            return QStringLiteral("close the window");
        case Sentinel:
            return QStringLiteral("put %1 on the clipboard").arg(quoted(text));
        }
        return {};
    }

    QString keyName() const
    {
        switch (key) {
        case Qt::Key_Tab:
            return QStringLiteral("Tab");
        case Qt::Key_Backtab:
            return QStringLiteral("Shift+Tab");
        case Qt::Key_Left:
            return QStringLiteral("Left");
        case Qt::Key_Right:
            return QStringLiteral("Right");
        case Qt::Key_Up:
            return QStringLiteral("Up");
        case Qt::Key_Down:
            return QStringLiteral("Down");
        default:
            return QStringLiteral("Space");
        }
    }
};

// Makes the events of one session from its seed, the same on every machine.
// A session alternates between stretches of work (valid data, titles typed
// and bookplates added, so that the queue fills up) and stretches of play
// (any event, any text, mostly invalid data).
class EventGenerator
{
public:
    explicit EventGenerator(quint32 seed) : m_random(seed) {}

    QList<Event> events(int count)
    {
        QList<Event> list;
        list.reserve(count);
        while (list.size() < count) {
            const bool working = percent(60);
            const int length = working ? 40 + below(160) : 10 + below(60);
            if (working) {
                // Mend the data first, as a user who gets down to work would.
                list.append(type(QStringLiteral("eLSDYear"), twoDigits(), Event::SelectAll));
                list.append(click(serialButtons.at(below(int(serialButtons.size())))));
                list.append(click(QStringLiteral("rbDayUnits%1").arg(1 + below(9))));
            }
            for (int i = 0; i < length; ++i)
                list.append(working ? work() : play());
        }
        list.resize(count);
        return list;
    }

private:
    int below(int n) { return int(m_random() % quint32(n)); }
    bool percent(int p) { return below(100) < p; }
    const QString &pick(const QStringList &list) { return list.at(below(int(list.size()))); }

    Event work()
    {
        const int roll = below(1000);
        if (roll < 250)
            return type(QStringLiteral("eThirdLine"), text(), place());
        if (roll < 450)
            return click(QStringLiteral("buAdd"));
        if (roll < 550)
            return click(pick(inputControls));
        if (roll < 570)
            return type(QStringLiteral("eLSDYear"), twoDigits(), Event::SelectAll);
        if (roll < 590)
            return type(QStringLiteral("eSerial"), QString(QChar(u'a' + below(26))),
                        Event::SelectAll);
        if (roll < 620)
            return paste(QStringLiteral("eThirdLine"));
        if (roll < 640)
            return backspace(QStringLiteral("eThirdLine"));
        if (roll < 740)
            return key();
        if (roll < 742) // rare: an access key clicks only after a 100 ms animation
            return accessKey();
        if (roll < 800)
            return click(pick(allControls));
        if (roll < 830)
            return print();
        if (roll < 845)
            return click(QStringLiteral("buClearMemo"));
        if (roll < 860)
            return close();
        if (roll < 920)
            return sentinel();
        return type(QStringLiteral("eThirdLine"), text(), place());
    }

    Event play()
    {
        const int roll = below(1000);
        if (roll < 160)
            return click(pick(allControls));
        if (roll < 300)
            return click(pick(inputControls));
        if (roll < 400)
            return type(QStringLiteral("eThirdLine"), text(), place());
        if (roll < 470)
            return type(QStringLiteral("eLSDYear"), yearText(), place());
        if (roll < 530)
            return type(QStringLiteral("eSerial"), serialText(), place());
        if (roll < 570)
            return backspace(pick(edits));
        if (roll < 620)
            return paste(pick(edits));
        if (roll < 757)
            return key();
        if (roll < 761)
            return accessKey();
        if (roll < 830)
            return click(QStringLiteral("buAdd"));
        if (roll < 855)
            return print();
        if (roll < 870)
            return click(QStringLiteral("buClearMemo"));
        if (roll < 885)
            return close();
        if (roll < 915)
            return sentinel();
        return type(QStringLiteral("eThirdLine"), text(), place());
    }

    static Event click(const QString &control)
    {
        return Event{Event::Click, control, 0, Event::AtEnd, {}, 0};
    }

    static Event close() { return Event{Event::Close, {}, 0, Event::AtEnd, {}, 0}; }

    Event sentinel()
    {
        return Event{Event::Sentinel,
                     {},
                     0,
                     Event::AtEnd,
                     QStringLiteral("clipboard sentinel %1").arg(below(1000000)),
                     0};
    }

    Event::Place place()
    {
        const int roll = below(100);
        return roll < 45 ? Event::SelectAll : roll < 80 ? Event::AtEnd : Event::AtCursor;
    }

    static Event type(const QString &edit, const QString &text, Event::Place place)
    {
        return Event{Event::Type, edit, 0, place, text, 0};
    }

    Event backspace(const QString &edit)
    {
        const int count = percent(90) ? 1 + below(3) : 4 + below(30);
        return Event{
            Event::Backspace, edit, 0, percent(50) ? Event::AtEnd : Event::AtCursor, {}, count};
    }

    Event paste(const QString &edit)
    {
        const QString pasted = percent(10) ? text(200 + below(1300)) : text();
        return Event{Event::Paste, edit, 0, place(), pasted, 0};
    }

    Event key()
    {
        static const int keys[] = {Qt::Key_Tab,   Qt::Key_Tab,     Qt::Key_Tab,     Qt::Key_Tab,
                                   Qt::Key_Tab,   Qt::Key_Backtab, Qt::Key_Backtab, Qt::Key_Backtab,
                                   Qt::Key_Left,  Qt::Key_Left,    Qt::Key_Right,   Qt::Key_Right,
                                   Qt::Key_Up,    Qt::Key_Up,      Qt::Key_Down,    Qt::Key_Down,
                                   Qt::Key_Space, Qt::Key_Space,   Qt::Key_Space,   Qt::Key_Space};
        return Event{Event::Key, {}, keys[below(int(std::size(keys)))], Event::AtEnd, {}, 0};
    }

    Event accessKey()
    {
        static const char letters[] = {'Q', 'A', 'P', 'C'};
        return Event{Event::AccessKey, {}, letters[below(4)], Event::AtEnd, {}, 0};
    }

    Event print()
    {
        static const QStringList steps = {"begin", "font", "measure", "end"};
        const int roll = below(100);
        if (roll < 40)
            return Event{Event::Print, {}, 0, Event::AtEnd, {}, 0};
        if (roll < 72)
            return Event{Event::Print, {}, 0, Event::AtEnd, pick(steps), 0};
        return Event{Event::Print, {}, 0, Event::AtEnd, QStringLiteral("draw"), 1 + below(30)};
    }

    QChar character()
    {
        const int roll = below(100);
        if (roll < 25)
            return QChar(u'0' + below(10));
        if (roll < 50)
            return QChar(u'a' + below(26));
        if (roll < 65)
            return QChar(u'A' + below(26));
        if (roll < 73)
            return QLatin1Char(' ');
        if (roll < 88)
            return punctuation.at(below(int(punctuation.size())));
        return nonAscii.at(below(int(nonAscii.size())));
    }

    QString text(int length)
    {
        QString t;
        for (int i = 0; i < length; ++i)
            t.append(character());
        return t;
    }

    QString text()
    {
        const int roll = below(100);
        const int length = roll < 6    ? 0
                           : roll < 55 ? 1 + below(3)
                           : roll < 92 ? 4 + below(17)
                                       : 40 + below(160);
        return text(length);
    }

    QString twoDigits() { return QString(QChar(u'0' + below(10))) + QChar(u'0' + below(10)); }

    QString yearText() { return percent(50) ? twoDigits() : text(); }

    QString serialText()
    {
        if (percent(50))
            return QString(QChar(u'a' + below(26)));
        if (percent(20))
            return QString(QChar(u'A' + below(26)));
        return text();
    }

    std::mt19937 m_random;
};

// The text, cursor and selection of a line edit, with the edits a user makes
// by keyboard; each says whether the edit reports a change of its text.
struct EditState
{
    QString text;
    int cursor = 0;
    int selectionStart = 0;
    int selectionLength = 0;

    // The text is the model's; cursor and selection are the edit's own.
    static EditState of(const QLineEdit *edit, const QString &text)
    {
        EditState s{text, std::clamp(edit->cursorPosition(), 0, int(text.size())), 0, 0};
        if (edit->selectionStart() >= 0) {
            s.selectionStart = std::clamp(edit->selectionStart(), 0, int(text.size()));
            s.selectionLength =
                std::clamp(edit->selectionLength(), 0, int(text.size()) - s.selectionStart);
        }
        return s;
    }

    bool removeSelection()
    {
        if (selectionLength == 0)
            return false;
        text.remove(selectionStart, selectionLength);
        cursor = selectionStart;
        selectionLength = 0;
        return true;
    }

    // Typing over a selection reports a change even when the text comes out
    // the same.
    bool type(const QString &typed)
    {
        removeSelection();
        text.insert(cursor, typed);
        cursor += int(typed.size());
        return true;
    }

    bool backspace()
    {
        if (removeSelection())
            return true;
        if (cursor == 0)
            return false;
        text.remove(--cursor, 1);
        return true;
    }

    bool deleteForward()
    {
        if (removeSelection())
            return true;
        if (cursor == text.size())
            return false;
        text.remove(cursor, 1);
        return true;
    }

    bool paste(const QString &clipboard)
    {
        return (!clipboard.isEmpty() || selectionLength > 0) && type(clipboard);
    }
};

struct Mismatch
{
    QString check;
    QString message;
};

struct Failure
{
    int event = -1; // index of the event after which the check failed; -1 for start-up
    Mismatch mismatch;
};

// Plays events on the real window and on the model side by side, and
// compares the two after every event.
class SessionRunner
{
public:
    // One answerer serves every runner: two would race for the same box.
    explicit SessionRunner(MessageBoxAnswerer &answerer, int editsCountBelow = 6)
        : m_answerer(answerer), m_editsCountBelow(editsCountBelow)
    {}

    // Starts on a fresh window, and on another after each close; stops at
    // the first difference.
    std::optional<Failure> play(const QList<Event> &events)
    {
        std::optional<Failure> failure;
        m_focus.clear();
        if (const auto mismatch = openWindow())
            failure = Failure{-1, *mismatch};
        for (int i = 0; !failure && i < events.size(); ++i) {
            m_current = i;
            if (const auto mismatch = step(events.at(i)))
                failure = Failure{i, *mismatch};
            ++m_eventsPlayed;
        }
        m_driver.reset();
        return failure;
    }

    qint64 eventsPlayed() const { return m_eventsPlayed; }
    // Where the keyboard focus was for each key event of the last play.
    const QHash<int, QString> &focus() const { return m_focus; }
    const SessionModel::Coverage &coverage() const { return m_model.coverage; }
    int windowsOpened() const { return m_windowsOpened; }

private:
    TRV61f1 *window() const { return m_driver->window(); }

    std::optional<Mismatch> openWindow()
    {
        m_driver.reset();
        m_driver = std::make_unique<WindowDriver>();
        ++m_windowsOpened;
        const SessionModel::Coverage coverage = m_model.coverage;
        m_model = SessionModel();
        m_model.coverage = coverage;
        m_model.editsCountBelow = m_editsCountBelow;
        m_model.printerLetterHeight = m_driver->printer().measuredHeight;
        m_driver->printer().whilePrinting = [this] { m_seenWhilePrinting << printingView(); };
        if (const auto mismatch = activate())
            return mismatch;
        if (const auto mismatch = controlsAreAllThere())
            return mismatch;
        return compare();
    }

    // The sessions click every control by name: the window has these 71 and
    // no other named ones.
    std::optional<Mismatch> controlsAreAllThere() const
    {
        QStringList named;
        for (const QWidget *widget : window()->findChildren<QWidget *>()) {
            if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(u"qt_"))
                named.append(widget->objectName());
        }
        named.sort();
        QStringList expected = allControls;
        expected.sort();
        if (named == expected)
            return std::nullopt;
        return Mismatch{
            QStringLiteral("controls"),
            difference(QStringLiteral("named controls"), named.join(u' '), expected.join(u' '))};
    }

    // The user works in the window, so it is the active one, as it is again
    // under a window manager once a message box has closed.
    std::optional<Mismatch> activate() const
    {
        if (QApplication::activeWindow() == window())
            return std::nullopt;
        QApplication::setActiveWindow(window());
        if (!QTest::qWaitForWindowActive(window()))
            return Mismatch{QStringLiteral("activation"), QStringLiteral("window not active")};
        return std::nullopt;
    }

    std::optional<Mismatch> step(const Event &event)
    {
        m_model.expectedBoxes.clear();
        m_model.expectedPrinterCalls.clear();
        m_model.expectedWhilePrinting.clear();
        m_seenWhilePrinting.clear();
        const qsizetype boxesBefore = m_answerer.seen().size();
        const qsizetype callsBefore = m_driver->printer().calls.size();

        if (const auto mismatch = act(event))
            return mismatch;
        // Whatever the event posted is delivered, as the event loop would.
        QCoreApplication::processEvents();

        QStringList boxes;
        for (qsizetype i = boxesBefore; i < m_answerer.seen().size(); ++i)
            boxes.append(m_answerer.seen().at(i).text);
        const QString separator = QStringLiteral(" | ");
        if (boxes != m_model.expectedBoxes)
            return Mismatch{QStringLiteral("message boxes"),
                            difference(QStringLiteral("message boxes shown"), boxes.join(separator),
                                       m_model.expectedBoxes.join(separator))};
        const QStringList calls = m_driver->printer().calls.mid(callsBefore);
        if (calls != m_model.expectedPrinterCalls)
            return Mismatch{QStringLiteral("printer calls"),
                            difference(QStringLiteral("printer calls"), calls.join(separator),
                                       m_model.expectedPrinterCalls.join(separator))};
        if (m_seenWhilePrinting != m_model.expectedWhilePrinting)
            return Mismatch{QStringLiteral("window while printing"),
                            difference(QStringLiteral("window while printing"),
                                       m_seenWhilePrinting.join(separator),
                                       m_model.expectedWhilePrinting.join(separator))};
        if (!m_model.open) {
            if (window()->isVisible())
                return Mismatch{QStringLiteral("close"),
                                QStringLiteral("the window stayed open with an empty queue")};
            return openWindow(); // the session goes on in a new window
        }
        return compare();
    }

    QString printingView() const
    {
        const auto on = [this](const char *name) {
            return m_driver->control<QPushButton>(name)->isEnabled();
        };
        return SessionModel::view(window()->cursor().shape() == Qt::BusyCursor, on("buAdd"),
                                  on("buPrint"), on("buClearMemo"));
    }

    std::optional<Mismatch> act(const Event &event)
    {
        switch (event.kind) {
        case Event::Click:
            return click(event.control);
        case Event::Key:
            return key(event.key);
        case Event::AccessKey:
            return accessKey(QChar(event.key));
        case Event::Type:
            return type(event);
        case Event::Backspace:
            return backspace(event);
        case Event::Paste:
            return paste(event);
        case Event::Print:
            m_model.printerFailingStep = event.text;
            m_model.printerFailingDraw = m_model.printerDraws + event.count;
            m_driver->printer().failingStep = m_model.printerFailingStep;
            m_driver->printer().failingDraw = m_model.printerFailingDraw;
            return click(QStringLiteral("buPrint"));
        case Event::Close: {
            const bool closed = window()->close();
            const bool expected = m_model.closeRequest();
            if (closed != expected)
                return Mismatch{QStringLiteral("close"),
                                QStringLiteral("close() gave %1 with %2 bookplates waiting")
                                    .arg(onOff(closed))
                                    .arg(m_model.plateCount())};
            return std::nullopt;
        }
        case Event::Sentinel:
            WindowDriver::setClipboardText(event.text);
            m_model.clipboard = event.text;
            return std::nullopt;
        }
        return std::nullopt;
    }

    // What a click on a control or Space on it does, by the rules.
    void pressInModel(const QString &control)
    {
        if (control.startsWith(u"rb"))
            m_model.selectRadio(control);
        else if (control.startsWith(u"bu") && m_model.buttonEnabled(control))
            m_model.press(control);
    }

    // A point of the window where a click reaches the control itself (or a
    // part of it, such as the memo's viewport), found as the window would
    // find the control under the mouse.
    std::optional<QPoint> pointOn(const QWidget *control) const
    {
        const auto reaches = [&](QPoint local) {
            const QWidget *hit = window()->childAt(control->mapTo(window(), local));
            return hit == control ||
                   (hit && control->isAncestorOf(hit) && !allControls.contains(hit->objectName()));
        };
        const QPoint centre = control->rect().center();
        if (reaches(centre))
            return control->mapTo(window(), centre);
        // Panels and some labels lie partly under other controls.
        for (int y = 1; y < control->height(); y += 3) {
            for (int x = 1; x < control->width(); x += 3) {
                if (reaches(QPoint(x, y)))
                    return control->mapTo(window(), QPoint(x, y));
            }
        }
        return std::nullopt;
    }

    std::optional<Mismatch> click(const QString &name)
    {
        const QWidget *control = m_driver->control(qPrintable(name));
        const std::optional<QPoint> at = pointOn(control);
        if (!at)
            return Mismatch{QStringLiteral("reach"),
                            QStringLiteral("no point of the window reaches %1").arg(name)};
        QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, *at);
        pressInModel(name);
        return std::nullopt;
    }

    QWidget *focusedOrWindow() const
    {
        QWidget *focused = QApplication::focusWidget();
        return focused ? focused : window();
    }

    std::optional<Mismatch> key(int key)
    {
        if (const auto mismatch = activate())
            return mismatch;
        QWidget *receiver = focusedOrWindow();
        m_focus.insert(m_current, receiver->objectName());
        auto *edit = qobject_cast<QLineEdit *>(receiver);
        std::optional<EditState> state;
        if (edit && key == Qt::Key_Space)
            state = EditState::of(edit, m_model.editText(edit->objectName()));

        QTest::keyClick(receiver, Qt::Key(key),
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);

        // Tab and the arrow keys only move the focus or the cursor.
        if (key != Qt::Key_Space)
            return std::nullopt;
        if (state) {
            if (state->type(QStringLiteral(" ")))
                m_model.editChanged(edit->objectName(), state->text);
        } else {
            pressInModel(receiver->objectName());
        }
        return std::nullopt;
    }

    std::optional<Mismatch> accessKey(QChar letter)
    {
        static const QHash<QChar, QString> buttons = {{u'Q', QStringLiteral("buQuit")},
                                                      {u'A', QStringLiteral("buAdd")},
                                                      {u'P', QStringLiteral("buPrint")},
                                                      {u'C', QStringLiteral("buClearMemo")}};
        if (const auto mismatch = activate())
            return mismatch;
        const QString name = buttons.value(letter);
        const bool enabled = m_model.buttonEnabled(name);
        QWidget *receiver = focusedOrWindow();
        m_focus.insert(m_current, receiver->objectName());

        QTest::keyClick(receiver, Qt::Key(letter.unicode()), Qt::AltModifier);

        // The access key of a disabled button does nothing, even in an edit.
        if (enabled) {
            // The access key shows the button pressed for a moment, then clicks.
            const auto *button = m_driver->control<QAbstractButton>(qPrintable(name));
            if (!QTest::qWaitFor([button] { return !button->isDown(); }))
                return Mismatch{QStringLiteral("access key"),
                                QStringLiteral("%1 stayed down after Alt+%2").arg(name, letter)};
            m_model.press(name);
        }
        return std::nullopt;
    }

    // Puts the cursor where the event says. A text grown long is replaced
    // rather than extended, to stay far below the edit's length limit.
    EditState placeCursor(QLineEdit *edit, Event::Place place)
    {
        const QString text = m_model.editText(edit->objectName());
        if (text.size() > 3000)
            place = Event::SelectAll;
        if (place == Event::SelectAll)
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        else if (place == Event::AtEnd)
            QTest::keyClick(edit, Qt::Key_End);
        return EditState::of(edit, text);
    }

    static void typeCharacter(QLineEdit *edit, QChar c)
    {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            QTest::keyClick(edit, char(c.unicode()));
        } else {
            // As a keyboard reports a letter beyond ASCII: its upper case as the key.
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
        }
    }

    std::optional<Mismatch> type(const Event &event)
    {
        auto *edit = m_driver->control<QLineEdit>(qPrintable(event.control));
        EditState state = placeCursor(edit, event.place);
        if (event.text.isEmpty() && event.place == Event::SelectAll) {
            QTest::keyClick(edit, Qt::Key_Delete);
            if (state.deleteForward())
                m_model.editChanged(event.control, state.text);
        }
        // Each key is a change of its own, and each change recomputes.
        for (const QChar c : event.text) {
            typeCharacter(edit, c);
            if (state.type(QString(c)))
                m_model.editChanged(event.control, state.text);
        }
        return std::nullopt;
    }

    std::optional<Mismatch> backspace(const Event &event)
    {
        auto *edit = m_driver->control<QLineEdit>(qPrintable(event.control));
        EditState state = placeCursor(edit, event.place);
        for (int i = 0; i < event.count; ++i) {
            QTest::keyClick(edit, Qt::Key_Backspace);
            if (state.backspace())
                m_model.editChanged(event.control, state.text);
        }
        return std::nullopt;
    }

    std::optional<Mismatch> paste(const Event &event)
    {
        auto *edit = m_driver->control<QLineEdit>(qPrintable(event.control));
        WindowDriver::setClipboardText(event.text);
        m_model.clipboard = event.text;
        EditState state = placeCursor(edit, event.place);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        if (state.paste(event.text))
            m_model.editChanged(event.control, state.text);
        return std::nullopt;
    }

    QString checkedIn(const QStringList &radios) const
    {
        QStringList checked;
        for (const QString &name : radios) {
            if (m_driver->control<QRadioButton>(qPrintable(name))->isChecked())
                checked.append(name);
        }
        return checked.join(QLatin1Char(','));
    }

    // The window against the model, every rule at once.
    std::optional<Mismatch> compare() const
    {
        const WindowDriver &d = *m_driver;
        const SessionModel &m = m_model;
        std::optional<Mismatch> first;
        const auto expect = [&first](const QString &what, const QString &actual,
                                     const QString &expected) {
            if (!first && actual != expected)
                first = Mismatch{what, difference(what, actual, expected)};
        };
        const auto caption = [&d](const char *name) { return d.caption(name); };
        const auto text = [&d](const char *name) { return d.control<QLineEdit>(name)->text(); };
        const auto enabled = [&d](const char *name) {
            return onOff(d.control<QPushButton>(name)->isEnabled());
        };

        expect(QStringLiteral("window visible"), onOff(window()->isVisible()), onOff(true));
        expect(QStringLiteral("open modal box"),
               onOff(QApplication::activeModalWidget() != nullptr), onOff(false));

        // Inputs.
        expect(QStringLiteral("eLSDYear"), text("eLSDYear"), m.year);
        expect(QStringLiteral("eSerial"), text("eSerial"), m.serial);
        expect(QStringLiteral("eThirdLine"), text("eThirdLine"), m.thirdLine);
        expect(QStringLiteral("checked month"), checkedIn(monthRadios), monthRadios.at(m.month));
        expect(QStringLiteral("checked day tens"), checkedIn(dayTensRadios),
               QStringLiteral("rbDayTens%1").arg(m.dayTens));
        expect(QStringLiteral("checked day units"), checkedIn(dayUnitsRadios),
               QStringLiteral("rbDayUnits%1").arg(m.dayUnits));
        expect(QStringLiteral("laCentury"), caption("laCentury"), QString::number(m.century));
        expect(QStringLiteral("laDay"), caption("laDay"), m.dayCaption());
        expect(QStringLiteral("paDay red"), onOff(d.panelIsRed("paDay")), onOff(!m.dayValid()));
        expect(QStringLiteral("paSerial red"), onOff(d.panelIsRed("paSerial")),
               onOff(!m.serialValid()));

        // Results: current while the data is valid, the last valid ones kept otherwise.
        expect(QStringLiteral("laIDString"), caption("laIDString"), m.idCaption());
        expect(QStringLiteral("laCheckSumValue"), caption("laCheckSumValue"), m.checkCaption());
        expect(QStringLiteral("laDebug"), caption("laDebug"), m.shownDigits);
        expect(QStringLiteral("laBookPlateFirstLine"), caption("laBookPlateFirstLine"),
               SessionModel::firstLine);
        expect(QStringLiteral("laBookPlateSecondLine"), caption("laBookPlateSecondLine"),
               m.shownSecondLine);
        expect(QStringLiteral("clipboard"), WindowDriver::clipboardText(), m.clipboard);

        // Bookplate queue.
        const auto *memo = d.control<BookplateList>("meBookPlates");
        const QString separator = QStringLiteral(" | ");
        expect(QStringLiteral("memo lines"), memo->lines().join(separator),
               m.queue.join(separator));
        expect(QStringLiteral("memo line count"), QString::number(memo->lineCount()),
               QString::number(5 * m.plateCount()));
        expect(QStringLiteral("memo within 30 lines"), onOff(memo->lineCount() <= 30), onOff(true));
        expect(QStringLiteral("memo text"), memo->toPlainText(), m.queue.join(QLatin1Char('\n')));
        expect(QStringLiteral("laPlates"), caption("laPlates"),
               SessionModel::platesCaption + QString::number(m.plateCount()));
        expect(QStringLiteral("buAdd enabled"), enabled("buAdd"), onOff(m.addEnabled));
        expect(QStringLiteral("buPrint enabled"), enabled("buPrint"), onOff(m.printEnabled));
        expect(QStringLiteral("buClearMemo enabled"), enabled("buClearMemo"),
               onOff(m.buttonEnabled(QStringLiteral("buClearMemo"))));
        expect(QStringLiteral("busy cursor"), onOff(window()->cursor().shape() == Qt::BusyCursor),
               onOff(m.printing));
        expect(QStringLiteral("buQuit down"), onOff(d.control<QPushButton>("buQuit")->isChecked()),
               onOff(m.quitDown));
        return first;
    }

    MessageBoxAnswerer &m_answerer; // carries on at every box, never ends the program
    const int m_editsCountBelow;
    std::unique_ptr<WindowDriver> m_driver;
    SessionModel m_model;
    qint64 m_eventsPlayed = 0;
    int m_windowsOpened = 0;
    int m_current = 0;
    QHash<int, QString> m_focus;
    QStringList m_seenWhilePrinting; // the window as each print of this event began
};

// Delta debugging: drops ever smaller chunks of the items while the
// candidate still fails, down to a list from which no single item can go.
// A failing candidate may be cut shorter by the test itself.
template <typename T>
QList<T> minimized(QList<T> items, const std::function<bool(QList<T> &)> &fails,
                   const QDeadlineTimer &deadline)
{
    qsizetype parts = 2;
    while (items.size() >= 2 && !deadline.hasExpired()) {
        const qsizetype chunk = (items.size() + parts - 1) / parts;
        bool reduced = false;
        for (qsizetype start = 0; start < items.size() && !reduced; start += chunk) {
            QList<T> candidate = items.mid(0, start) + items.mid(start + chunk);
            if (fails(candidate)) {
                items = candidate;
                parts = std::max<qsizetype>(parts - 1, 2);
                reduced = true;
            }
        }
        if (!reduced) {
            if (parts >= items.size())
                break;
            parts = std::min(parts * 2, items.size());
        }
    }
    return items;
}

// The shortest events found that fail the same check on fresh windows: first
// fewer events, then fewer characters in what they type or paste.
QList<Event> shrink(const QList<Event> &events, const Failure &failure,
                    MessageBoxAnswerer &answerer, int editsCountBelow, int *replays)
{
    const QDeadlineTimer deadline(std::chrono::minutes(4));
    const auto failsAlike = [&](QList<Event> &candidate) {
        ++*replays;
        const std::optional<Failure> f = SessionRunner(answerer, editsCountBelow).play(candidate);
        if (!f || f->mismatch.check != failure.mismatch.check)
            return false;
        candidate.resize(f->event + 1); // what follows the failure plays no part
        return true;
    };
    QList<Event> shortest =
        minimized<Event>(events.mid(0, failure.event + 1), failsAlike, deadline);

    for (qsizetype i = 0; i < shortest.size(); ++i) {
        if (shortest.at(i).kind != Event::Type && shortest.at(i).kind != Event::Paste)
            continue;
        const auto textFails = [&](QList<QChar> &characters) {
            QList<Event> candidate = shortest;
            candidate[i].text = QString(characters.constData(), characters.size());
            return failsAlike(candidate) && candidate.size() == shortest.size();
        };
        const QString &text = shortest.at(i).text;
        const QList<QChar> characters =
            minimized<QChar>(QList<QChar>(text.begin(), text.end()), textFails, deadline);
        shortest[i].text = QString(characters.constData(), characters.size());
    }
    return shortest;
}

QString listed(const QList<Event> &events, const QHash<int, QString> &focus = {})
{
    QString text;
    for (qsizetype i = 0; i < events.size(); ++i) {
        text += QStringLiteral("\n  %1. %2").arg(i + 1).arg(events.at(i).describe());
        if (focus.contains(int(i)))
            text += QStringLiteral(" (focus on %1)").arg(focus.value(int(i)));
    }
    return events.isEmpty() ? QStringLiteral("\n  (none: the fresh window already differs)") : text;
}

// What the run plays: the seeds and the events per session, from the
// command line or the environment, or else the defaults.
struct RunSettings
{
    quint32 firstSeed = 1;
    quint32 lastSeed = 52;
    int events = 1000;
};

// Reads "N" or "FIRST-LAST" into the settings' seed range.
bool readSeeds(const QString &text, RunSettings &settings)
{
    const QStringList bounds = text.split(u'-');
    bool firstOk = false;
    bool lastOk = false;
    const quint32 first = bounds.constFirst().toUInt(&firstOk);
    const quint32 last = bounds.size() == 2 ? bounds.constLast().toUInt(&lastOk) : first;
    if (!firstOk || (bounds.size() == 2 && !lastOk) || bounds.size() > 2 || first > last)
        return false;
    settings.firstSeed = first;
    settings.lastSeed = last;
    return true;
}

RunSettings &runSettings()
{
    static RunSettings settings;
    return settings;
}

} // namespace

class RandomSessionsTest : public QObject
{
    Q_OBJECT

private slots:
    void modelFollowsWorkedExamples_data();
    void modelFollowsWorkedExamples();
    void sessions_data();
    void sessions();
    void wrongModelIsCaughtAndShrunk();
    void initTestCase();
    void cleanupTestCase();

private:
    MessageBoxAnswerer m_answerer;
    SessionModel::Coverage m_coverage;
    qint64 m_events = 0;
    int m_sessions = 0;
    int m_windows = 0;
};

void RandomSessionsTest::modelFollowsWorkedExamples_data()
{
    addCompositionColumns();
    addWorkedExampleRows();
}

// The model's own composition against the worked examples (workedexamples.h), so that a
// session failure points at the program and not at the model.
void RandomSessionsTest::modelFollowsWorkedExamples()
{
    QFETCH(int, century);
    QFETCH(QString, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, serial);
    QFETCH(QString, checkDigits);
    QFETCH(QString, displayed);
    QFETCH(QString, clipboard);

    SessionModel model;
    model.century = century;
    model.year = year;
    model.month = month;
    model.dayTens = day / 10;
    model.dayUnits = day % 10;
    model.serial = serial;
    QVERIFY(model.allValid());
    const SessionModel::Composed composed = model.compose();
    QCOMPARE(composed.digits, checkDigits);
    QCOMPARE(QString(composed.check) + composed.id, displayed);
    QCOMPARE(composed.clipboard, clipboard);
    QCOMPARE(model.idCaption(), displayed);
}

void RandomSessionsTest::sessions_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("events");
    const RunSettings &settings = runSettings();
    for (quint32 seed = settings.firstSeed; seed <= settings.lastSeed; ++seed)
        QTest::addRow("seed %u", seed) << seed << settings.events;
}

void RandomSessionsTest::sessions()
{
    QFETCH(quint32, seed);
    QFETCH(int, events);

    const QList<Event> list = EventGenerator(seed).events(events);
    SessionRunner runner(m_answerer);
    const std::optional<Failure> failure = runner.play(list);
    m_events += runner.eventsPlayed();
    const SessionModel::Coverage &c = runner.coverage();
    m_coverage.validRecomputes += c.validRecomputes;
    m_coverage.invalidRecomputes += c.invalidRecomputes;
    m_coverage.adds += c.adds;
    m_coverage.fullQueues += c.fullQueues;
    m_coverage.editsWhileFull += c.editsWhileFull;
    m_coverage.printsDone += c.printsDone;
    m_coverage.printsFailed += c.printsFailed;
    m_coverage.closesRefused += c.closesRefused;
    m_coverage.closes += c.closes;
    m_windows += runner.windowsOpened();
    ++m_sessions;
    if (!failure)
        return;

    int replays = 0;
    const QList<Event> shortest = shrink(list, *failure, m_answerer, 6, &replays);
    SessionRunner replay(m_answerer);
    const std::optional<Failure> again = replay.play(shortest);
    const QString report =
        QStringLiteral("seed %1, after event %2 of %3 (%4): %5\n"
                       "Shortest event list found that reproduces it on a fresh window "
                       "(events: %6, replays: %7; %8):%9\n"
                       "Replay the whole session with RANDOM_SESSION_SEED=%1 "
                       "RANDOM_SESSION_EVENTS=%3, or the options -seed %1 -events %3.")
            .arg(seed)
            .arg(failure->event + 1)
            .arg(events)
            .arg(failure->event >= 0 ? list.at(failure->event).describe()
                                     : QStringLiteral("start-up"))
            .arg(failure->mismatch.message)
            .arg(shortest.size())
            .arg(replays)
            .arg(again ? again->mismatch.message : QStringLiteral("it no longer fails"))
            .arg(listed(shortest, replay.focus()));
    QFAIL(qPrintable(report));
}

// A model with a deliberate fault (a third-line edit counts only below five
// bookplates instead of six) must be caught, and its session shrunk to a
// short list that still fails the same way.
void RandomSessionsTest::wrongModelIsCaughtAndShrunk()
{
    const int faultyLimit = 5;
    std::optional<Failure> failure;
    QList<Event> list;
    for (quint32 seed = 1; !failure && seed <= 20; ++seed) {
        list = EventGenerator(seed).events(1000);
        failure = SessionRunner(m_answerer, faultyLimit).play(list);
    }
    QVERIFY2(failure, "no session noticed the faulty model");
    QCOMPARE(failure->mismatch.check, QStringLiteral("buAdd enabled"));

    int replays = 0;
    const QList<Event> shortest = shrink(list, *failure, m_answerer, faultyLimit, &replays);
    // Five times an edit and Add, then the edit that the faulty model ignores.
    QVERIFY2(shortest.size() >= 11 && shortest.size() <= 16, qPrintable(listed(shortest)));
    const std::optional<Failure> again = SessionRunner(m_answerer, faultyLimit).play(shortest);
    QVERIFY(again);
    QCOMPARE(again->event, int(shortest.size()) - 1);
    QCOMPARE(again->mismatch.check, failure->mismatch.check);
    // The same events agree with the right model.
    QVERIFY(!SessionRunner(m_answerer).play(shortest));
}

QtMessageHandler qtestHandler = nullptr;

// The offscreen platform warns at every message box it shows; sessions show
// thousands, and the warning says nothing about the program.
void withoutSizeHintWarnings(QtMsgType type, const QMessageLogContext &context,
                             const QString &message)
{
    if (type == QtWarningMsg && message == u"This plugin does not support propagateSizeHints()")
        return;
    qtestHandler(type, context, message);
}

void RandomSessionsTest::initTestCase()
{
    qtestHandler = qInstallMessageHandler(withoutSizeHintWarnings);
}

void RandomSessionsTest::cleanupTestCase()
{
    qInstallMessageHandler(qtestHandler);
    const SessionModel::Coverage &c = m_coverage;
    qInfo("%lld events played in %d sessions, on %d windows", m_events, m_sessions, m_windows);
    qInfo("recomputes %d valid, %d invalid; %d adds, %d full queues, %d third-line edits while "
          "full; prints %d done, %d failed; closes %d refused, %d done",
          c.validRecomputes, c.invalidRecomputes, c.adds, c.fullQueues, c.editsWhileFull,
          c.printsDone, c.printsFailed, c.closesRefused, c.closes);
}

// Takes -seed N or -seeds FIRST-LAST, and -events N (or RANDOM_SESSION_SEED
// and RANDOM_SESSION_EVENTS) to choose the sessions; hands the rest to Qt Test.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH

    // Sessions close the window hundreds of times, and each close syncs the
    // settings file to disk, which they do not check: their settings folders
    // go to memory where the system has a shared-memory file system.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable() && !qEnvironmentVariableIsSet("TMPDIR"))
        qputenv("TMPDIR", "/dev/shm");

    RunSettings &settings = runSettings();
    bool ok = true;
    if (qEnvironmentVariableIsSet("RANDOM_SESSION_SEED"))
        ok = readSeeds(qEnvironmentVariable("RANDOM_SESSION_SEED"), settings);
    if (ok && qEnvironmentVariableIsSet("RANDOM_SESSION_EVENTS"))
        settings.events = qEnvironmentVariableIntValue("RANDOM_SESSION_EVENTS", &ok);
    QStringList arguments;
    const QStringList given = QCoreApplication::arguments();
    for (qsizetype i = 0; ok && i < given.size(); ++i) {
        const bool valueFollows = i + 1 < given.size();
        if ((given.at(i) == u"-seed" || given.at(i) == u"-seeds") && valueFollows)
            ok = readSeeds(given.at(++i), settings);
        else if (given.at(i) == u"-events" && valueFollows)
            settings.events = given.at(++i).toInt(&ok);
        else
            arguments.append(given.at(i));
    }
    if (!ok || settings.events < 0) {
        qCritical(
            "seeds are a whole number or a range FIRST-LAST, and an event count a whole number");
        return 2;
    }

    RandomSessionsTest test;
    return QTest::qExec(&test, arguments);
}

#include "tst_randomsessions.moc"
