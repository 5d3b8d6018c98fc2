/*
 * Runs a dialog in which a label sheet is picked from a searchable table or described by number
 * boxes. Both ways end in the same three members, the name, the sheet and the error:
 * chooseFromDatabase and chooseByNumbers set them through sheetNamed, and showChoice then brings
 * the drawing, the texts and the OK button in line. The constructor builds the parts, connects
 * them and then calls startWith, which sets the first choice without running those handlers. Code
 * that sets a radio button, a number box or the table's row from within blocks its signals, so
 * that one change does not set off another choice.
 */
#include "plateswindow/sheetchooser.h"

#include "plateswindow/sheetdrawing.h"
#include "plateswindow/sheetlistmodel.h"
#include "plateswindow/sheetsearchfilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <vector>

namespace {

// Hands the widget back with its own type, so a call can wrap a new expression and be assigned
// straight to a typed member.
template <typename Widget>
Widget *named(Widget *widget, const QString &objectName, const QString &accessibleName)
{
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
    return widget;
}

} // namespace

// The models are built from m_database, not from the parameter, which has been moved from by then;
// this relies on m_database being declared before m_sheets, and m_sheets before m_found.
SheetChooser::SheetChooser(std::shared_ptr<const LabelDatabase> database, const QString &current,
                           QWidget *parent)
    : QDialog(parent), m_database(std::move(database)),
      m_sheets(new SheetListModel(m_database, this)), m_found(new SheetSearchFilter(m_sheets, this))
{
    setObjectName(QStringLiteral("SheetChooser"));
    setWindowTitle(QStringLiteral("Label Sheet — RV61 Plates"));
    m_fromDatabase =
        named(new QRadioButton(QStringLiteral("From the label &database")),
              QStringLiteral("fromDatabase"), QStringLiteral("From the label database"));
    m_byNumbers = named(new QRadioButton(QStringLiteral("By its &numbers")),
                        QStringLiteral("byNumbers"), QStringLiteral("By its numbers"));
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("Use this sheet"));
    m_buttons->button(QDialogButtonBox::Cancel)
        ->setAccessibleName(QStringLiteral("Keep the sheet as it was"));

    auto *choices = new QHBoxLayout;
    choices->addWidget(m_fromDatabase);
    choices->addWidget(m_byNumbers);
    choices->addStretch();
    auto *parts = new QVBoxLayout;
    parts->addLayout(choices);
    parts->addWidget(m_databasePart = databasePart(), 1);
    parts->addWidget(m_numbersPart = numbersPart());
    auto *columns = new QHBoxLayout;
    columns->addLayout(parts, 3);
    columns->addWidget(chosenPart(), 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(m_buttons);
    resize(900, 560);

    // The tab order can be set only now: databasePart and numbersPart have created these widgets,
    // and the layouts have brought them into one window.
    setTabOrder(m_fromDatabase, m_byNumbers);
    setTabOrder(m_byNumbers, m_search);
    setTabOrder(m_search, m_table);
    setTabOrder(m_table, m_columns);
    // After the parts, whose widgets and selection model it connects, and before startWith, which
    // blocks the signals it must not set off.
    bindEvents();
    startWith(current);
}

QWidget *SheetChooser::databasePart()
{
    auto *part = new QWidget;
    m_search = named(new QLineEdit, QStringLiteral("search"), QStringLiteral("Search sheets"));
    m_search->setPlaceholderText(QStringLiteral("brand, code or words of the description"));
    m_search->setClearButtonEnabled(true);
    auto *searchLabel = new QLabel(QStringLiteral("&Search:"));
    searchLabel->setBuddy(m_search);
    m_table = named(new QTableView, QStringLiteral("sheets"), QStringLiteral("Sheets"));
    // setModel gives the table a new selection model, the one bindEvents connects to; a later
    // setModel would leave that connection on the old one.
    m_table->setModel(m_found);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSortingEnabled(true);
    // Turning sorting on sorts at once by the header's current section. Column -1 puts the rows
    // back in the model's own order, until a header is clicked.
    m_table->sortByColumn(-1, Qt::AscendingOrder);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The last column is the note, which holds the longest texts when a sheet cannot be drawn, so
    // it gets the width left over.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(SheetListModel::Description, 220);
    m_foundCount = named(new QLabel, QStringLiteral("foundCount"), QStringLiteral("Sheets found"));
    auto *search = new QHBoxLayout;
    search->addWidget(searchLabel);
    search->addWidget(m_search, 1);
    search->addWidget(m_foundCount);
    auto *layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(search);
    layout->addWidget(m_table, 1);
    // What the database could not take: files not read, and sheets left
    // out, each with why.
    QStringList notTaken = m_database->problems();
    // The three texts go in with one arg call, so a percent sign and digit inside a name or reason
    // is not taken for a place to fill.
    for (const LabelDatabase::LeftOut &entry : m_database->leftOut())
        notTaken += QStringLiteral("%1 (%2): %3").arg(entry.name, entry.file, entry.reason);
    if (!notTaken.isEmpty()) {
        auto *problems = named(new QLabel(QStringLiteral("Left out of the label database: ") +
                                          notTaken.join(QStringLiteral("; "))),
                               QStringLiteral("databaseProblems"),
                               QStringLiteral("Sheets left out of the label database"));
        problems->setWordWrap(true);
        problems->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(problems);
    }
    return part;
}

// The name serves twice: "Label width" is the accessible name as it stands, and without its space
// and in lower case it makes the object name "labelwidthBox". The box keeps two decimals, so a
// value set to 63.456 becomes 63.46.
QDoubleSpinBox *SheetChooser::millimetreBox(const QString &name, double least, double most)
{
    auto *box =
        named(new QDoubleSpinBox, name.toLower().remove(u' ') + QStringLiteral("Box"), name);
    box->setRange(least, most);
    box->setDecimals(2);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    return box;
}

// The ranges also limit what showNumbers can show: a count above 100 or a length above 500 mm is
// cut to the limit. Margins may be 0, while sizes and pitches start at 1 mm.
QWidget *SheetChooser::numbersPart()
{
    auto *part = new QWidget;
    m_columns = named(new QSpinBox, QStringLiteral("columnsBox"), QStringLiteral("Labels across"));
    m_columns->setRange(1, 100);
    m_rows = named(new QSpinBox, QStringLiteral("rowsBox"), QStringLiteral("Labels down"));
    m_rows->setRange(1, 100);
    m_width = millimetreBox(QStringLiteral("Label width"), 1, 500);
    m_height = millimetreBox(QStringLiteral("Label height"), 1, 500);
    m_paper = named(new QComboBox, QStringLiteral("paperBox"), QStringLiteral("Paper"));
    // The order matters: showNumbers and numbersShown take index 1 for Letter and any other for
    // A4.
    m_paper->addItems({QStringLiteral("A4"), QStringLiteral("Letter")});
    m_centred = named(new QCheckBox(QStringLiteral("&Centred on the paper")),
                      QStringLiteral("centredBox"), QStringLiteral("Centred on the paper"));
    m_left = millimetreBox(QStringLiteral("Left margin"), 0, 500);
    m_top = millimetreBox(QStringLiteral("Top margin"), 0, 500);
    m_touching = named(new QCheckBox(QStringLiteral("Labels &touch")),
                       QStringLiteral("touchingBox"), QStringLiteral("Labels touch"));
    m_pitchX = millimetreBox(QStringLiteral("Pitch across"), 1, 500);
    m_pitchY = millimetreBox(QStringLiteral("Pitch down"), 1, 500);

    auto *form = new QFormLayout(part);
    form->setContentsMargins(0, 0, 0, 0);
    // The caption's access key goes to the first of the two.
    const auto addPair = [form](const QString &caption, QWidget *first, QWidget *second) {
        auto *label = new QLabel(caption);
        label->setBuddy(first);
        auto *row = new QHBoxLayout;
        row->addWidget(first);
        row->addWidget(second);
        form->addRow(label, row);
    };
    addPair(QStringLiteral("&Labels across, down:"), m_columns, m_rows);
    addPair(QStringLiteral("Label &width, height:"), m_width, m_height);
    form->addRow(QStringLiteral("&Paper:"), m_paper);
    form->addRow(m_centred);
    addPair(QStringLiteral("&Margin left, top:"), m_left, m_top);
    form->addRow(m_touching);
    addPair(QStringLiteral("P&itch across, down:"), m_pitchX, m_pitchY);
    return part;
}

// The widgets start empty here; showChoice fills them on each choice.
QWidget *SheetChooser::chosenPart()
{
    auto *part = new QWidget;
    m_drawing = named(new SheetDrawing, QStringLiteral("drawing"), QStringLiteral("Sheet layout"));
    m_description =
        named(new QLabel, QStringLiteral("description"), QStringLiteral("Chosen sheet"));
    m_description->setWordWrap(true);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLabel = named(new QLabel, QStringLiteral("error"), QStringLiteral("Why not"));
    m_errorLabel->setWordWrap(true);
    auto *layout = new QVBoxLayout(part);
    layout->addWidget(m_drawing, 1);
    layout->addWidget(m_description);
    layout->addWidget(m_errorLabel);
    return part;
}

void SheetChooser::bindEvents()
{
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Exclusive radio buttons both emit toggled on a switch, one with true and one with false;
    // acting on true alone makes one choice of it.
    connect(m_fromDatabase, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            chooseFromDatabase();
    });
    connect(m_byNumbers, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        // The sheet chosen so far is put into the boxes as a start for editing. Without one they
        // keep their values. chooseByNumbers then reads the boxes back, so the sheet takes on
        // their rounding and limits.
        if (m_sheet)
            showNumbers(SheetNumbers::of(*m_sheet));
        chooseByNumbers();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_found->search(text);
        m_foundCount->setText(
            QStringLiteral("%1 of %2").arg(m_found->rowCount()).arg(m_sheets->rowCount()));
    });
    // The signal comes when the current row changes, by mouse or by keys, and not on a move
    // between cells of one row.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SheetChooser::chooseFromDatabase);
    // The slot drops the value the signal carries and reads all the boxes afresh, so one slot
    // serves every box.
    for (QSpinBox *box : {m_columns, m_rows})
        connect(box, &QSpinBox::valueChanged, this, &SheetChooser::chooseByNumbers);
    for (QDoubleSpinBox *box : {m_width, m_height, m_left, m_top, m_pitchX, m_pitchY})
        connect(box, &QDoubleSpinBox::valueChanged, this, &SheetChooser::chooseByNumbers);
    connect(m_paper, &QComboBox::currentIndexChanged, this, &SheetChooser::chooseByNumbers);
    for (QCheckBox *box : {m_centred, m_touching})
        connect(box, &QCheckBox::toggled, this, &SheetChooser::chooseByNumbers);
}

// The current sheet chosen again, under the name it had: the default "3474"
// stays "3474", as rv61-plates names it.
void SheetChooser::startWith(const QString &current)
{
    // One arg call fills both places: with 340 sheets this reads "340 of 340".
    m_foundCount->setText(QStringLiteral("%1 of %1").arg(m_sheets->rowCount()));
    QString error;
    const std::optional<LabelSheet> sheet = sheetNamed(*m_database, current, error);
    const bool numbers = LabelSheet::isNumbers(current);
    // A name from the database, or numbers that do not parse, leaves the boxes at the defaults of
    // SheetNumbers.
    showNumbers(numbers && sheet ? SheetNumbers::of(*sheet) : SheetNumbers());
    if (numbers) {
        const QSignalBlocker blocker(m_byNumbers);
        m_byNumbers->setChecked(true);
    } else {
        // Were toggled let through, chooseFromDatabase would run and replace the name given by the
        // brand and part of the current row, or by nothing.
        const QSignalBlocker blocker(m_fromDatabase);
        m_fromDatabase->setChecked(true);
        const int row = m_sheets->rowOf(current);
        if (row >= 0) {
            // The table shows the filter's rows, so the model's row has to be mapped before it can
            // be selected.
            const QModelIndex index = m_found->mapFromSource(m_sheets->index(row, 0));
            const QSignalBlocker tableBlocker(m_table->selectionModel());
            m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
            // The blocked signal does not reach the view either, so the row is brought into sight
            // by hand.
            m_table->scrollTo(index, QAbstractItemView::PositionAtCenter);
        }
    }
    // Set even when no sheet was found: the name then stays as given, the error says why, and
    // showChoice disables OK.
    m_name = current;
    m_sheet = sheet;
    m_error = error;
    showChoice();
}

void SheetChooser::showNumbers(const SheetNumbers &numbers)
{
    // Each setter below would otherwise run chooseByNumbers with the boxes half filled. The vector
    // holds the blockers until the function returns, after the last setter.
    std::vector<QSignalBlocker> blockers;
    for (QObject *box :
         std::initializer_list<QObject *>{m_columns, m_rows, m_width, m_height, m_paper, m_centred,
                                          m_left, m_top, m_touching, m_pitchX, m_pitchY})
        blockers.emplace_back(box);
    m_columns->setValue(numbers.columns);
    m_rows->setValue(numbers.rows);
    m_width->setValue(numbers.width);
    m_height->setValue(numbers.height);
    m_paper->setCurrentIndex(numbers.letter ? 1 : 0);
    m_centred->setChecked(numbers.centred);
    m_left->setValue(numbers.left);
    m_top->setValue(numbers.top);
    m_touching->setChecked(numbers.touching);
    m_pitchX->setValue(numbers.pitchX);
    m_pitchY->setValue(numbers.pitchY);
}

// The counterpart of showNumbers: a field added to SheetNumbers needs a line in both, and its box
// a place in the list of blockers.
SheetNumbers SheetChooser::numbersShown() const
{
    SheetNumbers numbers;
    numbers.columns = m_columns->value();
    numbers.rows = m_rows->value();
    numbers.width = m_width->value();
    numbers.height = m_height->value();
    numbers.letter = m_paper->currentIndex() == 1;
    numbers.centred = m_centred->isChecked();
    numbers.left = m_left->value();
    numbers.top = m_top->value();
    numbers.touching = m_touching->isChecked();
    numbers.pitchX = m_pitchX->value();
    numbers.pitchY = m_pitchY->value();
    return numbers;
}

void SheetChooser::chooseFromDatabase()
{
    if (!m_fromDatabase->isChecked()) {
        // Reached when a row is picked while the numbers are in use. The button's own toggled
        // handler would call this function a second time.
        const QSignalBlocker blocker(m_fromDatabase);
        m_fromDatabase->setChecked(true);
    }
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    // Cleared before the lookup, so nothing of the former sheet remains when no row is current or
    // the database refuses the name.
    m_error.clear();
    m_sheet.reset();
    m_name.clear();
    if (!current.isValid()) {
        m_error = QStringLiteral("no sheet chosen");
    } else {
        m_name = current.data(SheetListModel::NameRole).toString();
        m_sheet = sheetNamed(*m_database, m_name, m_error);
    }
    showChoice();
}

void SheetChooser::chooseByNumbers()
{
    if (!m_byNumbers->isChecked()) {
        // Blocked because the toggled handler would write the former sheet's numbers over the
        // value that has just been changed.
        const QSignalBlocker blocker(m_byNumbers);
        m_byNumbers->setChecked(true);
    }
    // The numbers are written as text and parsed again, so the sheet shown is the one that
    // chosenName stands for.
    m_name = numbersShown().text();
    m_error.clear();
    m_sheet = sheetNamed(*m_database, m_name, m_error);
    showChoice();
}

void SheetChooser::showChoice()
{
    const bool numbers = m_byNumbers->isChecked();
    // Margins do not apply to a centred sheet, nor pitches to touching labels; the boxes keep
    // their values and numbersShown still reads them. A box disabled here stays so when the whole
    // part is enabled below.
    m_left->setEnabled(!m_centred->isChecked());
    m_top->setEnabled(!m_centred->isChecked());
    m_pitchX->setEnabled(!m_touching->isChecked());
    m_pitchY->setEnabled(!m_touching->isChecked());
    m_numbersPart->setEnabled(numbers);
    m_drawing->showSheet(m_sheet);
    m_description->setText(m_sheet ? QStringLiteral("%1\n%2 labels on %3 paper; --labels %4")
                                         .arg(m_sheet->description())
                                         .arg(m_sheet->labelsPerSheet())
                                         .arg(m_sheet->paperName(), m_name)
                                   : QString());
    m_errorLabel->setText(m_sheet ? QString() : QStringLiteral("Cannot be drawn: ") + m_error);
    // OK works only with a sheet, so a dialog accepted by that button has a value in chosenSheet.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_sheet.has_value());
}

std::optional<LabelSheet> SheetChooser::sheetNamed(const LabelDatabase &database,
                                                   const QString &name, QString &error)
{
    // The form of the name decides first: one that looks like numbers but does not parse fails
    // with the parser's error and is not looked up in the database.
    if (LabelSheet::isNumbers(name))
        return LabelSheet::parse(name, error);
    return database.sheet(name, error);
}
