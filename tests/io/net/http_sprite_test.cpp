/*
 * Downloads sprites from a local HTTP server and checks the image event, the decoding and the
 * placeholder. Each download is started on an empty sprite made just before, then phases are run
 * until the Other 60 hook has recorded the expected number of maps. The tests compare those maps,
 * the debug console text and the sprite's own fields with what the server answered.
 */
#include "io/net/http_sprite.h"

#include "io/net/http_world.h"
#include "io/net/test_http_server.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

namespace {

// Sprite downloads answer Other 60: the listener records those maps too.
class HttpSprites : public HttpWorld {
  protected:
    void SetUp() override {
        HttpWorld::SetUp();
        // The base's SetUp comes first because it creates the listener whose code 2 this hook
        // serves. The pairs are copied as texts while the event runs, so the tests can read them
        // later without needing the live map.
        Hook(2) = [this](CInstance*, CInstance*) { images.push_back(MapTexts(g_AsyncLoadMap)); };
    }
    void TearDown() override {
        // The base first runs phases until the request queue is empty. Sprites are freed after
        // that, so no download is left that still names one.
        HttpWorld::TearDown();
        Sprite_Free();
    }
    bool AwaitImages(size_t count) {
        for (int i = 0; i < 2000 && images.size() < count; ++i) Phase();
        return images.size() >= count;
    }
    std::vector<TextMap> images;
};

TEST_F(HttpSprites, DownloadAnswersTheImageEventAndDecodesOnlyA200) {
    TestHttpServer server([](int connection, const std::string& request) {
        // A prefix match: the space after the path ends it, so only the exact path /missing gets
        // the 404, and /junk falls to the 200.
        TestHttpServer::Send(connection, request.rfind("GET /missing ", 0) == 0
                                             ? TestHttpServer::Response(404, "not here")
                                             : TestHttpServer::Response(200, "not an image"));
    });
    int32_t first = -1, second = -1;
    ASSERT_TRUE(HttpSprite_StartDownload(server.Url("/missing").c_str(), Sprite_AddEmptyWithInfo(&first, 0, 0, 1, 0), false));
    ASSERT_TRUE(AwaitImages(1));
    // The whole map is compared, so an extra key would fail as well as a wrong value.
    EXPECT_EQ(images[0], (TextMap{{"filename", server.Url("/missing")}, {"id", std::to_string(first)},
                                  {"http_status", "404"}, {"status", "0"}}));
    // The capture spans the waiting too, because the decode message is printed while phases run.
    const std::string printed = DebugConsoleOutput([&] {
        ASSERT_TRUE(HttpSprite_StartDownload(server.Url("/junk").c_str(), Sprite_AddEmptyWithInfo(&second, 0, 0, 1, 0), false));
        ASSERT_TRUE(AwaitImages(2));
    });
    EXPECT_EQ(images[1].at("id"), std::to_string(second));
    EXPECT_EQ(images[1].at("http_status"), "200");
    EXPECT_NE(printed.find("Failed to decode data in Sprite_Add " + server.Url("/junk")), std::string::npos) << printed;
}

// With the placeholder, a download that fails leaves the sprite a 64 x 64 circle in place of an image; an
// answered one decodes as without it.
TEST_F(HttpSprites, AFailedPlaceholderDownloadShowsTheCircle) {
    TestHttpServer server([](int connection, const std::string&) {
        TestHttpServer::Send(connection, TestHttpServer::Response(404, "not here"));
    });
    int32_t index = -1;
    ASSERT_TRUE(HttpSprite_StartDownload(server.Url("/avatar").c_str(), Sprite_AddEmptyWithInfo(&index, 0, 0, 1, 0),
                                         true));
    const CSprite* sprite = Sprite_Get(index);
    ASSERT_NE(sprite, nullptr);
    // The sprite starts with no frames, so the first frame marks the moment the circle was put in.
    for (int i = 0; i < 2000 && sprite->frameCount == 0; ++i) Phase();
    ASSERT_EQ(sprite->frameCount, 1);
    EXPECT_EQ(sprite->width, 64);
    EXPECT_EQ(sprite->height, 64);
    ASSERT_TRUE(AwaitImages(1));
    EXPECT_TRUE(images[0].empty()) << "the image event of a placeholder carries no map";
}

} // namespace
