// The "time lines" family: a table of whole time lines breaks no rule (a cleared moment's doubled time
// included), and each broken rule of a time line's moments is reported.
#include "base/integrity/integrity_check.h"
#include "instance/events/timeline.h"
#include "instance/events/timeline_integrity.h"
#include "instance/instances/event.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::string TimeLineRules() {
    IntegrityReport report;
    TimeLine_CheckIntegrity(report);
    std::string text;
    for (const IntegrityFault& fault : report.Faults())
        text += fault.rule + "\n";
    return text;
}

TEST(TimeLineIntegrity, WholeTimeLinesBreakNoRuleAndEachBrokenMomentIsReported) {
    CTimeLine* line = TimeLine_Data(TimeLine_Add());
    for (const int32_t time : {10, 20, 30})
        line->AddMomentScript(time, 100000 + time);
    line->ClearMoment(20); // the times become 10, 30, 30
    EXPECT_EQ(TimeLineRules(), "");
    // The arrays are the time line's own: a test reaches them to break what no operation breaks.
    auto& times = const_cast<std::vector<int32_t>&>(line->Times());
    auto& actions = const_cast<std::vector<TimeLineAction>&>(line->Actions());
    CEvent event;
    const struct {
        const char* name;
        std::function<void()> breakIt, mend;
        const char* rule;
    } cases[] = {
        {"a time without an action", [&] { times.push_back(40); }, [&] { times.pop_back(); },
         "holds 3 actions but 4 times"},
        {"times that go back", [&] { times[0] = 35; }, [&] { times[0] = 10; },
         "moment 1 of the time line, at step 30, comes before moment 0 at step 35"},
        {"an event and a script", [&] { actions[0].event = &event; }, [&] { actions[0].event = nullptr; },
         "holds both an event and script 100010"},
        {"a script id below none", [&] { actions[2].scriptId = -5; }, [&] { actions[2].scriptId = -1; },
         "names script -5"},
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.name);
        broken.breakIt();
        const std::string text = TimeLineRules();
        EXPECT_NE(text.find(broken.rule), std::string::npos) << text;
        broken.mend();
        EXPECT_EQ(TimeLineRules(), "");
    }
    TimeLine_Free();
}

} // namespace
