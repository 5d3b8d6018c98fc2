// The start-up probe, linked only into the benchmark builds of a program,
// beside the program's own main(). When the application object is made it
// installs an application-wide event filter that waits for the first paint
// of a top-level window. A zero-time timer started from that paint runs once
// the paint and its flush to the screen are done. It then reads the
// clipboard, prints "first-frame" on standard output and ends the event
// loop, so that the process ends at once without closing a window.
//
// Reading the clipboard asks the X server who owns it, and the server answers
// only once it has handled every request sent before, the frame included. So
// every program with this probe is timed to the same moment: its first frame
// taken by the server. Without that wait, a program that checks the
// clipboard would be timed to a later moment than one that does not.
//
// With STARTUP_PROBE_CLIPBOARD defined, the program must also be fully
// started: the clipboard must hold that text.

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class StartupProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow()) {
            m_painted = true;
            QTimer::singleShot(0, this, &StartupProbe::report);
        }
        return false;
    }

private:
    void report()
    {
        // Read in every build, for the wait described above.
        [[maybe_unused]] const QString held = QGuiApplication::clipboard()->text();
#ifdef STARTUP_PROBE_CLIPBOARD
        if (held != QStringLiteral(STARTUP_PROBE_CLIPBOARD)) {
            std::fprintf(stderr,
                         "startup probe: first frame painted, but the clipboard holds '%s'\n",
                         qPrintable(held));
            QCoreApplication::exit(3);
            return;
        }
#endif
        std::fputs("first-frame\n", stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }

    bool m_painted = false;
};

void installStartupProbe()
{
    qApp->installEventFilter(new StartupProbe(qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installStartupProbe)
