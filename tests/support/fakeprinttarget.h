#pragma once

#include "bookplates/printtarget.h"

#include <QStringList>

#include <functional>

// Records every call; the step named in failingStep fails (the failingDraw-th
// call, counting from 1, when it is a draw). As a real printer does, it sends
// the page when the document ends only if no step of the document failed and
// the document was not marked failed.
class FakePrintTarget : public PrintTarget
{
public:
    QString failingStep;
    int failingDraw = 1;
    int measuredHeight = 135;
    QString failureMessage = QStringLiteral("paper jam");
    QStringList calls;
    int fontPointSize = 0;
    int fontPointSizeWhenMeasured = 0;
    bool pageSent = false;
    // Runs as the document begins, whether or not that works: what the test
    // does while a print is under way, as it would while a real printer is
    // waited for.
    std::function<void()> whilePrinting;

    bool beginDocument() override
    {
        if (whilePrinting)
            whilePrinting();
        return step(QStringLiteral("begin"), QStringLiteral("begin"));
    }

    bool setFontPointSize(int points) override
    {
        if (!step(QStringLiteral("font %1").arg(points), QStringLiteral("font")))
            return false;
        fontPointSize = points;
        return true;
    }

    std::optional<int> textHeight(const QString &text) override
    {
        fontPointSizeWhenMeasured = fontPointSize;
        if (!step(QStringLiteral("measure ") + text, QStringLiteral("measure")))
            return std::nullopt;
        return measuredHeight;
    }

    bool drawText(int x, int y, const QString &text) override
    {
        ++draws;
        const bool fails = failingStep == QLatin1String("draw") && draws == failingDraw;
        return step(QStringLiteral("draw %1 %2 %3").arg(x).arg(y).arg(text),
                    fails ? QStringLiteral("draw") : QString());
    }

    void failDocument(const QString &reason) override
    {
        documentFailed = true;
        error = reason;
    }

    bool endDocument() override
    {
        const bool ended = step(QStringLiteral("end"), QStringLiteral("end"));
        pageSent = ended && !documentFailed;
        return ended;
    }

    QString errorString() const override { return error; }

private:
    bool step(const QString &call, const QString &name)
    {
        calls.append(call);
        if (name.isEmpty() || name != failingStep)
            return true;
        error = failureMessage;
        documentFailed = true;
        return false;
    }

    int draws = 0;
    bool documentFailed = false;
    QString error;
};

// Hands every call on to a target the test keeps, for code that wants a
// target of its own for each print.
class ForwardingPrintTarget : public PrintTarget
{
public:
    explicit ForwardingPrintTarget(PrintTarget &target) : m_target(target) {}

    bool beginDocument() override { return m_target.beginDocument(); }
    bool setFontPointSize(int points) override { return m_target.setFontPointSize(points); }
    std::optional<int> textHeight(const QString &text) override
    {
        return m_target.textHeight(text);
    }
    bool drawText(int x, int y, const QString &text) override
    {
        return m_target.drawText(x, y, text);
    }
    void failDocument(const QString &reason) override { m_target.failDocument(reason); }
    bool endDocument() override { return m_target.endDocument(); }
    QString errorString() const override { return m_target.errorString(); }
    QString noteString() const override { return m_target.noteString(); }

private:
    PrintTarget &m_target;
};
