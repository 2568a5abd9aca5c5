#include "gfx/video/video_player.h"

#include "base/console/console.h"
#include "base/threads/mutex.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture.h"
#include "gfx/video/yuy2_convert.h"
#include "storage/load_save.h"
#include "storage/save_path.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

InterleavePoint g_VideoFormatPoint;

namespace {

enum : int32_t {
    kStarting = 1,
    kPlaying = 2,
    kStopped = 4,
    kPaused = 5,
    kEnding = 6,
    kClosing = 7,
    kClosed = 8,
    kReleased = 9,
};
constexpr uint32_t kCanSeek = 2;

VideoLink g_link;
Mutex g_frameMutex("VIDEOMutex");

// g_frameMutex held for a scope, and let go when an error raised under it (a texture write the heap
// refuses) leaves the scope: a lock left held would stop the decoder's thread, and the close that waits
// for that thread, for good.
class FrameLock {
  public:
    FrameLock() { g_frameMutex.Lock(); }
    ~FrameLock() { g_frameMutex.Unlock(); }
    FrameLock(const FrameLock&) = delete;
    FrameLock& operator=(const FrameLock&) = delete;
};

class VideoPlayer final : public VideoBackendListener {
  public:
    std::unique_ptr<VideoBackend> backend;
    std::atomic<int32_t> state{0};
    int64_t duration = 0;
    std::atomic<bool> loop{false};
    std::atomic<bool> failed{false};
    std::atomic<uint32_t> capabilities{0};
    double appliedVolume = -1, requestedVolume = 1;
    // Guarded by g_frameMutex: the frame format and the latest converted frame (width x height x 4
    // bytes).
    int32_t width = 1280, height = 720, stride = 0;
    std::vector<uint8_t> frame;

    void OnVideoEvent(const VideoBackendEvent& event) override {
        if (event.kind == VideoEventKind::Closed) {
            state = kClosed;
            return;
        }
        if (failed) return;
        if (event.failed) {
            failed = true;
            Settle(kEnding);
            return;
        }
        switch (event.kind) {
        case VideoEventKind::Started:
            if (Settle(kPlaying)) Post("video_start");
            break;
        case VideoEventKind::Paused:
            Settle(kPaused);
            break;
        case VideoEventKind::Stopped:
            Settle(kStopped);
            break;
        case VideoEventKind::Capabilities:
            capabilities = event.capabilities;
            break;
        case VideoEventKind::Ended:
            if (loop && state.load() < kEnding)
                backend->Start(0);
            else
                Settle(kEnding);
            break;
        case VideoEventKind::Error:
            Settle(kEnding);
            break;
        case VideoEventKind::SeekFailed:
            DebugConsole().Output("Error seeking video 0x%x\n", static_cast<uint32_t>(event.status));
            break;
        case VideoEventKind::Closed:
            break;
        }
    }

    void OnVideoFormat(int w, int h, int rowBytes) override {
        SetFormat(w, h, rowBytes);
        g_VideoFormatPoint.Reach();
    }

    // The bytes of a frame of the format (0 for none); under g_frameMutex.
    size_t FrameBytes() const {
        return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) * 4 : 0;
    }

    void SetFormat(int w, int h, int rowBytes) {
        const FrameLock lock;
        width = w, height = h, stride = rowBytes;
    }

    void OnVideoSample(const uint8_t* bytes, size_t length) override {
        // A frame of a new size (up to 1 GiB) is allocated outside the lock, so that the main thread
        // never waits for it; when the heap refuses it, or the format changed meanwhile, this sample is
        // skipped and the last frame stays.
        size_t size = 0;
        bool resized = false;
        {
            const FrameLock lock;
            size = FrameBytes();
            resized = frame.size() != size;
        }
        if (size == 0) return;
        std::vector<uint8_t> fresh;
        if (resized) {
            try {
                fresh.resize(size);
            } catch (const std::bad_alloc&) {
                return;
            }
        }
        const FrameLock lock;
        if (FrameBytes() == size) {
            if (resized) frame.swap(fresh);
            if (frame.size() == size) Video_ConvertYUY2(bytes, length, width, height, stride, frame.data());
        }
    }

  private:
    // Moves to a state unless the player is already ending or past it (a late report must not undo a
    // close); true when it moved.
    bool Settle(int32_t next) {
        int32_t current = state.load();
        while (current < kEnding)
            if (state.compare_exchange_weak(current, next)) return true;
        return false;
    }
    static void Post(const char* type) {
        if (g_link.postEvent != nullptr) g_link.postEvent(type);
    }
};

std::unique_ptr<VideoPlayer> g_player;

// video_draw's surface and the size it was made for.
int32_t g_surface = -1;
int32_t g_surfaceWidth = 0, g_surfaceHeight = 0;

void Post(const char* type) {
    if (g_link.postEvent != nullptr) g_link.postEvent(type);
}

bool HasSession() {
    return g_player != nullptr && g_player->backend != nullptr;
}

void ApplyVolume(double volume) {
    if (HasSession() && g_player->backend->SetVolume(volume)) g_player->appliedVolume = volume;
}

void ForgetSurface() {
    if (g_surface >= 0 && GR_Surface_Exists(g_surface)) GR_Surface_Free(g_surface, true);
    g_surface = -1;
    g_surfaceWidth = g_surfaceHeight = 0;
}

int32_t MakeSurface(int w, int h) {
    const bool depth = GR_Texture_GetSurfaceDepth();
    GR_Texture_SetSurfaceDepth(true);
    const int32_t id = GR_Surface_Create(w, h, -1, 6);
    GR_Texture_SetSurfaceDepth(depth);
    return id;
}

// Releases the back end (its threads end first), the frame and the player's session.
void Release() {
    if (g_player == nullptr) return;
    g_player->backend.reset();
    const FrameLock lock;
    g_player->frame.clear();
    g_player->frame.shrink_to_fit();
}

// The step's upkeep of the player: a volume the back end could not take yet, the close of an ending
// video, and the release of a closed one.
void Video_CheckEnd(VideoPlayer& player) {
    if (player.requestedVolume != player.appliedVolume) ApplyVolume(player.requestedVolume);
    int32_t ending = kEnding;
    if (HasSession() && player.state.compare_exchange_strong(ending, kClosing)) player.backend->Close();
    int32_t closed = kClosed;
    if (player.state.compare_exchange_strong(closed, kReleased)) {
        Release();
        Post("video_end");
    }
}

} // namespace

void Video_SetLink(const VideoLink& link) {
    g_link = link;
}

void Video_Open(const char* path) {
    if (g_player == nullptr) {
        g_player = std::make_unique<VideoPlayer>();
    } else if (g_player->state != kReleased && g_player->state != 0) {
        DebugConsole().Output("Please close video player before attempting to play a new one\n");
        return;
    }
    VideoPlayer& player = *g_player;
    player.duration = 0;
    player.appliedVolume = -1, player.requestedVolume = 1;
    player.SetFormat(1280, 720, 0);
    player.capabilities = 0;
    player.failed = false;
    player.state = 0;
    player.backend = g_link.createBackend != nullptr ? g_link.createBackend() : Video_CreateDecoderBackend();
    int64_t duration = 0;
    if (player.backend == nullptr || path == nullptr || !player.backend->Open(path, &player, &duration)) {
        player.backend.reset();
        g_player.reset();
        DebugConsole().Output("Video player being freed\n");
        return;
    }
    player.duration = duration;
    player.state = kStarting;
    player.backend->Start(-1);
}

void Video_Update() {
    if (g_player != nullptr) Video_CheckEnd(*g_player);
}

int32_t Video_GetState() {
    return g_player != nullptr ? g_player->state.load() : 0;
}

void Video_Shutdown() {
    if (g_player != nullptr && g_player->backend != nullptr) g_player->backend->Close();
    Release();
    g_player.reset();
    ForgetSurface();
}

void Video_OpenNamed(const char* name) {
    if (name == nullptr) return;
    // A name in the game's own folder plays from there; any other is handed to the back end as given.
    char path[1024];
    if (LoadSave_BundleFileExists(name) && LoadSave_MakeBundlePath(path, sizeof path, name) == 0 &&
        path[0] != '\0')
        Video_Open(path);
    else
        Video_Open(name);
}

void Video_Close() {
    if (!HasSession()) return;
    int32_t current = g_player->state.load();
    while (current < kEnding && !g_player->state.compare_exchange_weak(current, kEnding)) {
    }
}

int32_t Video_DrawToSurface() {
    if (g_player == nullptr || g_player->state == kReleased || g_player->state == 0) {
        ForgetSurface();
        return -1;
    }
    if (g_surface < 0 || !GR_Surface_Exists(g_surface)) {
        g_surface = MakeSurface(1, 1);
        g_surfaceWidth = g_surfaceHeight = 1;
        DebugConsole().Output("Surface Created!!! %d", g_surface);
    }
    int w = 0, h = 0;
    {
        const FrameLock lock;
        w = g_player->width, h = g_player->height;
    }
    if (w > 0 && h > 0 && (w != g_surfaceWidth || h != g_surfaceHeight)) {
        if (g_surface >= 0) {
            GR_Surface_Free(g_surface, true);
            DebugConsole().Output("Surface Free");
        }
        g_surface = MakeSurface(w, h);
        g_surfaceWidth = w, g_surfaceHeight = h;
        DebugConsole().Output("Surface Created!!! %d; W: %d H: %d\n", g_surface, w, h);
    }
    if (!HasSession() || g_surface < 0) return -1;
    const CTexture* record = GR_Texture_GetInfo(GR_Surface_GetTexture(g_surface));
    const FrameLock lock;
    const std::vector<uint8_t>& frame = g_player->frame;
    const size_t want = static_cast<size_t>(g_surfaceWidth) * static_cast<size_t>(g_surfaceHeight) * 4;
    // Until a frame of the surface's size arrived, the surface shows what it held (zeros at first).
    if (record != nullptr && frame.size() == want)
        GR_Texture_WriteRect(frame.data(), record->texture, 0, 0, g_surfaceWidth, g_surfaceHeight);
    return g_surface;
}

void Video_Pause() {
    if (HasSession()) g_player->backend->Pause();
}

void Video_Resume() {
    if (HasSession()) g_player->backend->Start(-1);
}

bool Video_CanSeek() {
    if (!HasSession()) return false;
    if ((g_player->capabilities & kCanSeek) != 0) return true;
    DebugConsole().Output("Error seeking video (No capability)\n");
    return false;
}

void Video_SeekTo(double milliseconds) {
    if (!HasSession()) return;
    const double units = milliseconds * 10000.0;
    const int64_t position = units > 0 && units < 9.2e18 ? static_cast<int64_t>(units) : 0;
    g_player->backend->Start(position);
}

bool Video_HasPlayer() {
    return g_player != nullptr;
}

void Video_SetLooping(bool loop) {
    if (g_player != nullptr) g_player->loop = loop;
}

bool Video_IsLooping() {
    return g_player != nullptr && g_player->loop;
}

void Video_SetVolume(double volume) {
    if (g_player == nullptr || volume == g_player->appliedVolume) return;
    g_player->requestedVolume = volume;
    ApplyVolume(volume);
}

double Video_GetVolume() {
    double volume = 1;
    if (!HasSession() || !g_player->backend->GetVolume(&volume)) volume = 1;
    return volume;
}

double Video_GetDuration() {
    return g_player != nullptr ? static_cast<double>(g_player->duration) / 10000.0 : 0;
}

double Video_GetPosition() {
    int64_t position = 0;
    if (!HasSession() || !g_player->backend->GetPosition(&position)) position = 0;
    return static_cast<double>(position) / 10000.0;
}

int32_t Video_GetStatus() {
    const int32_t state = g_player != nullptr ? g_player->state.load() : 0;
    return state == kStarting ? 1 : state == kPlaying ? 2 : state == kPaused ? 3 : 0;
}
