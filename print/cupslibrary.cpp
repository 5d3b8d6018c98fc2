/*
 * Opens libcups at run time and fills one function pointer after another by name. m_loaded carries
 * the outcome through the whole run: it starts as the result of load() and turns false at the
 * first name not found, after which the remaining pointers are set to null.
 */
#include "print/cupslibrary.h"

// The 2 is the library's major version, so a libcups with another binary interface is not picked
// up.
CupsLibrary::CupsLibrary() : m_library(QStringLiteral("cups"), 2)
{
    m_loaded = m_library.load();
    // Inside the class these names mean the members, which hide the global libcups functions. A
    // new function needs a member in the header and a line here, with the string spelt exactly as
    // the library exports it.
    resolve(cupsAddOption, "cupsAddOption");
    resolve(cupsEncodeOptions2, "cupsEncodeOptions2");
    resolve(cupsEncryption, "cupsEncryption");
    resolve(cupsFreeOptions, "cupsFreeOptions");
    resolve(cupsServer, "cupsServer");
    resolve(cupsSetEncryption, "cupsSetEncryption");
    resolve(cupsSetPasswordCB2, "cupsSetPasswordCB2");
    resolve(cupsSetServer, "cupsSetServer");
    resolve(cupsUser, "cupsUser");
    resolve(httpAssembleURIf, "httpAssembleURIf");
    resolve(httpClearFields, "httpClearFields");
    resolve(httpClose, "httpClose");
    resolve(httpConnect2, "httpConnect2");
    resolve(httpError, "httpError");
    resolve(httpFlushWrite, "httpFlushWrite");
    resolve(httpGetFd, "httpGetFd");
    resolve(httpGetField, "httpGetField");
    resolve(httpGetReady, "httpGetReady");
    resolve(httpGetState, "httpGetState");
    resolve(httpIsEncrypted, "httpIsEncrypted");
    resolve(httpPost, "httpPost");
    resolve(httpRead2, "httpRead2");
    resolve(httpReconnect2, "httpReconnect2");
    resolve(httpSetField, "httpSetField");
    resolve(httpSetLength, "httpSetLength");
    resolve(httpSetTimeout, "httpSetTimeout");
    resolve(httpStatus, "httpStatus");
    resolve(httpUpdate, "httpUpdate");
    resolve(httpWrite2, "httpWrite2");
    resolve(ippAddBoolean, "ippAddBoolean");
    resolve(ippAddInteger, "ippAddInteger");
    resolve(ippAddString, "ippAddString");
    resolve(ippAddStrings, "ippAddStrings");
    resolve(ippAttributeString, "ippAttributeString");
    resolve(ippContainsString, "ippContainsString");
    resolve(ippDelete, "ippDelete");
    resolve(ippErrorString, "ippErrorString");
    resolve(ippFindAttribute, "ippFindAttribute");
    resolve(ippFirstAttribute, "ippFirstAttribute");
    resolve(ippGetBoolean, "ippGetBoolean");
    resolve(ippGetCollection, "ippGetCollection");
    resolve(ippGetCount, "ippGetCount");
    resolve(ippGetGroupTag, "ippGetGroupTag");
    resolve(ippGetInteger, "ippGetInteger");
    resolve(ippGetName, "ippGetName");
    resolve(ippGetRange, "ippGetRange");
    resolve(ippGetRequestId, "ippGetRequestId");
    resolve(ippGetStatusCode, "ippGetStatusCode");
    resolve(ippGetString, "ippGetString");
    resolve(ippGetValueTag, "ippGetValueTag");
    resolve(ippLength, "ippLength");
    resolve(ippNew, "ippNew");
    resolve(ippNewRequest, "ippNewRequest");
    resolve(ippNextAttribute, "ippNextAttribute");
    resolve(ippPort, "ippPort");
    resolve(ippReadIO, "ippReadIO");
    resolve(ippSetState, "ippSetState");
    resolve(ippWrite, "ippWrite");
    resolve(pwgMediaForLegacy, "pwgMediaForLegacy");
    resolve(pwgMediaForPWG, "pwgMediaForPWG");
}

// Function is deduced from the member, so the cast takes its type from the CUPS headers; nothing
// checks that the name given belongs to that member.
template <typename Function> void CupsLibrary::resolve(Function &function, const char *name)
{
    function = m_loaded ? reinterpret_cast<Function>(m_library.resolve(name)) : nullptr;
    // Pointers found before a failure keep their values, so a single non-null pointer does not
    // show that the library is usable; isLoaded() does.
    m_loaded = m_loaded && function;
}
