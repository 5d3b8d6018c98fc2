#include "plateswindow/bookplatetexts.h"

#include "settings/inifile.h"
#include "settings/settingsfolder.h"
#include "textcodec/textcodec.h"

#include <QFile>

BookplateTexts BookplateTexts::readFrom(const QString &folder)
{
    BookplateTexts texts;
    const QString path = SettingsFolder::fileIn(folder);
    if (!QFile::exists(path))
        return texts;
    IniFile file;
    if (!file.open(path)) {
        texts.error = file.errorString();
        return texts;
    }
    texts.path = path;
    texts.settings = ProgramSettings::readFrom(file);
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
    return settings.firstLine == ProgramSettings().firstLine;
}
