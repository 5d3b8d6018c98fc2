#pragma once

#include <csignal>
#include <sys/resource.h>

// Makes every write of this process beyond a few bytes of a file fail, as a
// disk that is full would, until it goes out of scope.
class FileSizeLimit
{
public:
    FileSizeLimit()
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, SIG_IGN); // the failing write reports it instead
        rlimit tight = m_before;
        tight.rlim_cur = 16;
        m_set = setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_before); }
    bool isSet() const { return m_set; }

private:
    rlimit m_before{};
    bool m_set = false;
};
