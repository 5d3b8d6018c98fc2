/*
 * Reads the plate texts for display; after a failed read the settings stay at their defaults and
 * error says why.
 */
#include "plateswindow/bookplatetexts.h"

#include "plates/platesettings.h"
#include "textcodec/textcodec.h"

// Read as the plates are made with them.
BookplateTexts BookplateTexts::readFrom(const QString &folder)
{
    BookplateTexts texts;
    const std::optional<PlateSettings> read = PlateSettings::readFrom(folder, texts.error);
    if (read) {
        texts.path = read->path;
        texts.settings = read->values;
    }
    return texts;
}

QString BookplateTexts::ownerLine() const
{
    return TextCodec::displayText(settings.firstLine);
}

QString BookplateTexts::prefix() const
{
    return TextCodec::displayText(settings.prefixSecondLine);
}

bool BookplateTexts::placeholderOwner() const
{
    // Default settings carry the placeholder, so this also holds when there was no file or it
    // could not be read.
    return settings.firstLine == ProgramSettings().firstLine;
}
