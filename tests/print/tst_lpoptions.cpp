/*
 * Checks which destination LpOptions takes as the user's default and which options it gathers for
 * a destination, from files written under a temporary home and server root. QtTest runs init()
 * before each row, which removes both files and resets the environment, so no row sees what
 * another left. A row then sets its variables and writes its files before it calls
 * LpOptions::read(), and the result is compared as one line of text.
 */
#include "print/lpoptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The lpoptions files as lp reads them, written here as lpoptions(1) and
// users write them: the default's order, instances and their options, and
// quoted values.
class LpOptionsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaultPrinter_data();
    void defaultPrinter();
    void options_data();
    void options();

private:
    void write(const QString &path, const QString &text);

    QTemporaryDir m_folder;
};

namespace {

// Joins the options in the order the container gives them, so the rows check order too. Values are
// not quoted again: a value with a space shows as job-name=a b.
QString shown(const JobAttributes &options)
{
    QStringList pairs;
    for (const auto &[name, value] : options)
        pairs += QString::fromUtf8(name + '=' + value);
    return pairs.join(u' ');
}

} // namespace

void LpOptionsTest::init()
{
    QVERIFY(m_folder.isValid());
    // The result is ignored, since a row may have written no file to remove.
    QFile::remove(m_folder.filePath(QStringLiteral("home/.cups/lpoptions")));
    QFile::remove(m_folder.filePath(QStringLiteral("system/lpoptions")));
    qputenv("HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("home"))));
    qputenv("CUPS_SERVERROOT", QFile::encodeName(m_folder.filePath(QStringLiteral("system"))));
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
}

void LpOptionsTest::write(const QString &path, const QString &text)
{
    // An empty column means that the file does not exist, not that it is empty.
    if (text.isEmpty())
        return;
    const QString file = m_folder.filePath(path);
    // init() makes no folders; mkpath() also succeeds when the folder is already there.
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The file is closed when out goes out of scope, so the text is on disk before the caller
    // reads it.
    out.write(text.toUtf8());
}

void LpOptionsTest::defaultPrinter_data()
{
    QTest::addColumn<QString>("lpdest");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("users");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("expected"); // NAME[/INSTANCE] from SOURCE; empty for none

    const QString none;
    QTest::newRow("nothing names one") << none << none << none << none << QString();
    // Each source names another destination, so the result tells which one won.
    QTest::newRow("LPDEST first") << "a/one"
                                  << "b"
                                  << "Default c\n"
                                  << "Default d\n"
                                  << "a/one from LPDEST";
    QTest::newRow("then PRINTER") << none << "b"
                                  << "Default c\n"
                                  << none << "b from PRINTER";
    QTest::newRow("PRINTER=lp is no printer") << none << "lp"
                                              << "Default c\n"
                                              << none << "c from home/.cups/lpoptions";
    // The Dest line before it is passed over, and the option after c/two is not part of the name.
    QTest::newRow("the user's file over the system's")
        << none << none << "Dest x\nDefault c/two sides=one-sided\n"
        << "Default d\n"
        << "c/two from home/.cups/lpoptions";
    QTest::newRow("the system's file alone") << none << none << none << "Default d\n"
                                             << "d from system/lpoptions";
    // A file that exists but has no Default line does not end the search.
    QTest::newRow("a user's file without a default") << none << none << "Dest c number-up=2\n"
                                                     << "Default d\n"
                                                     << "d from system/lpoptions";
    // Keywords match in any case; the unknown one is skipped, though a name follows it.
    QTest::newRow("other lines and case") << none << none << "# a comment\nDEFAULT e\nBogus f\n"
                                          << none << "e from home/.cups/lpoptions";
}

void LpOptionsTest::defaultPrinter()
{
    QFETCH(QString, lpdest);
    QFETCH(QString, printer);
    QFETCH(QString, users);
    QFETCH(QString, system);
    QFETCH(QString, expected);
    if (!lpdest.isEmpty())
        qputenv("LPDEST", lpdest.toUtf8());
    if (!printer.isEmpty())
        qputenv("PRINTER", printer.toUtf8());
    write(QStringLiteral("home/.cups/lpoptions"), users);
    write(QStringLiteral("system/lpoptions"), system);

    const std::optional<LpOptions::Destination> found = LpOptions::read().userDefault();
    if (expected.isEmpty()) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    // A source is a variable's name or a file's full path. The temporary folder differs from run
    // to run, so it is cut off with its slash, which leaves home/.cups/lpoptions.
    const QString source = found->source.startsWith(m_folder.path())
                               ? found->source.mid(m_folder.path().size() + 1)
                               : found->source;
    QCOMPARE(QStringLiteral("%1 from %2").arg(found->shown(), source), expected);
}

void LpOptionsTest::options_data()
{
    QTest::addColumn<QString>("users");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("name");
    // Kept apart from the options, since an undefined instance can still have its printer's.
    QTest::addColumn<bool>("defined");
    QTest::addColumn<QString>("expected");

    const QString none;
    QTest::newRow("a printer's own") << "Dest p sides=two-sided-long-edge copies=2\n"
                                     << none << "p" << true << "sides=two-sided-long-edge copies=2";
    // The instance's sides replaces the printer's and goes to the end, so media comes first.
    QTest::newRow("an instance over its printer's")
        << "Dest p sides=one-sided media=iso_a4_210x297mm\nDest p/i sides=two-sided-long-edge\n"
        << none << "p/i" << true << "media=iso_a4_210x297mm sides=two-sided-long-edge";
    QTest::newRow("the user's over the system's")
        << "Dest p copies=3\n"
        << "Dest p copies=1 media=na_letter_8.5x11in\n"
        << "p" << true << "media=na_letter_8.5x11in copies=3";
    // A Default line defines its destination and carries options just as a Dest line does, and P/I
    // matches p/i.
    QTest::newRow("an instance of the system's file") << none << "Default p/i number-up=2\n"
                                                      << "P/I" << true << "number-up=2";
    QTest::newRow("quoted and escaped values")
        << "Dest p job-name='a b' page-label=\"x \\\"y\\\"\" note=c\\ d\n"
        << none << "p" << true << "job-name=a b page-label=x \"y\" note=c d";
    QTest::newRow("a name alone, and no before it")
        << "Dest p collate nofit-to-page\n"
        << none << "p" << true << "collate=true fit-to-page=false";
    // The instance is not defined, yet its printer's options are still returned.
    QTest::newRow("an instance no file defines") << "Dest p copies=2\n"
                                                 << none << "p/gone" << false << "copies=2";
    // Names match whole, so pq is not p. A plain printer counts as defined even when no file
    // mentions it; only an instance needs a line.
    QTest::newRow("another printer's are not taken") << "Dest q copies=2\nDest pq copies=3\n"
                                                     << none << "p" << true << QString();
}

void LpOptionsTest::options()
{
    QFETCH(QString, users);
    QFETCH(QString, system);
    QFETCH(QString, name);
    QFETCH(bool, defined);
    QFETCH(QString, expected);
    write(QStringLiteral("home/.cups/lpoptions"), users);
    write(QStringLiteral("system/lpoptions"), system);

    const LpOptions options = LpOptions::read();
    const LpOptions::Destination destination = LpOptions::parseName(name.toUtf8());
    QCOMPARE(options.defines(destination), defined);
    QCOMPARE(shown(options.optionsOf(destination)), expected);
}

QTEST_GUILESS_MAIN(LpOptionsTest)
#include "tst_lpoptions.moc"
