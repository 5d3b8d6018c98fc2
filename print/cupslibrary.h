/*
 * Holds a table of libcups functions as members named like the originals, so that a call reads as
 * usual with the object in front. Construction does the loading; after it, isLoaded() has to be
 * asked before calling through a pointer. A further function needs both a member here and a
 * resolve() line in the constructor, or it stays null while isLoaded() still answers true.
 */
#pragma once

#include <QLibrary>
#include <QString>

#include <cups/cups.h>

// The parts of libcups that printing uses, loaded when a print begins rather
// than linked: libcups brings a long chain of libraries of its own, which
// would otherwise add a third to the program's start-up time and memory.
class CupsLibrary
{
public:
    CupsLibrary();

    // True only when the library was opened and each symbol the constructor asks for was found.
    bool isLoaded() const { return m_loaded; }
    QString errorString() const { return m_library.errorString(); }

    // decltype takes the exact signature from cups.h without using the function, so nothing here
    // makes the linker ask for libcups. The leading :: is needed because the member has the same
    // name as the function it stands for.
    decltype(&::cupsAddDest) cupsAddDest = nullptr;
    decltype(&::cupsAddOption) cupsAddOption = nullptr;
    decltype(&::cupsCopyDestInfo) cupsCopyDestInfo = nullptr;
    decltype(&::cupsDoRequest) cupsDoRequest = nullptr;
    decltype(&::cupsEncryption) cupsEncryption = nullptr;
    decltype(&::cupsEncodeOptions2) cupsEncodeOptions2 = nullptr;
    decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
    decltype(&::cupsFreeDestInfo) cupsFreeDestInfo = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsFreeOptions) cupsFreeOptions = nullptr;
    decltype(&::cupsGetDestMediaByName) cupsGetDestMediaByName = nullptr;
    decltype(&::cupsGetOption) cupsGetOption = nullptr;
    decltype(&::cupsLastError) cupsLastError = nullptr;
    decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::cupsSetEncryption) cupsSetEncryption = nullptr;
    decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2 = nullptr;
    decltype(&::cupsSetServer) cupsSetServer = nullptr;
    decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
    decltype(&::cupsUser) cupsUser = nullptr;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
    decltype(&::httpAssembleURIf) httpAssembleURIf = nullptr;
    // JobRecovery also hands this one to its connection as the deleter, so it has to be resolved
    // before such an object is made.
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::httpError) httpError = nullptr;
    decltype(&::httpGetStatus) httpGetStatus = nullptr;
    decltype(&::httpReconnect2) httpReconnect2 = nullptr;
    decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
    decltype(&::ippAddBoolean) ippAddBoolean = nullptr;
    decltype(&::ippAddInteger) ippAddInteger = nullptr;
    decltype(&::ippAddString) ippAddString = nullptr;
    decltype(&::ippAddStrings) ippAddStrings = nullptr;
    decltype(&::ippContainsString) ippContainsString = nullptr;
    decltype(&::ippDelete) ippDelete = nullptr;
    decltype(&::ippFindAttribute) ippFindAttribute = nullptr;
    decltype(&::ippFirstAttribute) ippFirstAttribute = nullptr;
    decltype(&::ippGetBoolean) ippGetBoolean = nullptr;
    decltype(&::ippGetGroupTag) ippGetGroupTag = nullptr;
    decltype(&::ippGetInteger) ippGetInteger = nullptr;
    decltype(&::ippGetName) ippGetName = nullptr;
    decltype(&::ippGetString) ippGetString = nullptr;
    decltype(&::ippGetValueTag) ippGetValueTag = nullptr;
    decltype(&::ippNewRequest) ippNewRequest = nullptr;
    decltype(&::ippNextAttribute) ippNextAttribute = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
    decltype(&::pwgMediaForLegacy) pwgMediaForLegacy = nullptr;
    decltype(&::pwgMediaForPWG) pwgMediaForPWG = nullptr;

private:
    // Defined in the source file, which is enough because only the constructor there uses it.
    template <typename Function> void resolve(Function &function, const char *name);

    QLibrary m_library;
    // Set by the load, then lowered by the first symbol that is missing and not raised again.
    bool m_loaded = false;
};
