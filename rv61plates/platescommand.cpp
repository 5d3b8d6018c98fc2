#include "rv61plates/platescommand.h"

#include "catalogue/cataloguereader.h"
#include "checker/showntext.h"
#include "labels/labeldatabase.h"
#include "labels/rolllabel.h"
#include "plates/labelsearch.h"
#include "plates/pdfoutput.h"
#include "rv61plates/interruption.h"
#include "settings/settingsfolder.h"
#include "textcodec/textcodec.h"

#include <QDir>
#include <QFile>
#include <QMap>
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

const char program[] = "rv61-plates";

// Empty when a job of these attributes asks for no paper by name.
QByteArray mediaOf(const JobAttributes &attributes)
{
    const auto media = std::find_if(attributes.cbegin(), attributes.cend(),
                                    [](const auto &option) { return option.first == "media"; });
    return media == attributes.cend() ? QByteArray() : media->second;
}

} // namespace

PlatesCommand::PlatesCommand(const QStringList &arguments)
    : m_options(PlatesOptions::parse(arguments)), m_layout{m_options.spine, m_options.turn},
      m_catalogues(m_options.idColumn, m_options.titleColumn)
{}

void PlatesCommand::say(const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

int PlatesCommand::usageError(const QString &message) const
{
    // Both values go into one arg() call, which fills the places in a single pass: a "%1" inside
    // the message, from a file name for instance, is left as it is. The status is returned so that
    // a caller can report and leave in one statement.
    say(QStringLiteral("%1: %2\nTry '%1 --help' for more information.").arg(program, message));
    return exitUsage;
}

int PlatesCommand::systemError(const QString &message) const
{
    say(QStringLiteral("%1: %2").arg(program, message));
    return exitUsage;
}

int PlatesCommand::failed(const PlateFailure &failure) const
{
    return failure.kind == PlateFailure::Kind::Usage ? usageError(failure.message)
                                                     : systemError(failure.message);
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
    if (m_options.listLabels)
        return listLabels();
    QString error;
    const std::optional<LabelSheet> sheet = chosenSheet(error);
    if (Interruption::requested())
        return interrupted(nothingMade());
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
    if (!readSettings())
        return exitUsage;
    if (const std::optional<int> status = readCatalogues())
        return *status;
    return runChecked();
}

int PlatesCommand::runChecked()
{
    if (const std::optional<int> status = chooseRows())
        return *status;
    checkIds();
    if (Interruption::requested())
        return interrupted(nothingMade());
    if (!settleGeometry())
        return exitUsage;
    fitPlates();
    if (Interruption::requested())
        return interrupted(nothingMade());
    m_sheets.emplace(*m_run, m_sheet, m_geometry,
                     SheetWriter::Placement{m_options.startAt, m_options.offset, m_options.outline},
                     m_code);
    const std::optional<QString> problem = m_sheets->codeProblem();
    if (Interruption::requested())
        return interrupted(nothingMade());
    if (problem)
        return systemError(*problem);
    std::optional<PaperMargins> margins;
    if (const std::optional<int> failed = findPrinter(margins))
        return *failed;
    writeSummary();
    warnClipped(margins);
    if (Interruption::requested())
        return interrupted(nothingMade());
    const int bad = m_run->unmade();
    if (bad > 0 && !m_options.skipBad) {
        say(QStringLiteral("%1: nothing made: %2 of the chosen books cannot have a plate; mend "
                           "them, or make the rest with --skip-bad")
                .arg(program)
                .arg(bad));
        return exitBad;
    }
    if (m_sheets->plates() == 0) {
        say(QStringLiteral("%1: no plate to make: %2")
                .arg(program, bad > 0 ? QStringLiteral("every chosen book was skipped")
                                      : QStringLiteral("the chosen rows hold no book")));
        return exitBad;
    }
    if (m_options.dryRun)
        return bad > 0 ? exitBad : exitGood;
    const int status = m_options.prints() ? printSheets() : makePdf();
    return status == exitGood && bad > 0 ? exitBad : status;
}
// A sheet given by its numbers is read without the label database.
std::optional<LabelSheet> PlatesCommand::chosenSheet(QString &error) const
{
    const QString name =
        m_options.labels.isEmpty() ? LabelSheet::localeDefault().code : m_options.labels;
    if (LabelSheet::isNumbers(name))
        return LabelSheet::parse(name, error);
    const LabelDatabase database = LabelDatabase::installed(&Interruption::requested);
    if (database.stopped())
        return std::nullopt;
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
    // The paper checked is the one the job asks for, which -o media= may change.
    m_found = m_printer->findPrinter(m_options.printer,
                                     mediaOf(m_sheets->jobAttributes(m_options.jobOptions)));
    if (m_found) {
        margins = m_found->margins;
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

bool PlatesCommand::chooseGeometry()
{
    if (!m_options.code.isEmpty())
        m_code = m_options.code == u"qr" ? Barcode::Kind::QrCode : Barcode::Kind::Code128;
    PlateFailure failure;
    return takeGeometry(m_layout.firstGeometry(m_sheet, m_code, failure), failure);
}

// With the IDs checked: the turn Auto picks, and where a spine label's QR
// code goes.
bool PlatesCommand::settleGeometry()
{
    PlateFailure failure;
    return takeGeometry(m_layout.finalGeometry(*m_run, m_sheet, m_code, m_geometry, failure),
                        failure);
}

bool PlatesCommand::takeGeometry(const std::optional<LabelGeometry> &geometry,
                                 const PlateFailure &failure)
{
    if (!geometry) {
        if (failure.kind == PlateFailure::Kind::Usage)
            usageError(QStringLiteral("--code: %1").arg(failure.message));
        else
            systemError(failure.message);
        return false;
    }
    m_geometry = *geometry;
    return true;
}

// Found exactly as the window finds it, and never created or written.
bool PlatesCommand::readSettings()
{
    QString error;
    const std::optional<PlateSettings> settings = PlateSettings::read(error);
    if (!settings) {
        systemError(error);
        return false;
    }
    m_settings = *settings;
    return true;
}

// The file read that --pdf names too, by another path, a link or a hard link:
// the same file is the same device and inode.
std::optional<QString> PlatesCommand::pdfIsInput() const
{
    struct stat output
    {
    };
    // "-" is standard output, which may be a file read.
    const int found = m_options.pdf == u"-"
                          ? ::fstat(STDOUT_FILENO, &output)
                          : ::stat(QFile::encodeName(m_options.pdf).constData(), &output);
    if (m_options.pdf.isEmpty() || found != 0)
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

// Every sheet and file has its own columns. One that has none to give,
// such as a sheet of notes, is passed over with a note; only when none has
// any is it an error.
std::optional<int> PlatesCommand::readCatalogues()
{
    if (const std::optional<QString> twice = PlateCatalogues::namedTwice(m_options.files))
        return usageError(*twice);
    m_catalogues.setProgress(ReadProgress{&Interruption::requested, {}});
    for (const QString &path : std::as_const(m_options.files)) {
        if (!m_catalogues.read(path)) {
            if (Interruption::requested())
                return interrupted(nothingMade());
            return systemError(m_catalogues.error());
        }
        for (const QString &warning : m_catalogues.warnings())
            say(QStringLiteral("%1: warning: %2").arg(program, warning));
    }
    m_catalogues.finish();
    const QList<PlateCatalogues::PassedOver> passedOver = m_catalogues.passedOver();
    if (m_catalogues.tables().isEmpty()) {
        refuseEveryTable(passedOver);
        return exitUsage;
    }
    for (const PlateCatalogues::PassedOver &table : passedOver)
        say(QStringLiteral("%1: note: %2; passed over").arg(program, ShownText::of(table.why)));
    return std::nullopt;
}

// One sheet or file alone says why in a line; several say it each, under
// a line of what they have in common.
void PlatesCommand::refuseEveryTable(const QList<PlateCatalogues::PassedOver> &passedOver) const
{
    const auto misnamed = [](const PlateCatalogues::PassedOver &table) {
        return table.outcome == ColumnChoice::Outcome::Misnamed;
    };
    const auto unnamed = [&](const PlateCatalogues::PassedOver &table) {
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
    for (const PlateCatalogues::PassedOver &table : passedOver)
        say(QStringLiteral("%1: %2").arg(program, ShownText::of(table.why)));
    if (std::any_of(passedOver.cbegin(), passedOver.cend(), misnamed)) {
        usageError(QStringLiteral("the columns named fit no sheet or file"));
    } else if (std::all_of(passedOver.cbegin(), passedOver.cend(),
                           [](const PlateCatalogues::PassedOver &table) { return table.noRows; })) {
        systemError(QStringLiteral("no rows in any sheet or file"));
    } else {
        systemError(QStringLiteral(
            "no column of IDs found in any sheet or file; name it with --id-column"));
    }
}

std::optional<int> PlatesCommand::chooseRows()
{
    m_run.emplace(m_catalogues.tables(), m_settings);
    m_run->setStop(&Interruption::requested);
    m_run->setSpine(m_options.spine);
    const PlateChoice choice{m_options.all, m_options.rows, m_options.ids, m_options.idsFrom};
    if (const std::optional<PlateFailure> failure = m_run->choose(choice, m_catalogues)) {
        if (Interruption::requested())
            return interrupted(nothingMade());
        return this->failed(*failure);
    }
    for (const QString &note : m_run->notes())
        say(QStringLiteral("%1: %2").arg(program, note));
    for (const QString &problem : m_run->problems())
        say(problem);
    return std::nullopt;
}

// Each bad ID with what rv61-check says of it.
void PlatesCommand::checkIds()
{
    for (const Plate &plate : m_run->checkIds()) {
        for (const QString &line : plate.report)
            say(line);
    }
}

// A refusal for the owner line or the prefix, the same on every plate, is
// said once; one for a title, with the plate's row.
void PlatesCommand::fitPlates()
{
    QSet<QString> said;
    for (const Plate &plate : m_run->fit(m_geometry)) {
        if (!plate.refusedForSettings) {
            say(plate.place + QStringLiteral(": ") + ShownText::of(plate.id) +
                QStringLiteral(": refused: ") + ShownText::of(plate.refusal));
        } else if (!said.contains(plate.refusal)) {
            said.insert(plate.refusal);
            say(QStringLiteral("%1: every plate refused: %2")
                    .arg(program, ShownText::of(plate.refusal)));
        }
    }
}

// A header in the first row is told by its texts alone.
QString PlatesCommand::headerNote(const ColumnChoice &columns)
{
    if (columns.headerRow <= 0)
        return {};
    return QStringLiteral(", header in row %1, the rows above it passed over")
        .arg(columns.headerNumber);
}

// Said before any paper is used: a default owner line is a placeholder, and
// printing it on every plate of a catalogue is easy.
void PlatesCommand::writeSummary() const
{
    const ProgramSettings defaults;
    const ProgramSettings &settings = m_settings.values;
    say(QStringLiteral("settings: %1")
            .arg(m_settings.fromFile() ? m_settings.path : QStringLiteral("defaults")));
    const bool placeholder = settings.firstLine == defaults.firstLine;
    if (m_options.spine) {
        say(QStringLiteral("owner line and prefix: left out of spine labels, which hold the ID "
                           "alone"));
    } else {
        say(QStringLiteral("owner line: %1%2")
                .arg(ShownText::of(TextCodec::displayText(settings.firstLine)),
                     placeholder ? QStringLiteral(" (the default placeholder; set yours in %1, "
                                                  "edited while RV61 is not running)")
                                       .arg(SettingsFolder::fileName())
                                 : QString()));
        say(QStringLiteral("prefix: %1")
                .arg(ShownText::of(TextCodec::displayText(settings.prefixSecondLine))));
    }
    for (const PlateTable &table : m_catalogues.tables()) {
        const ColumnChoice &columns = table.columns;
        const QString where = ShownText::of(table.name());
        say(QStringLiteral("columns: %1: %2%3")
                .arg(where, columns.described(), headerNote(columns)));
    }
    say(QStringLiteral("plates: %1 on %2 sheet(s)%3")
            .arg(m_sheets->plates())
            .arg(m_sheets->sheets())
            .arg(unmadeNote()));
    say(QStringLiteral("output: %1").arg(outputName()));
    say(QStringLiteral("labels: %1 on %2 paper, from label %3%4%5")
            .arg(m_sheet.description(), m_sheet.paperName())
            .arg(m_options.startAt)
            .arg(layoutNote())
            .arg(m_code ? QStringLiteral("; %1 with modules of %2 mm")
                              .arg(m_options.code)
                              .arg(m_geometry.module, 0, 'g', 3)
                        : QString()));
}

// Nothing for upright bookplates, as before spine labels and turns.
QString PlatesCommand::layoutNote() const
{
    QStringList notes;
    if (m_options.spine)
        notes += QStringLiteral("spine labels");
    if (m_geometry.turn.turned()) {
        notes += QStringLiteral("turned to read %1%2")
                     .arg(LabelTurn::nameOf(m_geometry.turn.direction),
                          m_options.turn == LabelTurn::Choice::Auto
                              ? QStringLiteral(" (--turn auto: they do not fit upright)")
                              : QString());
    }
    return notes.isEmpty() ? QString() : QStringLiteral("; ") + notes.join(QStringLiteral(", "));
}

// Plates are skipped only with --skip-bad; without it, the bad ones stop the run.
QString PlatesCommand::unmadeNote() const
{
    const int bad = m_run->unmade();
    if (bad == 0)
        return {};
    if (m_options.skipBad)
        return QStringLiteral("; %1 skipped").arg(bad);
    return QStringLiteral("; %1 more cannot be made").arg(bad);
}

QString PlatesCommand::pdfName() const
{
    return m_options.pdf == u"-" ? QStringLiteral("(standard output)") : m_options.pdf;
}

// What an interrupt before any output leaves.
QString PlatesCommand::nothingMade() const
{
    if (m_options.prints())
        return QStringLiteral("nothing was printed");
    if (m_options.pdf == u"-")
        return QStringLiteral("nothing was written to standard output");
    return QStringLiteral("%1 is left as it was").arg(m_options.pdf);
}

QString PlatesCommand::outputName() const
{
    if (!m_options.prints())
        return pdfName();
    if (m_found)
        return QStringLiteral("the printer \"%1\"%2").arg(m_found->shownName(), printerNotes());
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

// What the user should know of the printer before the job: its paper is
// not the sheet's, or options of its lpoptions are not sent.
QString PlatesCommand::printerNotes() const
{
    QString notes;
    const QByteArray queueMedia = queueMediaChosen(*m_found);
    if (!queueMedia.isEmpty())
        notes += QStringLiteral(", on its paper %1").arg(QString::fromUtf8(queueMedia));
    if (!m_found->paperNote.isEmpty())
        notes += QStringLiteral("; note: %1").arg(m_found->paperNote);
    if (!m_found->leftOut.isEmpty()) {
        notes += QStringLiteral("; note: left out of its lpoptions, as they would move or shrink "
                                "the labels: %1")
                     .arg(m_found->leftOut.join(QStringLiteral(" ")));
    }
    return notes;
}

// The printer's own name of the label's size, where the job asks for it
// rather than the label's own name or the user's -o media=.
QByteArray PlatesCommand::queueMediaChosen(const Printer &printer) const
{
    const QByteArray chosen =
        mediaOf(m_sheets->jobAttributes(m_options.jobOptions, printer.mediaSupported()));
    return chosen == mediaOf(m_sheets->jobAttributes(m_options.jobOptions)) ? QByteArray() : chosen;
}

// Said before the job: the plates go on printing, as the user may know
// better (a printer's margins are often told wider than they are).
void PlatesCommand::warnClipped(const std::optional<PaperMargins> &margins)
{
    if (!margins)
        return;
    // CUPS tells them in hundredths of millimetres.
    const QMarginsF unprintable(margins->left / 100.0, margins->top / 100.0, margins->right / 100.0,
                                margins->bottom / 100.0);
    for (const ClippedLabels::Clip &clip : m_sheets->clipped(unprintable)) {
        say(QStringLiteral("%1: warning: %2").arg(program, ClippedLabels::describe(m_sheet, clip)));
    }
}

// The sheets as a PDF into file; false when drawing failed, the user
// interrupted, or failed() says writing did.
bool PlatesCommand::drawSheets(QIODevice &file, const std::function<bool()> &failed)
{
    const auto progress = [&](int done, int sheets, qsizetype first, qsizetype last) {
        showProgress(QStringLiteral("sheet %1 of %2: %3 to %4")
                         .arg(done)
                         .arg(sheets)
                         .arg(m_sheets->placeOf(first), m_sheets->placeOf(last)),
                     done, sheets);
        return !Interruption::requested() && !(failed && failed());
    };
    return m_sheets->writePdf(file, progress) && !Interruption::requested();
}

// A regular file is written beside and renamed at the end, so that a run
// that makes nothing leaves it as it was; a FIFO, a device or standard
// output is written straight into, and a PDF stopped there is incomplete.
int PlatesCommand::makePdf()
{
    PdfOutput output(&Interruption::requested);
    const QString name = pdfName();
    if (!output.open(m_options.pdf)) {
        if (Interruption::requested())
            return interrupted(nothingMade());
        return systemError(name + QStringLiteral(": ") + output.errorString());
    }
    const bool drawn = drawSheets(output.device(), [&] { return output.failed(); });
    if (Interruption::requested()) {
        output.cancel();
        return interrupted(output.isDirect()
                               ? QStringLiteral("the PDF written to %1 is incomplete").arg(name)
                               : nothingMade());
    }
    if (!drawn && !output.failed()) {
        output.cancel();
        return systemError(name + QStringLiteral(": cannot draw the sheets"));
    }
    if (!output.commit())
        return systemError(name + QStringLiteral(": ") + output.errorString());
    sayNextLabel();
    return exitGood;
}

// The whole PDF first, as the window prints: a job is made only for sheets
// that were all drawn. The temporary file goes with the run, whatever ends it.
int PlatesCommand::printSheets()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/rv61-plates-XXXXXX.pdf"));
    if (!file.open()) {
        return systemError(
            QStringLiteral("cannot make the file to print: %1").arg(file.errorString()));
    }
    if (!drawSheets(file)) {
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
    const std::optional<Printer> printer = m_printer->findPrinter(m_printer->printerName());
    if (!printer) {
        if (Interruption::requested())
            return interrupted(m_printer->errorString());
        return systemError(m_printer->errorString());
    }
    // A label printer's queue may know the roll only by its own name.
    const JobFate fate =
        m_printer->submit("RV61 bookplates", document,
                          m_sheets->jobAttributes(m_options.jobOptions, printer->mediaSupported()));
    if (fate.outcome == JobFate::Outcome::MayPrint) {
        say(QStringLiteral("%1: %2").arg(program, fate.message));
        return exitMayPrint;
    }
    if (fate.outcome != JobFate::Outcome::Sent) {
        if (Interruption::requested()) {
            return interrupted(
                fate.job > 0 ? QStringLiteral("its print job %1 was cancelled, so nothing was "
                                              "printed")
                                   .arg(fate.job)
                             : fate.message);
        }
        return systemError(fate.message);
    }
    say(QStringLiteral("sent to the printer \"%1\" as job %2")
            .arg(m_printer->printerName())
            .arg(fate.job));
    // Sent all the same: the queue has the job.
    if (!fate.note.isEmpty())
        say(QStringLiteral("%1: note: %2").arg(program, fate.note));
    sayNextLabel();
    return exitGood;
}

void PlatesCommand::sayNextLabel() const
{
    say(QStringLiteral("done; the next free label: --start-at %1").arg(m_sheets->nextFreeLabel()));
}

int PlatesCommand::interrupted(const QString &outcome) const
{
    // The caller says what became of the output, as that differs between a PDF and a print job.
    say(QStringLiteral("%1: interrupted; %2").arg(program, outcome));
    return Interruption::exitStatus;
}

// On a terminal, a bar under the lines, redrawn after each sheet.
void PlatesCommand::showProgress(const QString &line, int done, int sheets)
{
    // The old bar is wiped first, so that the line takes its place and scrolls up as ordinary
    // text. Output sent to a file gets the lines without bar or control codes.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    if (terminal)
        std::fputs("\r\033[K", stderr);
    say(line);
    // No bar follows the last sheet, which leaves the cursor at the start of an empty line for the
    // messages after it.
    if (terminal && done < sheets) {
        constexpr int barWidth = 30;
        // Rounded down: 3 of 8 sheets fill 90 / 8 = 11 of the 30 places and leave 19 dots.
        const int filled = int(qint64(done) * barWidth / sheets);
        std::fprintf(stderr, "[%s%s] %d/%d sheets", QByteArray(filled, '#').constData(),
                     QByteArray(barWidth - filled, '.').constData(), done, sheets);
        std::fflush(stderr);
    }
}

// Without words, the brands and how many sheets each has: the database
// holds too many sheets to read in a terminal. Each template left out is
// listed once, with its reason.
int PlatesCommand::listLabels() const
{
    const LabelDatabase database = LabelDatabase::installed();
    for (const QString &problem : database.problems())
        say(QStringLiteral("%1: note: %2").arg(program, problem));
    QList<const LabelDatabase::LeftOut *> leftOut;
    for (const LabelDatabase::LeftOut &entry : database.leftOut()) {
        if (matchesWords({entry.name, entry.file, entry.reason}))
            leftOut += &entry;
    }
    if (m_options.files.isEmpty()) {
        QMap<QString, int> brands;
        for (const LabelDatabase::Template &entry : database.templates())
            ++brands[entry.brand];
        std::printf("%-20s %s\n", "BRAND", "SHEETS");
        for (auto it = brands.cbegin(); it != brands.cend(); ++it)
            std::printf("%-20s %d\n", qPrintable(it.key()), it.value());
        std::printf("\n%s --list-labels WORDS lists the sheets whose brand, part, description\n"
                    "or paper hold every word; the word roll, the roll labels of label printers.\n",
                    program);
    } else {
        QList<const LabelDatabase::Template *> matching;
        for (const LabelDatabase::Template &entry : database.templates()) {
            if (matchesWords({entry.brand, entry.part, entry.description, entry.paperName},
                             RollLabel::is(entry.sheet)))
                matching += &entry;
        }
        if (matching.isEmpty() && leftOut.isEmpty()) {
            say(QStringLiteral("%1: no sheet matches \"%2\" (see --list-labels)")
                    .arg(program, ShownText::of(m_options.files.join(u' '))));
            return exitBad;
        }
        if (!matching.isEmpty()) {
            std::printf("%-12s %-12s %-34s %-10s %-6s %-30s %s\n", "BRAND", "PART", "DESCRIPTION",
                        "PAPER", "LABELS", "SIZE (mm)", "FILE");
        }
        for (const LabelDatabase::Template *entry : std::as_const(matching)) {
            const QString size = QStringLiteral("%1 x %2")
                                     .arg(entry->sheet.width, 0, 'f', 1)
                                     .arg(entry->sheet.height, 0, 'f', 1);
            std::printf(
                "%-12s %-12s %-34s %-10s %-6s %-30s %s\n", qPrintable(entry->brand),
                qPrintable(entry->part), qPrintable(entry->description),
                qPrintable(entry->paperName),
                qPrintable(entry->usable() ? QString::number(entry->sheet.labelsPerSheet())
                                           : QStringLiteral("-")),
                qPrintable(entry->usable() ? size
                                           : size + QStringLiteral(", ") + entry->shape +
                                                 QStringLiteral(": not drawn")),
                qPrintable(entry->file.isEmpty() ? QStringLiteral("built in") : entry->file));
        }
    }
    if (!leftOut.isEmpty())
        std::printf("\nLeft out of the label database:\n");
    for (const LabelDatabase::LeftOut *entry : std::as_const(leftOut)) {
        std::printf("%s (%s): %s\n", qPrintable(entry->name), qPrintable(entry->file),
                    qPrintable(entry->reason));
    }
    return exitGood;
}

// Every word of --list-labels in one of the fields, case not mattering;
// "roll" also names the labels a label printer's roll holds.
bool PlatesCommand::matchesWords(const QStringList &fields, bool roll) const
{
    // "roll" is no word of a sheet's fields: it asks for the rolls.
    QStringList words = m_options.files;
    if (roll) {
        words.removeIf(
            [](const QString &word) { return word.compare(u"roll", Qt::CaseInsensitive) == 0; });
    }
    return LabelSearch::matches(fields, words);
}
