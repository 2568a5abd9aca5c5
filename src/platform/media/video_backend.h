// Video back ends: something that opens a video file, decodes its pictures into raw YUY2 frames and plays
// its sound on an output of its own, paced by the sound (or by the clock when there is none), on threads
// of its own. The player (gfx/video) drives one through this interface and hears from it through a
// listener, called on the back end's threads. One back end plays one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

enum class VideoEventKind {
    Started,      // playback (re)started: after Start, a resume, a seek or a loop
    Paused,       // after Pause
    Stopped,      // playback stopped by the back end on its own (it cannot go on, the stream is intact)
    Closed,       // after Close: nothing more is called
    Ended,        // the end of the presentation was reached
    Error,        // the stream cannot be read or decoded (failed set, status the cause): the back end stops
    Capabilities, // the capability bits changed (bit value 2: seeking possible)
    SeekFailed,   // a Start at a position could not seek there (status the cause): nothing else changed
};

struct VideoBackendEvent {
    VideoEventKind kind = VideoEventKind::Started;
    bool failed = false; // the event reports a failure
    uint32_t capabilities = 0;
    int32_t status = 0; // the back end's error code of a failure
};

class VideoBackendListener {
  public:
    virtual ~VideoBackendListener() = default;
    virtual void OnVideoEvent(const VideoBackendEvent& event) = 0;
    // The picture size and the bytes per row of the frames that follow.
    virtual void OnVideoFormat(int width, int height, int stride) = 0;
    // One frame of YUY2 bytes, due now.
    virtual void OnVideoSample(const uint8_t* bytes, size_t length) = 0;
};

class VideoBackend {
  public:
    virtual ~VideoBackend() = default;
    // Opens the file for the listener: false when it cannot be opened or holds nothing to play. The
    // duration is in 100-nanosecond units (0 when unknown). Nothing plays before Start.
    [[nodiscard]] virtual bool Open(const char* path, VideoBackendListener* listener, int64_t* duration) = 0;
    // Plays from a position in 100-nanosecond units, or from where it stands for a negative position;
    // reports Started, or SeekFailed when it cannot seek to the position.
    virtual void Start(int64_t position) = 0;
    virtual void Pause() = 0;
    // Stops everything and reports Closed.
    virtual void Close() = 0;
    // The presentation position in 100-nanosecond units; false when there is none.
    virtual bool GetPosition(int64_t* position) = 0;
    // The sound's volume (0..1 and above); false when there is no sound output.
    virtual bool SetVolume(double volume) = 0;
    virtual bool GetVolume(double* volume) = 0;
};

// The back end that decodes with FFmpeg's libraries and plays the sound through an audio output.
std::unique_ptr<VideoBackend> Video_CreateDecoderBackend();
