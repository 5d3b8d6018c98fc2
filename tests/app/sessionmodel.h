#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

// What the main window should show, worked out from the user's inputs by the
// window's rules written out a second time here, so that a random session can
// compare the real window with it after every event. It shares no code with
// the program: where the two disagree, one of them misreads the rules.
class SessionModel
{
public:
    static inline const QString firstLine = QStringLiteral("From the library of Quorbin");
    static inline const QString prefix = QStringLiteral("Catalog ID: LMV318-");
    static inline const QString invalidText = QStringLiteral("Some data invalid");
    static inline const QString platesCaption = QStringLiteral("Bookplates waiting for printing: ");
    static inline const QString printWarning =
        QStringLiteral("Implementation crude so far. Do not put more than a page's worth of lines "
                       "on memo before printing!");
    static inline const QString closeRefusal =
        QStringLiteral("There's something in the print buffer. Print it, or click \"Clear Memo\", "
                       "and then you will be able to quit.");
    static inline const QString printerFailure = QStringLiteral("paper jam");

    // The check character is the check number modulo 47 in this alphabet.
    static inline const QString checkAlphabet =
        QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ");

    struct Composed
    {
        QString digits;    // the nine digits the check character is computed from
        QChar check;       // the check character
        QString id;        // the book ID without the check character, with its dash
        QString clipboard; // check character and ID without the dash
    };

    // A third-line edit counts while fewer bookplates than this wait. The test
    // lowers it on purpose to show that a wrong model is caught and shrunk.
    int editsCountBelow = 6;

    // Inputs, as start-up leaves them.
    int century = 20;
    QString year = QStringLiteral("12");
    int month = 0;
    int dayTens = 0;
    int dayUnits = 1;
    QString serial = QStringLiteral("a");
    QString thirdLine = QStringLiteral("Change this to enable \"Add\"");

    // Bookplate queue and buttons.
    bool thirdLineEdited = false;
    bool addEnabled = false;
    bool printEnabled = false;
    bool quitDown = false;
    bool open = true;
    // A print is under way: the ID selection works on, the queue's buttons
    // are off and the cursor is busy.
    bool printing = false;
    QStringList queue;

    // What the last valid recompute published and the clipboard now holds.
    QString shownDigits;
    QString shownSecondLine;
    QString clipboard;

    // The test's printer: how it is set to fail and how often it has drawn.
    int printerLetterHeight = 135;
    QString printerFailingStep;
    int printerFailingDraw = 1;
    int printerDraws = 0;

    // How much of the rules a session has reached, to tune the generator by.
    struct Coverage
    {
        int validRecomputes = 0;
        int invalidRecomputes = 0;
        int adds = 0;
        int fullQueues = 0;
        int editsWhileFull = 0;
        int printsDone = 0;
        int printsFailed = 0;
        int closesRefused = 0;
        int closes = 0;
    } coverage;

    // What the current event should have shown and sent to the printer.
    QStringList expectedBoxes;
    QStringList expectedPrinterCalls;
    QStringList expectedWhilePrinting; // view() as each print began

    // What a print shows of the window, in one line to compare.
    static QString view(bool busyCursor, bool add, bool print, bool clearMemo)
    {
        const auto onOff = [](bool on) {
            return on ? QStringLiteral("on") : QStringLiteral("off");
        };
        return QStringLiteral("busy cursor %1, buAdd %2, buPrint %3, buClearMemo %4")
            .arg(onOff(busyCursor), onOff(add), onOff(print), onOff(clearMemo));
    }

    SessionModel() { recompute(); }

    int plateCount() const { return int(queue.size() / 5); }

    bool yearValid() const
    {
        return year.size() == 2 && isDigit(year.at(0)) && isDigit(year.at(1));
    }
    int day() const { return 10 * dayTens + dayUnits; }
    bool dayValid() const { return day() != 0; }
    QString dayCaption() const
    {
        return dayValid() ? QString::number(day()) : QStringLiteral("99");
    }
    bool serialValid() const
    {
        return serial.size() == 1 && serial.at(0) >= QLatin1Char('a') &&
               serial.at(0) <= QLatin1Char('z');
    }
    bool allValid() const { return yearValid() && dayValid() && serialValid(); }

    // Only meaningful while allValid().
    Composed compose() const
    {
        const int centuryDigit = century - 15;
        const int yearNumber = 10 * digitValue(year.at(0)) + digitValue(year.at(1));
        const int serialNumber = serial.at(0).unicode() - 'a';
        const quint32 number = quint32(centuryDigit) * 100000000u + quint32(yearNumber) * 1000000u +
                               quint32(month) * 10000u + quint32(day()) * 100u +
                               quint32(serialNumber);
        Composed c;
        c.digits = QStringLiteral("%1").arg(number, 9, 10, QLatin1Char('0'));
        c.check = checkAlphabet.at(qsizetype(number % quint32(checkAlphabet.size())));
        const QChar centuryLetter(u'a' + centuryDigit);
        const QChar monthCode = month < 9 ? QChar(u'1' + month) : QChar(u'a' + (month - 9));
        const QString dayDigits = QStringLiteral("%1").arg(day(), 2, 10, QLatin1Char('0'));
        const QString rest = year + monthCode + dayDigits + serial;
        c.id = centuryLetter + QStringLiteral("-") + rest;
        c.clipboard = QString(c.check) + centuryLetter + rest;
        return c;
    }

    QString idCaption() const
    {
        if (!allValid())
            return invalidText;
        const Composed c = compose();
        return QString(c.check) + c.id;
    }
    QString checkCaption() const
    {
        return allValid() ? QString(compose().check) : QStringLiteral("-");
    }

    // Event handlers, as the rules describe them.

    void stepCentury(int step)
    {
        century = std::clamp(century + step, 15, 24);
        recompute();
    }

    void selectMonth(int index)
    {
        if (index == month)
            return; // a click on the checked button changes nothing
        month = index;
        recompute();
    }

    void selectDayTens(int tens)
    {
        if (tens == dayTens)
            return;
        dayTens = tens;
        recompute();
    }

    void selectDayUnits(int units)
    {
        if (units == dayUnits)
            return;
        dayUnits = units;
        recompute();
    }

    // One change of an edit's text, as the edit reports it.
    void editChanged(const QString &edit, const QString &text)
    {
        if (edit == u"eLSDYear") {
            year = text;
        } else if (edit == u"eSerial") {
            serial = text;
        } else {
            thirdLine = text;
            if (plateCount() < editsCountBelow)
                thirdLineEdited = true;
            else
                ++coverage.editsWhileFull;
        }
        recompute();
    }

    QString editText(const QString &edit) const
    {
        if (edit == u"eLSDYear")
            return year;
        if (edit == u"eSerial")
            return serial;
        return thirdLine;
    }

    // A serial button writes its letter; the same letter again is no change.
    void serialButton(QChar letter)
    {
        if (serial != QString(letter))
            editChanged(QStringLiteral("eSerial"), QString(letter));
    }

    void add()
    {
        if (!addEnabled)
            return;
        queue << firstLine << shownSecondLine << thirdLine << QString() << QString();
        printEnabled = true;
        thirdLineEdited = false;
        addEnabled = false;
        ++coverage.adds;
        if (plateCount() == 6)
            ++coverage.fullQueues;
    }

    void clearMemo()
    {
        queue.clear();
        printEnabled = false;
    }

    void print()
    {
        if (!printEnabled)
            return;
        expectedBoxes << printWarning;
        printing = true;
        expectedWhilePrinting << view(printing, buttonEnabled(QStringLiteral("buAdd")),
                                      buttonEnabled(QStringLiteral("buPrint")),
                                      buttonEnabled(QStringLiteral("buClearMemo")));
        printing = false;
        const auto step = [this](const QString &call, bool fails) {
            expectedPrinterCalls << call;
            return !fails;
        };
        const QString &failing = printerFailingStep;
        bool drawn = step(QStringLiteral("begin"), failing == u"begin") &&
                     step(QStringLiteral("font 14"), failing == u"font") &&
                     step(QStringLiteral("measure I"), failing == u"measure");
        if (drawn) {
            // Line height is the letter height times 1.2, rounded; three of
            // them make the top margin; one page takes at most 28 lines.
            const int lineHeight = int(std::lround(std::abs(printerLetterHeight) * 1.2));
            const int lines = std::min(int(queue.size()), 28);
            for (int line = 0; line < lines && drawn; ++line) {
                ++printerDraws;
                drawn = step(QStringLiteral("draw 250 %1 %2")
                                 .arg((3 + line) * lineHeight)
                                 .arg(queue.at(line)),
                             failing == u"draw" && printerDraws == printerFailingDraw);
            }
        }
        // The document is ended also after a failure.
        const bool ended = step(QStringLiteral("end"), failing == u"end");
        if (!drawn || !ended) {
            expectedBoxes << printerFailure; // the user carries on; nothing changes
            ++coverage.printsFailed;
            return;
        }
        queue.clear();
        ++coverage.printsDone;
    }

    // True when the window closes.
    bool closeRequest()
    {
        if (!queue.isEmpty()) {
            expectedBoxes << closeRefusal;
            ++coverage.closesRefused;
            return false;
        }
        open = false;
        ++coverage.closes;
        return true;
    }

    // A click on a button (by mouse, Space or its access key); disabled
    // buttons do nothing.
    void press(const QString &button)
    {
        if (button == u"buQuit") {
            quitDown = !quitDown;
            closeRequest();
        } else if (button == u"buCentUp") {
            stepCentury(+1);
        } else if (button == u"buCentDown") {
            stepCentury(-1);
        } else if (button == u"buAdd") {
            add();
        } else if (button == u"buPrint") {
            print();
        } else if (button == u"buClearMemo") {
            clearMemo();
        } else {
            // The buttons named buY1 to buY3 write x, w and v.
            static const QStringList serialButtons = {
                QStringLiteral("buA"),  QStringLiteral("buB"),  QStringLiteral("buC"),
                QStringLiteral("buD"),  QStringLiteral("buE"),  QStringLiteral("buY3"),
                QStringLiteral("buY2"), QStringLiteral("buY1"), QStringLiteral("buY"),
                QStringLiteral("buZ")};
            static const QString letters = QStringLiteral("abcdevwxyz");
            const qsizetype index = serialButtons.indexOf(button);
            if (index >= 0)
                serialButton(letters.at(index));
        }
    }

    // A click on a radio button (by mouse or Space).
    void selectRadio(const QString &radio)
    {
        static const QStringList months = {
            QStringLiteral("rbJan"), QStringLiteral("rbFeb"), QStringLiteral("rbMar"),
            QStringLiteral("rbApr"), QStringLiteral("rbMay"), QStringLiteral("rbJun"),
            QStringLiteral("rbJly"), QStringLiteral("rbAug"), QStringLiteral("rbSep"),
            QStringLiteral("rbOct"), QStringLiteral("rbNov"), QStringLiteral("rbDec")};
        if (months.contains(radio))
            selectMonth(int(months.indexOf(radio)));
        else if (radio.startsWith(u"rbDayTens"))
            selectDayTens(radio.back().digitValue());
        else if (radio.startsWith(u"rbDayUnits"))
            selectDayUnits(radio.back().digitValue());
    }

    bool buttonEnabled(const QString &button) const
    {
        if (printing && (button == u"buAdd" || button == u"buPrint" || button == u"buClearMemo"))
            return false;
        if (button == u"buAdd")
            return addEnabled;
        if (button == u"buPrint")
            return printEnabled;
        return true;
    }

private:
    static bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
    static int digitValue(QChar c) { return c.unicode() - '0'; }

    // Each input change ends here. Invalid data disables Add and publishes
    // nothing but the invalid captions; valid data publishes everything and
    // brings Add back if the third line was edited since the last Add.
    void recompute()
    {
        if (!allValid()) {
            addEnabled = false;
            ++coverage.invalidRecomputes;
            return;
        }
        ++coverage.validRecomputes;
        if (thirdLineEdited)
            addEnabled = true;
        const Composed c = compose();
        shownDigits = c.digits;
        shownSecondLine = prefix + c.check + c.id;
        clipboard = c.clipboard;
    }
};
