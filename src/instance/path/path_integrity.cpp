/*
 * Compares what each path in the table has cached, its samples and its length, with what its
 * points and settings imply, and reports differences without changing the path. The points are
 * held against the samples first, then the samples' lengths against the distances between them.
 * One path can bring several reports, and a broken one does not keep the paths after it from being
 * checked.
 */
#include "instance/path/path_integrity.h"

#include "base/integrity/integrity_check.h"
#include "instance/path/path.h"
#include "instance/path/path_table.h"

#include <algorithm>
#include <cmath>

namespace {

// Two NaNs count as equal, since a NaN coordinate that was copied faithfully would fail a plain
// ==. The length l is left out because a point has none.
bool Same(const PathSample& sample, const PathPoint& point) {
    const auto equal = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return equal(sample.x, point.x) && equal(sample.y, point.y) && equal(sample.speed, point.speed);
}

PathPoint PointOf(const PathSample& sample) {
    return {sample.x, sample.y, sample.speed};
}

void CheckSamples(IntegrityReport& report, int32_t id, const CPath& path) {
    const std::vector<PathPoint>& points = path.points;
    const std::vector<PathSample>& samples = path.samples;
    if (points.empty()) {
        if (!samples.empty()) report.Broken(id, "the path has no points but %zu samples", samples.size());
        return;
    }
    if (path.kind != 1) {
        // A closed path of 3 points needs 4 samples; sample 3 is then held against point 3 % 3 =
        // 0.
        const size_t expected = points.size() + (path.closed ? 1 : 0);
        if (samples.size() != expected) {
            report.Broken(id, "the straight path of %zu points has %zu samples, not %zu", points.size(),
                          samples.size(), expected);
            return;
        }
        for (size_t i = 0; i < samples.size(); ++i)
            if (!Same(samples[i], points[i % points.size()]))
                report.Broken(id, "sample %zu of the straight path is not its point %zu", i, i % points.size());
        return;
    }
    if (path.closed) {
        if (!samples.empty() && !Same(samples.back(), PointOf(samples.front())))
            report.Broken(id, "the smooth closed path does not end at the sample it starts at");
        return;
    }
    // The size test comes first, as front() and back() need a sample to read.
    if (samples.size() < 2 || !Same(samples.front(), points.front()) || !Same(samples.back(), points.back()))
        report.Broken(id, "the smooth open path does not run from its first point to its last");
}

void CheckLengths(IntegrityReport& report, int32_t id, const CPath& path) {
    const std::vector<PathSample>& samples = path.samples;
    if (samples.empty()) {
        if (path.length != 0) report.Broken(id, "the path has no samples but a length of %g", path.length);
        return;
    }
    if (samples[0].l != 0) report.Broken(id, "the path's first sample lies at length %g, not 0", samples[0].l);
    for (size_t i = 1; i < samples.size(); ++i) {
        const float dx = samples[i].x - samples[i - 1].x, dy = samples[i].y - samples[i - 1].y;
        // Built on the stored length of the sample before, so that one error is not carried down
        // the whole path.
        const float expected = samples[i - 1].l + std::sqrt(dx * dx + dy * dy);
        if (!std::isfinite(expected) || !std::isfinite(samples[i].l)) continue;
        // The tolerance is 0.0001 up to a length of 1 and grows with the length beyond that: at
        // 5000 it is 0.5.
        if (std::fabs(samples[i].l - expected) > 1e-4f * std::max(1.0f, std::fabs(expected)))
            report.Broken(id, "sample %zu of the path lies at length %g, not %g", i, samples[i].l, expected);
    }
    const float length = samples.size() >= 2 ? samples.back().l : 0;
    if (path.length != length && !(std::isnan(path.length) && std::isnan(length)))
        report.Broken(id, "the path's length is %g but its samples make %g", path.length, length);
}

} // namespace

void Path_CheckIntegrity(IntegrityReport& report) {
    for (int32_t id = 0; id < Path_Number(); ++id) {
        const CPath* path = Path_Find(id);
        if (path == nullptr) continue;
        if (path->precision < 0 || path->precision > kPathMaxPrecision)
            report.Broken(id, "the path's precision %d lies outside 0..%d", path->precision, kPathMaxPrecision);
        CheckSamples(report, id, *path);
        CheckLengths(report, id, *path);
    }
}
