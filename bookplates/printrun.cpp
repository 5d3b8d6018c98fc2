#include "bookplates/printrun.h"

#include "bookplates/printlayout.h"

namespace {

QString reasonOf(const PrintTarget &target)
{
    const QString reason = target.errorString();
    return reason.isEmpty() ? QStringLiteral("The printer reported a failure without a reason.")
                            : reason;
}

// Every step before ending the document; stops at the first failure.
bool drawDocument(PrintTarget &target, const QStringList &lines, QString *error)
{
    const auto failed = [&] {
        *error = reasonOf(target);
        return false;
    };

    if (!target.beginDocument())
        return failed();
    if (!target.setFontPointSize(printFontPointSize))
        return failed();
    const std::optional<int> height = target.textHeight(QStringLiteral("I"));
    if (!height)
        return failed();

    const std::optional<PrintLayout> layout = layOutPrintLines(*height, lines.size());
    if (!layout) {
        *error = QStringLiteral("The printer's font measured %1 device units high, which puts the "
                                "lines beyond the coordinates the printer can take.")
                     .arg(*height);
        // The target knows nothing of this failure: without being told, it
        // would send the empty page when the document ends.
        target.failDocument(*error);
        return false;
    }

    for (qsizetype index = 0; index < layout->linePositions.size(); ++index) {
        const QPoint position = layout->linePositions.at(index);
        if (!target.drawText(position.x(), position.y(), lines.at(index)))
            return failed();
    }
    return true;
}

} // namespace

PrintResult printLines(PrintTarget &target, const QStringList &lines)
{
    QString drawError;
    const bool drawn = drawDocument(target, lines, &drawError);
    const bool ended = target.endDocument();

    PrintResult result;
    result.ok = drawn && ended;
    if (result.ok)
        result.note = target.noteString();
    if (!drawn)
        result.errorMessage = drawError;
    if (!ended) {
        // The first failure is the one to fix; a failed end after it is told too.
        if (!result.errorMessage.isEmpty())
            result.errorMessage += QLatin1Char('\n');
        result.errorMessage += reasonOf(target);
    }
    return result;
}
