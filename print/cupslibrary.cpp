#include "cupslibrary.h"

CupsLibrary::CupsLibrary() : m_library(QStringLiteral("cups"), 2)
{
    m_loaded = m_library.load();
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
    resolve(cupsGetNamedDest, "cupsGetNamedDest");
    resolve(cupsGetOption, "cupsGetOption");
    resolve(cupsLastError, "cupsLastError");
    resolve(cupsLastErrorString, "cupsLastErrorString");
    resolve(cupsServer, "cupsServer");
    resolve(cupsSetServer, "cupsSetServer");
    resolve(cupsStartDocument, "cupsStartDocument");
    resolve(cupsUser, "cupsUser");
    resolve(cupsWriteRequestData, "cupsWriteRequestData");
    resolve(httpClose, "httpClose");
    resolve(httpConnect2, "httpConnect2");
    resolve(httpError, "httpError");
    resolve(httpReconnect2, "httpReconnect2");
    resolve(httpSetTimeout, "httpSetTimeout");
    resolve(ippAddInteger, "ippAddInteger");
    resolve(ippAddString, "ippAddString");
    resolve(ippDelete, "ippDelete");
    resolve(ippFindAttribute, "ippFindAttribute");
    resolve(ippGetInteger, "ippGetInteger");
    resolve(ippGetString, "ippGetString");
    resolve(ippNewRequest, "ippNewRequest");
    resolve(ippPort, "ippPort");
    resolve(pwgMediaForLegacy, "pwgMediaForLegacy");
    resolve(pwgMediaForPWG, "pwgMediaForPWG");
}

template <typename Function> void CupsLibrary::resolve(Function &function, const char *name)
{
    function = m_loaded ? reinterpret_cast<Function>(m_library.resolve(name)) : nullptr;
    m_loaded = m_loaded && function;
}
