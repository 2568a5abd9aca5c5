// The profiler's text report (file mode) and its status block for the debugger.
#include "base/console/console.h"
#include "debug/debug_wire.h"
#include "debug/profiler.h"
#include "io/buffer/buffer.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/runner_settings.h"
#include "script/code/code.h"
#include "storage/load_save.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// One line of the report: at most 1,021 characters of the formatted text, then a line end.
void Profiler_Print(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf cuts longer text to the array and still terminates it. The line end is added here, so
// a format that ends in one itself leaves a blank line after it.
void Profiler_Print(std::FILE* file, const char* format, ...) {
    char line[1022];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, file);
    std::fputc('\n', file);
}

// One report line: a section's calls and microseconds summed over all its places in the tree.
struct Row {
    uint32_t key;
    int64_t calls;
    int64_t total;
};

// Averages are computed in double precision and printed in single precision; nothing measured gives
// 0 rather than a division by zero.
double Ratio(double value, double count) {
    return static_cast<float>(count != 0 ? value / count : 0.0);
}

} // namespace

// Splits the key back into kind and id and looks the name up in that kind's own table. An id
// without a name gives a placeholder, so the row still appears. Code names come from m_codeNames,
// which DumpToFile fills before it asks for any.
std::string CProfiler::SectionName(uint32_t key) {
    const int32_t kind = static_cast<int32_t>(key >> 28);
    const int32_t id = static_cast<int32_t>(key & 0x0FFFFFFFu);
    if (kind == PROFILER_BUILTIN) {
        BuiltinFunction* record = nullptr;
        return Function_GetById(id, &record, nullptr, nullptr) ? record->name : "<?>";
    }
    if (kind == PROFILER_CODE) {
        const bool known = static_cast<size_t>(id) < m_codeNames.size() && !m_codeNames[static_cast<size_t>(id)].empty();
        return known ? m_codeNames[static_cast<size_t>(id)] : "<?>";
    }
    if (kind == PROFILER_ENGINE) {
        const char* name = Profiler_EngineSectionName(id);
        return name != nullptr ? std::string("[") + name + "]" : "<?>";
    }
    return "<?>";
}

void CProfiler::DumpToFile() {
    DebugConsole().Output("Dumping profile data to %s\n", m_dumpFile.c_str());
    std::FILE* file = LoadSave_fopenUTF8(m_dumpFile.c_str(), "w");
    if (file == nullptr) {
        DebugConsole().Output("...FAILED to open file\n");
        return;
    }
    // The names are copied once, at the first report that opens its file, and kept until Init or
    // Shutdown clears them.
    if (!m_codeNamesBuilt) {
        for (const CCode* code = g_pFirstCode; code != nullptr; code = code->next) {
            if (code->index < 0 || code->name == nullptr) continue;
            const size_t index = static_cast<size_t>(code->index);
            // Code entries may arrive in any index order, so the table grows as needed. Gaps stay
            // empty strings, which SectionName treats as unknown.
            if (index >= m_codeNames.size()) m_codeNames.resize(index + 1);
            m_codeNames[index] = code->name;
        }
        m_codeNamesBuilt = true;
    }
    // The same section under different parents folds into one row, in the order first met.
    std::vector<Row> rows;
    // The walk starts at 1 because node 0 is the root and not a section.
    for (size_t i = 1; i < m_nodes.size(); ++i) {
        const ProfilerNode& node = m_nodes[i];
        auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.key == node.key; });
        if (row == rows.end()) {
            rows.push_back({node.key, node.calls, node.total});
        } else {
            row->calls += node.calls;
            // A node's total includes the time of its children, so the rows overlap and do not add
            // up to the frame total.
            row->total += node.total;
        }
    }
    // The costliest section comes first; the stable sort leaves equal totals in the order they
    // were met.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.total > b.total; });

    const double frames = static_cast<double>(m_frameCount);
    const char* game = g_RunnerSettings.gameFilePath != nullptr ? g_RunnerSettings.gameFilePath : "";
    Profiler_Print(file, "%s (%s)\n", game, "Win32");
    Profiler_Print(file, "%-30s %lld", "Frame Count:", static_cast<long long>(m_frameCount));
    // Integer division drops the part below a millisecond: 1,234,567 microseconds print as 1234.
    Profiler_Print(file, "%-30s %d", "Frame total ms:", static_cast<int32_t>(m_totalFrameTime / 1000));
    Profiler_Print(file, "%-30s %.2f", "Average frame time(ms):", Ratio(m_totalFrameTime / 1000.0, frames));
    Profiler_Print(file, "%-30s %.2f", "Average step time(ms):", Ratio(m_totalStepTime / 1000.0, frames));
    Profiler_Print(file, "%s", "");
    Profiler_Print(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Row& row : rows) {
        // A section with 40 calls and 8,000 microseconds over 20 frames prints 0.400 ms per frame,
        // 0.200 ms per call and 2.000 calls per frame.
        Profiler_Print(file, "%-50s %-12.3f %-12.3f %.3f", SectionName(row.key).c_str(),
                       Ratio(row.total / 1000.0, frames), Ratio(row.total / 1000.0, static_cast<double>(row.calls)),
                       Ratio(static_cast<double>(row.calls), frames));
    }
    std::fclose(file);
}

void CProfiler::WriteToBuffer(IBuffer* reply) {
    // Inside an open frame, or with no frame measured, the block is this single zero. Nothing is
    // reset, so the measures collected so far go out with a later reply.
    if (m_frameOpen || m_frameCount == 0) {
        Debug_WriteS32(reply, 0);
        return;
    }
    Debug_WriteS32(reply, static_cast<int32_t>(std::min<int64_t>(m_frameCount, INT32_MAX))); // a 32-bit field
    Debug_WriteF32(reply, m_totalFrameTime / 1000.0);
    Debug_WriteF32(reply, m_totalStepTime / 1000.0);
    Debug_WriteF32(reply, m_totalBetweenFrames / 1000.0);
    // The count includes the root. Node records follow only when there is at least one section,
    // and their links are positions in this same array, with -1 for none.
    const int32_t count = static_cast<int32_t>(m_nodes.size());
    Debug_WriteS32(reply, count);
    if (count >= 2) {
        for (const ProfilerNode& node : m_nodes) {
            // The same decimal joining of kind and id as in the stream that EndFrame records, so
            // both can be matched by this number.
            Debug_WriteU32(reply, (node.key & 0x0FFFFFFFu) + (node.key >> 28) * 100000u);
            Debug_WriteU32(reply, static_cast<uint32_t>(node.calls));
            Debug_WriteU32(reply, static_cast<uint32_t>(node.total));
            Debug_WriteS32(reply, node.firstChild);
            Debug_WriteS32(reply, node.nextSibling);
        }
    }
    if (m_streamMode) {
        Debug_WriteU32(reply, 1);
        // The stream goes out as the words EndFrame stored, frame after frame. An empty stream
        // still has the 1 before it, which tells stream mode from the 0 of the other branch.
        if (!m_stream.empty())
            reply->WriteBytes(m_stream.data(), static_cast<int32_t>(sizeof(int32_t)),
                              static_cast<int32_t>(m_stream.size()));
        m_stream.clear();
    } else {
        Debug_WriteU32(reply, 0);
    }
    m_frameCount = 0;
    m_totalFrameTime = m_totalStepTime = m_totalBetweenFrames = 0;
    // Stack entries hold node indices, so they must go before the tree is rebuilt. m_frameStart
    // stays, so the next frame still adds its distance from the last one.
    m_stack.clear();
    ResetTree();
}
