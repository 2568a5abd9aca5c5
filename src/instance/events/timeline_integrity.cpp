/*
 * Walks the time-line table by id and hands the report a line for each broken ordering, length or
 * action rule; it changes nothing and carries on after a fault, so one pass can list several.
 */
#include "instance/events/timeline_integrity.h"

#include "base/integrity/integrity_check.h"
#include "instance/events/timeline.h"

void TimeLine_CheckIntegrity(IntegrityReport& report) {
    // Deleting a time line leaves an empty slot at the end, so a null entry is normal and is
    // skipped.
    for (int32_t id = 0; id < TimeLine_Number(); ++id) {
        const CTimeLine* line = TimeLine_Data(id);
        if (line == nullptr) continue;
        const std::vector<TimeLineAction>& actions = line->Actions();
        const std::vector<int32_t>& times = line->Times();
        if (actions.size() != times.size())
            report.Broken(id, "the time line holds %zu actions but %zu times", actions.size(), times.size());
        // Starts at 1 so that i - 1 stays valid; times 10, 20, 20 pass, while 10, 30, 20 reports
        // moment 2 at step 20.
        for (size_t i = 1; i < times.size(); ++i)
            if (times[i] < times[i - 1])
                report.Broken(id, "moment %zu of the time line, at step %d, comes before moment %zu at step %d", i,
                              times[i], i - 1, times[i - 1]);
        for (size_t i = 0; i < actions.size(); ++i) {
            if (actions[i].scriptId < -1)
                report.Broken(id, "moment %zu of the time line names script %d", i, actions[i].scriptId);
            if (actions[i].event != nullptr && actions[i].scriptId >= 0)
                report.Broken(id, "moment %zu of the time line holds both an event and script %d", i,
                              actions[i].scriptId);
        }
    }
}
