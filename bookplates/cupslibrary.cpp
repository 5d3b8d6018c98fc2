#include "cupslibrary.h"

CupsLibrary::CupsLibrary() : m_library(QStringLiteral("cups"), 2)
{
    m_loaded = m_library.load();
    resolve(cupsCopyDestInfo, "cupsCopyDestInfo");
    resolve(cupsEncryption, "cupsEncryption");
    resolve(cupsFreeDestInfo, "cupsFreeDestInfo");
    resolve(cupsFreeDests, "cupsFreeDests");
    resolve(cupsGetDestMediaDefault, "cupsGetDestMediaDefault");
    resolve(cupsGetNamedDest, "cupsGetNamedDest");
    resolve(cupsGetOption, "cupsGetOption");
    resolve(cupsLastError, "cupsLastError");
    resolve(cupsLastErrorString, "cupsLastErrorString");
    resolve(cupsPrintFile2, "cupsPrintFile2");
    resolve(cupsServer, "cupsServer");
    resolve(httpClose, "httpClose");
    resolve(httpConnect2, "httpConnect2");
    resolve(ippPort, "ippPort");
}

template <typename Function> void CupsLibrary::resolve(Function &function, const char *name)
{
    function = m_loaded ? reinterpret_cast<Function>(m_library.resolve(name)) : nullptr;
    m_loaded = m_loaded && function;
}
