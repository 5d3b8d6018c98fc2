#pragma once

#include <QString>

#include <optional>

// A printer as a print run uses it, one document at a time. Every operation
// reports whether it worked; after a failure errorString() says why, in words
// for the user.
class PrintTarget
{
public:
    virtual ~PrintTarget() = default;

    virtual bool beginDocument() = 0;
    virtual bool setFontPointSize(int points) = 0;
    // The height of text in the current font, in device units.
    virtual std::optional<int> textHeight(const QString &text) = 0;
    // Draws text with the top-left corner of its line at (x, y), in device units.
    virtual bool drawText(int x, int y, const QString &text) = 0;
    // Marks the open document failed for a reason found outside the target,
    // so that ending it sends nothing to the printer.
    virtual void failDocument(const QString &reason) = 0;
    // Also called after a failure inside the document, including a failed
    // beginDocument(), so that nothing is left half done.
    virtual bool endDocument() = 0;

    virtual QString errorString() const = 0;
    // After a document that printed: what the user should know of it, in
    // words for the user (that the job waits, say); empty when nothing.
    virtual QString noteString() const { return QString(); }
};
