/*
 * Writes the paths as a list of offsets to records, each a name, three settings and a point count
 * with the points right behind it; an absent path leaves its slot unset, so later ones keep their
 * index.
 */
#include "datawin/path_chunk.h"

void DataWin_WritePaths(CDataWinWriter& w, const std::vector<PathInfo>& paths) {
    w.BeginChunk("PATH");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i) {
        const PathInfo& path = paths[i];
        if (!path.present) continue;
        w.SetEntry(list, static_cast<uint32_t>(i), w.Pos());
        w.String(path.name);
        w.I32(path.kind);
        w.U32(path.closed ? 1 : 0);
        w.I32(path.precision);
        w.U32(static_cast<uint32_t>(path.points.size()));
        // A point takes 12 bytes, so four of them add 48 after the count.
        for (const PathPointInfo& point : path.points) {
            w.F32(point.x);
            w.F32(point.y);
            w.F32(point.speed);
        }
    }
    w.EndChunk();
}
