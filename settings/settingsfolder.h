#pragma once

#include <QString>

// Where the settings file lives. A copy installed in the bin folder of its
// install prefix cannot write beside its executable, and one user's file
// there would be every user's: it keeps the file in the user's own
// configuration folder. Every other copy (the build folder, a folder the
// user copied the program into) keeps it beside the executable, where
// existing files already are.
class SettingsFolder
{
public:
    struct Place
    {
        QString executableFolder;
        QString installedBinFolder; // the bin folder of the install prefix
        QString configHome;         // $XDG_CONFIG_HOME, empty when unset
        QString home;               // $HOME; empty takes the user database's
    };

    static QString choose(const Place &place);

    // The folder for the running program; creates nothing.
    static QString ofThisProgram();

    // The settings file's name, the same in every folder.
    static QString fileName();
    // The path of the settings file in folder.
    static QString fileIn(const QString &folder);

    // Makes the folder with its missing parents, each open to its owner
    // alone; one made by the superuser in another user's folder belongs to
    // that user. Empty when the folder is there afterwards, else why not.
    static QString create(const QString &folder);
};
