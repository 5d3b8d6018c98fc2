#pragma once

#include "labels/barcode.h"
#include "labels/labeldatabase.h"
#include "labels/labelsheet.h"
#include "plateswindow/bookplatetexts.h"
#include "plateswindow/windowpreferences.h"

#include <QFutureWatcher>
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class BookFilter;
class BookTableModel;
class CatalogueLoad;
struct LoadProgress;
class ColumnsBar;
class PlateSheets;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFileSystemWatcher;
class QIODevice;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTableView;
class QTimer;
class SheetPreview;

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
    // Writes the chosen plates' sheets as a PDF; false, with why said in
    // the window, when it cannot.
    bool exportPdf(const QString &path);
    // Prints them on the printer of that name, the default one when empty.
    bool printSheets(const QString &printer);
    const WindowPreferences &preferences() const { return m_preferences; }
    const std::optional<LabelSheet> &sheet() const { return m_sheet; }
    bool isLoading() const;
    // The status line's text.
    QString status() const;

signals:
    // Each time the catalogues are read, or could not be.
    void booksShown();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActions();
    void buildMenus();
    QWidget *booksPart();
    QWidget *labelsPart();
    QWidget *textsPart();
    QWidget *previewPart();
    void bindEvents();
    void showPreferences();
    void showBookplateTexts();
    void chooseSheet();
    void useSheet(const QString &name);
    std::optional<Barcode::Kind> code() const;
    void codeChanged();
    void offsetChanged();
    void showRecentFiles();
    void openByDialog();
    void showTitle();
    void savePreferences();
    void about();

    void load(const QString &reason);
    void loaded();
    void cancelLoad();
    void showLoading(bool loading);
    void showLoadProgress();
    void watchCatalogues();
    static QString stampsOf(const QStringList &files);
    void catalogueChanged();
    void columnsChosen(const QString &table, const QString &idColumn, const QString &titleColumn);
    void headerChosen(const QString &table, int number);
    QList<int> shownRows() const;
    void chooseRows();
    void showSheets();
    void showChoice();
    void startChosen(int label);
    void zoomToPage();
    void showPageNumber(int page, int pages);
    std::unique_ptr<PlateSheets> sheetsOfChoice() const;
    void printByDialog();
    void setBusy(bool busy);
    bool writeSheets(QIODevice &file);
    void exportByDialog();
    void fail(const QString &message);
    void say(const QString &message);

    Environment m_environment;
    WindowPreferences m_preferences;
    BookplateTexts m_texts;
    std::shared_ptr<const LabelDatabase> m_database;
    std::optional<LabelSheet> m_sheet;
    QString m_sheetError;
    QStringList m_files;
    QHash<QString, std::pair<QString, QString>> m_columnNames; // by table name
    QHash<QString, int> m_headerRows;                          // by table name, 0 for none
    QStringList m_printers;                                    // named before, for the print dialog

    std::shared_ptr<CatalogueLoad> m_load; // the books shown
    std::unique_ptr<PlateSheets> m_sheets; // of the chosen books; uses m_load
    QFutureWatcher<std::shared_ptr<CatalogueLoad>> *m_loading;
    int m_loadNumber = 0; // of the load under way; a cancelled one is not shown
    QString m_loadReason;
    QString m_stamps; // of the catalogues when they were last read
    QFileSystemWatcher *m_watcher;
    QTimer *m_changeSettles; // a save is a burst of changes
    QTimer *m_progressTimer;
    std::shared_ptr<LoadProgress> m_loadProgress; // of the load under way
    bool m_busy = false;                          // writing or printing

    QAction *m_open = nullptr;
    QAction *m_reload = nullptr;
    QAction *m_exportPdf = nullptr;
    QAction *m_print = nullptr;
    QAction *m_quit = nullptr;
    QAction *m_chooseAll = nullptr;
    QAction *m_chooseNone = nullptr;
    QAction *m_chooseGood = nullptr;
    QAction *m_chooseRowsAction = nullptr;
    QAction *m_find = nullptr;
    QAction *m_chooseSheet = nullptr;
    QAction *m_zoomPage = nullptr;
    QAction *m_zoomActual = nullptr;
    QAction *m_zoomIn = nullptr;
    QAction *m_zoomOut = nullptr;
    QAction *m_nextPage = nullptr;
    QAction *m_previousPage = nullptr;
    QAction *m_about = nullptr;
    QMenu *m_recentMenu = nullptr;

    BookTableModel *m_books = nullptr;
    BookFilter *m_filter = nullptr;
    ColumnsBar *m_columns = nullptr;
    QLineEdit *m_filterBox = nullptr;
    QLineEdit *m_rows = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_problem = nullptr;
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
    SheetPreview *m_preview = nullptr;
    QScrollArea *m_previewArea = nullptr;
    QLabel *m_pageNumber = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
};
