/*
 * Holds libcups' functions as pointers that carry the names and types of the real ones, so that
 * code calls them through an object, as in cups.httpPost(...), without linking to the library. The
 * constructor does all the loading, and isLoaded() has to be asked before the first call, since a
 * failed load leaves null pointers. IppExchange is given such an object by reference and makes its
 * CUPS calls through it.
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

    // True only if the library was opened and every function below was found.
    bool isLoaded() const { return m_loaded; }
    QString errorString() const { return m_library.errorString(); }

    // decltype only reads the declaration in the CUPS headers and never evaluates it, so each
    // pointer gets the exact signature without making the linker look for the function. The
    // leading :: picks the global function rather than the member being declared.
    decltype(&::cupsAddOption) cupsAddOption = nullptr;
    decltype(&::cupsEncodeOptions2) cupsEncodeOptions2 = nullptr;
    decltype(&::cupsEncryption) cupsEncryption = nullptr;
    decltype(&::cupsFreeOptions) cupsFreeOptions = nullptr;
    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::cupsSetEncryption) cupsSetEncryption = nullptr;
    decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2 = nullptr;
    decltype(&::cupsSetServer) cupsSetServer = nullptr;
    decltype(&::cupsUser) cupsUser = nullptr;
    decltype(&::httpAssembleURIf) httpAssembleURIf = nullptr;
    decltype(&::httpClearFields) httpClearFields = nullptr;
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::httpError) httpError = nullptr;
    decltype(&::httpFlushWrite) httpFlushWrite = nullptr;
    // IppExchange peeks at this socket to see a whole header before libcups reads any of it.
    decltype(&::httpGetFd) httpGetFd = nullptr;
    decltype(&::httpGetField) httpGetField = nullptr;
    decltype(&::httpGetReady) httpGetReady = nullptr;
    decltype(&::httpGetState) httpGetState = nullptr;
    decltype(&::httpIsEncrypted) httpIsEncrypted = nullptr;
    decltype(&::httpPost) httpPost = nullptr;
    decltype(&::httpRead2) httpRead2 = nullptr;
    decltype(&::httpReconnect2) httpReconnect2 = nullptr;
    decltype(&::httpSetField) httpSetField = nullptr;
    decltype(&::httpSetLength) httpSetLength = nullptr;
    decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
    decltype(&::httpStatus) httpStatus = nullptr;
    decltype(&::httpUpdate) httpUpdate = nullptr;
    decltype(&::httpWrite2) httpWrite2 = nullptr;
    decltype(&::ippAddBoolean) ippAddBoolean = nullptr;
    decltype(&::ippAddInteger) ippAddInteger = nullptr;
    decltype(&::ippAddString) ippAddString = nullptr;
    decltype(&::ippAddStrings) ippAddStrings = nullptr;
    decltype(&::ippAttributeString) ippAttributeString = nullptr;
    decltype(&::ippContainsString) ippContainsString = nullptr;
    // Also handed to IppDeleter as a plain pointer, so that a message frees itself through the
    // loaded library.
    decltype(&::ippDelete) ippDelete = nullptr;
    decltype(&::ippErrorString) ippErrorString = nullptr;
    decltype(&::ippFindAttribute) ippFindAttribute = nullptr;
    decltype(&::ippFirstAttribute) ippFirstAttribute = nullptr;
    decltype(&::ippGetBoolean) ippGetBoolean = nullptr;
    decltype(&::ippGetCollection) ippGetCollection = nullptr;
    decltype(&::ippGetCount) ippGetCount = nullptr;
    decltype(&::ippGetGroupTag) ippGetGroupTag = nullptr;
    decltype(&::ippGetInteger) ippGetInteger = nullptr;
    decltype(&::ippGetName) ippGetName = nullptr;
    decltype(&::ippGetRange) ippGetRange = nullptr;
    decltype(&::ippGetRequestId) ippGetRequestId = nullptr;
    decltype(&::ippGetStatusCode) ippGetStatusCode = nullptr;
    decltype(&::ippGetString) ippGetString = nullptr;
    decltype(&::ippGetValueTag) ippGetValueTag = nullptr;
    decltype(&::ippLength) ippLength = nullptr;
    decltype(&::ippNew) ippNew = nullptr;
    decltype(&::ippNewRequest) ippNewRequest = nullptr;
    decltype(&::ippNextAttribute) ippNextAttribute = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
    // Reads a message through a callback, which lets IppExchange bound an answer's size and check
    // its request ID while it comes in.
    decltype(&::ippReadIO) ippReadIO = nullptr;
    decltype(&::ippSetState) ippSetState = nullptr;
    decltype(&::ippWrite) ippWrite = nullptr;
    decltype(&::pwgMediaForLegacy) pwgMediaForLegacy = nullptr;
    decltype(&::pwgMediaForPWG) pwgMediaForPWG = nullptr;

private:
    // Defined in the source file, which is enough because only the constructor there uses it.
    template <typename Function> void resolve(Function &function, const char *name);

    // QLibrary does not unload when destroyed, so the code behind the pointers stays in memory. It
    // cannot be copied either, which makes this class one to pass by reference.
    QLibrary m_library;
    // False until load() succeeds, and never true again once a function is missing.
    bool m_loaded = false;
};
