#pragma once

// Where a line ends, for every count of lines in a report: the scan of a
// text and the reading of a catalogue alike. A CR, an LF and a CR LF each
// end one line, as old Mac, Unix and Windows text ends them.
struct LineEnds
{
    template <typename Char> static constexpr bool isBreak(Char c)
    {
        return c == Char('\r') || c == Char('\n');
    }
    // Whether c, after the character before it, ends a line: the LF of a CR
    // LF ends none, as its CR ended the line.
    template <typename Char> static constexpr bool endsLine(Char c, Char before)
    {
        return c == Char('\r') || (c == Char('\n') && before != Char('\r'));
    }
};
