#pragma once

#include <QString>

// Why a step of making plates cannot go on: the user's choice does not fit
// (Usage), or a file, the system or a library failed (System).
struct PlateFailure
{
    enum class Kind { Usage, System };

    Kind kind = Kind::System;
    QString message; // begins with the file or place it is about, if any
};
