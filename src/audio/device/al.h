// The engine's audio device layer: a subset of the published OpenAL 1.1 interface (the same names,
// argument orders, enum and error values) with a few extensions, over the engine's own sources,
// buffers and software mixer. Callers hold source and buffer ids only.
//
// Every source, buffer and listener function works on the current context and holds its lock "ALC"
// for its whole run; without a current context it does nothing (a query leaves its output alone and
// answers false or 0). A refused call changes nothing and leaves its error in the calling thread's
// error slot, which alGetError on that thread reads and clears; a later refusal overwrites an earlier
// one. A source
// function naming an id that is not in the source list does nothing and records no error, except the
// two queries, which report AL_INVALID_NAME. Float properties and vectors refuse NaN and infinities.
#pragma once

#include <cstdint>

struct ALCcontext_struct;
struct ALCdevice_struct;
class AudioBus;

// Errors.
constexpr int32_t AL_NO_ERROR = 0;
constexpr int32_t AL_INVALID_NAME = 0xA001;
constexpr int32_t AL_INVALID_ENUM = 0xA002;
constexpr int32_t AL_INVALID_VALUE = 0xA003;
constexpr int32_t AL_OUT_OF_MEMORY = 0xA005;

// Source states and type.
constexpr int32_t AL_INITIAL = 0x1011;
constexpr int32_t AL_PLAYING = 0x1012;
constexpr int32_t AL_PAUSED = 0x1013;
constexpr int32_t AL_STOPPED = 0x1014;
constexpr int32_t AL_UNDETERMINED = 0x1030;

// Distance models; the two faded ones are extensions of this layer.
constexpr int32_t AL_NONE = 0;
constexpr int32_t AL_INVERSE_DISTANCE = 0xD001;
constexpr int32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr int32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr int32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr int32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr int32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr int32_t AL_INVERSE_DISTANCE_FADED = 0xD007;
constexpr int32_t AL_EXPONENT_DISTANCE_FADED = 0xD008;

// Source, listener and buffer parameters.
constexpr int32_t AL_SOURCE_RELATIVE = 0x202;
constexpr int32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr int32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr int32_t AL_PITCH = 0x1003;
constexpr int32_t AL_POSITION = 0x1004;
constexpr int32_t AL_DIRECTION = 0x1005;
constexpr int32_t AL_VELOCITY = 0x1006;
constexpr int32_t AL_LOOPING = 0x1007;
constexpr int32_t AL_BUFFER = 0x1009;
constexpr int32_t AL_GAIN = 0x100A;
constexpr int32_t AL_MIN_GAIN = 0x100D;
constexpr int32_t AL_MAX_GAIN = 0x100E;
constexpr int32_t AL_ORIENTATION = 0x100F;
constexpr int32_t AL_SOURCE_STATE = 0x1010;
constexpr int32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr int32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr int32_t AL_LOOP_START_SECONDS = 0x1018; // extension: alSourceSetLoopPoint
constexpr int32_t AL_LOOP_END_SECONDS = 0x1019;   // extension: alSourceSetLoopPoint
constexpr int32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr int32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr int32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr int32_t AL_MAX_DISTANCE = 0x1023;
constexpr int32_t AL_SEC_OFFSET = 0x1024;
constexpr int32_t AL_SAMPLE_OFFSET = 0x1025;
constexpr int32_t AL_BYTE_OFFSET = 0x1026;
constexpr int32_t AL_SOURCE_TYPE = 0x1027;
constexpr int32_t AL_FREQUENCY = 0x2001;
constexpr int32_t AL_BITS = 0x2002;
constexpr int32_t AL_CHANNELS = 0x2003;
constexpr int32_t AL_SIZE = 0x2004;
constexpr int32_t AL_DOPPLER_FACTOR = 0xC000;  // here a source property, 0 to 1
constexpr int32_t AL_DISTANCE_MODEL = 0xD000;  // here a source property
constexpr int32_t AL_SOURCE_UNPANNED = 0xE000; // extension: no panning and no doppler shift

// Formats (al_formats.h gives their channel counts and sample sizes).
constexpr int32_t AL_FORMAT_MONO8 = 0x1100;
constexpr int32_t AL_FORMAT_MONO16 = 0x1101;
constexpr int32_t AL_FORMAT_STEREO8 = 0x1102;
constexpr int32_t AL_FORMAT_STEREO16 = 0x1103;
constexpr int32_t AL_FORMAT_QUAD8 = 0x1204;
constexpr int32_t AL_FORMAT_QUAD16 = 0x1205;
constexpr int32_t AL_FORMAT_QUAD32 = 0x1206;
constexpr int32_t AL_FORMAT_51CHN8 = 0x120A;
constexpr int32_t AL_FORMAT_51CHN16 = 0x120B;
constexpr int32_t AL_FORMAT_51CHN32 = 0x120C;
constexpr int32_t AL_FORMAT_61CHN8 = 0x120D;
constexpr int32_t AL_FORMAT_61CHN16 = 0x120E;
constexpr int32_t AL_FORMAT_61CHN32 = 0x120F;
constexpr int32_t AL_FORMAT_71CHN8 = 0x1210;
constexpr int32_t AL_FORMAT_71CHN16 = 0x1211;
constexpr int32_t AL_FORMAT_71CHN32 = 0x1212;
constexpr int32_t AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr int32_t AL_FORMAT_QUAD16_LOKI = 0x10005;
constexpr int32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr int32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr int32_t AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr int32_t AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;

// Context and errors.

// The calling thread's error slot, set back to AL_NO_ERROR. Takes no lock.
int32_t alGetError();
// A new context with the default listener, its lock "ALC" and the device it mixes for.
ALCcontext_struct* alcCreateContext(ALCdevice_struct* device);
// Frees the context with every source and buffer it still holds (owned data included), once a block
// being mixed on it has ended.
void alcDestroyContext(ALCcontext_struct* context);
// Sets the current context (null allowed); true. Takes no lock.
bool alcMakeContextCurrent(ALCcontext_struct* context);
ALCcontext_struct* alcGetCurrentContext();
// Accepts AL_NONE and 0xD001..0xD008 with no further effect (each source carries its own model);
// any other value: AL_INVALID_VALUE.
void alDistanceModel(int32_t model);

// Sources.

// n sources: from the free list first (keeping their ids, reset to the defaults), else new ones with
// the next id; each is appended to the source list and its id written to ids[i].
void alGenSources(int32_t n, uint32_t* ids);
// Unlinks the named sources onto the free list; unknown ids are ignored. A deleted source lets go
// of its queue and its current buffer.
void alDeleteSources(int32_t n, const uint32_t* ids);
// AL_PLAYING from any state, with the tick time as start time and the just-started flag; the source's
// listener mask, offset, fraction, queue and processed count stay.
void alSourcePlay(uint32_t id);
void alSourcePause(uint32_t id);
// Buffers processed := buffers queued; AL_STOPPED. The offset stays.
void alSourceStop(uint32_t id);
// Appends each named buffer (0 and unknown ids skipped) to the queue; a buffer already in a queue,
// or named twice, refuses the whole call with AL_INVALID_VALUE. The first buffer of the queue becomes
// the current buffer when there is none.
void alSourceQueueBuffers(uint32_t id, int32_t n, const uint32_t* ids);
// Takes n buffers from the front of the queue into ids; more than are processed: AL_INVALID_VALUE.
void alSourceUnqueueBuffers(uint32_t id, int32_t n, uint32_t* ids);
void alSourcef(uint32_t id, int32_t param, float value);
// AL_POSITION, AL_DIRECTION, AL_VELOCITY.
void alSource3f(uint32_t id, int32_t param, float x, float y, float z);
void alSourcei(uint32_t id, int32_t param, int32_t value);
// out null: AL_INVALID_VALUE; no such source: AL_INVALID_NAME; unknown parameter: AL_INVALID_ENUM.
bool alGetSourcef(uint32_t id, int32_t param, float* out);
// The same; float properties are truncated toward zero.
bool alGetSourcei(uint32_t id, int32_t param, int32_t* out);
// Extension: the bus the source feeds (null: the main bus).
void alSourceSetBus(uint32_t id, AudioBus* bus);
// Extension: the listener mask, which the source keeps until it is set again (its plays leave it).
void alSourceSetListenerMask(uint32_t id, int32_t mask);
// Extension: AL_LOOP_START_SECONDS or AL_LOOP_END_SECONDS on the source's current buffer (shared by
// every source playing it); the start stays below the end, the end within the buffer.
void alSourceSetLoopPoint(uint32_t id, int32_t param, double seconds);

// Buffers.

// n cleared buffers with new ids (deleted ids are not reused). Refused memory makes none: AL_OUT_OF_MEMORY
// (a raised out-of-memory error passes on).
void alGenBuffers(int32_t n, uint32_t* ids);
// Frees the named buffers (their data when owned) and their labels; unknown ids are ignored. A
// buffer that a source plays or holds in its queue refuses the whole call with AL_INVALID_VALUE.
void alDeleteBuffers(int32_t n, const uint32_t* ids);
bool alIsBuffer(uint32_t id);
// Makes the buffer refer to data (no copy; the caller keeps the bytes alive). Refusals, in order: no
// such buffer, no data or size <= 0: AL_INVALID_VALUE; a format that is not one of the eight
// uploadable ones: AL_INVALID_ENUM; a size that is not whole frames, or a frequency outside
// 1..192000: AL_INVALID_VALUE. Loop start 0, loop end = length.
void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency);
// AL_FREQUENCY, AL_BITS, AL_CHANNELS, AL_SIZE.
bool alGetBufferi(uint32_t id, int32_t param, int32_t* out);
// Extension: an owned copy of the text (null clears it), shown by the debug overlay.
void alBufferSetLabel(uint32_t id, const char* text);
// Extension: the buffer owns its data from now on and frees it (memory manager) when deleted.
void alBufferOwnData(uint32_t id);

// Listener (no queries).
void alListenerf(int32_t param, float value);
void alListener3f(int32_t param, float x, float y, float z);
// AL_POSITION, AL_VELOCITY: 3 values; AL_GAIN: 1; AL_ORIENTATION: at then up, not normalised.
void alListenerfv(int32_t param, const float* values);

// Utilities.

// A buffer over 8- or 16-bit PCM of 1 or 2 channels (frequency truncated to whole Hz), or 0; a
// buffer it made is deleted again when the data is refused. The error slot is cleared first.
uint32_t alCreateBufferFromPCM(const void* data, int32_t size, int32_t channels, int32_t bits,
                               float frequency);
// A buffer over the PCM samples of a RIFF/WAVE image in memory, or 0. The buffer refers to the
// samples inside the image, which must outlive it.
uint32_t alCreateBufferFromWAVImage(const void* image, int32_t length);
