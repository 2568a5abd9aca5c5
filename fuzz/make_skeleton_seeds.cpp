// Seed inputs of the skeleton kit's fuzz target: the test fixture's atlas and skeleton, and smaller
// variants of it, each written as atlas text, a NUL and the JSON text.
#include "platform/skeleton/skeleton_kit_fixture.h"

#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    const std::string atlas = KitAtlasText();
    const std::string seeds[] = {
        KitSkeletonJson(),
        KitSkeletonJson(R"(, "swing": {"bones": {"arm": {"rotate": [{"time": 0, "angle": -30, "curve": "stepped"},
            {"time": 0.5, "angle": 30}], "scale": [{"time": 0, "x": 1, "y": 1}, {"time": 1, "x": 2, "y": 0.5}]}}})"),
        R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "c"}],
            "skins": {"default": {"s": {"c": {"type": "clipping", "vertexCount": 3, "vertices": [0, 0, 9, 0, 0, 9]}}}}})",
    };
    int n = 0;
    for (const std::string& json : seeds) {
        std::ofstream out(folder + "/seed" + std::to_string(n++), std::ios::binary);
        out << atlas << '\0' << json;
    }
    return 0;
}
