#pragma once

#include <QtGlobal>

#include <functional>

// How a long read of a spreadsheet is watched: asked, as each piece of an
// entry is inflated, whether to stop, and told the bytes inflated of the
// total its entries declare. A read stopped fails with stoppedError.
// Either may be left empty.
struct SpreadsheetProgress
{
    static constexpr const char *stoppedError = "stopped";

    std::function<bool()> stop;
    std::function<void(qint64 done, qint64 total)> report;
};
