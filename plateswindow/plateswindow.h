#pragma once

#include "labels/labeldatabase.h"
#include "labels/labelsheet.h"
#include "plateswindow/bookplatetexts.h"
#include "plateswindow/windowpreferences.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;

// The window of RV61Plates: a catalogue's books, the label sheet and what
// goes on it, the sheets as they will print, and their output.
class PlatesWindow : public QMainWindow
{
    Q_OBJECT

public:
    // What the window reaches outside itself: the program hands it RV61's
    // settings folder and the file of its own preferences (see main.cpp);
    // tests supply their own.
    struct Environment
    {
        QString settingsFolder;
        QString preferencesFile;
    };

    explicit PlatesWindow(Environment environment, QWidget *parent = nullptr);
    ~PlatesWindow() override;

    void openCatalogues(const QStringList &files);
    const WindowPreferences &preferences() const { return m_preferences; }
    const std::optional<LabelSheet> &sheet() const { return m_sheet; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildActions();
    void buildMenus();
    QWidget *labelsPart();
    QWidget *textsPart();
    void bindEvents();
    void showPreferences();
    void showBookplateTexts();
    void chooseSheet();
    void useSheet(const QString &name);
    void codeChanged();
    void offsetChanged();
    void showRecentFiles();
    void openByDialog();
    void showTitle();
    void savePreferences();
    void about();

    Environment m_environment;
    WindowPreferences m_preferences;
    BookplateTexts m_texts;
    std::shared_ptr<const LabelDatabase> m_database;
    std::optional<LabelSheet> m_sheet;
    QString m_sheetError;
    QStringList m_files;

    QAction *m_open = nullptr;
    QAction *m_exportPdf = nullptr;
    QAction *m_print = nullptr;
    QAction *m_quit = nullptr;
    QAction *m_chooseSheet = nullptr;
    QAction *m_about = nullptr;
    QMenu *m_recentMenu = nullptr;

    QLabel *m_sheetName = nullptr;
    QPushButton *m_sheetButton = nullptr;
    QComboBox *m_code = nullptr;
    QDoubleSpinBox *m_offsetX = nullptr;
    QDoubleSpinBox *m_offsetY = nullptr;
    QCheckBox *m_outline = nullptr;
    QSpinBox *m_startAt = nullptr;
    QLabel *m_ownerLine = nullptr;
    QLabel *m_prefix = nullptr;
    QLabel *m_textsNote = nullptr;
};
