/*
 * Loads the CUPS client library at run time and looks up each function by name, so the program can
 * start without it.
 */
#include "cupslibrary.h"

// The 2 is the library's major version: on Linux, libcups.so.2 is loaded.
CupsLibrary::CupsLibrary() : m_library(QStringLiteral("cups"), 2)
{
    m_loaded = m_library.load();
    resolve(cupsCopyDestInfo, "cupsCopyDestInfo");
    resolve(cupsCreateDestJob, "cupsCreateDestJob");
    resolve(cupsEncryption, "cupsEncryption");
    resolve(cupsFinishDestDocument, "cupsFinishDestDocument");
    resolve(cupsFreeDestInfo, "cupsFreeDestInfo");
    resolve(cupsFreeDests, "cupsFreeDests");
    resolve(cupsGetDefault2, "cupsGetDefault2");
    resolve(cupsGetDestMediaDefault, "cupsGetDestMediaDefault");
    resolve(cupsGetNamedDest, "cupsGetNamedDest");
    resolve(cupsGetOption, "cupsGetOption");
    resolve(cupsLastError, "cupsLastError");
    resolve(cupsLastErrorString, "cupsLastErrorString");
    resolve(cupsServer, "cupsServer");
    resolve(cupsStartDestDocument, "cupsStartDestDocument");
    resolve(cupsWriteRequestData, "cupsWriteRequestData");
    resolve(httpClose, "httpClose");
    resolve(httpConnect2, "httpConnect2");
    resolve(httpError, "httpError");
    resolve(httpReconnect2, "httpReconnect2");
    resolve(httpSetTimeout, "httpSetTimeout");
    resolve(ippPort, "ippPort");
}

// After one failed lookup m_loaded is false, so each later pointer becomes null without a lookup.
// It ends true only if the library and all the functions were found.
template <typename Function> void CupsLibrary::resolve(Function &function, const char *name)
{
    function = m_loaded ? reinterpret_cast<Function>(m_library.resolve(name)) : nullptr;
    m_loaded = m_loaded && function;
}
