#include "print/cupslibrary.h"

CupsLibrary::CupsLibrary() : m_library(QStringLiteral("cups"), 2)
{
    m_loaded = m_library.load();
    resolve(cupsAddDest, "cupsAddDest");
    resolve(cupsAddOption, "cupsAddOption");
    resolve(cupsCopyDestInfo, "cupsCopyDestInfo");
    resolve(cupsDoRequest, "cupsDoRequest");
    resolve(cupsEncryption, "cupsEncryption");
    resolve(cupsEncodeOptions2, "cupsEncodeOptions2");
    resolve(cupsFinishDocument, "cupsFinishDocument");
    resolve(cupsFreeDestInfo, "cupsFreeDestInfo");
    resolve(cupsFreeDests, "cupsFreeDests");
    resolve(cupsFreeOptions, "cupsFreeOptions");
    resolve(cupsGetDestMediaByName, "cupsGetDestMediaByName");
    resolve(cupsGetOption, "cupsGetOption");
    resolve(cupsLastError, "cupsLastError");
    resolve(cupsLastErrorString, "cupsLastErrorString");
    resolve(cupsServer, "cupsServer");
    resolve(cupsSetEncryption, "cupsSetEncryption");
    resolve(cupsSetPasswordCB2, "cupsSetPasswordCB2");
    resolve(cupsSetServer, "cupsSetServer");
    resolve(cupsStartDocument, "cupsStartDocument");
    resolve(cupsUser, "cupsUser");
    resolve(cupsWriteRequestData, "cupsWriteRequestData");
    resolve(httpAssembleURIf, "httpAssembleURIf");
    resolve(httpClose, "httpClose");
    resolve(httpConnect2, "httpConnect2");
    resolve(httpError, "httpError");
    resolve(httpGetStatus, "httpGetStatus");
    resolve(httpReconnect2, "httpReconnect2");
    resolve(httpSetTimeout, "httpSetTimeout");
    resolve(ippAddBoolean, "ippAddBoolean");
    resolve(ippAddInteger, "ippAddInteger");
    resolve(ippAddString, "ippAddString");
    resolve(ippAddStrings, "ippAddStrings");
    resolve(ippContainsString, "ippContainsString");
    resolve(ippDelete, "ippDelete");
    resolve(ippFindAttribute, "ippFindAttribute");
    resolve(ippFirstAttribute, "ippFirstAttribute");
    resolve(ippGetBoolean, "ippGetBoolean");
    resolve(ippGetGroupTag, "ippGetGroupTag");
    resolve(ippGetInteger, "ippGetInteger");
    resolve(ippGetName, "ippGetName");
    resolve(ippGetString, "ippGetString");
    resolve(ippGetValueTag, "ippGetValueTag");
    resolve(ippNewRequest, "ippNewRequest");
    resolve(ippNextAttribute, "ippNextAttribute");
    resolve(ippPort, "ippPort");
    resolve(pwgMediaForLegacy, "pwgMediaForLegacy");
    resolve(pwgMediaForPWG, "pwgMediaForPWG");
}

template <typename Function> void CupsLibrary::resolve(Function &function, const char *name)
{
    function = m_loaded ? reinterpret_cast<Function>(m_library.resolve(name)) : nullptr;
    m_loaded = m_loaded && function;
}
