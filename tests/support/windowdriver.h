/*
 * Builds a real main window over a temporary settings folder and a recording fake printer, then
 * works its controls by object name with synthetic mouse and key events. Construction runs the
 * prepare step, creates the window and waits until it is exposed, so a test can click at once.
 * Afterwards tests act through the input methods and check captions, panel colours, the clipboard,
 * the settings file or the printer's recorded calls. A setup failure or an unknown control name
 * ends the program through qFatal.
 */
#pragma once

#include "app/rv61u1.h"
#include "tests/support/fakeprinttarget.h"
#include "tests/support/messageboxanswerer.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// Drives the main window the way a user does: clicks and typing only.
class WindowDriver
{
public:
    // The settings file lives in a folder of the test's own; fileText, when
    // given, is its content before the window starts.
    explicit WindowDriver(const QByteArray &fileText = {})
        : WindowDriver([&fileText](const WindowDriver &driver) {
              // Null and empty differ here: the default argument leaves the folder without a
              // settings file, while QByteArray("") writes an empty one.
              if (!fileText.isNull())
                  driver.writeSettingsFile(fileText);
          })
    {}

    // prepare sets up the settings folder before the window starts.
    explicit WindowDriver(const std::function<void(const WindowDriver &)> &prepare)
    {
        // No window exists yet, so prepare may use the settings file methods but not control() or
        // anything built on it.
        prepare(*this);
        const QString folder = m_settingsFolder.path();
        // Each print gets a fresh forwarding target, but all of them lead to m_printer, so the
        // calls of successive prints add up in one list.
        m_window = std::make_unique<TRV61f1>(TRV61f1::Environment{
            [folder] { return folder; },
            [this] { return std::make_unique<ForwardingPrintTarget>(m_printer); }});
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qFatal("main window was not exposed");
    }

    TRV61f1 *window() const { return m_window.get(); }

    // The printer every print of the window goes to.
    FakePrintTarget &printer() { return m_printer; }

    QString settingsPath() const
    {
        return m_settingsFolder.filePath(QStringLiteral("RV61ini.txt"));
    }

    // Gives empty bytes both for an empty file and for one that cannot be opened.
    QByteArray settingsFileText() const
    {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeSettingsFile(const QByteArray &text) const
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write the settings file");
    }

    template <typename T = QWidget> T *control(const char *name) const
    {
        auto *widget = m_window->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

    QString caption(const char *labelName) const { return control<QLabel>(labelName)->text(); }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
    static void setClipboardText(const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
    }

    void click(const char *name) const { QTest::mouseClick(control(name), Qt::LeftButton); }

    void replaceText(const char *editName, const QString &text) const
    {
        auto *edit = control<QLineEdit>(editName);
        // Typing replaces a selection; empty text would send no keys at all, so Delete clears the
        // field instead.
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }

    void stepCenturyTo(int century) const
    {
        // The caption is read once and then counted along: from 20 to 22 it clicks buCentUp twice,
        // without reading the caption again.
        for (int now = caption("laCentury").toInt(); now != century; now += now < century ? 1 : -1)
            click(now < century ? "buCentUp" : "buCentDown");
    }

    void chooseMonth(int index) const
    {
        static const char *const months[] = {"rbJan", "rbFeb", "rbMar", "rbApr", "rbMay", "rbJun",
                                             "rbJly", "rbAug", "rbSep", "rbOct", "rbNov", "rbDec"};
        // The index runs from 0 for January to 11 and is not checked.
        click(months[index]);
    }

    void chooseDay(int tens, int units) const
    {
        // Day 29 is chooseDay(2, 9).
        click(qPrintable(QStringLiteral("rbDayTens%1").arg(tens)));
        click(qPrintable(QStringLiteral("rbDayUnits%1").arg(units)));
    }

    bool panelIsRed(const char *panelName) const
    {
        const QWidget *panel = control(panelName);
        // A palette colour alone does not show that the panel paints it, so the fill flag must be
        // set too.
        return panel->autoFillBackground() &&
               panel->palette().color(QPalette::Window) == QColor(Qt::red);
    }

private:
    // Members are destroyed in reverse order, so the window goes first, while the folder and the
    // printer its callbacks use still exist.
    QTemporaryDir m_settingsFolder;
    FakePrintTarget m_printer;
    std::unique_ptr<TRV61f1> m_window;
};
