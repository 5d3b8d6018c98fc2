#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Runs the current row of the running test once more in a child process as
// the unprivileged user nobody, for cases that the superuser would pass
// whatever the permissions say. The child gets a copy of the test program,
// a home, a configuration folder, a runtime folder and a folder for
// temporary files of its own, all made here where nobody may use them.
class NobodyRun
{
public:
    static bool asSuperuser() { return geteuid() == 0; }

    // True when the row passed as nobody; output() then holds what it said.
    bool runCurrentRow()
    {
        if (!m_root.isValid() || !prepareFolders())
            return false;
        const QString program = m_root.filePath(QStringLiteral("program/test"));
        if (!QFile::copy(QCoreApplication::applicationFilePath(), program))
            return false;

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), folder("home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder("config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder("runtime"));
        environment.insert(QStringLiteral("TMPDIR"), folder("tmp"));

        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setWorkingDirectory(folder("home"));
        const QString row =
            QStringLiteral("%1:%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                        QString::fromUtf8(QTest::currentDataTag()));
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), program, row});
        const bool finished = child.waitForFinished(120000);
        m_output = QString::fromLocal8Bit(child.readAll());
        return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }

    QString output() const { return m_output; }

private:
    QString folder(const char *name) const { return m_root.filePath(QString::fromLatin1(name)); }

    // The test's own folder under the temporary folder is open for nobody to
    // pass through; the folders inside are nobody's.
    bool prepareFolders()
    {
        const auto passable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::ExeOther;
        if (!QFile::setPermissions(m_root.path(), passable) ||
            !QDir(m_root.path()).mkdir(QStringLiteral("program")))
            return false;
        for (const char *name : {"home", "config", "runtime", "tmp"}) {
            const QByteArray path = QFile::encodeName(folder(name));
            if (!QDir(m_root.path()).mkdir(QString::fromLatin1(name)) ||
                chown(path.constData(), 65534, 65534) != 0 || chmod(path.constData(), 0700) != 0)
                return false;
        }
        return true;
    }

    QTemporaryDir m_root;
    QString m_output;
};

// Puts the current row into a child process run as nobody when the test runs
// as the superuser, and returns from the test function there.
#define RUN_AS_ORDINARY_USER()                                                                     \
    do {                                                                                           \
        if (NobodyRun::asSuperuser()) {                                                            \
            NobodyRun nobody;                                                                      \
            QVERIFY2(nobody.runCurrentRow(), qPrintable(nobody.output()));                         \
            return;                                                                                \
        }                                                                                          \
    } while (false)
