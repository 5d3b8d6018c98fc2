#pragma once

#include "print/printtypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The user's printers as lp(1) finds them, without asking the server:
// LPDEST, then PRINTER (unless it is "lp"), then the Default line of
// ~/.cups/lpoptions, then that of $CUPS_SERVERROOT/lpoptions
// (/etc/cups/lpoptions); and the options each file gives a printer and its
// instances. Each line of a file is "Default" or "Dest", then NAME or
// NAME/INSTANCE, then options as lp -o takes them; the user's file wins over
// the system's, and an instance starts from its printer's options.
class LpOptions
{
public:
    // A printer as a user names it: NAME or NAME/INSTANCE.
    struct Destination
    {
        QByteArray printer;
        QByteArray instance;
        // Where the name came from: LPDEST, PRINTER or a file's path.
        QString source;

        QString shown() const;
    };

    // Reads the two files; a file that is missing or unreadable gives nothing.
    static LpOptions read();
    static Destination parseName(const QByteArray &name, const QString &source = {});

    // The default the environment or a file names; nothing leaves it to the server.
    std::optional<Destination> userDefault() const { return m_default; }
    // Whether a file defines this instance (a printer without one always exists).
    bool defines(const Destination &destination) const;
    // The instances the files define, each once, in the order first defined.
    QList<Destination> instances() const;
    // The options for the printer or instance, the user's over the system's.
    JobAttributes optionsOf(const Destination &destination) const;

private:
    struct Line
    {
        bool isDefault = false;
        Destination destination;
        JobAttributes options;
    };

    void readFile(const QString &path, bool usersOwn);
    static std::optional<Line> parseLine(const QByteArray &line);
    static JobAttributes parseOptions(const QByteArray &text);
    static bool sameName(const QByteArray &a, const QByteArray &b);
    static bool listed(const QList<Destination> &destinations, const Destination &destination);
    static void mergeInto(JobAttributes &options, const JobAttributes &over);

    QList<Line> m_system;
    QList<Line> m_user;
    std::optional<Destination> m_default;
};
