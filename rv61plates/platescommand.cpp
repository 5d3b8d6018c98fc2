#include "rv61plates/platescommand.h"

#include "bookplates/bookplatelines.h"
#include "catalogue/cataloguereader.h"
#include "checker/checkreport.h"
#include "checker/showntext.h"
#include "labels/clippedlabels.h"
#include "labels/labeldatabase.h"
#include "labels/sheetwriter.h"
#include "rv61plates/interruption.h"
#include "settings/inifile.h"
#include "settings/settingsfolder.h"
#include "textcodec/textcodec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QMap>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int exitGood = 0;
constexpr int exitBad = 1;
constexpr int exitUsage = 2;
// A job was made, and whether it prints could not be learnt.
constexpr int exitMayPrint = 3;
// Fine enough that a barcode module or a 6 pt letter is drawn exactly.
constexpr int pdfResolution = 1200;

const char program[] = "rv61-plates";

} // namespace

PlatesCommand::PlatesCommand(const QStringList &arguments)
    : m_options(PlatesOptions::parse(arguments))
{}

void PlatesCommand::say(const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

int PlatesCommand::usageError(const QString &message) const
{
    say(QStringLiteral("%1: %2\nTry '%1 --help' for more information.").arg(program, message));
    return exitUsage;
}

int PlatesCommand::systemError(const QString &message) const
{
    say(QStringLiteral("%1: %2").arg(program, message));
    return exitUsage;
}

int PlatesCommand::run()
{
    if (!m_options.usageError.isEmpty())
        return usageError(m_options.usageError);
    if (m_options.help) {
        std::fputs(PlatesOptions::usage().toLocal8Bit().constData(), stdout);
        return exitGood;
    }
    if (m_options.version) {
        std::printf("%s %s\n", program, RV61_VERSION);
        return exitGood;
    }
    if (m_options.listLabels) {
        listLabels();
        return exitGood;
    }
    QString error;
    const std::optional<LabelSheet> sheet = chosenSheet(error);
    if (!sheet)
        return usageError(QStringLiteral("--labels: %1").arg(error));
    m_sheet = *sheet;
    if (!chooseGeometry())
        return exitUsage;
    if (m_options.startAt > m_sheet.labelsPerSheet()) {
        return usageError(QStringLiteral("--start-at %1: the sheet has %2 labels")
                              .arg(m_options.startAt)
                              .arg(m_sheet.labelsPerSheet()));
    }
    if (!m_options.chooses()) {
        return usageError(QStringLiteral(
            "nothing chosen: say which books with --rows FIRST-LAST, --id ID, --ids-from FILE "
            "or --all"));
    }
    if (m_options.files.isEmpty())
        return usageError(QStringLiteral("no catalogue given"));
    if (const std::optional<QString> input = pdfIsInput())
        return usageError(QStringLiteral("--pdf %1 is %2, which it would overwrite")
                              .arg(ShownText::of(m_options.pdf), ShownText::of(*input)));
    if (!readSettings() || !readCatalogues())
        return exitUsage;
    return runChecked();
}

int PlatesCommand::runChecked()
{
    if (!chooseRows())
        return exitUsage;
    checkIds();
    QBuffer measure;
    measure.open(QIODevice::WriteOnly);
    QPdfWriter measuring(&measure);
    measuring.setResolution(pdfResolution);
    PlateFitter fitter(&measuring, QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    fitPlates(fitter);
    if (!listMade())
        return exitUsage;
    m_writer.emplace(
        m_sheet, m_geometry,
        SheetWriter::Placement{m_options.startAt, m_options.offset, m_options.outline});
    std::optional<PaperMargins> margins;
    if (const std::optional<int> failed = findPrinter(margins))
        return *failed;
    writeSummary(m_writer->sheetsFor(m_made.size()));
    warnClipped(margins, fitter);
    if (m_bad > 0 && !m_options.skipBad) {
        say(QStringLiteral("%1: nothing made: %2 of the chosen books cannot have a plate; mend "
                           "them, or make the rest with --skip-bad")
                .arg(program)
                .arg(m_bad));
        return exitBad;
    }
    if (m_made.isEmpty()) {
        say(QStringLiteral("%1: no plate to make: %2")
                .arg(program, m_bad > 0 ? QStringLiteral("every chosen book was skipped")
                                        : QStringLiteral("the chosen rows hold no book")));
        return exitBad;
    }
    if (m_options.dryRun)
        return m_bad > 0 ? exitBad : exitGood;
    const int status = m_options.prints() ? printSheets(fitter) : makePdf(fitter);
    return status == exitGood && m_bad > 0 ? exitBad : status;
}
// A sheet given by its numbers is read without the label database.
std::optional<LabelSheet> PlatesCommand::chosenSheet(QString &error) const
{
    const QString name =
        m_options.labels.isEmpty() ? LabelSheet::localeDefault().code : m_options.labels;
    if (LabelSheet::isNumbers(name))
        return LabelSheet::parse(name, error);
    const LabelDatabase database = LabelDatabase::installed();
    const std::optional<LabelSheet> sheet = database.sheet(name, error);
    if (!sheet) {
        for (const QString &problem : database.problems())
            say(QStringLiteral("%1: note: %2").arg(program, problem));
    }
    return sheet;
}

// Looked up before the summary, which names it; an exit status when the run
// cannot go on.
std::optional<int> PlatesCommand::findPrinter(std::optional<PaperMargins> &margins)
{
    // With --pdf, a printer named is only looked up to check its edges.
    if (!m_options.prints() && m_options.printer.isEmpty())
        return std::nullopt;
    // Made only for a printer: it loads libcups, slow to start.
    m_printer = std::make_unique<PrintServer>();
    m_printer->setStopRequest(&Interruption::requested);
    if (const std::optional<Printer> printer =
            m_printer->findPrinter(m_options.printer, m_sheet.mediaName())) {
        margins = printer->margins;
        return std::nullopt;
    }
    if (Interruption::requested())
        return interrupted(QStringLiteral("nothing was printed"));
    // A dry run shows what would be made, also while the printer is away;
    // a PDF is made without it.
    if (!m_options.dryRun && m_options.prints())
        return systemError(m_printer->errorString());
    say(QStringLiteral("%1: note: %2").arg(program, m_printer->errorString()));
    return std::nullopt;
}

// The rooms of the text and the code, the same on every label. A Code 128
// of an ID is widest when no two digits stand together, in one code set.
bool PlatesCommand::chooseGeometry()
{
    QString error;
    std::optional<Barcode> widest;
    if (!m_options.code.isEmpty()) {
        m_code = m_options.code == u"qr" ? Barcode::Kind::QrCode : Barcode::Kind::Code128;
        widest = Barcode::encode(*m_code, "Tf-1a2b3c", error);
        if (!widest) {
            systemError(error);
            return false;
        }
    }
    const std::optional<LabelGeometry> geometry = LabelGeometry::of(
        QSizeF(m_sheet.width, m_sheet.height), widest ? &*widest : nullptr, error);
    if (!geometry) {
        usageError(QStringLiteral("--code: %1").arg(error));
        return false;
    }
    m_geometry = *geometry;
    return true;
}

// The plates to draw, in order; their codes are made once here to learn
// that all can be, and again as each is drawn.
bool PlatesCommand::listMade()
{
    for (qsizetype i = 0; i < m_plates.size(); ++i) {
        const PlateSelection::Chosen &plate = m_plates.at(i);
        if (m_skipped.at(i))
            continue;
        if (m_code) {
            QString error;
            if (!Barcode::encode(*m_code, shownIdOf(plate), error)) {
                systemError(referenceOf(plate) + QStringLiteral(": ") + error);
                return false;
            }
        }
        m_made += int(i);
    }
    return true;
}

// Fitted again each time, so that fitted plates and their codes are never
// all held.
SheetWriter::Label PlatesCommand::labelOf(const PlateSelection::Chosen &plate,
                                          PlateFitter &fitter) const
{
    SheetWriter::Label label{fitter.fit(linesOf(plate), fitter.deviceSize(m_geometry.text.size())),
                             std::nullopt};
    if (m_code) {
        QString error;
        label.code = Barcode::encode(*m_code, shownIdOf(plate), error);
    }
    return label;
}

// With its dash, as the window shows it; empty for a bad ID.
QByteArray PlatesCommand::shownIdOf(const PlateSelection::Chosen &plate) const
{
    const BookIdChecker::Result result = m_checker.check(plate.id(m_plateTexts).toUtf8());
    return result.good ? m_checker.textOf(*result.fields, true).view().toByteArray() : QByteArray();
}

QStringList PlatesCommand::linesOf(const PlateSelection::Chosen &plate) const
{
    return BookplateLines::of(m_settings.firstLine, m_settings.prefixSecondLine,
                              QString::fromLatin1(shownIdOf(plate)), plate.title(m_plateTexts))
        .lines();
}

// Of the ID's cell.
QString PlatesCommand::referenceOf(const PlateSelection::Chosen &plate) const
{
    const int table = plate.table;
    return m_tables.at(table).reference(CatalogueRow{plate.number, {}},
                                        m_columns.at(table).idColumn);
}
// Found exactly as the window finds it, and never created or written.
bool PlatesCommand::readSettings()
{
    const QString path = SettingsFolder::fileIn(SettingsFolder::ofThisProgram());
    if (!QFile::exists(path))
        return true;
    IniFile file;
    if (!file.open(path)) {
        systemError(file.errorString());
        return false;
    }
    m_settingsPath = path;
    m_settings = ProgramSettings::readFrom(file);
    return true;
}

// The file read that --pdf names too, by another path, a link or a hard link:
// the same file is the same device and inode.
std::optional<QString> PlatesCommand::pdfIsInput() const
{
    struct stat output
    {
    };
    if (m_options.pdf.isEmpty() ||
        ::stat(QFile::encodeName(m_options.pdf).constData(), &output) != 0)
        return std::nullopt;
    for (const QString &input : m_options.files + m_options.idsFrom) {
        struct stat read
        {
        };
        // "-" is standard input, which may be the file itself.
        const int status = input == u"-" ? ::fstat(STDIN_FILENO, &read)
                                         : ::stat(QFile::encodeName(input).constData(), &read);
        if (status == 0 && read.st_dev == output.st_dev && read.st_ino == output.st_ino)
            return CatalogueReader::nameOf(input);
    }
    return std::nullopt;
}

// The same file by two names, or by one twice, would make each of its
// plates twice: the same device and inode is the same file.
std::optional<QString> PlatesCommand::catalogueNamedTwice() const
{
    QHash<std::pair<dev_t, ino_t>, QString> named;
    for (const QString &path : std::as_const(m_options.files)) {
        struct stat file
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &file) != 0)
            continue;
        const std::pair<dev_t, ino_t> key(file.st_dev, file.st_ino);
        if (const auto before = named.constFind(key); before != named.cend()) {
            if (*before == path)
                return QStringLiteral("%1 is named twice; name it once").arg(ShownText::of(path));
            return QStringLiteral("%1 and %2 are the same file; name it once")
                .arg(ShownText::of(*before), ShownText::of(path));
        }
        named.insert(key, path);
    }
    return std::nullopt;
}

// Every sheet and file has its own columns. One that has none to give,
// such as a sheet of notes, is passed over with a note; only when none has
// any is it an error.
bool PlatesCommand::readCatalogues()
{
    if (const std::optional<QString> twice = catalogueNamedTwice()) {
        usageError(*twice);
        return false;
    }
    QList<Candidate> candidates;
    for (int file = 0; file < m_options.files.size(); ++file) {
        const QString &path = m_options.files.at(file);
        m_readers.emplace_back();
        CatalogueReader &reader = m_readers.back();
        QList<Candidate> read;
        const auto survey = [&](const QString &sheet, const CatalogueRow &row) {
            if (read.isEmpty() || read.last().table.sheet != sheet)
                read += Candidate{CatalogueTable{reader.name(), sheet, {}}, {}, {}, {}, file};
            read.last().survey.add(row);
        };
        if (!reader.open(path) || !reader.readRows(survey)) {
            systemError(CatalogueReader::nameOf(path) + QStringLiteral(": ") + reader.error());
            return false;
        }
        for (const QString &warning : reader.warnings())
            say(QStringLiteral("%1: warning: %2").arg(program, warning));
        // A workbook whose sheets are all empty gives no table: it holds no rows.
        if (read.isEmpty())
            read += Candidate{CatalogueTable{reader.name(), {}, {}}, {}, {}, {}, file};
        if (!chooseColumns(reader, read))
            return false;
        candidates += read;
    }
    passOverColumnsWithoutIds(candidates);
    QList<PassedOver> passedOver;
    m_tablesOfFile = QList<QList<int>>(m_options.files.size());
    for (const Candidate &candidate : std::as_const(candidates)) {
        if (candidate.passedOver) {
            passedOver += *candidate.passedOver;
            m_tablesOfFile[candidate.file] += -1;
            continue;
        }
        m_tablesOfFile[candidate.file] += int(m_tables.size());
        m_tables += candidate.table;
        m_columns += candidate.columns;
    }
    if (m_tables.isEmpty()) {
        refuseEveryTable(passedOver);
        return false;
    }
    for (const PassedOver &table : std::as_const(passedOver))
        say(QStringLiteral("%1: note: %2; passed over").arg(program, ShownText::of(table.why)));
    return true;
}

// The tables of one file: a header below rows that the first pass did not
// keep is found in a second.
bool PlatesCommand::chooseColumns(CatalogueReader &reader, QList<Candidate> &read) const
{
    QList<bool> gathers;
    for (Candidate &candidate : read) {
        QString error;
        const ColumnChoice::Outcome outcome =
            ColumnChoice::choose(candidate.table, candidate.survey, m_options.idColumn,
                                 m_options.titleColumn, candidate.columns, error);
        if (outcome != ColumnChoice::Outcome::Chosen)
            candidate.passedOver =
                PassedOver{outcome, error, ColumnChoice::holdsNoRows(candidate.survey)};
        gathers +=
            !candidate.passedOver && !candidate.survey.holdsRowsAbove(candidate.columns.idColumn);
        if (gathers.last())
            candidate.survey.gatherRowsAbove(candidate.columns.idColumn);
    }
    if (!gathers.contains(true))
        return true;
    qsizetype position = -1;
    QString sheet;
    const auto gather = [&](const QString &rowSheet, const CatalogueRow &row) {
        if (position < 0 || rowSheet != sheet)
            sheet = rowSheet, ++position;
        if (gathers.value(position))
            read[position].survey.add(row);
    };
    if (!reader.readRows(gather)) {
        systemError(reader.name() + QStringLiteral(": ") + reader.error());
        return false;
    }
    for (qsizetype i = 0; i < read.size(); ++i) {
        QString error;
        if (gathers.at(i))
            ColumnChoice::choose(read[i].table, read[i].survey, m_options.idColumn,
                                 m_options.titleColumn, read[i].columns, error);
    }
    return true;
}
// A column named by its letter is named on every sheet, and on a sheet of
// notes it holds text but no ID; while another sheet holds IDs there, that
// one is passed over. Where none does, each row is reported as a bad ID.
void PlatesCommand::passOverColumnsWithoutIds(QList<Candidate> &candidates)
{
    const auto holdsIds = [](const Candidate &candidate) {
        return !candidate.passedOver &&
               candidate.survey.firstIdRow(candidate.columns.idColumn) >= 0;
    };
    if (std::none_of(candidates.cbegin(), candidates.cend(), holdsIds))
        return;
    for (Candidate &candidate : candidates) {
        if (candidate.passedOver || holdsIds(candidate))
            continue;
        const CatalogueTable &table = candidate.table;
        candidate.passedOver = PassedOver{
            ColumnChoice::Outcome::Unreadable,
            QStringLiteral("%1: no ID in column %2")
                .arg(table.isSpreadsheet() ? table.file + u':' + table.sheet : table.file,
                     CatalogueTable::columnName(candidate.columns.idColumn)),
            false};
    }
}

// One sheet or file alone says why in a line; several say it each, under
// a line of what they have in common.
void PlatesCommand::refuseEveryTable(const QList<PassedOver> &passedOver) const
{
    const auto misnamed = [](const PassedOver &table) {
        return table.outcome == ColumnChoice::Outcome::Misnamed;
    };
    const auto unnamed = [&](const PassedOver &table) {
        return table.noRows || !m_options.idColumn.isEmpty()
                   ? table.why
                   : table.why + QStringLiteral("; name it with --id-column");
    };
    if (passedOver.size() == 1 && misnamed(passedOver.first())) {
        usageError(passedOver.first().why);
        return;
    }
    if (passedOver.size() == 1) {
        systemError(unnamed(passedOver.first()));
        return;
    }
    for (const PassedOver &table : passedOver)
        say(QStringLiteral("%1: %2").arg(program, ShownText::of(table.why)));
    if (std::any_of(passedOver.cbegin(), passedOver.cend(), misnamed)) {
        usageError(QStringLiteral("the columns named fit no sheet or file"));
    } else if (std::all_of(passedOver.cbegin(), passedOver.cend(),
                           [](const PassedOver &table) { return table.noRows; })) {
        systemError(QStringLiteral("no rows in any sheet or file"));
    } else {
        systemError(QStringLiteral(
            "no column of IDs found in any sheet or file; name it with --id-column"));
    }
}

bool PlatesCommand::chooseRows()
{
    PlateSelection selection(m_tables, m_columns);
    if (m_options.all)
        selection.addAll();
    for (const QString &spec : std::as_const(m_options.rows)) {
        QString error;
        if (!selection.addRows(spec, error)) {
            usageError(error);
            return false;
        }
    }
    for (const QString &id : std::as_const(m_options.ids))
        selection.addId(id);
    for (const QString &path : std::as_const(m_options.idsFrom)) {
        if (!readIdList(path, selection))
            return false;
    }
    if (!offerRows(selection))
        return false;
    selection.finish();
    selection.dropDuplicates();
    for (const QString &note : selection.notes())
        say(QStringLiteral("%1: %2").arg(program, note));
    for (const QString &problem : selection.problems())
        say(problem);
    m_bad += selection.unmade();
    m_plates = selection.chosen();
    m_plateTexts = selection.texts();
    m_skipped = QList<bool>(m_plates.size(), false);
    return true;
}

// Each file read again, its rows offered to the tables that were not
// passed over.
bool PlatesCommand::offerRows(PlateSelection &selection)
{
    for (qsizetype file = 0; file < qsizetype(m_readers.size()); ++file) {
        const QList<int> &tables = m_tablesOfFile.at(file);
        qsizetype position = -1;
        QString sheet;
        const auto offer = [&](const QString &rowSheet, const CatalogueRow &row) {
            if (position < 0 || rowSheet != sheet)
                sheet = rowSheet, ++position;
            if (const int table = tables.value(position, -1); table >= 0)
                selection.offer(table, row);
        };
        CatalogueReader &reader = m_readers.at(file);
        if (!reader.readRows(offer)) {
            systemError(reader.name() + QStringLiteral(": ") + reader.error());
            return false;
        }
    }
    return true;
}
// One ID a line, each with its place for what is said of it; blank lines
// and what follows a '#' are passed over, so that a list may be annotated.
bool PlatesCommand::readIdList(const QString &path, PlateSelection &selection) const
{
    QFile file(path);
    QString text;
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        systemError(path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    if (!CatalogueReader::decodeText(file.readAll(), text, error)) {
        systemError(path + QStringLiteral(": ") + error);
        return false;
    }
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString id = lines.at(i).section(u'#', 0, 0).trimmed();
        if (!id.isEmpty())
            selection.addId(id, ShownText::of(path) + u':' + QString::number(i + 1));
    }
    return true;
}

// Each bad ID with what rv61-check says of it; the good ones as the
// window shows them, with their dash.
void PlatesCommand::checkIds()
{
    for (qsizetype i = 0; i < m_plates.size(); ++i) {
        const PlateSelection::Chosen &plate = m_plates.at(i);
        const QString id = plate.id(m_plateTexts);
        const BookIdChecker::Result result = m_checker.check(id.toUtf8());
        if (result.good)
            continue;
        m_skipped[i] = true;
        ++m_bad;
        const QString lead = referenceOf(plate) + QStringLiteral(": ") + ShownText::of(id);
        for (const QByteArray &line : CheckReport::badLines(lead.toUtf8(), result))
            say(QString::fromUtf8(line));
    }
}
// A refusal for the owner line or the prefix, the same on every plate, is
// said once; one for a title, with the plate's row.
void PlatesCommand::fitPlates(PlateFitter &fitter)
{
    const QSizeF room = fitter.deviceSize(m_geometry.text.size());
    QSet<QString> said;
    for (qsizetype i = 0; i < m_plates.size(); ++i) {
        const PlateSelection::Chosen &plate = m_plates.at(i);
        if (m_skipped.at(i))
            continue;
        const PlateFitter::Plate fitted = fitter.fit(linesOf(plate), room);
        if (fitted.refusal.isEmpty())
            continue;
        m_skipped[i] = true;
        ++m_bad;
        const QString why = refusalOf(fitted);
        const bool fromSettings = fitted.refusedLine == 0 || fitted.refusedLine == 1;
        if (!fromSettings) {
            say(referenceOf(plate) + QStringLiteral(": ") + ShownText::of(plate.id(m_plateTexts)) +
                QStringLiteral(": refused: ") + ShownText::of(why));
        } else if (!said.contains(why)) {
            said.insert(why);
            say(QStringLiteral("%1: every plate refused: %2").arg(program, ShownText::of(why)));
        }
    }
}
// Which line, and where it comes from.
QString PlatesCommand::refusalOf(const PlateFitter::Plate &plate) const
{
    const bool file = !m_settingsPath.isEmpty();
    switch (plate.refusedLine) {
    case 0:
        return (file ? QStringLiteral("the owner line, from %1, ").arg(SettingsFolder::fileName())
                     : QStringLiteral("the default owner line ")) +
               plate.refusal;
    case 1:
        return (file ? QStringLiteral("the ID line, with its prefix from %1, ")
                           .arg(SettingsFolder::fileName())
                     : QStringLiteral("the ID line ")) +
               plate.refusal;
    case 2:
        return QStringLiteral("the title ") + plate.refusal;
    default:
        return plate.refusal;
    }
}

QString PlatesCommand::headerNote(const ColumnChoice &columns)
{
    if (columns.headerRow < 0)
        return {};
    if (columns.headerRow == 0)
        return QStringLiteral(", first row a header");
    return QStringLiteral(", header in row %1, the rows above it passed over")
        .arg(columns.headerNumber);
}

// Said before any paper is used: a default owner line is a placeholder, and
// printing it on every plate of a catalogue is easy.
void PlatesCommand::writeSummary(int sheets) const
{
    const ProgramSettings defaults;
    say(QStringLiteral("settings: %1")
            .arg(m_settingsPath.isEmpty() ? QStringLiteral("defaults") : m_settingsPath));
    const bool placeholder = m_settings.firstLine == defaults.firstLine;
    say(QStringLiteral("owner line: %1%2")
            .arg(ShownText::of(TextCodec::displayText(m_settings.firstLine)),
                 placeholder ? QStringLiteral(" (the default placeholder; set yours in the window)")
                             : QString()));
    say(QStringLiteral("prefix: %1")
            .arg(ShownText::of(TextCodec::displayText(m_settings.prefixSecondLine))));
    for (int i = 0; i < m_tables.size(); ++i) {
        const CatalogueTable &table = m_tables.at(i);
        const ColumnChoice &columns = m_columns.at(i);
        const QString where =
            ShownText::of(table.isSpreadsheet() ? table.file + u':' + table.sheet : table.file);
        const QString titles = columns.titleColumn < 0
                                   ? QStringLiteral("no column of titles, so no title line")
                                   : QStringLiteral("titles in %1")
                                         .arg(CatalogueTable::columnName(columns.titleColumn));
        say(QStringLiteral("columns: %1: IDs in %2, %3%4")
                .arg(where, CatalogueTable::columnName(columns.idColumn), titles,
                     headerNote(columns)));
    }
    say(QStringLiteral("plates: %1 on %2 sheet(s)%3")
            .arg(m_made.size())
            .arg(sheets)
            .arg(unmadeNote()));
    say(QStringLiteral("output: %1").arg(outputName()));
    say(QStringLiteral("labels: %1 on %2 paper, from label %3%4")
            .arg(m_sheet.description(), m_sheet.paperName())
            .arg(m_options.startAt)
            .arg(m_code ? QStringLiteral("; %1 with modules of %2 mm")
                              .arg(m_options.code)
                              .arg(m_geometry.module, 0, 'g', 3)
                        : QString()));
}

// Plates are skipped only with --skip-bad; without it, the bad ones stop the run.
QString PlatesCommand::unmadeNote() const
{
    if (m_bad == 0)
        return {};
    if (m_options.skipBad)
        return QStringLiteral("; %1 skipped").arg(m_bad);
    return QStringLiteral("; %1 more cannot be made").arg(m_bad);
}

QString PlatesCommand::outputName() const
{
    if (!m_options.prints())
        return m_options.pdf;
    if (!m_printer->printerName().isEmpty())
        return QStringLiteral("the printer \"%1\"").arg(m_printer->printerName());
    const QString printer = m_options.printer.isEmpty()
                                ? QStringLiteral("the default printer")
                                : QStringLiteral("the printer \"%1\"").arg(m_options.printer);
    // Not found only when the server said so; it may not have been reached.
    if (m_printer->noSuchPrinter())
        return printer + QStringLiteral(", not found");
    return QStringLiteral("%1, not looked up: the print server at \"%2\" could not be asked")
        .arg(printer, m_printer->serverName());
}

// Said before the job: the plates go on printing, as the user may know
// better (a printer's margins are often told wider than they are).
void PlatesCommand::warnClipped(const std::optional<PaperMargins> &margins,
                                PlateFitter &fitter) const
{
    if (!margins)
        return;
    QList<ClippedLabels::Drawn> drawn;
    const double perMillimetre = pdfResolution / 25.4;
    for (qsizetype i = 0; i < m_made.size(); ++i) {
        const SheetWriter::Label label = labelOf(m_plates.at(m_made.at(i)), fitter);
        drawn += {m_writer->labelOf(i), m_writer->inkOf(label, perMillimetre)};
    }
    // CUPS tells them in hundredths of millimetres.
    const QMarginsF unprintable(margins->left / 100.0, margins->top / 100.0, margins->right / 100.0,
                                margins->bottom / 100.0);
    for (const ClippedLabels::Clip &clip :
         ClippedLabels::find(m_sheet, drawn, m_options.offset, unprintable)) {
        say(QStringLiteral("%1: warning: %2").arg(program, ClippedLabels::describe(m_sheet, clip)));
    }
}

// The sheets as a PDF into file; false when drawing failed or the user
// interrupted.
bool PlatesCommand::drawSheets(QIODevice &file, PlateFitter &fitter) const
{
    const SheetWriter &writer = *m_writer;
    const qsizetype count = m_made.size();
    const int sheets = writer.sheetsFor(count);
    QPdfWriter pdf(&file);
    pdf.setResolution(pdfResolution);
    pdf.setTitle(QStringLiteral("Bookplates"));
    const auto referenceAt = [&](qsizetype index) {
        return referenceOf(m_plates.at(m_made.at(index)));
    };
    qsizetype first = 0;
    const auto progress = [&](int done) {
        qsizetype last = first;
        while (last + 1 < count && writer.sheetOf(last + 1) < done)
            ++last;
        showProgress(QStringLiteral("sheet %1 of %2: %3 to %4")
                         .arg(done)
                         .arg(sheets)
                         .arg(referenceAt(first), referenceAt(last)),
                     done, sheets);
        first = last + 1;
        return !Interruption::requested();
    };
    const auto labelAt = [&](qsizetype index) {
        return labelOf(m_plates.at(m_made.at(index)), fitter);
    };
    return writer.write(pdf, fitter, count, labelAt, progress) && !Interruption::requested();
}

// Into a temporary file beside FILE, renamed to it only when every sheet
// is written: a run that makes nothing leaves FILE as it was.
int PlatesCommand::makePdf(PlateFitter &fitter)
{
    QSaveFile file(m_options.pdf);
    if (!file.open(QIODevice::WriteOnly))
        return systemError(m_options.pdf + QStringLiteral(": ") + file.errorString());
    if (!drawSheets(file, fitter)) {
        file.cancelWriting();
        if (Interruption::requested())
            return interrupted(QStringLiteral("%1 is left as it was").arg(m_options.pdf));
        return systemError(m_options.pdf + QStringLiteral(": cannot draw the sheets"));
    }
    if (!file.commit())
        return systemError(m_options.pdf + QStringLiteral(": ") + file.errorString());
    sayNextLabel(m_made.size());
    return exitGood;
}

// The whole PDF first, as the window prints: a job is made only for sheets
// that were all drawn. The temporary file goes with the run, whatever ends it.
int PlatesCommand::printSheets(PlateFitter &fitter)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/rv61-plates-XXXXXX.pdf"));
    if (!file.open()) {
        return systemError(
            QStringLiteral("cannot make the file to print: %1").arg(file.errorString()));
    }
    if (!drawSheets(file, fitter)) {
        if (Interruption::requested())
            return interrupted(QStringLiteral("nothing was printed"));
        return systemError(QStringLiteral("cannot draw the sheets"));
    }
    file.seek(0);
    const QByteArray document = file.readAll();
    say(QStringLiteral("sending %1 bytes to the printer \"%2\"")
            .arg(document.size())
            .arg(m_printer->printerName()));
    // The printer is looked up again: the sheets may have taken long to draw.
    if (!m_printer->findPrinter(m_printer->printerName())) {
        if (Interruption::requested())
            return interrupted(m_printer->errorString());
        return systemError(m_printer->errorString());
    }
    const JobFate fate = m_printer->submit("RV61 bookplates", document, jobOptions());
    if (fate.outcome == JobFate::Outcome::MayPrint) {
        say(QStringLiteral("%1: %2").arg(program, fate.message));
        return exitMayPrint;
    }
    if (fate.outcome != JobFate::Outcome::Sent) {
        if (Interruption::requested())
            return interrupted(fate.message);
        return systemError(fate.message);
    }
    say(QStringLiteral("sent to the printer \"%1\" as job %2")
            .arg(m_printer->printerName())
            .arg(fate.job));
    sayNextLabel(m_made.size());
    return exitGood;
}

// The sheet's paper and its true size, then the user's, which may replace them.
JobAttributes PlatesCommand::jobOptions() const
{
    JobAttributes options{{"media", m_sheet.mediaName()}, {"print-scaling", "none"}};
    for (const auto &[name, value] : m_options.jobOptions) {
        const QByteArray key = name.toUtf8();
        options.removeIf([&](const auto &option) { return option.first == key; });
        options.append({key, value.toUtf8()});
    }
    return options;
}

void PlatesCommand::sayNextLabel(qsizetype plates) const
{
    const int next = m_writer->labelOf(plates - 1) + 2;
    say(QStringLiteral("done; the next free label: --start-at %1")
            .arg(next > m_sheet.labelsPerSheet() ? 1 : next));
}

int PlatesCommand::interrupted(const QString &outcome) const
{
    say(QStringLiteral("%1: interrupted; %2").arg(program, outcome));
    return Interruption::exitStatus;
}

// On a terminal, a bar under the lines, redrawn after each sheet.
void PlatesCommand::showProgress(const QString &line, int done, int sheets)
{
    const bool terminal = isatty(STDERR_FILENO) != 0;
    if (terminal)
        std::fputs("\r\033[K", stderr);
    say(line);
    if (terminal && done < sheets) {
        constexpr int barWidth = 30;
        const int filled = int(qint64(done) * barWidth / sheets);
        std::fprintf(stderr, "[%s%s] %d/%d sheets", QByteArray(filled, '#').constData(),
                     QByteArray(barWidth - filled, '.').constData(), done, sheets);
        std::fflush(stderr);
    }
}

// Without words, the brands and how many sheets each has: the database
// holds too many sheets to read in a terminal.
void PlatesCommand::listLabels() const
{
    const LabelDatabase database = LabelDatabase::installed();
    for (const QString &problem : database.problems())
        say(QStringLiteral("%1: note: %2").arg(program, problem));
    if (m_options.files.isEmpty()) {
        QMap<QString, int> brands;
        for (const LabelDatabase::Template &entry : database.templates())
            ++brands[entry.brand];
        std::printf("%-20s %s\n", "BRAND", "SHEETS");
        for (auto it = brands.cbegin(); it != brands.cend(); ++it)
            std::printf("%-20s %d\n", qPrintable(it.key()), it.value());
        std::printf("\n%s --list-labels WORDS lists the sheets whose brand, part, description\n"
                    "or paper hold every word.\n",
                    program);
        return;
    }
    std::printf("%-12s %-12s %-34s %-10s %-6s %s\n", "BRAND", "PART", "DESCRIPTION", "PAPER",
                "LABELS", "SIZE (mm)");
    for (const LabelDatabase::Template &entry : database.templates()) {
        const QString text =
            QStringList{entry.brand, entry.part, entry.description, entry.paperName}.join(u' ');
        const bool matches =
            std::all_of(m_options.files.cbegin(), m_options.files.cend(), [&](const QString &word) {
                return text.contains(word, Qt::CaseInsensitive);
            });
        if (!matches)
            continue;
        const QString size = QStringLiteral("%1 x %2")
                                 .arg(entry.sheet.width, 0, 'f', 1)
                                 .arg(entry.sheet.height, 0, 'f', 1);
        std::printf("%-12s %-12s %-34s %-10s %-6s %s\n", qPrintable(entry.brand),
                    qPrintable(entry.part), qPrintable(entry.description),
                    qPrintable(entry.paperName),
                    qPrintable(entry.usable() ? QString::number(entry.sheet.labelsPerSheet())
                                              : QStringLiteral("-")),
                    qPrintable(entry.usable() ? size
                                              : size + QStringLiteral(", ") + entry.shape +
                                                    QStringLiteral(": not drawn")));
    }
}
