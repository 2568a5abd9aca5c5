// The "paths" family: whole paths break no rule, and each sample, length or setting that does not follow
// from a path's points is reported.
#include "base/integrity/integrity_check.h"
#include "instance/path/path.h"
#include "instance/path/path_integrity.h"
#include "instance/path/path_table.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the whole path table, not one path, and returns the broken rules one to a line. An empty
// string therefore says that no path in the table has a fault.
std::string PathRules() {
    IntegrityReport report;
    Path_CheckIntegrity(report);
    std::string text;
    for (const IntegrityFault& fault : report.Faults())
        text += fault.rule + "\n";
    return text;
}

TEST(PathIntegrity, WholePathsBreakNoRuleAndEachSampleOrLengthOffItsPointsIsReported) {
    CPath* straight = Path_Find(Path_Add()); // closed: (0, 0), (100, 0), back to (0, 0)
    // Closing adds a sample back at the start: two points give three samples, at lengths 0, 100
    // and 200. The broken rows below count on these numbers.
    straight->AddPoint(0, 0, 100);
    straight->AddPoint(100, 0, 100);
    CPath* smooth = Path_Find(Path_Add());
    smooth->SetKind(1);
    smooth->SetClosed(false);
    // Gives (0, 0), (100, 50) and (100, 50) again: the last two points coincide, so a segment of
    // no length must also pass the check.
    for (const float x : {0.0f, 100.0f, 100.0f})
        smooth->AddPoint(x, x == 0 ? 0 : x - 50, 100);
    CPath* empty = Path_Find(Path_Add());
    EXPECT_EQ(PathRules(), "");
    // A copy, not a reference: the row that changes the speed of the last smooth sample restores
    // it from here.
    const PathSample last = smooth->samples.back();
    const struct {
        const char* name;
        std::function<void()> breakIt, mend;
        const char* rule;
    } cases[] = {
        {"a sample off its point", [&] { straight->samples[1].x = 50; }, [&] { straight->samples[1].x = 100; },
         "sample 1 of the straight path is not its point 1"},
        {"a sample missing", [&] { straight->samples.pop_back(); }, [&] { straight->samples.push_back({0, 0, 100, 200}); },
         "has 2 samples, not 3"},
        {"a length off its samples", [&] { straight->length = 1; }, [&] { straight->length = 200; },
         "length is 1 but its samples make 200"},
        {"a sample's length off", [&] { straight->samples[1].l = 90; }, [&] { straight->samples[1].l = 100; },
         "sample 1 of the path lies at length 90, not 100"},
        {"a precision past its range", [&] { straight->precision = 9; }, [&] { straight->precision = 4; },
         "precision 9 lies outside 0..8"},
        {"a smooth open path ending elsewhere", [&] { smooth->samples.back().speed = 50; },
         [&] { smooth->samples.back() = last; }, "smooth open path does not run from its first point to its last"},
        {"samples without points", [&] { empty->samples.push_back({0, 0, 100, 0}); }, [&] { empty->samples.clear(); },
         "has no points but 1 samples"},
    };
    // The faults are written straight into the fields, past the editing methods that would sample
    // the path again. The mend has to restore the exact old values, since the report must be empty
    // before the next row.
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.name);
        broken.breakIt();
        const std::string text = PathRules();
        EXPECT_NE(text.find(broken.rule), std::string::npos) << text;
        broken.mend();
        EXPECT_EQ(PathRules(), "");
    }
    Path_Free();
}

// Every edit of a path made while the heap refuses (each request in turn): the path keeps its points and
// samples, or takes the edited points with their whole samples; never points whose samples are short.
TEST(PathIntegrity, AnEditRefusedMemoryLeavesThePathAsItWasOrWhole) {
    // Serves as the source for the append and assign rows, so it has to stay in the table until
    // the loop is over.
    CPath* other = Path_Find(Path_Add());
    other->AddPoint(5, 5, 100);
    const struct {
        const char* name;
        std::function<void(CPath&)> edit;
    } edits[] = {
        {"add", [](CPath& path) { path.AddPoint(7, 9, 50); }},
        {"insert", [](CPath& path) { path.InsertPoint(1, 3, 4, 100); }},
        {"change", [](CPath& path) { path.ChangePoint(2, 1, 2, 100); }},
        {"delete", [](CPath& path) { path.DeletePoint(0); }},
        {"append", [&](CPath& path) { path.Append(other); }},
        {"append itself", [](CPath& path) { path.Append(&path); }},
        {"assign", [&](CPath& path) { path.Assign(*other); }},
        {"shift", [](CPath& path) { path.Shift(3, 4); }},
        {"mirror", [](CPath& path) { path.Mirror(); }},
        {"flip", [](CPath& path) { path.Flip(); }},
        {"rotate", [](CPath& path) { path.Rotate(30); }},
        {"rescale", [](CPath& path) { path.Rescale(2, 3); }},
        {"reverse", [](CPath& path) { path.Reverse(); }},
        {"smooth", [](CPath& path) { path.SetKind(1); }},
        {"open", [](CPath& path) { path.SetClosed(false); }},
        {"precision", [](CPath& path) { path.SetPrecision(8); }},
    };
    // A row gets a fresh, smooth zigzag path of six points, x from 0 to 200 and y 0 or 60 in turn,
    // so the indices 0, 1 and 2 used by the edits exist.
    for (const auto& row : edits) {
        SCOPED_TRACE(row.name);
        CPath* path = Path_Find(Path_Add());
        path->SetKind(1);
        for (int i = 0; i < 6; ++i)
            path->AddPoint(static_cast<float>(i * 40), static_cast<float>(i % 2 * 60), 100);
        // No step rebuilds the path between runs, so an edit works on what the run before left.
        // That is why the check asks only whether points and samples agree, not for fixed points,
        // and ignores whether the run was refused. It covers the paths of earlier rows too, as
        // they stay in the table.
        EXPECT_TRUE(heapcountdown::EachSingleRefusal([&] { row.edit(*path); },
                                                     [&](bool) { EXPECT_EQ(PathRules(), ""); }));
    }
    Path_Free();
}

} // namespace
