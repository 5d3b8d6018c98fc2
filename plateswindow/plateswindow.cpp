/*
 * Ties the catalogues, the choice of books and the sheet preview together in one window. A change
 * of files, columns, header row, sheet or code goes through load(), which reads the catalogues on
 * another thread; loaded() takes the result in if it is still the latest. A change of the choice,
 * offset, outline or start label needs no reading: showChoice() makes new PlateSheets from the
 * load shown. Export and print write those same sheets between setBusy(true) and setBusy(false).
 * m_load is what is shown, while m_files may already name what is being read.
 */
#include "plateswindow/plateswindow.h"

#include "checker/showntext.h"
#include "plates/platerun.h"
#include "plates/platesheets.h"
#include "plateswindow/bookfilter.h"
#include "plateswindow/booktablemodel.h"
#include "plateswindow/catalogueload.h"
#include "plateswindow/columnsbar.h"
#include "plateswindow/sheetchooser.h"
#include "plateswindow/sheetpreview.h"
#include "print/printserver.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace {

const QString programName = QStringLiteral("RV61 Plates");
// A spreadsheet program saves by writing a new file and renaming it, in a
// few steps: the catalogue is read once they have settled.
constexpr int settleMilliseconds = 400;

// Gives the widget back with its own type, so that one expression can make it, name it and store
// it in a member.
template <typename Widget>
Widget *named(Widget *widget, const QString &objectName, const QString &accessibleName)
{
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
    return widget;
}

// The range and decimals also apply to values set by code: a stored offset of 60 becomes 50, and
// 1.234 becomes 1.23. As offsetChanged() reads the boxes, the preferences then hold the changed
// value.
QDoubleSpinBox *offsetBox(const QString &objectName, const QString &accessibleName)
{
    auto *box = named(new QDoubleSpinBox, objectName, accessibleName);
    box->setRange(-50, 50);
    box->setDecimals(2);
    box->setSingleStep(0.1);
    box->setSuffix(QStringLiteral(" mm"));
    return box;
}

// The default action gives the button its text and enabled state and is triggered by a click, so
// enabling the action in one place serves both menu and button. The object name is derived too:
// nextPageAction gives nextPageActionButton.
QToolButton *buttonFor(QAction *action, const QString &accessibleName)
{
    auto *button = new QToolButton;
    button->setDefaultAction(action);
    button->setObjectName(action->objectName() + QStringLiteral("Button"));
    button->setAccessibleName(accessibleName);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Runs on a thread of Qt's pool with its own copy of the request, and builds the load there as
// well. The result of run() is not passed on: loaded() tells a failure by error() not being empty,
// so each way run() can fail has to set a message.
std::shared_ptr<CatalogueLoad> loadInBackground(const LoadRequest &request,
                                                std::shared_ptr<LoadProgress> progress)
{
    auto load = std::make_shared<CatalogueLoad>(request, std::move(progress));
    load->run();
    return load;
}

} // namespace

// The order matters. The actions are made before the menus and parts that use them, and the parts
// before bindEvents() connects their widgets. The preferences are shown after that, so that a
// value a box has changed to fit its range is taken back into m_preferences.
PlatesWindow::PlatesWindow(Environment environment, QWidget *parent)
    : QMainWindow(parent), m_environment(std::move(environment)),
      m_texts(BookplateTexts::readFrom(m_environment.settingsFolder)),
      m_database(std::make_shared<const LabelDatabase>(LabelDatabase::installed())),
      m_loading(new QFutureWatcher<std::shared_ptr<CatalogueLoad>>(this)),
      m_watcher(new QFileSystemWatcher(this)), m_changeSettles(new QTimer(this)),
      m_progressTimer(new QTimer(this))
{
    // The loading thread just writes its figures into LoadProgress; the window looks at them ten
    // times a second and so gets no event for each piece read.
    m_progressTimer->setInterval(100);
    setObjectName(QStringLiteral("PlatesWindow"));
    setAcceptDrops(true);
    // Each start() of a running timer begins the wait anew, so a burst of file events ends in one
    // call of catalogueChanged(), 400 ms after the last of them.
    m_changeSettles->setSingleShot(true);
    m_changeSettles->setInterval(settleMilliseconds);
    {
        const QSettings settings(m_environment.preferencesFile, QSettings::IniFormat);
        m_preferences = WindowPreferences::readFrom(settings);
    }
    buildActions();
    buildMenus();

    auto *side = new QWidget;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(labelsPart());
    sideLayout->addWidget(textsPart());
    sideLayout->addWidget(previewPart(), 1);
    auto *splitter = named(new QSplitter(Qt::Horizontal), QStringLiteral("splitter"),
                           QStringLiteral("Books and sheet"));
    splitter->addWidget(booksPart());
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    setCentralWidget(splitter);

    m_status = named(new QLabel, QStringLiteral("status"), QStringLiteral("Status"));
    m_progress = named(new QProgressBar, QStringLiteral("progress"), QStringLiteral("Progress"));
    m_cancel = named(new QPushButton(QStringLiteral("Cancel")), QStringLiteral("cancelButton"),
                     QStringLiteral("Cancel"));
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->addWidget(m_status, 1);
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_cancel);
    showLoading(false);

    bindEvents();
    // An edit takes Ctrl+E as "end of line"; in this window it exports.
    for (QLineEdit *edit : {m_filterBox, m_rows})
        edit->installEventFilter(this);
    m_table->setFocus();
    showPreferences();
    showBookplateTexts();
    showRecentFiles();
    showTitle();
    showChoice();
    // A first start has no geometry stored, and restoreGeometry() gives false for data it cannot
    // use; both get the same default size.
    if (m_preferences.geometry.isEmpty() || !restoreGeometry(m_preferences.geometry))
        resize(1200, 780);
}

PlatesWindow::~PlatesWindow()
{
    // A load under way is stopped; its result is dropped.
    m_loading->disconnect(this);
    // With the watcher disconnected, loaded() cannot be called on a window half destroyed. The
    // loading thread holds its own shared pointer to the progress, so it can still read the flag
    // when the window is gone.
    if (m_loadProgress)
        m_loadProgress->stop = true;
    // The sheets were made from m_load's PlateRun, so they go while that load is still there.
    m_sheets.reset();
}

void PlatesWindow::buildActions()
{
    const auto action = [this](const QString &text, const QString &objectName,
                               const QKeySequence &shortcut) {
        auto *made = new QAction(text, this);
        made->setObjectName(objectName);
        made->setShortcut(shortcut);
        return made;
    };
    m_open = action(QStringLiteral("&Open…"), QStringLiteral("openAction"), QKeySequence::Open);
    m_reload = action(QStringLiteral("Read A&gain"), QStringLiteral("reloadAction"),
                      QKeySequence::Refresh);
    m_exportPdf = action(QStringLiteral("&Export as PDF…"), QStringLiteral("exportPdfAction"),
                         QKeySequence(Qt::CTRL | Qt::Key_E));
    m_print = action(QStringLiteral("&Print…"), QStringLiteral("printAction"), QKeySequence::Print);
    m_quit = action(QStringLiteral("&Quit"), QStringLiteral("quitAction"), QKeySequence::Quit);
    m_chooseAll = action(QStringLiteral("Choose &All Shown"), QStringLiteral("chooseAllAction"),
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    m_chooseNone = action(QStringLiteral("Choose &None Shown"), QStringLiteral("chooseNoneAction"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    m_chooseGood =
        action(QStringLiteral("Choose the &Good Ones Shown"), QStringLiteral("chooseGoodAction"),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    m_chooseRowsAction = action(QStringLiteral("Choose &Rows…"), QStringLiteral("chooseRowsAction"),
                                QKeySequence(Qt::CTRL | Qt::Key_R));
    m_find = action(QStringLiteral("&Filter…"), QStringLiteral("findAction"), QKeySequence::Find);
    m_chooseSheet = action(QStringLiteral("Choose &Sheet…"), QStringLiteral("chooseSheetAction"),
                           QKeySequence(Qt::CTRL | Qt::Key_L));
    m_zoomPage = action(QStringLiteral("Zoom to &Page"), QStringLiteral("zoomPageAction"),
                        QKeySequence(Qt::CTRL | Qt::Key_0));
    m_zoomActual = action(QStringLiteral("&Actual Size"), QStringLiteral("zoomActualAction"),
                          QKeySequence(Qt::CTRL | Qt::Key_1));
    m_zoomIn =
        action(QStringLiteral("Zoom &In"), QStringLiteral("zoomInAction"), QKeySequence::ZoomIn);
    m_zoomOut =
        action(QStringLiteral("Zoom &Out"), QStringLiteral("zoomOutAction"), QKeySequence::ZoomOut);
    m_nextPage = action(QStringLiteral("&Next Sheet"), QStringLiteral("nextPageAction"),
                        QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    m_previousPage = action(QStringLiteral("P&revious Sheet"), QStringLiteral("previousPageAction"),
                            QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    m_about = action(QStringLiteral("&About RV61 Plates"), QStringLiteral("aboutAction"), {});
}

// A shortcut works once its action belongs to a widget. The menus give each action made in
// buildActions() that place, so a new action has to be added here too, or its key does nothing.
void PlatesWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(m_open);
    m_recentMenu = file->addMenu(QStringLiteral("Open &Recent"));
    m_recentMenu->setObjectName(QStringLiteral("recentMenu"));
    file->addAction(m_reload);
    file->addSeparator();
    file->addAction(m_exportPdf);
    file->addAction(m_print);
    file->addSeparator();
    file->addAction(m_quit);
    QMenu *books = menuBar()->addMenu(QStringLiteral("&Books"));
    for (QAction *action : {m_chooseAll, m_chooseNone, m_chooseGood, m_chooseRowsAction, m_find})
        books->addAction(action);
    QMenu *sheet = menuBar()->addMenu(QStringLiteral("&Sheet"));
    sheet->addAction(m_chooseSheet);
    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    for (QAction *action :
         {m_zoomPage, m_zoomActual, m_zoomIn, m_zoomOut, m_nextPage, m_previousPage})
        view->addAction(action);
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(m_about);
}

QWidget *PlatesWindow::booksPart()
{
    auto *part = new QWidget;
    m_columns = new ColumnsBar;
    m_filterBox = named(new QLineEdit, QStringLiteral("filterBox"),
                        QStringLiteral("Filter the books by ID or title"));
    m_filterBox->setPlaceholderText(QStringLiteral("ID or title"));
    m_filterBox->setClearButtonEnabled(true);
    auto *filterLabel = new QLabel(QStringLiteral("Filte&r:"));
    filterLabel->setBuddy(m_filterBox);
    m_rows = named(new QLineEdit, QStringLiteral("rowsBox"),
                   QStringLiteral("Rows to choose, as --rows takes them"));
    m_rows->setPlaceholderText(QStringLiteral("12-40 or Books!12-40, then Enter"));
    auto *rowsLabel = new QLabel(QStringLiteral("Ro&ws:"));
    rowsLabel->setBuddy(m_rows);

    // The books pass through two models: m_books holds those of the load with their choice, and
    // m_filter decides which are shown and in what order. The table sees m_filter alone, while
    // choosing acts on m_books with the rows shownRows() gives.
    m_books = new BookTableModel(this);
    m_filter = new BookFilter(this);
    m_filter->setSourceModel(m_books);
    m_table = named(new QTableView, QStringLiteral("books"), QStringLiteral("Books"));
    m_table->setModel(m_filter);
    // Sorting goes to m_filter, the model the table was given. The line below sets the order the
    // table starts with, by place.
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(BookTableModel::Place, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A title too long for its column is cut short, which suits rows of one fixed height.
    m_table->setWordWrap(false);
    // Fixed heights: a table of 700,000 rows is laid out without measuring each.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(BookTableModel::Place, 220);
    m_table->setColumnWidth(BookTableModel::Id, 110);
    m_table->setColumnWidth(BookTableModel::Title, 260);
    m_problem = named(new QLabel, QStringLiteral("problem"), QStringLiteral("What went wrong"));
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_problem->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
    m_problem->hide();

    auto *choices = new QHBoxLayout;
    choices->addWidget(filterLabel);
    choices->addWidget(m_filterBox, 2);
    choices->addWidget(buttonFor(m_chooseAll, QStringLiteral("Choose all shown")));
    choices->addWidget(buttonFor(m_chooseNone, QStringLiteral("Choose none shown")));
    choices->addWidget(buttonFor(m_chooseGood, QStringLiteral("Choose the good ones shown")));
    choices->addWidget(rowsLabel);
    choices->addWidget(m_rows, 1);
    auto *layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_columns);
    layout->addLayout(choices);
    layout->addWidget(m_problem);
    layout->addWidget(m_table, 1);
    return part;
}

QWidget *PlatesWindow::labelsPart()
{
    auto *group = named(new QGroupBox(QStringLiteral("Labels")), QStringLiteral("labelsGroup"),
                        QStringLiteral("Labels"));
    m_sheetName = named(new QLabel, QStringLiteral("sheetName"), QStringLiteral("Label sheet"));
    m_sheetName->setWordWrap(true);
    m_sheetName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_sheetButton = named(new QPushButton(QStringLiteral("Choose Sh&eet…")),
                          QStringLiteral("sheetButton"), QStringLiteral("Choose the label sheet"));
    m_code = named(new QComboBox, QStringLiteral("codeBox"), QStringLiteral("Barcode"));
    // The data beside each text is what the preferences store. code() takes qr as the QR code and
    // any other text that is not empty as Code 128, so another entry here needs its own case
    // there.
    m_code->addItem(QStringLiteral("None"), QString());
    m_code->addItem(QStringLiteral("QR code"), QStringLiteral("qr"));
    m_code->addItem(QStringLiteral("Code 128"), QStringLiteral("code128"));
    m_offsetX = offsetBox(QStringLiteral("offsetXBox"), QStringLiteral("Offset right"));
    m_offsetY = offsetBox(QStringLiteral("offsetYBox"), QStringLiteral("Offset down"));
    m_outline = named(new QCheckBox(QStringLiteral("Draw each label's &outline")),
                      QStringLiteral("outlineBox"), QStringLiteral("Outlines"));
    m_startAt = named(new QSpinBox, QStringLiteral("startAtBox"),
                      QStringLiteral("First free label of the first sheet"));
    // Labels are counted from 1. useSheet() sets the upper end to the labels on one sheet: a sheet
    // of 24 takes 1 to 24.
    m_startAt->setMinimum(1);

    auto *sheetRow = new QHBoxLayout;
    sheetRow->addWidget(m_sheetName, 1);
    sheetRow->addWidget(m_sheetButton);
    auto *offsetRow = new QHBoxLayout;
    offsetRow->addWidget(m_offsetX);
    offsetRow->addWidget(m_offsetY);
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Sheet:"), sheetRow);
    form->addRow(QStringLiteral("&Code:"), m_code);
    auto *offsetLabel = new QLabel(QStringLiteral("Offset r&ight, down:"));
    offsetLabel->setBuddy(m_offsetX);
    form->addRow(offsetLabel, offsetRow);
    form->addRow(m_outline);
    form->addRow(QStringLiteral("S&tart at label:"), m_startAt);
    return group;
}

// These labels are filled once, by showBookplateTexts(), from the texts read when the window was
// made.
QWidget *PlatesWindow::textsPart()
{
    auto *group = named(new QGroupBox(QStringLiteral("On every plate")),
                        QStringLiteral("textsGroup"), QStringLiteral("On every plate"));
    m_ownerLine = named(new QLabel, QStringLiteral("ownerLine"), QStringLiteral("Owner line"));
    m_prefix = named(new QLabel, QStringLiteral("prefix"), QStringLiteral("ID prefix"));
    m_textsNote =
        named(new QLabel, QStringLiteral("textsNote"), QStringLiteral("Where they come from"));
    for (QLabel *label : {m_ownerLine, m_prefix, m_textsNote}) {
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Owner line:"), m_ownerLine);
    form->addRow(QStringLiteral("Prefix:"), m_prefix);
    form->addRow(m_textsNote);
    return group;
}

QWidget *PlatesWindow::previewPart()
{
    auto *group = named(new QGroupBox(QStringLiteral("Sheets")), QStringLiteral("previewGroup"),
                        QStringLiteral("Sheets"));
    m_preview = named(new SheetPreview, QStringLiteral("preview"), QStringLiteral("Sheet preview"));
    m_previewArea = named(new QScrollArea, QStringLiteral("previewArea"),
                          QStringLiteral("Sheet preview, scrolled"));
    // The area takes ownership of the preview and, not being set to resize its widget, leaves it
    // the size it has. A preview larger than the area is scrolled.
    m_previewArea->setWidget(m_preview);
    m_previewArea->setAlignment(Qt::AlignCenter);
    // Keeps the area itself out of the Tab order; the widget inside has its own focus policy.
    m_previewArea->setFocusPolicy(Qt::NoFocus);
    m_pageNumber = named(new QLabel, QStringLiteral("pageNumber"), QStringLiteral("Sheet shown"));
    auto *tools = new QHBoxLayout;
    tools->addWidget(buttonFor(m_previousPage, QStringLiteral("Previous sheet")));
    tools->addWidget(m_pageNumber);
    tools->addWidget(buttonFor(m_nextPage, QStringLiteral("Next sheet")));
    tools->addStretch();
    tools->addWidget(buttonFor(m_zoomPage, QStringLiteral("Zoom to page")));
    tools->addWidget(buttonFor(m_zoomActual, QStringLiteral("Actual size")));
    auto *layout = new QVBoxLayout(group);
    layout->addLayout(tools);
    layout->addWidget(m_previewArea, 1);
    return group;
}

// Two kinds of change meet here. Those that alter how plates are fitted or what is read end in
// load(); those that alter which plates are drawn, or where on the sheet, end in showChoice(). A
// new control has to take the right way: without a load, a change of fit would not show.
void PlatesWindow::bindEvents()
{
    connect(m_open, &QAction::triggered, this, &PlatesWindow::openByDialog);
    connect(m_reload, &QAction::triggered, this, [this] { load(QStringLiteral("read again")); });
    connect(m_exportPdf, &QAction::triggered, this, &PlatesWindow::exportByDialog);
    connect(m_print, &QAction::triggered, this, &PlatesWindow::printByDialog);
    connect(m_quit, &QAction::triggered, this, &QWidget::close);
    // The rows are asked for when the action is triggered, so the filter text of that moment
    // decides what is chosen, and hidden books keep their choice.
    connect(m_chooseAll, &QAction::triggered, this, [this] { m_books->choose(shownRows(), true); });
    connect(m_chooseNone, &QAction::triggered, this,
            [this] { m_books->choose(shownRows(), false); });
    connect(m_chooseGood, &QAction::triggered, this, [this] { m_books->chooseGood(shownRows()); });
    // Only moves to the box; chooseRows() runs when Enter is pressed there.
    connect(m_chooseRowsAction, &QAction::triggered, this, [this] { m_rows->setFocus(); });
    connect(m_rows, &QLineEdit::returnPressed, this, &PlatesWindow::chooseRows);
    connect(m_find, &QAction::triggered, this, [this] {
        m_filterBox->setFocus();
        m_filterBox->selectAll();
    });
    connect(m_filterBox, &QLineEdit::textChanged, m_filter, &BookFilter::search);
    connect(m_books, &BookTableModel::choiceChanged, this, &PlatesWindow::showChoice);
    connect(m_columns, &ColumnsBar::columnsChosen, this, &PlatesWindow::columnsChosen);
    connect(m_columns, &ColumnsBar::headerChosen, this, &PlatesWindow::headerChosen);
    connect(m_chooseSheet, &QAction::triggered, this, &PlatesWindow::chooseSheet);
    connect(m_sheetButton, &QPushButton::clicked, this, &PlatesWindow::chooseSheet);
    connect(m_about, &QAction::triggered, this, &PlatesWindow::about);
    // Comes also when code sets the index, so codeChanged() compares the new value with the
    // preferences before it reads anything.
    connect(m_code, &QComboBox::currentIndexChanged, this, &PlatesWindow::codeChanged);
    connect(m_offsetX, &QDoubleSpinBox::valueChanged, this, &PlatesWindow::offsetChanged);
    connect(m_offsetY, &QDoubleSpinBox::valueChanged, this, &PlatesWindow::offsetChanged);
    connect(m_outline, &QCheckBox::toggled, this, [this](bool on) {
        m_preferences.outline = on;
        showChoice();
    });
    connect(m_startAt, &QSpinBox::valueChanged, this, &PlatesWindow::showChoice);
    connect(m_preview, &SheetPreview::startChosen, this, &PlatesWindow::startChosen);
    connect(m_preview, &SheetPreview::pageShown, this, &PlatesWindow::showPageNumber);
    // No bound is checked here: showPageNumber() disables this action on the last sheet and the
    // one for the previous sheet on the first.
    connect(m_nextPage, &QAction::triggered, this,
            [this] { m_preview->showPage(m_preview->page() + 1); });
    connect(m_previousPage, &QAction::triggered, this,
            [this] { m_preview->showPage(m_preview->page() - 1); });
    connect(m_zoomPage, &QAction::triggered, this, &PlatesWindow::zoomToPage);
    connect(m_zoomActual, &QAction::triggered, this,
            [this] { m_preview->setScale(m_preview->actualScale()); });
    // Zooming out divides by the same factor, so one step undoes the other: a scale of 2 asks for
    // 2.5, and from there for 2 again.
    connect(m_zoomIn, &QAction::triggered, this,
            [this] { m_preview->setScale(m_preview->scale() * 1.25); });
    connect(m_zoomOut, &QAction::triggered, this,
            [this] { m_preview->setScale(m_preview->scale() / 1.25); });
    connect(m_loading, &QFutureWatcherBase::finished, this, &PlatesWindow::loaded);
    connect(m_cancel, &QPushButton::clicked, this, &PlatesWindow::cancelLoad);
    connect(m_progressTimer, &QTimer::timeout, this, &PlatesWindow::showLoadProgress);
    // Events of folders and of files start the same timer. None of them reads anything itself;
    // catalogueChanged() decides once they have settled.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            [this] { m_changeSettles->start(); });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this,
            [this] { m_changeSettles->start(); });
    connect(m_changeSettles, &QTimer::timeout, this, &PlatesWindow::catalogueChanged);
}

// Each control set takes its value into the preferences at once: they are
// read from a copy.
void PlatesWindow::showPreferences()
{
    // An example of what the copy keeps: with (1.5, -2) stored, setting the first box calls
    // offsetChanged(), which reads both boxes and puts (1.5, 0) in m_preferences. The second
    // value, taken from the copy, is still -2 and puts the pair right again.
    const WindowPreferences stored = m_preferences;
    useSheet(stored.sheet);
    m_code->setCurrentIndex(std::max(0, m_code->findData(stored.code)));
    m_offsetX->setValue(stored.offset.x());
    m_offsetY->setValue(stored.offset.y());
    m_outline->setChecked(stored.outline);
}

// As rv61-plates shows them in its summary, with where they come from.
void PlatesWindow::showBookplateTexts()
{
    m_ownerLine->setText(m_texts.ownerLine() + (m_texts.placeholderOwner()
                                                    ? QStringLiteral(" (the default placeholder)")
                                                    : QString()));
    m_prefix->setText(m_texts.prefix());
    QString source;
    // An error is told first, whatever the path is; an empty path without an error means that no
    // file was found.
    if (!m_texts.error.isEmpty())
        source = QStringLiteral("RV61ini.txt could not be read: %1.").arg(m_texts.error);
    else if (m_texts.path.isEmpty())
        source = QStringLiteral("The defaults: there is no RV61ini.txt in %1.")
                     .arg(QDir::toNativeSeparators(m_environment.settingsFolder));
    else
        source = QStringLiteral("From %1.").arg(QDir::toNativeSeparators(m_texts.path));
    m_textsNote->setText(
        source +
        QStringLiteral(" They are changed by editing RV61ini.txt while RV61 is not running."));
}

void PlatesWindow::chooseSheet()
{
    SheetChooser chooser(m_database, m_preferences.sheet, this);
    // The sheet in use picked again counts as no change, so the catalogues are not read for it.
    if (chooser.exec() != QDialog::Accepted || chooser.chosenName() == m_preferences.sheet)
        return;
    useSheet(chooser.chosenName());
    load(QStringLiteral("fitted to the new sheet"));
}

// The name goes into the preferences even when no such sheet is found. m_sheet is then empty and
// m_sheetError says why, and load() refuses to start until a known sheet is chosen. The sheets
// shown are untouched, since they use the sheet of m_load.
void PlatesWindow::useSheet(const QString &name)
{
    m_preferences.sheet = name;
    m_sheetError.clear();
    m_sheet = SheetChooser::sheetNamed(*m_database, name, m_sheetError);
    if (m_sheet) {
        m_sheetName->setText(QStringLiteral("%1: %2 labels on %3 paper")
                                 .arg(name)
                                 .arg(m_sheet->labelsPerSheet())
                                 .arg(m_sheet->paperName()));
        // Lowering the maximum also lowers a value above it: start label 30 becomes 24 on a sheet
        // of 24. That change emits valueChanged, and showChoice() draws the sheets shown from the
        // new start.
        m_startAt->setMaximum(m_sheet->labelsPerSheet());
    } else {
        m_sheetName->setText(QStringLiteral("--labels: %1").arg(m_sheetError));
    }
}

std::optional<Barcode::Kind> PlatesWindow::code() const
{
    const QString code = m_preferences.code;
    if (code.isEmpty())
        return std::nullopt;
    return code == u"qr" ? Barcode::Kind::QrCode : Barcode::Kind::Code128;
}

void PlatesWindow::codeChanged()
{
    const QString code = m_code->currentData().toString();
    // At the start showPreferences() sets the box to the stored code, which is equal here, so that
    // does not count as a change.
    if (code == m_preferences.code)
        return;
    m_preferences.code = code;
    load(QStringLiteral("fitted beside the new code"));
}

void PlatesWindow::offsetChanged()
{
    // Both boxes are read whichever one changed. The offset moves the drawing on the paper and not
    // the fit on the label, so new sheets are enough and nothing is read.
    m_preferences.offset = QPointF(m_offsetX->value(), m_offsetY->value());
    showChoice();
}

void PlatesWindow::openByDialog()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Open Catalogue — RV61 Plates"),
        m_files.isEmpty() ? QDir::homePath() : QFileInfo(m_files.first()).absolutePath(),
        QStringLiteral("Catalogues (*.ods *.fods *.xlsx *.csv *.tsv *.txt);;"
                       "Spreadsheets (*.ods *.fods *.xlsx);;Text (*.csv *.tsv *.txt);;"
                       "All files (*)"));
    if (!files.isEmpty())
        openCatalogues(files);
}

void PlatesWindow::openCatalogues(const QStringList &files)
{
    QStringList absolute;
    // Later code compares these paths as text: with the files open, with the watcher's list and
    // with the path of an export. A relative path would match none of them.
    for (const QString &file : files)
        absolute += QFileInfo(file).absoluteFilePath();
    // Columns and header rows are kept by table name, and a table of another catalogue may have
    // the same name, so other files start without them. The same files in the same order keep
    // them; another order counts as other files.
    if (absolute != m_files) {
        m_columnNames.clear();
        m_headerRows.clear();
    }
    m_files = absolute;
    m_preferences.addRecent(m_files);
    showRecentFiles();
    savePreferences();
    load(QString());
}

void PlatesWindow::showRecentFiles()
{
    m_recentMenu->clear();
    for (const QString &file : std::as_const(m_preferences.recentFiles)) {
        // The menu was just cleared, so the size plus one numbers the entries from 1, with the
        // digit as the key to press. An ampersand in a path is doubled, or the menu would take it
        // as marking a key: A&B.ods goes in as A&&B.ods and shows as A&B.ods.
        QAction *open = m_recentMenu->addAction(
            QStringLiteral("&%1 %2")
                .arg(m_recentMenu->actions().size() + 1)
                .arg(QDir::toNativeSeparators(file).replace(u'&', QStringLiteral("&&"))));
        // The path is held by value, because openCatalogues() changes the recent files and fills
        // this very menu again.
        connect(open, &QAction::triggered, this, [this, file] { openCatalogues({file}); });
    }
    m_recentMenu->setEnabled(!m_preferences.recentFiles.isEmpty());
}

// The first catalogue and how many more, as a file manager names a choice.
void PlatesWindow::showTitle()
{
    // The title follows m_load and not m_files, so it names the books shown while others are being
    // read.
    if (!m_load) {
        setWindowTitle(programName);
        return;
    }
    // The list has at least one file: load() does not start without one, so first() has something
    // to give.
    const QStringList &files = m_load->request().files;
    const QString first = QFileInfo(files.first()).fileName();
    // Three files give "a.ods and 2 more".
    const QString shown = files.size() == 1
                              ? first
                              : QStringLiteral("%1 and %2 more").arg(first).arg(files.size() - 1);
    setWindowTitle(shown + QStringLiteral(" — ") + programName);
}

void PlatesWindow::savePreferences()
{
    // Called when catalogues are opened and when the window closes; a change made in between stays
    // in m_preferences until then.
    QSettings settings(m_environment.preferencesFile, QSettings::IniFormat);
    m_preferences.writeTo(settings);
}

// Read off the window's thread; the books shown stay until the new ones
// are in, and stay when they cannot be read.
void PlatesWindow::load(const QString &reason)
{
    if (m_files.isEmpty())
        return;
    // The request below takes the sheet out of m_sheet, so there has to be one. The reason comes
    // from useSheet().
    if (!m_sheet) {
        fail(QStringLiteral("--labels: %1").arg(m_sheetError));
        return;
    }
    // The request is a full copy, so choices made while it is read do not reach the running load.
    // Its number makes it the latest; any load started before it fails the comparison in loaded().
    const LoadRequest request{m_files,       m_columnNames, m_headerRows,
                              *m_sheet,      code(),        m_environment.settingsFolder,
                              ++m_loadNumber};
    // Taken before the reading starts. A file saved while it is being read then differs from its
    // stamp, and the next catalogueChanged() reads it again.
    m_stamps = stampsOf(m_files);
    m_loadReason = reason;
    showLoading(true);
    say(QStringLiteral("Reading %1…").arg(QDir::toNativeSeparators(m_files.join(u' '))));
    if (m_loadProgress)
        m_loadProgress->stop = true;
    // Each load gets an object of its own. The stop flag of the old one stays set for the thread
    // that may still be reading with it, and clearing it for the new load would let the old one
    // run on.
    m_loadProgress = std::make_shared<LoadProgress>();
    m_loading->setFuture(QtConcurrent::run(loadInBackground, request, m_loadProgress));
    m_progressTimer->start();
}

bool PlatesWindow::isLoading() const
{
    // Tells of the thread and not of the progress bar: after cancelLoad() this stays true until
    // the load has noticed the flag and returned.
    return m_loading->isRunning();
}

void PlatesWindow::cancelLoad()
{
    if (m_loadProgress)
        m_loadProgress->stop = true;
    // The flag just asks the load to stop, and it may be finished already. With the number raised,
    // loaded() drops its result either way.
    ++m_loadNumber;
    // The catalogues shown stay the ones open.
    m_files = m_load ? m_load->request().files : QStringList();
    showLoading(false);
    // Sent although the books are the same: a load that is shown, one that fails and one that is
    // cancelled all end with this signal. A load replaced by a newer one does not send it.
    emit booksShown();
    say(QStringLiteral("Reading cancelled; the books shown are as they were."));
}

void PlatesWindow::showLoading(bool loading)
{
    // A range from 0 to 0 makes Qt show a bar that moves without a figure, until
    // showLoadProgress() knows a total.
    m_progress->setRange(0, 0);
    m_progress->setVisible(loading);
    m_cancel->setVisible(loading);
    if (!loading)
        m_progressTimer->stop();
}

// Each pass over a file runs the bar again; before the first bytes are
// told, the bar only says that work goes on.
void PlatesWindow::showLoadProgress()
{
    if (!m_loadProgress)
        return;
    const qint64 total = m_loadProgress->total;
    const qint64 done = m_loadProgress->done;
    constexpr int steps = 1000;
    if (total <= 0) {
        m_progress->setRange(0, 0);
        return;
    }
    // The bar counts in int, which a file of several gigabytes would exceed, so the bytes are
    // scaled to 1000 steps: 50 of 200 bytes give 50 * 1000 / 200 = 250. The two figures are read
    // one after the other and may belong to different moments, so the result is held to 1000.
    m_progress->setRange(0, steps);
    m_progress->setValue(int(std::min<qint64>(steps, done * steps / total)));
}

void PlatesWindow::loaded()
{
    // The sheets being written or sent stay as they are until then.
    if (m_busy) {
        // writeSheets() lets events through while it draws, so a finished load can arrive in the
        // middle. Taking it in would replace the m_sheets being written. This tries again every
        // 100 ms until setBusy(false) has been called.
        QTimer::singleShot(100, this, &PlatesWindow::loaded);
        return;
    }
    const std::shared_ptr<CatalogueLoad> load = m_loading->result();
    // A load cancelled, or followed by another, is not shown.
    if (load->request().number != m_loadNumber)
        return;
    // Comes after the check of the number: a stale load must not hide the bar of the one still
    // running.
    showLoading(false);
    if (!load->error().isEmpty()) {
        // The catalogues shown stay the ones open, with their columns.
        if (m_load) {
            // A failed first load has nothing to go back to. Its files stay in m_files, and
            // reading again tries them once more.
            m_files = m_load->request().files;
            m_columnNames = m_load->request().columns;
            m_headerRows = m_load->request().headers;
        }
        fail(load->error());
        emit booksShown();
        return;
    }
    // Has to be worked out before m_load is replaced. The lists are compared with their order, so
    // the same files in another order count as first.
    const bool first = !m_load || m_load->request().files != load->request().files;
    // The old sheets go before the load they were made from. The preview still holds a function
    // that points to them until showChoice() gives it another, so nothing between here and there
    // may let the window paint.
    m_sheets.reset();
    // Other catalogues start with their own choice; the same ones keep it.
    if (first)
        m_books->clear();
    m_load = load;
    m_books->showBooks(load);
    // One shown name for each table, in the same order, as the bar matches the two lists by index.
    // The shown name lacks the folder; the name the bar sends back is the table's full one, which
    // is the key in m_columnNames.
    QStringList tableNames;
    for (const PlateTable &table : load->tables())
        tableNames += load->shown(table.name());
    m_columns->showTables(load->tables(), tableNames);
    // Takes the place of an error from an earlier load: without notes the label is hidden.
    m_problem->setVisible(!load->notes().isEmpty());
    m_problem->setText(load->notes().join(u'\n'));
    watchCatalogues();
    showTitle();
    showChoice();
    // Reading the same catalogues again leaves the user's zoom as it is.
    if (first)
        zoomToPage();
    const QString read = QStringLiteral("%1 books read").arg(m_books->rowCount());
    // When there are sheets, showChoice() has just put its own line in the status. It is read back
    // here and added after the count, so this has to follow that call.
    say((m_loadReason.isEmpty()
             ? read
             : QStringLiteral("%1, %2; the choice is kept").arg(read, m_loadReason)) +
        QStringLiteral(". ") + m_status->text());
    emit booksShown();
}

void PlatesWindow::fail(const QString &message)
{
    m_problem->setText(message);
    m_problem->show();
    // A message may have several lines, as when no sheet of a catalogue has a usable table. The
    // label shows them all, the status bar the first.
    say(message.section(u'\n', 0, 0));
}

void PlatesWindow::say(const QString &message)
{
    m_status->setText(message);
}

QString PlatesWindow::status() const
{
    return m_status->text();
}

// The folders too: a spreadsheet program saves by renaming a new file over
// the old one, which a watch of the file alone loses.
void PlatesWindow::watchCatalogues()
{
    // Qt prints a warning when it is given an empty list to remove, hence the checks.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    QStringList folders;
    for (const QString &file : std::as_const(m_files)) {
        folders += QFileInfo(file).absolutePath();
        m_watcher->addPath(file);
    }
    // Two catalogues in one folder need one watch of it.
    folders.removeDuplicates();
    m_watcher->addPaths(folders);
}

QString PlatesWindow::stampsOf(const QStringList &files)
{
    QStringList stamps;
    for (const QString &file : files) {
        const QFileInfo info(file);
        // Four values for each file: whether it is there, its size, its modification time and the
        // time its metadata changed. The last one tells a file replaced by another of the same
        // size with its old modification time kept. Stamps can be compared only when made from the
        // same list in the same order.
        stamps += QStringLiteral("%1:%2:%3:%4")
                      .arg(info.exists())
                      .arg(info.size())
                      .arg(info.lastModified().toMSecsSinceEpoch())
                      .arg(info.metadataChangeTime().toMSecsSinceEpoch());
    }
    return stamps.join(u';');
}

// Only a change of a catalogue itself reads it again: a lock file of the
// spreadsheet program (.~lock.NAME#) or another file in the folder does not.
void PlatesWindow::catalogueChanged()
{
    if (m_files.isEmpty() || !m_load)
        return;
    if (m_busy) {
        // The change is not lost: the timer is started again until the sheets are written or sent.
        m_changeSettles->start();
        return;
    }
    // A file renamed over the old one is a new file to watch.
    for (const QString &file : std::as_const(m_files)) {
        // Qt stops watching a file that is removed or renamed. The folder's watch brought the
        // event here, and the file is added again once it is there under its name; one still
        // watched is left alone.
        if (QFileInfo::exists(file) && !m_watcher->files().contains(file))
            m_watcher->addPath(file);
    }
    if (stampsOf(m_files) != m_stamps)
        load(QStringLiteral("read again as the catalogue changed on disk"));
}

void PlatesWindow::columnsChosen(const QString &table, const QString &idColumn,
                                 const QString &titleColumn)
{
    // Replaces the pair named before for this table. Pairs for other tables stay and go along in
    // each request until other files are opened.
    m_columnNames.insert(table, {idColumn, titleColumn});
    load(QStringLiteral("with the columns chosen"));
}

void PlatesWindow::headerChosen(const QString &table, int number)
{
    // A 0, for no header row, is stored like any other number. That differs from a table without
    // an entry, for which CatalogueLoad names no header at all.
    m_headerRows.insert(table, number);
    load(QStringLiteral("with the header row chosen"));
}

QList<int> PlatesWindow::shownRows() const
{
    return m_filter->shownRows();
}

// As --rows takes them: the tables' rows offered to a selection of the
// range, read again.
void PlatesWindow::chooseRows()
{
    if (!m_load || m_load->tables().isEmpty())
        return;
    QStringList specs;
    // "12-40, Books!3" gives the two specs "12-40" and "Books!3"; empty pieces between commas are
    // left out.
    for (const QString &spec : m_rows->text().split(u',', Qt::SkipEmptyParts))
        specs += spec.trimmed();
    QString error;
    // Works on the load shown, with the columns and header rows it was read with. It runs on the
    // window's thread, so the window waits until the rows are found. A spec that does not read
    // leaves the choice as it was.
    const std::optional<QSet<std::pair<int, int>>> rows = m_load->rowsOf(specs, error);
    if (!rows) {
        fail(QStringLiteral("--rows: %1").arg(error));
        return;
    }
    m_problem->hide();
    m_books->chooseOnly(*rows);
}

std::unique_ptr<PlateSheets> PlatesWindow::sheetsOfChoice() const
{
    // No geometry means that the code does not fit on the labels: the load has books but no sheets
    // can be made, and the callers find a null pointer.
    if (!m_load || !m_load->geometry())
        return nullptr;
    const SheetWriter::Placement placement{m_startAt->value(), m_preferences.offset,
                                           m_preferences.outline};
    // Sheet and code come from the load's request and not from the preferences. While a newly
    // picked sheet is being loaded, or after that load failed, the preferences name the new one,
    // but these plates are fitted to the old. Offset, outline and start label do not touch the fit
    // and are taken as they are now.
    return std::make_unique<PlateSheets>(m_load->plates(), m_load->request().sheet,
                                         *m_load->geometry(), placement, m_load->request().code,
                                         m_books->chosenPlates());
}

// What the choice makes: the sheets in the preview, and a line of what
// they hold.
void PlatesWindow::showChoice()
{
    // The preview may still hold a pointer to the sheets replaced here. Both ways on from here
    // call showSheets(), which gives it a new function or an empty one before the window paints
    // again.
    m_sheets = sheetsOfChoice();
    // The sheet the plates are fitted to, if there is a load; before the first one, the sheet of
    // the preferences, or a default one when that was not found.
    const LabelSheet sheet = m_load ? m_load->request().sheet : m_sheet.value_or(LabelSheet());
    const bool any = m_sheets && m_sheets->plates() > 0;
    // setBusy() calls this again when the work ends, which enables the two actions once more.
    m_exportPdf->setEnabled(any && !m_busy);
    m_print->setEnabled(any && !m_busy);
    for (QAction *action : {m_chooseAll, m_chooseNone, m_chooseGood, m_chooseRowsAction})
        action->setEnabled(m_load != nullptr);
    if (!m_sheets) {
        // Without sheets the preview gets a page count of 0 and no function to draw with.
        m_preview->showSheets(sheet, 0, {}, PlateRun::resolution);
        m_preview->setStartAt(m_startAt->value());
        return;
    }
    PlateSheets *sheets = m_sheets.get();
    // With no plate chosen one empty sheet is still shown, while the line below counts 0. The
    // function holds a bare pointer that is valid until m_sheets is next replaced.
    m_preview->showSheets(
        sheet, std::max(1, sheets->sheets()),
        [sheets](QPainter &painter, int page) { sheets->drawSheet(painter, page); },
        PlateRun::resolution);
    m_preview->setStartAt(m_startAt->value());
    // A plate chosen but not made is marked before the next one made.
    const QList<qsizetype> made = m_books->chosenPlates();
    const int perSheet = sheet.labelsPerSheet();
    QList<SheetPreview::Mark> marks;
    const QList<std::pair<qsizetype, QString>> unmade = m_books->chosenUnmade();
    for (const auto &[row, why] : unmade) {
        // With plates for rows 2, 5 and 9, row 6 unmade and the start at label 4, next is 2 and
        // the position 2 + 4 - 1 = 5, counted from 0: the label that row 9 takes. On 24 labels a
        // position of 30 falls on sheet 1, label 6, both from 0. The search needs the rows in made
        // to ascend. Two unmade books in a row get the same label.
        const qsizetype next = std::lower_bound(made.cbegin(), made.cend(), row) - made.cbegin();
        const qsizetype position = next + m_startAt->value() - 1;
        marks += SheetPreview::Mark{int(position / perSheet), int(position % perSheet), why};
    }
    m_preview->setMarks(marks);
    if (m_load) {
        QString line = QStringLiteral("%1 plates on %2 sheet(s)")
                           .arg(sheets->plates())
                           .arg(sheets->plates() > 0 ? sheets->sheets() : 0);
        if (!unmade.isEmpty())
            line += QStringLiteral("; %1 chosen cannot be made").arg(unmade.size());
        if (sheets->plates() > 0)
            line += QStringLiteral("; the next free label: %1").arg(sheets->nextFreeLabel());
        say(line);
    }
}

void PlatesWindow::startChosen(int label)
{
    // The spin box does the rest: a new value emits valueChanged and so calls showChoice(), while
    // the same value does nothing.
    m_startAt->setValue(label);
}

void PlatesWindow::zoomToPage()
{
    const QSize room = m_previewArea->viewport()->size();
    const QSizeF paper =
        (m_load ? m_load->request().sheet : m_sheet.value_or(LabelSheet())).paperSize();
    m_preview->setScale(
        std::min((room.width() - 20) / paper.width(), (room.height() - 20) / paper.height()));
}

void PlatesWindow::showPageNumber(int page, int pages)
{
    // page counts from 0: page 0 of 3 reads "sheet 1 of 3" and leaves the way back disabled.
    m_pageNumber->setText(pages == 0 ? QStringLiteral("no sheets")
                                     : QStringLiteral("sheet %1 of %2").arg(page + 1).arg(pages));
    m_nextPage->setEnabled(page + 1 < pages);
    m_previousPage->setEnabled(page > 0);
}

void PlatesWindow::exportByDialog()
{
    // The proposed name stands beside the first catalogue: books.ods gives books-plates.pdf. Only
    // the last suffix goes, so books.2.ods gives books.2-plates.pdf.
    const QString base = m_files.isEmpty() ? QDir::homePath()
                                           : QFileInfo(m_files.first()).absolutePath() + u'/' +
                                                 QFileInfo(m_files.first()).completeBaseName() +
                                                 QStringLiteral("-plates.pdf");
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export as PDF — RV61 Plates"), base, QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty())
        exportPdf(path);
}

// Into a temporary file beside it, renamed to it only when every sheet is
// written, as rv61-plates --pdf writes: an export that fails leaves the
// file as it was.
bool PlatesWindow::exportPdf(const QString &path)
{
    // Checked here as well as by the disabled action, since this can be called without it. What
    // follows uses m_sheets without asking again.
    if (!m_sheets || m_sheets->plates() == 0) {
        fail(QStringLiteral("no plate to make: no chosen book can have a plate"));
        return false;
    }
    // m_files holds absolute paths, so the target is made absolute before it is looked up.
    if (m_files.contains(QFileInfo(path).absoluteFilePath())) {
        fail(QStringLiteral("--pdf %1 is a catalogue read, which it would overwrite")
                 .arg(ShownText::of(path)));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    setBusy(true);
    const bool drawn = writeSheets(file);
    // Comes before the messages below: it runs showChoice(), which writes a status line of its own
    // and would replace them. It also makes m_sheets anew from the same choice, and the counts
    // told at the end are read from those.
    setBusy(false);
    if (!drawn) {
        file.cancelWriting();
        fail(path + QStringLiteral(": cannot draw the sheets"));
        return false;
    }
    if (!file.commit()) {
        fail(path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    say(QStringLiteral("%1 plates on %2 sheet(s) written to %3; the next free label: %4")
            .arg(m_sheets->plates())
            .arg(m_sheets->sheets())
            .arg(QDir::toNativeSeparators(path))
            .arg(m_sheets->nextFreeLabel()));
    return true;
}

// While sheets are written or sent, nothing that changes them can be done;
// the window goes on painting.
void PlatesWindow::setBusy(bool busy)
{
    // The flag is needed beside the disabled widgets, because timers, the file watcher and a
    // request to close do not go through them: loaded(), catalogueChanged() and closeEvent() look
    // at it themselves.
    m_busy = busy;
    centralWidget()->setEnabled(!busy);
    menuBar()->setEnabled(!busy);
    if (!busy)
        showChoice();
}

// The caller has to call setBusy(true) first and to have checked m_sheets, which must stay the
// same object until writePdf() returns.
bool PlatesWindow::writeSheets(QIODevice &file)
{
    m_progress->setRange(0, m_sheets->sheets());
    m_progress->show();
    const bool drawn = m_sheets->writePdf(file, [this](int done, int sheets, qsizetype, qsizetype) {
        m_progress->setValue(done);
        say(QStringLiteral("sheet %1 of %2").arg(done).arg(sheets));
        // Lets the window paint and lets timers and finished loads through, but no keys or clicks.
        // Code reached from here may not replace m_sheets, which is why it looks at m_busy.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    });
    m_progress->hide();
    return drawn;
}

void PlatesWindow::printByDialog()
{
    QStringList printers{QStringLiteral("The default printer")};
    printers += m_printers;
    bool ok = false;
    const QString chosen = QInputDialog::getItem(
        this, QStringLiteral("Print — RV61 Plates"),
        QStringLiteral("&Printer (the default one, or a name the print server knows):"), printers,
        0, true, &ok);
    if (!ok)
        return;
    // The first entry stands for the default printer and becomes an empty name, as does a typed
    // name of spaces alone. Another new name is put at the front of m_printers, so the next dialog
    // lists it right after the default.
    const QString printer = chosen == printers.first() ? QString() : chosen.trimmed();
    if (!printer.isEmpty() && !m_printers.contains(printer))
        m_printers.prepend(printer);
    printSheets(printer);
}

// The whole PDF first, as rv61-plates prints: a job is made only of sheets
// that were all drawn, and only once.
bool PlatesWindow::printSheets(const QString &printerName)
{
    if (!m_sheets || m_sheets->plates() == 0) {
        fail(QStringLiteral("no plate to make: no chosen book can have a plate"));
        return false;
    }
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    setBusy(true);
    // From setBusy(true) on, each way out has to go through this, or the window would stay
    // disabled.
    const auto done = [this](bool printed) {
        setBusy(false);
        return printed;
    };
    if (!writeSheets(document)) {
        fail(QStringLiteral("cannot draw the sheets"));
        return done(false);
    }
    // Taken now: the print server is waited for with the window's events
    // going on.
    const JobAttributes attributes = m_sheets->jobAttributes({});
    const int plates = int(m_sheets->plates());
    const int sheets = m_sheets->sheets();
    const int next = m_sheets->nextFreeLabel();
    const LabelSheet sheet = m_load->request().sheet;
    say(QStringLiteral("Looking up the printer…"));
    PrintServer server;
    const std::optional<Printer> printer = server.findPrinter(printerName, sheet.mediaName());
    if (!printer) {
        fail(server.errorString());
        return done(false);
    }
    QString paperNote;
    // Another paper in the printer does not stop the job; it is told at the end of the last
    // message. A printer that names no paper gives no note. The sheet's name is kept as bytes, so
    // the printer's is turned into UTF-8 to be compared.
    if (!printer->mediaName.isEmpty() && printer->mediaName.toUtf8() != sheet.mediaName())
        paperNote = QStringLiteral("; the printer's paper is %1, the sheet's %2")
                        .arg(printer->mediaName, QString::fromUtf8(sheet.mediaName()));
    say(QStringLiteral("Sending %1 bytes to the printer \"%2\"…")
            .arg(document.data().size())
            .arg(server.printerName()));
    const JobFate fate = server.submit("RV61 bookplates", document.data(), attributes);
    // Any outcome but Sent counts as a failure, with the reason in the fate's message.
    if (fate.outcome != JobFate::Outcome::Sent) {
        fail(fate.message);
        return done(false);
    }
    // Called before the last message, since showChoice() within it writes the status too. By then
    // m_sheets has been made anew, so the message uses the numbers taken before the job was sent.
    done(true);
    say(QStringLiteral("%1 plates on %2 sheet(s) sent to the printer \"%3\" as job %4; the next "
                       "free label: %5%6")
            .arg(plates)
            .arg(sheets)
            .arg(server.printerName())
            .arg(fate.job)
            .arg(next)
            .arg(paperNote));
    return true;
}

void PlatesWindow::closeEvent(QCloseEvent *event)
{
    // A print or an export under way ends first: it is waited for on this
    // thread.
    if (m_busy) {
        say(QStringLiteral("The window closes once the sheets are written or sent."));
        event->ignore();
        return;
    }
    // The Quit action closes the window too, so both ways of ending store the size, the place and
    // the other preferences.
    m_preferences.geometry = saveGeometry();
    savePreferences();
    event->accept();
}

void PlatesWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void PlatesWindow::dropEvent(QDropEvent *event)
{
    QStringList files;
    // dragEnterEvent() lets in whatever has URLs; those that are not local files are passed over
    // here. When none is left the drop is not accepted and the open catalogues stay.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            files += url.toLocalFile();
    }
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    openCatalogues(files);
}

bool PlatesWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Qt first offers a shortcut's key to the widget with the focus, and one that accepts it gets
    // it as an ordinary key press. Ignoring the event and returning true keeps the edit from
    // seeing it, so the action is triggered. The key is compared with the action's own shortcut
    // and follows a change of it; other keys go on to the edit.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (QKeySequence(key->keyCombination()) == m_exportPdf->shortcut()) {
            event->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void PlatesWindow::about()
{
    QMessageBox::about(this, QStringLiteral("About RV61 Plates"),
                       QStringLiteral("<p><b>RV61 Plates</b> %1</p><p>Makes the bookplates of a "
                                      "catalogue's books on sheets of labels, as rv61-plates "
                                      "does, with the sheets seen before they print.</p>")
                           .arg(QCoreApplication::applicationVersion()));
}
