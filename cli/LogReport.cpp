#include "LogReport.h"

LogReport::LogReport (std::shared_ptr<UpdateLog> l, Console& c, juce::String p)
    : log (std::move (l)), console (c), prefix (std::move (p))
{
    if (log != nullptr)
        startTimer (100);
}

LogReport::~LogReport()
{
    stopTimer();
}

void LogReport::check()
{
    if (log == nullptr || told)
        return;
    const auto problem = log->getProblem();
    if (problem.isEmpty())
        return;
    told = true;
    console.line (prefix + (log->isIncomplete() ? "The update log is incomplete: " + problem + "."
                                                : "No update log is kept: " + problem + "."), true);
}

void LogReport::finish()
{
    stopTimer();
    check();
    if (log != nullptr && log->getFile() != juce::File())
        console.line (prefix + (log->isIncomplete() ? "Update log (incomplete): " : "Update log: ")
                      + log->getFile().getFullPathName());
}
