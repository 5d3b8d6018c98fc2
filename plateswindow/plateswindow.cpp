#include "plateswindow/plateswindow.h"

#include "plateswindow/sheetchooser.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QString programName = QStringLiteral("RV61 Plates");

template <typename Widget>
Widget *named(Widget *widget, const QString &objectName, const QString &accessibleName)
{
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
    return widget;
}

QDoubleSpinBox *offsetBox(const QString &objectName, const QString &accessibleName)
{
    auto *box = named(new QDoubleSpinBox, objectName, accessibleName);
    box->setRange(-50, 50);
    box->setDecimals(2);
    box->setSingleStep(0.1);
    box->setSuffix(QStringLiteral(" mm"));
    return box;
}

} // namespace

PlatesWindow::PlatesWindow(Environment environment, QWidget *parent)
    : QMainWindow(parent), m_environment(std::move(environment)),
      m_texts(BookplateTexts::readFrom(m_environment.settingsFolder)),
      m_database(std::make_shared<const LabelDatabase>(LabelDatabase::installed()))
{
    setObjectName(QStringLiteral("PlatesWindow"));
    setAcceptDrops(true);
    {
        const QSettings settings(m_environment.preferencesFile, QSettings::IniFormat);
        m_preferences = WindowPreferences::readFrom(settings);
    }
    buildActions();
    buildMenus();

    auto *side = new QWidget;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->addWidget(labelsPart());
    sideLayout->addWidget(textsPart());
    sideLayout->addStretch();
    auto *splitter = named(new QSplitter(Qt::Horizontal), QStringLiteral("splitter"),
                           QStringLiteral("Books and sheet"));
    splitter->addWidget(side);
    setCentralWidget(splitter);
    statusBar()->setObjectName(QStringLiteral("statusBar"));

    bindEvents();
    showPreferences();
    showBookplateTexts();
    showRecentFiles();
    showTitle();
    if (m_preferences.geometry.isEmpty() || !restoreGeometry(m_preferences.geometry))
        resize(1100, 720);
}

PlatesWindow::~PlatesWindow() = default;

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
    m_exportPdf = action(QStringLiteral("&Export as PDF…"), QStringLiteral("exportPdfAction"),
                         QKeySequence(Qt::CTRL | Qt::Key_E));
    m_print = action(QStringLiteral("&Print…"), QStringLiteral("printAction"), QKeySequence::Print);
    m_quit = action(QStringLiteral("&Quit"), QStringLiteral("quitAction"), QKeySequence::Quit);
    m_chooseSheet = action(QStringLiteral("Choose &Sheet…"), QStringLiteral("chooseSheetAction"),
                           QKeySequence(Qt::CTRL | Qt::Key_L));
    m_about = action(QStringLiteral("&About RV61 Plates"), QStringLiteral("aboutAction"), {});
    m_exportPdf->setEnabled(false);
    m_print->setEnabled(false);
}

void PlatesWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(m_open);
    m_recentMenu = file->addMenu(QStringLiteral("Open &Recent"));
    m_recentMenu->setObjectName(QStringLiteral("recentMenu"));
    file->addSeparator();
    file->addAction(m_exportPdf);
    file->addAction(m_print);
    file->addSeparator();
    file->addAction(m_quit);
    QMenu *sheet = menuBar()->addMenu(QStringLiteral("&Sheet"));
    sheet->addAction(m_chooseSheet);
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(m_about);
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
    m_code->addItem(QStringLiteral("None"), QString());
    m_code->addItem(QStringLiteral("QR code"), QStringLiteral("qr"));
    m_code->addItem(QStringLiteral("Code 128"), QStringLiteral("code128"));
    m_offsetX = offsetBox(QStringLiteral("offsetXBox"), QStringLiteral("Offset right"));
    m_offsetY = offsetBox(QStringLiteral("offsetYBox"), QStringLiteral("Offset down"));
    m_outline = named(new QCheckBox(QStringLiteral("Draw each label's &outline")),
                      QStringLiteral("outlineBox"), QStringLiteral("Outlines"));
    m_startAt = named(new QSpinBox, QStringLiteral("startAtBox"),
                      QStringLiteral("First free label of the first sheet"));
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

void PlatesWindow::bindEvents()
{
    connect(m_open, &QAction::triggered, this, &PlatesWindow::openByDialog);
    connect(m_quit, &QAction::triggered, this, &QWidget::close);
    connect(m_chooseSheet, &QAction::triggered, this, &PlatesWindow::chooseSheet);
    connect(m_sheetButton, &QPushButton::clicked, this, &PlatesWindow::chooseSheet);
    connect(m_about, &QAction::triggered, this, &PlatesWindow::about);
    connect(m_code, &QComboBox::currentIndexChanged, this, &PlatesWindow::codeChanged);
    connect(m_offsetX, &QDoubleSpinBox::valueChanged, this, &PlatesWindow::offsetChanged);
    connect(m_offsetY, &QDoubleSpinBox::valueChanged, this, &PlatesWindow::offsetChanged);
    connect(m_outline, &QCheckBox::toggled, this, [this](bool on) { m_preferences.outline = on; });
}

// Each control set takes its value into the preferences at once: they are
// read from a copy.
void PlatesWindow::showPreferences()
{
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
    if (!m_texts.error.isEmpty())
        source = QStringLiteral("RV61ini.txt could not be read, so the defaults are used: %1")
                     .arg(m_texts.error);
    else if (m_texts.path.isEmpty())
        source = QStringLiteral("The defaults: there is no RV61ini.txt in %1.")
                     .arg(QDir::toNativeSeparators(m_environment.settingsFolder));
    else
        source = QStringLiteral("From %1.").arg(QDir::toNativeSeparators(m_texts.path));
    m_textsNote->setText(
        source + QStringLiteral(" They are changed by editing RV61ini.txt while RV61 is not "
                                "running."));
}

void PlatesWindow::chooseSheet()
{
    SheetChooser chooser(m_database, m_preferences.sheet, this);
    if (chooser.exec() == QDialog::Accepted)
        useSheet(chooser.chosenName());
}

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
        m_startAt->setMaximum(m_sheet->labelsPerSheet());
    } else {
        m_sheetName->setText(QStringLiteral("--labels: %1").arg(m_sheetError));
    }
}

void PlatesWindow::codeChanged()
{
    m_preferences.code = m_code->currentData().toString();
}

void PlatesWindow::offsetChanged()
{
    m_preferences.offset = QPointF(m_offsetX->value(), m_offsetY->value());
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
    m_files.clear();
    for (const QString &file : files)
        m_files += QFileInfo(file).absoluteFilePath();
    m_preferences.addRecent(m_files);
    showRecentFiles();
    showTitle();
    savePreferences();
}

void PlatesWindow::showRecentFiles()
{
    m_recentMenu->clear();
    for (const QString &file : std::as_const(m_preferences.recentFiles)) {
        QAction *open = m_recentMenu->addAction(
            QStringLiteral("&%1 %2")
                .arg(m_recentMenu->actions().size() + 1)
                .arg(QDir::toNativeSeparators(file).replace(u'&', QStringLiteral("&&"))));
        connect(open, &QAction::triggered, this, [this, file] { openCatalogues({file}); });
    }
    m_recentMenu->setEnabled(!m_preferences.recentFiles.isEmpty());
}

// The first catalogue and how many more, as a file manager names a choice.
void PlatesWindow::showTitle()
{
    if (m_files.isEmpty()) {
        setWindowTitle(programName);
        return;
    }
    const QString first = QFileInfo(m_files.first()).fileName();
    const QString shown = m_files.size() == 1
                              ? first
                              : QStringLiteral("%1 and %2 more").arg(first).arg(m_files.size() - 1);
    setWindowTitle(shown + QStringLiteral(" — ") + programName);
}

void PlatesWindow::savePreferences()
{
    QSettings settings(m_environment.preferencesFile, QSettings::IniFormat);
    m_preferences.writeTo(settings);
}

void PlatesWindow::closeEvent(QCloseEvent *event)
{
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
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            files += url.toLocalFile();
    }
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    openCatalogues(files);
}

void PlatesWindow::about()
{
    QMessageBox::about(this, QStringLiteral("About RV61 Plates"),
                       QStringLiteral("<p><b>RV61 Plates</b> %1</p><p>Makes the bookplates of a "
                                      "catalogue's books on sheets of labels, as rv61-plates "
                                      "does, with the sheets seen before they print.</p>")
                           .arg(QCoreApplication::applicationVersion()));
}
