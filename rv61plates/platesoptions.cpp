/*
 * Turns the command line into a PlatesOptions record and holds the help text that describes it.
 * One pass over the arguments sorts them into options, values and catalogue names, while two small
 * readers split the compound values X,Y and NAME=VALUE. Misuse does not throw or print: the first
 * message is kept in usageError, and the record comes back with whatever else was read. What is
 * checked here is the form of some values; no file, printer or label sheet is looked up. The
 * accepted options and the help text are separate lists that must be changed together.
 */
#include "rv61plates/platesoptions.h"

namespace {

// Succeeds for exactly two numbers with one comma between them, so "1.5,-2" gives the point (1.5,
// -2). The offset is written before the numbers are judged: "1,x" returns false but leaves (1, 0)
// behind, so go by the result and not by the point.
bool readOffset(const QString &text, QPointF &offset)
{
    // Decimals need a point, since the comma separates the numbers: "1,5,2" makes three parts and
    // is refused.
    const QStringList parts = text.split(u',');
    // Both flags start false and are set only by the conversions, so a wrong number of parts fails
    // at the return without a test of its own.
    bool xOk = false;
    bool yOk = false;
    if (parts.size() == 2)
        offset = QPointF(parts.at(0).toDouble(&xOk), parts.at(1).toDouble(&yOk));
    return xOk && yOk;
}

// NAME=VALUE, as lp -o takes it; the value may be empty or hold '='.
bool readJobOption(const QString &text, QList<std::pair<QString, QString>> &options)
{
    // The first '=' divides name from value: "a=b=c" gives the name "a" and the value "b=c".
    const qsizetype equals = text.indexOf(u'=');
    // Catches two cases at once: -1 when there is no '=', and 0 when the name before it is empty,
    // as in "=x".
    if (equals < 1)
        return false;
    // Appended without a look at earlier entries, so a name given twice stays in the list twice,
    // in the order typed. For "media=" the value is an empty string.
    options.append({text.left(equals), text.mid(equals + 1)});
    return true;
}

} // namespace

// Walks the arguments once with an index that some options move on by one more to take their
// value. Options may stand before, between or after the catalogues. Where an option that holds a
// single value is repeated, the last one wins; the list options collect all their values.
PlatesOptions PlatesOptions::parse(const QStringList &arguments)
{
    PlatesOptions options;
    bool optionsEnded = false;
    // Keeps the first message and drops later ones, as a later complaint may just follow from the
    // first mistake. It does not stop the loop, so a --help or --version further on is still seen.
    const auto fail = [&](const QString &message) {
        if (options.usageError.isEmpty())
            options.usageError = message;
    };
    // Starts at 1 because the first argument is the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        // The test of optionsEnded comes first, so that after "--" even "--all" or a second "--"
        // is a file name. A lone "-" counts as a file too, and so does an empty argument, which
        // has no dash to start with.
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
            options.files += argument;
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        // Any option whose branch below reads the value must be in this list. Left out, it would
        // see an empty value, and the word after it would be taken for a catalogue. The match is
        // on the whole argument, so "--rows=2-5" is not split and ends as an unknown option.
        const bool takesValue = QStringList{"--rows",         "--id",   "--ids-from", "--id-column",
                                            "--title-column", "--pdf",  "--labels",   "--start-at",
                                            "--offset",       "--code", "--printer",  "-o"}
                                    .contains(argument);
        // Must come before the value is fetched, which would otherwise read past the end of the
        // list.
        if (takesValue && i + 1 >= arguments.size()) {
            fail(QStringLiteral("%1 needs a value").arg(argument));
            break;
        }
        // Takes the next argument whatever it looks like, which lets "--offset -1,2" and "--pdf -"
        // work. It also means that "--id --all" asks for the ID "--all". Moving the index here
        // keeps the value from being read again as an argument.
        const QString value = takesValue ? arguments.at(++i) : QString();
        if (argument == u"--rows") {
            options.rows += value;
        } else if (argument == u"--id") {
            options.ids += value;
        } else if (argument == u"--ids-from") {
            options.idsFrom += value;
        } else if (argument == u"--all") {
            options.all = true;
        } else if (argument == u"--id-column") {
            options.idColumn = value;
        } else if (argument == u"--title-column") {
            options.titleColumn = value;
        } else if (argument == u"--skip-bad") {
            options.skipBad = true;
        } else if (argument == u"--dry-run") {
            options.dryRun = true;
        } else if (argument == u"--pdf") {
            // An empty name has to be refused, because an empty pdf is how prints() tells that the
            // sheets go to a printer: --pdf "" would otherwise print.
            options.pdf = value;
            if (value.isEmpty())
                fail(QStringLiteral("--pdf needs a file name"));
        } else if (argument == u"--printer") {
            // Refused when empty, since an empty printer stands for the default one and the option
            // would silently have no effect.
            options.printer = value;
            if (value.isEmpty())
                fail(QStringLiteral("--printer needs the name of a printer"));
        } else if (argument == u"-o") {
            if (!readJobOption(value, options.jobOptions))
                fail(QStringLiteral("-o takes NAME=VALUE, not '%1'").arg(value));
        } else if (argument == u"--labels") {
            options.labels = value;
        } else if (argument == u"--list-labels") {
            // Takes no value of its own: words after it that do not start with a dash land in
            // files, just as catalogue names do.
            options.listLabels = true;
        } else if (argument == u"--start-at") {
            bool ok = false;
            // toInt() gives 0 for text that is no whole number, and "0" itself converts well, so
            // both the flag and the range are tested. There is no upper limit here, as the number
            // of labels on a sheet is not known at this point.
            options.startAt = value.toInt(&ok);
            if (!ok || options.startAt < 1)
                fail(QStringLiteral("--start-at takes a label number from 1, not '%1'").arg(value));
        } else if (argument == u"--offset") {
            if (!readOffset(value, options.offset))
                fail(QStringLiteral("--offset takes X,Y in mm, not '%1'").arg(value));
        } else if (argument == u"--code") {
            // The comparison is exact: "QR" is refused, and so is an empty value, although an
            // empty code is the default for no barcode.
            options.code = value;
            if (value != u"qr" && value != u"code128")
                fail(QStringLiteral("--code takes qr or code128, not '%1'").arg(value));
        } else if (argument == u"--spine") {
            options.spine = true;
        } else if (argument == u"--turn") {
            // Alone, or before anything but a direction, it turns the plates down.
            const std::optional<LabelTurn::Choice> choice =
                i + 1 < arguments.size() ? LabelTurn::choiceOf(arguments.at(i + 1)) : std::nullopt;
            // The direction is optional, so this option is not in the list of those that take a
            // value and looks ahead by itself. "--turn up" gives up; "--turn books.ods" gives down
            // and leaves the file name alone.
            options.turn = choice.value_or(LabelTurn::Choice::Down);
            // Steps over the next word only when it was a direction; otherwise the loop must still
            // read it as an option or a catalogue.
            if (choice)
                ++i;
        } else if (argument == u"--outline") {
            options.outline = true;
        } else if (argument == u"-h" || argument == u"--help") {
            // Reading goes on after this, so a usage error and a request for help can both be set
            // in the same result.
            options.help = true;
        } else if (argument == u"--version") {
            options.version = true;
        } else {
            // Whether an unknown option was meant to have a value cannot be told, so the word
            // after it is read as an argument in its own right.
            fail(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    // With --pdf, a printer is named only to check the plates against its edges.
    if (!options.pdf.isEmpty() && !options.jobOptions.isEmpty())
        fail(QStringLiteral("-o is for printing, not for --pdf"));
    // Returned after a misuse as well, with fields that may hold refused values, such as a startAt
    // of 0. Look at usageError before relying on the rest. That a choice or a catalogue was given
    // at all is not checked here.
    return options;
}

QString PlatesOptions::usage()
{
    // A raw string: line breaks, quotes and backslashes appear as typed, but a closing parenthesis
    // directly followed by a double quote would end it early. The text starts right after the
    // opening parenthesis, so that no blank line comes first.
    return QStringLiteral(R"(Usage: rv61-plates [OPTION]... CHOICE... CATALOGUE...
       rv61-plates --list-labels [WORD]... | --help | --version
CHOICE is one of --rows, --id, --ids-from or --all, with its value (below).
Makes the bookplates of books in a catalogue on sheets of labels: each plate
holds the owner line and the ID prefix of the settings file, the book's ID as
the window shows it, and its title. Every chosen ID is checked first.

Catalogues: .ods and .xlsx spreadsheets, told by their content, and delimited
text (comma, semicolon or tab, fields in double quotes may hold any of these
and line breaks) in UTF-16 with a byte order mark or plainly UTF-16
without, else in UTF-8 or Windows-1252 as the whole file tells. A CATALOGUE
of - is standard input.
  --id-column NAME    the column of IDs, by its header text (any case) or
                      else its letter; by default the column whose cells
                      are mostly IDs
  --title-column NAME the column of titles; by default the one its header
                      calls title ("Title", "Book title", "Buchtitel",
                      "Titel", "Titre", "Tytul", "Nazev", a series' title
                      last; never "Subtitle"), else the one right of the
                      IDs, and only a column of text, not of dates or
                      numbers; else none
The header is the nearest row above the first ID that reads as one: words
above IDs, dates or numbers. Rows above it (a title, blank rows) are passed
over; a row between it and the first ID is a book whose ID is not yet given
or mistyped, and is reported. Below the first ID, a row with an empty ID
cell holds no book. Each sheet and file has its own columns; one without
IDs (a "Read me", a lookup sheet) is passed over with a note, and a column
named is used where it fits.

Which books (at least one of these; repeat any of them):
  --rows [NAME!]FIRST-LAST  rows as the spreadsheet numbers them (for
                      text, the lines records start on, as reports show
                      them); with several sheets or files, name one: a
                      sheet (any case), a file ('books.csv!2-5'), or both
                      ('books.ods:Books!2-5')
  --id ID             the book with this ID
  --ids-from FILE     the books whose IDs FILE lists, one a line; blank lines
                      and all from a '#' to the end of a line are passed over
  --all               every book of the catalogues
  --skip-bad          make the good plates when some IDs are bad, missing or
                      on several rows, or plates do not fit, and list what
                      was skipped
  --dry-run           stop after the summary
An ID on several rows, in any of the catalogues, is reported, and none of
its rows has a plate.

Label sheets:
  --labels SHEET      a sheet of --list-labels by brand and code ("Avery
                      L7160"; case and blanks free; the code alone when one
                      brand has it), or COLSxROWS:WIDTHxHEIGHT{mm|in}
                      [:paper=a4|letter][:margin=LEFT,TOP][:pitch=X,Y]: COLS
                      by ROWS labels of WIDTH by HEIGHT; the first label's
                      corner LEFT,TOP from the paper's (centred without it);
                      X,Y from one label's corner to the next (the label size
                      without it), all in the size's unit.
                      By default Zweckform 3474 (A4 3x8, 70x37 mm), or Avery
                      5163 (Letter 2x5, 4x2 in) where the locale measures in
                      inches
  --list-labels [WORD]...  the brands of the label database with their
                      counts; with words, the sheets that hold every word
  --start-at N        begin at label N of the first sheet (across, then down)
  --offset X,Y        move everything X mm right and Y mm down
  --outline           draw each label's outline, to hold against a sheet
A line too long for its label is set smaller, down to 6 pt; a title goes onto
two lines rather than below 9 pt, and onto three rather than below 7 pt. A
plate that still does not fit, or holds a character no font can draw, is
refused, never cut off.

Barcodes:
  --code qr|code128   add a barcode of the ID as the window shows it, with its
                      dash and nothing else: a QR code at the right of the
                      label (modules of 0.5 mm at least) or a Code 128 along
                      its bottom (0.25 mm at least), with quiet zones; a sheet
                      whose labels cannot hold it is refused

Spine labels and turned plates:
  --spine             make spine labels: the ID alone, as large as it fits
                      (up to 72 pt), without the owner line and the prefix;
                      on one line with its dash ("Tf-12929a"), or, on a
                      label taller than wide or beside a QR code, stacked
                      without it where that is larger ("Tf" / "129" / "29a",
                      or "Tf" / "12929a"); with --code qr the code stands
                      beside the ID or under it
  --turn [up|down|auto|no]  lay the plate out along the label, turned by a
                      quarter: down reads from top to bottom (--turn alone),
                      up from bottom to top; auto, the default, turns a label
                      taller than wide only where the plates do not fit it
                      upright; no never turns

Output (without --pdf the sheets print on the default printer):
  --pdf FILE          write the sheets as a PDF; FILE is replaced only when
                      the run succeeds, and never when it is a file read; a
                      FIFO or a device is written into, never replaced; "-"
                      is standard output
  --printer NAME      print on this CUPS printer (or NAME/INSTANCE, an
                      instance of lpoptions) instead of the default one, which
                      is found as lp finds it; with --pdf, only check the
                      plates against its edges
  -o NAME=VALUE       send this job attribute to the printer, as lp -o does
                      (for example -o media-source=manual); repeatable. The
                      job already asks for the sheet's paper (media) and no
                      scaling (print-scaling=none); -o media=... replaces it
Before printing, a label whose plate reaches into the edges the printer
cannot print on is warned about. A dry run looks the printer up too, but
only notes a printer it cannot find.

Other options:
  -h, --help          show this help
  --version           show the version
  --                  take every later argument as a catalogue, even one
                      starting with '-'

Exit status: 0 when every plate was made and there was one, 1 when bad IDs,
missing IDs, IDs on several rows or refused plates stopped the run or were
skipped, or no plate was chosen, 2 for a usage error (a column name that fits none too), a file
that cannot be read, or a print that failed (no job is then left), 130 when
interrupted (no PDF is then left, and a print job already made is
cancelled).
)");
}
