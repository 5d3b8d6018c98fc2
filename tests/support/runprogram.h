#pragma once

#include <QDebug>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a helper program (the private scheduler's fixture, pdftotext) to its
// end, its standard output into output when given. False, with what went
// wrong in failure, when it hangs or fails.
inline bool runProgram(const QString &program, const QStringList &arguments, QString *output,
                       QString *failure)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // The fixture waits with its own deadlines; this one only guards against
    // a hang outside them.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        *failure = program + QStringLiteral(" did not finish");
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *failure = QStringLiteral("%1 %2 failed: %3")
                       .arg(program, arguments.join(QLatin1Char(' ')),
                            QString::fromUtf8(process.readAllStandardError()));
        return false;
    }
    return true;
}

// Runs a command of the private scheduler's fixture (private-cupsd.sh) on
// the scheduler kept in folder; a failure is told as a warning.
inline bool runCupsdFixture(const QString &script, const QString &folder,
                            const QStringList &arguments, QString *output)
{
    QStringList fullArguments{script, arguments.first(), folder};
    fullArguments += arguments.mid(1);
    QString failure;
    if (runProgram(QStringLiteral("bash"), fullArguments, output, &failure))
        return true;
    qWarning().noquote() << failure;
    return false;
}
