// A write refused before it began: the file as the writer named it, why,
// and what to name instead, each in words of its own. The command line says
// them in one line ("cannot write FILE: WHY; ADVICE"); a series' failure
// carries it as "FILE: WHY; ADVICE" for its writer to put "cannot write "
// before, once; a window shows the parts apart, so that a name holding
// ": " is never split at the wrong place and its advice is the window's to
// word.
#pragma once

#include <string>
#include <utility>

struct QnRefusal {
    // How the line puts the advice after the reason: "WHY; ADVICE" or
    // "WHY (ADVICE)"; NamedInReason: the reason itself says what the name
    // must be ("the name must end in .png, ..."), and there is no advice.
    enum class Advice { Clause, Aside, NamedInReason };

    std::string file;    // the file or folder refused; empty: none of its own
    std::string reason;  // why, without what to do; empty: not refused
    std::string advice;  // what to name instead ("name another output"), or empty
    Advice adviceAs = Advice::Clause;
    // The file of the run the refused one would write over, which the
    // reason names, and the reason as said when the refused file is that
    // very one ("it would write over the input"), or both empty: a window
    // that shows the refused file on a line of its own does not name it
    // again.
    std::string over, overItself;

    QnRefusal() = default;
    QnRefusal(std::string file_, std::string reason_, std::string advice_ = {}, Advice adviceAs_ = Advice::Clause)
        : file(std::move(file_)), reason(std::move(reason_)), advice(std::move(advice_)), adviceAs(adviceAs_)
    {
    }

    bool empty() const { return reason.empty(); }
    // "WHY; ADVICE" or "WHY (ADVICE)", or WHY alone.
    std::string Why() const
    {
        if (advice.empty())
            return reason;
        return adviceAs == Advice::Aside ? reason + " (" + advice + ")" : reason + "; " + advice;
    }
    // "FILE: WHY", or WHY alone when no file is named; empty when not refused.
    std::string Detail() const { return empty() || file.empty() ? Why() : file + ": " + Why(); }
    // "cannot write FILE: WHY"; empty when not refused.
    std::string Line() const { return empty() || file.empty() ? Why() : "cannot write " + Detail(); }
};
