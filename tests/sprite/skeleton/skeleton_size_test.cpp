// The size a skeleton sprite takes from what its attachments cover in the setup pose.
#include "platform/skeleton/skeleton_kit_fixture.h"
#include "sprite/sprite.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// A skeleton of one bone whose slots show the given attachments of the default skin.
std::string SkeletonOf(const std::string& slots, const std::string& attachments) {
    return R"({"skeleton": {"width": 64, "height": 64}, "bones": [{"name": "root"}], "slots": [)" + slots +
           R"(], "skins": [{"name": "default", "attachments": {)" + attachments + "}}]}";
}

struct SizeCase {
    const char* what;
    std::string json;
    bool sized;
    int32_t width, height;
};

// Attachments without points, and points far outside the integers, leave a size that is defined: none
// when nothing widened the bounds, else the bounds held to the integers.
TEST(SkeletonSize, EmptyMeshesAndFarPointsGiveADefinedSize) {
    const std::string emptyMesh =
        R"("m": {"m": {"type": "mesh", "path": "body", "uvs": [], "triangles": [], "vertices": [], "hull": 0}})";
    const SizeCase cases[] = {
        {"region", SkeletonOf(R"({"name": "a", "bone": "root", "attachment": "a"})", R"("a": {"a": {"path": "body", "width": 32, "height": 16}})"),
         true, 32, 16},
        {"mesh without vertices", SkeletonOf(R"({"name": "m", "bone": "root", "attachment": "m"})", emptyMesh), false, -1, -1},
        {"regions far apart",
         SkeletonOf(R"({"name": "a", "bone": "root", "attachment": "a"}, {"name": "b", "bone": "root", "attachment": "b"})",
                    R"("a": {"a": {"path": "body", "width": 2, "height": 2, "x": -1e30, "y": -1e30}},)"
                    R"("b": {"b": {"path": "body", "width": 2, "height": 2, "x": 1e30, "y": 1e30}})"),
         true, INT32_MAX, INT32_MAX},
    };
    for (const SizeCase& c : cases) {
        KitFixture kit(c.json);
        ASSERT_NE(kit.data, nullptr) << c.what;
        SkSkeleton* skeleton = SkSkeleton_Create(kit.data);
        int32_t width = -1, height = -1;
        EXPECT_EQ(CSprite::SizeFromSkeleton(skeleton, &width, &height), c.sized) << c.what;
        EXPECT_EQ(width, c.width) << c.what;
        EXPECT_EQ(height, c.height) << c.what;
        SkSkeleton_Dispose(skeleton);
    }
}

} // namespace
