#include "app/rv61u1.h"

#include "app/accesskeyguard.h"
#include "app/clipboardcopy.h"
#include "app/fittedfont.h"
#include "app/placedmessagebox.h"
#include "app/radiogroupkeyboard.h"
#include "app/windowplace.h"
#include "bookid/bookid.h"
#include "bookid/inputchecks.h"
#include "bookplates/bookplatelines.h"
#include "bookplates/bookplatequeue.h"
#include "bookplates/printrun.h"
#include "settings/inifile.h"
#include "settings/programsettings.h"
#include "settings/settingsfolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <utility>

TRV61f1 *RV61f1 = nullptr;

namespace {

const QString platesWaitingCaption = QStringLiteral("Bookplates waiting for printing: ");

// Labels size themselves to their one-line text, as the layout expects.
// Most recomputes leave most captions as they were: those cost nothing.
void setCaption(QLabel *label, const QString &text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    label->adjustSize();
}

// An invalid input shows as a red panel; its children take the colour.
void showPanelValid(QFrame *panel, bool valid)
{
    QPalette palette = panel->parentWidget()->palette();
    if (!valid)
        palette.setColor(QPalette::Window, Qt::red);
    panel->setPalette(palette);
    panel->setAutoFillBackground(!valid);
}

// Shows a modal box with one text and an OK button, titled like the program.
void showMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

template <std::size_t N> int checkedIndex(const std::array<QRadioButton *, N> &group)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (group[i]->isChecked())
            return int(i);
    }
    return -1;
}

} // namespace

TRV61f1::TRV61f1(Environment environment, QWidget *parent)
    : QWidget(parent), m_environment(std::move(environment))
{
    // Start-up may already reach the window through the program's reference.
    RV61f1 = this;
    setupUi(this);
    // The whole program's font, fitted to this form's captions, and kept so.
    new FittedFont(*this, {laCheckSumValue});
    m_clipboard = new ClipboardCopy(*this, ClipboardCopy::platformNeedsFocus());
    // "Some data invalid" may reach a little over the list's edge: it must
    // stay readable on top of it.
    laIDString->raise();
    bindEvents();
    FormCreate();
}

TRV61f1::~TRV61f1()
{
    if (RV61f1 == this)
        RV61f1 = nullptr;
}

void TRV61f1::bindEvents()
{
    connect(buQuit, &QPushButton::toggled, this, &TRV61f1::buQuitChange);
    connect(buCentUp, &QPushButton::clicked, this, &TRV61f1::buCentUpClick);
    connect(buCentDown, &QPushButton::clicked, this, &TRV61f1::buCentDownClick);
    connect(eLSDYear, &QLineEdit::textChanged, this, &TRV61f1::eLSDYearChange);
    for (QRadioButton *button : monthButtons())
        connect(button, &QRadioButton::toggled, this, &TRV61f1::rbMonthChange);
    for (QRadioButton *button : dayTensButtons())
        connect(button, &QRadioButton::toggled, this, &TRV61f1::rbDayChange);
    for (QRadioButton *button : dayUnitsButtons())
        connect(button, &QRadioButton::toggled, this, &TRV61f1::rbDayChange);
    connect(buA, &QPushButton::clicked, this, &TRV61f1::buAClick);
    connect(buB, &QPushButton::clicked, this, &TRV61f1::buBClick);
    connect(buC, &QPushButton::clicked, this, &TRV61f1::buCClick);
    connect(buD, &QPushButton::clicked, this, &TRV61f1::buDClick);
    connect(buE, &QPushButton::clicked, this, &TRV61f1::buEClick);
    connect(buY3, &QPushButton::clicked, this, &TRV61f1::buVClick);
    connect(buY2, &QPushButton::clicked, this, &TRV61f1::buWClick);
    connect(buY1, &QPushButton::clicked, this, &TRV61f1::buXClick);
    connect(buY, &QPushButton::clicked, this, &TRV61f1::buYClick);
    connect(buZ, &QPushButton::clicked, this, &TRV61f1::buZClick);
    connect(eSerial, &QLineEdit::textChanged, this, &TRV61f1::eSerialChange);
    connect(eThirdLine, &QLineEdit::textChanged, this, &TRV61f1::eThirdLineChange);
    connect(buAdd, &QPushButton::clicked, this, &TRV61f1::buAddClick);
    connect(buClearMemo, &QPushButton::clicked, this, &TRV61f1::buClearMemoClick);
    connect(buPrint, &QPushButton::clicked, this, &TRV61f1::buPrintClick);

    // The tab order within each panel gives the arrow-key order of its group.
    for (const QFrame *panel : {paMonths, paDayTens, paDaysUnits}) {
        QList<QRadioButton *> inTabOrder;
        for (QWidget *w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
            // A panel may hold other controls, such as the day's label.
            auto *button = qobject_cast<QRadioButton *>(w);
            if (button && button->parentWidget() == panel)
                inTabOrder.append(button);
        }
        new RadioGroupKeyboard(inTabOrder, this);
    }
    new AccessKeyGuard(this);
}

void TRV61f1::FormCreate()
{
    sCharsAvailForCS = checkAlphabet;
    bCharsAvailForCS = quint8(sCharsAvailForCS.size());
    meBookPlates->clearLines();
    bCountPlates = 0;
    showPlateCount();
    eSerial->setText(QStringLiteral("a"));
    CheckSerialValid();
    rbJan->setChecked(true);
    bMonth = 0;
    rbDayTens0->setChecked(true);
    rbDayUnits1->setChecked(true);
    EvalDaysRBs();
    QCoreApplication::setApplicationName(
        QStringLiteral("RV61- Checksums for book collection Book IDs"));
    setWindowTitle(QStringLiteral("RV61, from %1, version: 29Sept12").arg(RV61_MAKER_SITE));
    // The settings are read here, before the steps below give the century,
    // the year, the third line and the buttons their values at start: a
    // setting for one of those takes effect only where its step stands.
    ConsultIniFile();
    boSomethingInPrintBuffer = false;
    // Until the first recompute, a note stands where the ID goes.
    const BookplateLines preview = BookplateLines::of(
        sBookPlateFirst, sPrefixForUniqueID, QStringLiteral(" TO BE ADDED"), eThirdLine->text());
    setCaption(laBookPlateFirstLine, preview.owner);
    setCaption(laBookPlateSecondLine, preview.catalogueId);
    bCentury = 20;
    setCaption(laCentury, QString::number(bCentury));
    laCheckSumValue->setText(QStringLiteral("-"));
    sIDString = QStringLiteral("Not yet determined");
    setCaption(laIDString, sIDString);
    eLSDYear->setText(QStringLiteral("12"));
    boLSDYearValid = true;
    eThirdLine->setText(QStringLiteral("Change this to enable \"Add\""));
    buAdd->setEnabled(false);
    boThirdLineChanged = false;
    buPrint->setEnabled(false);
    UpdateIDString();
}

void TRV61f1::ConsultIniFile()
{
    IniFile iniFile;
    // A file that cannot be read leaves every setting at its default, so
    // that the window still opens fully set up.
    const bool read = iniFile.open(settingsPath());
    m_settingsUnread = !read;
    applySettings(
        ProgramSettings::readFrom(iniFile).withSizeThatMakesAWindow(screen()->virtualSize()));
    // Only once the window is placed, and with no parent: a box on the
    // window would make its native window early, which under a window
    // manager places it by its client area, not by its frame as any other
    // start does.
    if (!read)
        showMessage(nullptr, iniFile.errorString());
}

void TRV61f1::applySettings(const ProgramSettings &settings)
{
    iWinLeft = settings.left;
    iWinTop = settings.top;
    iWinWidth = settings.width;
    iWinHeight = settings.height;
    // Position and size go through move() and resize(), the same measure that
    // pos() and size() give back at close, so the window does not creep.
    move(iWinLeft, iWinTop);
    resize(iWinWidth, iWinHeight);
    sBookPlateFirst = settings.firstLine;
    sPrefixForUniqueID = settings.prefixSecondLine;
}

QString TRV61f1::settingsPath() const
{
    return SettingsFolder::fileIn(m_environment.settingsFolder());
}

void TRV61f1::closeEvent(QCloseEvent *event)
{
    // Held until the print has ended, whose outcome decides what the guard
    // says: the queue may still wait, or be printed.
    if (boPrinting) {
        boCloseHeld = true;
        event->ignore();
        return;
    }
    bool CanClose = true;
    FormCloseQuery(CanClose);
    event->setAccepted(CanClose && FormClose());
}

void TRV61f1::FormCloseQuery(bool &CanClose)
{
    CanClose = !boSomethingInPrintBuffer;
    if (!CanClose) {
        showPlacedMessage(
            QStringLiteral("There's something in the print buffer. Print it, or click "
                           "\"Clear Memo\", and then you will be able to quit."));
    }
}

// A modal box with an OK button, its corner just inside the window's.
void TRV61f1::showPlacedMessage(const QString &text)
{
    PlacedMessageBox box(text, pos() + QPoint(10, 60), this);
    box.exec();
}

// Writes the settings. False when they could not be written and the user
// chose to keep the window open; the next close tries again.
bool TRV61f1::FormClose()
{
    // An installed copy's folder is made by its first close.
    const QString folderFailure = SettingsFolder::create(m_environment.settingsFolder());
    if (!folderFailure.isEmpty())
        return userEndsProgramAfter(
            QStringLiteral("Cannot write the settings file \"%1\": %2")
                .arg(QDir::toNativeSeparators(settingsPath()), folderFailure));
    IniFile iniFile;
    if (!iniFile.open(settingsPath()))
        return userEndsProgramAfter(iniFile.errorString());
    ProgramSettings settings = collectSettings();
    // What start-up could not read this run never knew: the file's own
    // texts go back, never the defaults that stood in for them.
    if (m_settingsUnread) {
        const ProgramSettings inFile = ProgramSettings::readFrom(iniFile);
        settings.firstLine = inFile.firstLine;
        settings.prefixSecondLine = inFile.prefixSecondLine;
    }
    return settings.writeTo(iniFile) || userEndsProgramAfter(iniFile.errorString());
}

ProgramSettings TRV61f1::collectSettings()
{
    const QPoint place = WindowPlace::atClose(*this, {iWinLeft, iWinTop});
    iWinLeft = place.x();
    iWinTop = place.y();
    iWinWidth = width();
    iWinHeight = height();
    ProgramSettings settings;
    settings.left = iWinLeft;
    settings.top = iWinTop;
    settings.width = iWinWidth;
    settings.height = iWinHeight;
    settings.firstLine = sBookPlateFirst;
    settings.prefixSecondLine = sPrefixForUniqueID;
    return settings;
}

// Reports an error and lets the user carry on or end the program. Carrying on
// is the default and what Escape does, so ending is always a deliberate choice.
bool TRV61f1::userEndsProgramAfter(const QString &error)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), error,
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    QPushButton *carryOn = box.addButton(QStringLiteral("Carry on"), QMessageBox::RejectRole);
    QPushButton *endProgram =
        box.addButton(QStringLiteral("End program"), QMessageBox::DestructiveRole);
    box.setDefaultButton(carryOn);
    box.setEscapeButton(carryOn);
    box.exec();
    return box.clickedButton() == endProgram;
}

// Every flip of the toggle, down or up, is a close request.
void TRV61f1::buQuitChange()
{
    close();
}

void TRV61f1::buCentUpClick()
{
    if (bCentury < 24)
        ++bCentury;
    setCaption(laCentury, QString::number(bCentury));
    UpdateIDString();
}

void TRV61f1::buCentDownClick()
{
    if (bCentury > 15)
        --bCentury;
    setCaption(laCentury, QString::number(bCentury));
    UpdateIDString();
}

void TRV61f1::eLSDYearChange()
{
    boLSDYearValid = isValidYearText(eLSDYear->text());
    UpdateIDString();
}

void TRV61f1::rbMonthChange()
{
    bMonth = quint8(checkedIndex(monthButtons()));
    UpdateIDString();
}

void TRV61f1::rbDayChange()
{
    EvalDaysRBs();
}

void TRV61f1::eSerialChange()
{
    CheckSerialValid();
    UpdateIDString();
}

// Each serial button sets the edit, whose change event checks and recomputes;
// setting the letter it already holds changes nothing, so nothing recomputes.
void TRV61f1::buAClick()
{
    eSerial->setText(QStringLiteral("a"));
}
void TRV61f1::buBClick()
{
    eSerial->setText(QStringLiteral("b"));
}
void TRV61f1::buCClick()
{
    eSerial->setText(QStringLiteral("c"));
}
void TRV61f1::buDClick()
{
    eSerial->setText(QStringLiteral("d"));
}
void TRV61f1::buEClick()
{
    eSerial->setText(QStringLiteral("e"));
}
void TRV61f1::buVClick()
{
    eSerial->setText(QStringLiteral("v"));
}
void TRV61f1::buWClick()
{
    eSerial->setText(QStringLiteral("w"));
}
void TRV61f1::buXClick()
{
    eSerial->setText(QStringLiteral("x"));
}
void TRV61f1::buYClick()
{
    eSerial->setText(QStringLiteral("y"));
}
void TRV61f1::buZClick()
{
    eSerial->setText(QStringLiteral("z"));
}

void TRV61f1::eThirdLineChange()
{
    if (bCountPlates < BookplateQueue::maxWaiting)
        boThirdLineChanged = true;
    UpdateIDString();
}

void TRV61f1::buAddClick()
{
    const QStringList plate = BookplateQueue::linesOf(
        laBookPlateFirstLine->text(), laBookPlateSecondLine->text(), eThirdLine->text());
    for (const QString &line : plate)
        meBookPlates->appendLine(line);
    buPrint->setEnabled(true);
    boSomethingInPrintBuffer = true;
    ++bCountPlates;
    showPlateCount();
    boThirdLineChanged = false;
    buAdd->setEnabled(false);
}

void TRV61f1::buClearMemoClick()
{
    emptyQueue();
    buPrint->setEnabled(false);
}

// The queue is emptied only once the printer has taken the whole document; a
// failed print leaves everything as it was, so the user can try again.
void TRV61f1::buPrintClick()
{
    showMessage(this, QStringLiteral("Implementation crude so far. Do not put more than a page's "
                                     "worth of lines on memo before printing!"));
    // The box handles events: a click of Clear memo already under way (Alt+P
    // and Alt+C typed together) may have turned Print off meanwhile, and a
    // print now would print a page nobody asked for.
    if (!buPrint->isEnabled())
        return;

    const PrintResult result = printWhileBusy();
    if (result.ok) {
        emptyQueue();
        // The job was sent, but may wait rather than print: the user is told.
        if (!result.note.isEmpty())
            showPlacedMessage(result.note);
    } else if (userEndsProgramAfter(result.errorMessage)) {
        QCoreApplication::exit();
        return;
    }
    if (std::exchange(boCloseHeld, false))
        close();
}

// The window stays live while the printer is waited for: the ID selection
// goes on working, but nothing that changes the queue or prints it again.
PrintResult TRV61f1::printWhileBusy()
{
    // A disabled button loses the focus to the next control; it gets it back
    // afterwards unless the user has put it elsewhere meanwhile.
    const QPointer<QWidget> focused = focusWidget();
    boPrinting = true;
    showPrinting();
    const QPointer<QWidget> movedTo = focusWidget();
    const std::unique_ptr<PrintTarget> printer = m_environment.newPrintTarget();
    const PrintResult result = printLines(*printer, meBookPlates->lines());
    boPrinting = false;
    showPrinting();
    if (focused && focused != movedTo && focusWidget() == movedTo)
        focused->setFocus();
    return result;
}

// Print was enabled to be clicked, and a print leaves it so whatever its
// outcome; Add takes the state the recompute gives it.
void TRV61f1::showPrinting()
{
    if (boPrinting)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    buPrint->setEnabled(!boPrinting);
    buClearMemo->setEnabled(!boPrinting);
    buAdd->setEnabled(!boPrinting && boThirdLineChanged && bookIdDataValid());
}

void TRV61f1::emptyQueue()
{
    meBookPlates->clearLines();
    boSomethingInPrintBuffer = false;
    bCountPlates = 0;
    showPlateCount();
}

void TRV61f1::showPlateCount()
{
    setCaption(laPlates, platesWaitingCaption + QString::number(bCountPlates));
}

void TRV61f1::UpdateIDString()
{
    sCheckSum = QStringLiteral("-");
    if (!bookIdDataValid()) {
        buAdd->setEnabled(false);
        setCaption(laIDString, QStringLiteral("Some data invalid"));
    } else {
        // The count never decides alone: the flag is set only while fewer wait.
        // A print under way keeps Add off until it ends.
        if (boThirdLineChanged && bCountPlates <= BookplateQueue::maxWaiting && !boPrinting)
            buAdd->setEnabled(true);
        const BookIdInputs inputs{bCentury, eLSDYear->text(), bMonth, bDay, eSerial->text()};
        const BookId id = composeBookId(inputs, sCharsAvailForCS, bCharsAvailForCS);
        sIDString = id.idString;
        setCaption(laDebug, id.checkDigits);
        sCheckSum = id.checkCharacter;
        setCaption(laIDString, sCheckSum + sIDString);
        setCaption(laBookPlateSecondLine,
                   BookplateLines::of(sBookPlateFirst, sPrefixForUniqueID, sCheckSum + sIDString,
                                      eThirdLine->text())
                       .catalogueId);
        m_clipboard->copy(id.clipboardText());
    }
    laCheckSumValue->setText(sCheckSum);
}

bool TRV61f1::bookIdDataValid() const
{
    return boLSDYearValid && boDayOK && boSerialValid;
}

void TRV61f1::EvalDaysRBs()
{
    bDay = dayOfMonth(checkedIndex(dayTensButtons()), checkedIndex(dayUnitsButtons()));
    boDayOK = bDay != invalidDay;
    showPanelValid(paDay, boDayOK);
    setCaption(laDay, QString::number(bDay));
    UpdateIDString();
}

void TRV61f1::CheckSerialValid()
{
    boSerialValid = isValidSerialText(eSerial->text());
    showPanelValid(paSerial, boSerialValid);
}

std::array<QRadioButton *, 12> TRV61f1::monthButtons() const
{
    return {rbJan, rbFeb, rbMar, rbApr, rbMay, rbJun, rbJly, rbAug, rbSep, rbOct, rbNov, rbDec};
}

std::array<QRadioButton *, 4> TRV61f1::dayTensButtons() const
{
    return {rbDayTens0, rbDayTens1, rbDayTens2, rbDayTens3};
}

std::array<QRadioButton *, 10> TRV61f1::dayUnitsButtons() const
{
    return {rbDayUnits0, rbDayUnits1, rbDayUnits2, rbDayUnits3, rbDayUnits4,
            rbDayUnits5, rbDayUnits6, rbDayUnits7, rbDayUnits8, rbDayUnits9};
}
