#pragma once

#include "ui_rv61u1.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class ClipboardCopy;
class PrintTarget;
struct PrintResult;

struct ProgramSettings;
class QCloseEvent;
class QFrame;
class QLabel;

// The main window: its controls, the state of the whole program and the
// handlers of every user event.
class TRV61f1 : public QWidget, private Ui::TRV61f1
{
    Q_OBJECT

public:
    // What the window reaches outside itself: the program hands it its
    // settings folder and the default CUPS printer (see main.cpp); tests
    // supply their own.
    struct Environment
    {
        std::function<QString()> settingsFolder;
        std::function<std::unique_ptr<PrintTarget>()> newPrintTarget;
    };

    explicit TRV61f1(Environment environment, QWidget *parent = nullptr);
    ~TRV61f1() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void bindEvents();
    void FormCreate();
    void FormCloseQuery(bool &CanClose);
    bool FormClose();
    void buQuitChange();

    // Book ID inputs
    void buCentUpClick();
    void buCentDownClick();
    void eLSDYearChange();
    void rbMonthChange();
    void rbDayChange();
    void eSerialChange();
    void buAClick();
    void buBClick();
    void buCClick();
    void buDClick();
    void buEClick();
    void buVClick();
    void buWClick();
    void buXClick();
    void buYClick();
    void buZClick();

    // Bookplates
    void eThirdLineChange();
    void buAddClick();
    void buClearMemoClick();
    void buPrintClick();
    PrintResult printWhileBusy();
    void showPrinting();
    void showPlateCount();
    void emptyQueue();

    void ConsultIniFile();
    void applySettings(const ProgramSettings &settings);
    ProgramSettings collectSettings();
    QString settingsPath() const;
    bool userEndsProgramAfter(const QString &error);
    void showPlacedMessage(const QString &text);
    void UpdateIDString();
    bool bookIdDataValid() const;
    void EvalDaysRBs();
    void CheckSerialValid();

    std::array<QRadioButton *, 12> monthButtons() const;
    std::array<QRadioButton *, 4> dayTensButtons() const;
    std::array<QRadioButton *, 10> dayUnitsButtons() const;

    const Environment m_environment;
    ClipboardCopy *m_clipboard = nullptr;
    // Start-up could not read the settings file (not merely found none): the
    // texts shown are defaults that the file may not hold.
    bool m_settingsUnread = false;

    // Main window state. The two bookplate texts are kept as the bytes read
    // from the settings file, so that they are written back unchanged.
    QByteArray sBookPlateFirst;
    QByteArray sPrefixForUniqueID;
    QString sIDString;
    QString sCheckSum;
    QString sCharsAvailForCS;
    qint32 iWinTop = 0;
    qint32 iWinWidth = 0;
    qint32 iWinHeight = 0;
    qint32 iWinLeft = 0;
    bool boSomethingInPrintBuffer = false;
    bool boLSDYearValid = false;
    bool boDayOK = false;
    bool boSerialValid = false;
    bool boThirdLineChanged = false;
    // A print is under way; a close asked for meanwhile waits for its end.
    bool boPrinting = false;
    bool boCloseHeld = false;
    quint8 bCentury = 0;
    quint8 bMonth = 0;
    quint8 bDay = 0;
    quint8 bCharsAvailForCS = 0;
    quint8 bCountPlates = 0;
};

// The program's main window, set before its start-up sequence runs.
extern TRV61f1 *RV61f1;
