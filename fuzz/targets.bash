# The fuzz targets and the steps their run scripts share, sourced by fuzz/run-all and fuzz/run-<target>:
# building with clang (libFuzzer, AddressSanitizer, UBSan) in build/fuzz, seeding a target's corpus and
# the target's command line. A target NAME is the program fuzz_NAME (dashes as underscores); its corpus is
# build/fuzz/corpus/NAME/, kept between runs, and the inputs that crash, leak, time out or run out of
# memory are left in build/fuzz/artifacts/NAME/.

FUZZ_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FUZZ_BUILD="$FUZZ_ROOT/build/fuzz"

# Every target, in the order fuzz/run-all starts them: those that cover the most code first.
FUZZ_TARGETS=(builtin-calls lifecycle loader debugger save audio video font vector sequences rollback debug-queries ds
              buffer capture input skeleton net images files text-formats hiscore)

# Sets the settings of target NAME:
# - FUZZ_SEEDER, the program of the build that writes its seed files into a folder, or a function
#   seed_<name> below;
# - FUZZ_FIELDS, how fuzz/seed-fields finds the count, size and index fields of its seeds, each of
#   which it varies to 0, 1, the field's maximum and past it;
# - FUZZ_DICT, the forms its input holds numbers in (dictionaries fuzz/dictionaries/numbers-<form>.dict:
#   le and be binary fields, text numbers); the words of its own format (field names, tags, magics) are
#   in fuzz/dictionaries/fields-<target>.dict where there is one;
# - FUZZ_MAX_LEN, its largest input, and FUZZ_MALLOC_MB, the largest single allocation an input of that
#   size may make (at most 512 MB): what the engine's own bounds allow for that many bytes (an image's
#   pixels per byte, a sound's samples) with room for the fixed blocks of the world it runs in, so that
#   an allocation out of proportion to the input stops the run as a finding;
# - FUZZ_BOUND, the bound on each input (fuzz/fuzz_bound.cpp): its processor time at most A ms + B us a
#   byte of the input and the most bytes it holds at once at most C MB + D bytes a byte, as (A B C D): what
#   the target's work allows for that many bytes, with a wide margin over what its seeds take (see
#   fuzz/bound-figures) under the sanitizers on a loaded machine, so that a load that grows faster than
#   its input is a finding well before the timeout;
# - FUZZ_OPTIONS, its other libFuzzer options; FUZZ_LSAN, the leak checker's suppressions file, or
#   nothing; FUZZ_LSAN_FAST set, the leaks are found with the fast unwind (else a full one, slower).
fuzz_settings() {
    FUZZ_LSAN= FUZZ_LSAN_FAST= FUZZ_BOUND=()
    FUZZ_OPTIONS=(-timeout=10)
    case $1 in
    loader)
        # Texture pages are PNG files: about 4 KB of pixels for each byte. Bound: the loads, a start-up,
        # the first room and four frames in proportion to the file, within 10 s an input.
        FUZZ_SEEDER=make_loader_seeds FUZZ_FIELDS=(--words 0) FUZZ_DICT=(le) FUZZ_MAX_LEN=16384 FUZZ_MALLOC_MB=128
        # Each input: 6 s and 250 us a byte of processor time (start-up and a room's frames for every chunk),
        # 64 MB and 16 KB a byte (a page's pixels).
        FUZZ_BOUND=(6000 250 64 16384)
        ;;
    buffer)
        # A loaded buffer is read to its end with every type: time linear in the file. Inflating is held
        # to zlib's ratio (about 1000 bytes a byte).
        FUZZ_SEEDER=make_buffer_seeds FUZZ_FIELDS=(--at 0:1,1:1,2:2,4:2,6:2,8:2) FUZZ_DICT=(le text)
        FUZZ_MAX_LEN=4096 FUZZ_MALLOC_MB=16
        # Each input: 2 s and 500 us a byte (every type read over the inflated bytes), 16 MB and 4 KB a byte
        # (zlib's ratio, the block and its growth).
        FUZZ_BOUND=(2000 500 16 4096)
        ;;
    ds)
        # A text's values, and a CSV file's grid, hold a record (16 bytes) for each field or value the
        # text spells, read back in time linear in them.
        FUZZ_SEEDER=make_ds_seeds FUZZ_FIELDS=(--text) FUZZ_DICT=(text) FUZZ_MAX_LEN=4096 FUZZ_MALLOC_MB=16
        # Each input: 2 s and 500 us a byte, 32 MB and 4 KB a byte (a grid's cells).
        FUZZ_BOUND=(2000 500 32 4096)
        ;;
    font)
        # A font file's glyphs are rendered at sizes it chooses. Bound: glyphs cached and text laid out
        # and drawn for a fixed text, within 60 s an input.
        FUZZ_SEEDER=seed_font FUZZ_FIELDS=(--at 1:2,5:2) FUZZ_DICT=(be le text) FUZZ_MAX_LEN=1048576
        FUZZ_MALLOC_MB=512 FUZZ_OPTIONS=(-timeout=60)
        # Each input: 40 s and 10 us a byte, 128 MB and 512 bytes a byte (the glyphs' bitmaps at the sizes a
        # font asks for). A font whose outlines are huge at size 12 fills each glyph's cell up to the cache's
        # 1024-pixel page: the input's 14 glyph caches (plain, then as distance fields, each rendered,
        # cleared and measured in four phases) then cost about 25 s under the sanitizers whatever its size.
        FUZZ_BOUND=(40000 10 128 512)
        ;;
    capture)
        # Bound: at most 16384 converted samples for each frame of a packet (the converter's least step),
        # a fixed number of mixed blocks, within 10 s an input.
        FUZZ_SEEDER=make_capture_seeds FUZZ_FIELDS=(--at 1:1,2:1,3:4,7:4,7:2,9:2,11:1,12:2,14:2) FUZZ_DICT=(le)
        FUZZ_MAX_LEN=4096 FUZZ_MALLOC_MB=16
        # Each input: 2 s and 500 us a byte, 16 MB and 32 KB a byte (converted samples for each frame).
        FUZZ_BOUND=(2000 500 16 32768)
        ;;
    sequences)
        # Every record is charged to the bytes it comes from; a frame of play visits each track and key
        # of the few sequences placed once. Inputs as large as a sequence of a few thousand tracks, so that
        # a load that grows faster than its tracks shows.
        FUZZ_SEEDER=make_sequence_seeds FUZZ_FIELDS=(--words 0) FUZZ_DICT=(le) FUZZ_MAX_LEN=262144 FUZZ_MALLOC_MB=32
        # Each input: 1 s and 30 us a byte, 32 MB and 512 bytes a byte: a load linear in its records.
        FUZZ_BOUND=(1000 30 32 512)
        ;;
    audio)
        # A few bytes of Ogg can stand for seconds of decoded samples. Bound: decoding in proportion to
        # the samples, then three mixed blocks for each decoded buffer, within 10 s an input.
        FUZZ_SEEDER=make_audio_seeds FUZZ_FIELDS=(--words 1) FUZZ_DICT=(le) FUZZ_MAX_LEN=65536 FUZZ_MALLOC_MB=512
        # The decoder library's own loss on refused streams (see the file); the library has no frame
        # pointers, so allocations are unwound the slow way to see the opening call.
        FUZZ_LSAN="$FUZZ_ROOT/fuzz/audio-leaks.supp"
        # Each input: 3 s and 500 us a byte, 32 MB and 8 KB a byte (silence at the lowest quality holds about
        # 700 bytes of samples for each byte).
        FUZZ_BOUND=(3000 500 32 8192)
        ;;
    rollback)
        # A snapshot's values and instances are charged to its bytes; a few frames and a save of the
        # state follow, each linear in what was loaded.
        FUZZ_SEEDER=make_rollback_seeds FUZZ_FIELDS=(--words any) FUZZ_DICT=(le) FUZZ_MAX_LEN=8192 FUZZ_MALLOC_MB=32
        # Each input: 3 s and 200 us a byte (an instance made and stepped for a few bytes), 32 MB and 8 KB a
        # byte (an instance's records).
        FUZZ_BOUND=(3000 200 32 8192)
        ;;
    vector)
        # Bitmaps inside are GIF, JPEG and PNG files: up to 64 KB of pixels for each byte. Bound: every
        # frame drawn at two scales in proportion to its shapes, within 20 s an input. Blocks as large as
        # games hold, whose JPEG bitmaps are often hundreds of KB: the alpha plane of one may inflate past
        # the largest block allowed.
        FUZZ_SEEDER=make_vector_seeds FUZZ_FIELDS=(--words 0) FUZZ_DICT=(le) FUZZ_MAX_LEN=524288 FUZZ_MALLOC_MB=512
        FUZZ_OPTIONS=(-timeout=20)
        # Each input: 3 s and 20 us a byte, 64 MB and 8 KB a byte (a bitmap's pixels at deflate's ratio).
        FUZZ_BOUND=(3000 20 64 8192)
        ;;
    skeleton)
        # Bound: the kit's records in proportion to the text; eight animations posed, drawn and collided
        # at four frames each, within 10 s an input.
        FUZZ_SEEDER=make_skeleton_seeds FUZZ_FIELDS=(--text) FUZZ_DICT=(text) FUZZ_MAX_LEN=16384 FUZZ_MALLOC_MB=32
        # Each input: 2 s and 100 us a byte, 16 MB and 1 KB a byte.
        FUZZ_BOUND=(2000 100 16 1024)
        ;;
    hiscore)
        # Ten places of at most 256-byte names, whatever the file.
        FUZZ_SEEDER=make_hiscore_seeds FUZZ_FIELDS=(--words 0) FUZZ_DICT=(le) FUZZ_MAX_LEN=4096 FUZZ_MALLOC_MB=16
        # Each input: 1 s and 200 us a byte, 16 MB and 256 bytes a byte.
        FUZZ_BOUND=(1000 200 16 256)
        ;;
    save)
        # Bound: the state parsed and applied in proportion to its values, three frames, within 10 s.
        FUZZ_SEEDER=make_save_seeds FUZZ_FIELDS=(--words 0) FUZZ_DICT=(le) FUZZ_MAX_LEN=65536 FUZZ_MALLOC_MB=64
        # Each input: 3 s and 100 us a byte, 32 MB and 1 KB a byte.
        FUZZ_BOUND=(3000 100 32 1024)
        ;;
    input)
        # Bound: at most 4096 played steps, each of fixed work (ten devices; gestures over at most ten
        # fingers of 64 samples), within 10 s an input.
        FUZZ_SEEDER=make_input_seeds FUZZ_FIELDS=(--text --words 1) FUZZ_DICT=(le text) FUZZ_MAX_LEN=16384
        FUZZ_MALLOC_MB=32
        # Each input: 5 s (the played steps) and 50 us a byte, 16 MB and 2 KB a byte (a recording inflates at
        # zlib's ratio).
        FUZZ_BOUND=(5000 50 16 2048)
        ;;
    video)
        # The decoders size their frames from the stream's header. Bound: 120 ms of playing on the wall
        # clock, each shown frame converted once, within 20 s an input.
        FUZZ_SEEDER=seed_video FUZZ_FIELDS=(--words 0) FUZZ_DICT=(be le) FUZZ_MAX_LEN=32768 FUZZ_MALLOC_MB=256
        FUZZ_OPTIONS=(-timeout=20)
        # Each input: 10 s and 200 us a byte, 256 MB and 16 KB a byte (frames sized from the header).
        FUZZ_BOUND=(10000 200 256 16384)
        ;;
    images)
        # GIF's codes fill up to 16384 pixels a byte, the decoders' bound. Bound: the sprite's frames,
        # draws, masks and the PNG written again in proportion to the pixels, within 10 s an input.
        FUZZ_SEEDER=make_image_seeds FUZZ_FIELDS=(--words any) FUZZ_DICT=(le be) FUZZ_MAX_LEN=8192 FUZZ_MALLOC_MB=512
        # Each input: 2 s and 50 ms a byte (16384 pixels a byte, each decoded, framed, masked and written
        # again), 64 MB and 512 KB a byte (the pixels' few copies).
        FUZZ_BOUND=(2000 50000 64 524288)
        ;;
    files)
        # Extraction is held to 8 MB an archive, its entries written in pieces and read back in time
        # linear in their size; an ini file's keys in proportion to its text.
        FUZZ_SEEDER=make_files_seeds FUZZ_FIELDS=(--text --words any) FUZZ_DICT=(le text) FUZZ_MAX_LEN=16384
        FUZZ_MALLOC_MB=16
        # Each input: 3 s and 500 us a byte, 32 MB and 1 KB a byte (an archive's 8 MB go in pieces).
        FUZZ_BOUND=(3000 500 32 1024)
        ;;
    text-formats)
        # A header line is at most one map entry.
        FUZZ_SEEDER=seed_text_formats FUZZ_FIELDS=(--text) FUZZ_DICT=(text) FUZZ_MAX_LEN=4096 FUZZ_MALLOC_MB=16
        # Each input: 1 s and 200 us a byte, 16 MB and 256 bytes a byte.
        FUZZ_BOUND=(1000 200 16 256)
        ;;
    net)
        # What arrives becomes at most one data event (a map and a buffer of its bytes) for each message,
        # each read once: memory and time linear in the bytes sent.
        FUZZ_SEEDER=make_net_seeds FUZZ_FIELDS=(--words 2) FUZZ_DICT=(le be text) FUZZ_MAX_LEN=131072
        FUZZ_MALLOC_MB=64
        # Each input: 2 s and 20 us a byte, 16 MB and 64 bytes a byte.
        FUZZ_BOUND=(2000 20 16 64)
        ;;
    debug-queries)
        # An answer is held to the structures it names (the fixture's are small) and the request's counts
        # to its bytes.
        FUZZ_SEEDER=make_debug_query_seeds FUZZ_FIELDS=(--words 1) FUZZ_DICT=(le) FUZZ_MAX_LEN=4096 FUZZ_MALLOC_MB=32
        # Each input: 2 s and 200 us a byte, 32 MB and 1 KB a byte.
        FUZZ_BOUND=(2000 200 32 1024)
        ;;
    debugger)
        # At most 256 breakpoints, and an answer per packet sized by what it asks of a small game.
        FUZZ_SEEDER=make_debugger_seeds FUZZ_FIELDS=(--at 0:2 --words 4) FUZZ_DICT=(le) FUZZ_MAX_LEN=16384
        FUZZ_MALLOC_MB=32
        # The fixture game, loaded once at start and kept, is not reported at exit (see the file).
        FUZZ_LSAN="$FUZZ_ROOT/fuzz/debugger-leaks.supp"
        # Each input: 2 s and 100 us a byte, 32 MB and 1 KB a byte.
        FUZZ_BOUND=(2000 100 32 1024)
        ;;
    builtin-calls)
        # Sequences of calls, a few bytes each; the sweep's values include a text of 1 MiB and arrays that a
        # conversion grows to 100,000 items, which the built-ins copy and convert. The pool's ids reach
        # 2^24 and more (vertex formats), and an array written at such an index grows to it: 16 bytes an
        # item, 268 MB at 2^24.
        FUZZ_SEEDER=seed_builtin_calls FUZZ_FIELDS=(--at 2:1) FUZZ_DICT=(le) FUZZ_MAX_LEN=512 FUZZ_MALLOC_MB=512
        FUZZ_OPTIONS=(-timeout=60)
        # The blocks the software OpenGL driver loses itself, as in the sweep; the driver's frames end
        # the fast unwind, which finds them, and a full unwind of every allocation would make the calls
        # too slow to fuzz.
        FUZZ_LSAN="$FUZZ_ROOT/tests/game/leak_suppressions.txt" FUZZ_LSAN_FAST=1
        # Each input: 40 s and 20 ms a byte (a call may copy the 1 MiB text, grow an array to 2^24 items
        # or tile a surface its full 2^20 times where earlier calls resized it or the room: about 20 s
        # under the sanitizers and the software renderer), 3072 MB whatever its size (the sweep's own
        # values reach 268 MB, and a few calls may hold several).
        FUZZ_BOUND=(40000 20000 3072 0)
        ;;
    lifecycle)
        # A game of at most 8 objects, 4 rooms, 3 sequences and 3 particle systems, whose calls (4096 at
        # most) and frames (120 at most) are held to fixed counts whatever the input; its records in
        # proportion to them. Fields are single bytes: the dictionary holds the format's own bytes.
        FUZZ_SEEDER=make_lifecycle_seeds FUZZ_FIELDS=(--at 0:1,1:1) FUZZ_DICT=() FUZZ_MAX_LEN=2048 FUZZ_MALLOC_MB=64
        FUZZ_OPTIONS=(-timeout=60)
        # The blocks the software OpenGL driver loses itself, as in the game tests; found with the fast
        # unwind, as in builtin-calls.
        FUZZ_LSAN="$FUZZ_ROOT/tests/game/leak_suppressions.txt" FUZZ_LSAN_FAST=1
        FUZZ_BOUND=(20000 2000 512 0)
        ;;
    *)
        echo "fuzz: no target '$1'; the targets: ${FUZZ_TARGETS[*]}" >&2
        return 1
        ;;
    esac
}

# DejaVu Sans (fonts-dejavu-core) and a few texts; the first byte picks the font or the text path.
seed_font() {
    local font
    for font in DejaVuSans.ttf DejaVuSansMono.ttf; do
        { printf '\0'; cat "/usr/share/fonts/truetype/dejavu/$font"; } >"$1/$font"
    done
    printf '\1\144\0aaaa bbbbbbbbbbbb\r\nA\n\nB  c   d' >"$1/text-wrap"
    printf '\1\377\377\xe4\xb8\xad\xe6\x96\x87 \xc3\xa9t\xc3\xa9\n\rline' >"$1/text-utf8"
}

# One call a built-in with a working call, written by the target itself from the table of working calls.
seed_builtin_calls() {
    HC_BUILTIN_CALLS_SEEDS=$1 "$FUZZ_BUILD/fuzz_builtin_calls" -runs=0 >/dev/null
}

# A CSV row, HTTP response headers, a WebSocket address and an upgrade answer, each behind the byte
# that picks its reader.
seed_text_formats() {
    printf '\0001,"x""y",3' >"$1/csv"
    printf '\001HTTP/1.1 200 OK\r\nA: 1\nB:2\r\n: empty\r\nC: a: b\r\n\r\n' >"$1/headers"
    printf '\002wss://example.com:8443/game?room=1' >"$1/url"
    printf '\003HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\nkv1' >"$1/answer"
}

# Clips of a few frames that the ffmpeg program makes in several containers, codecs and pixel formats:
# 30 pixels wide so that rows are padded, and odd sizes, with and without sound. A clip made once is kept.
seed_video() {
    local corpus=$1
    clip() {
        local name=$1 size=$2
        shift 2
        [ -s "$corpus/$name" ] || ffmpeg -loglevel error -y -f lavfi -i testsrc=s=$size:d=0.2:r=20 \
            -f lavfi -i sine=f=440:d=0.2 "$@" -shortest "$corpus/$name" </dev/null
    }
    clip h264-aac.mp4 30x18 -c:v libx264 -pix_fmt yuv420p -c:a aac
    clip vp8-vorbis.webm 30x18 -c:v libvpx -c:a libvorbis
    clip vp9-opus.webm 30x18 -c:v libvpx-vp9 -c:a libopus
    clip mpeg4-mp3.avi 30x18 -c:v mpeg4 -c:a libmp3lame
    clip theora-flac.ogv 30x18 -c:v libtheora -c:a flac
    clip mjpeg-pcm.mkv 30x18 -c:v mjpeg -c:a pcm_s16le
    clip h264-only.mkv 30x18 -c:v libx264 -pix_fmt yuv444p -an
    clip vorbis-only.ogg 30x18 -vn -c:a libvorbis
    clip odd-h264-444.mkv 31x17 -c:v libx264 -pix_fmt yuv444p -an
    clip odd-vp9.webm 33x19 -c:v libvpx-vp9 -an
    clip odd-mjpeg-422.avi 29x15 -c:v mjpeg -pix_fmt yuvj422p -an
    clip odd-png-rgb.mkv 31x17 -c:v png -pix_fmt rgb24 -an
    clip odd-ffv1-gray.mkv 31x17 -c:v ffv1 -pix_fmt gray -an
    clip odd-gif-pal8.gif 31x17 -c:v gif -an
    clip one-pixel-h264.mp4 1x1 -c:v libx264 -pix_fmt yuv444p -an
}

# Installs clang and its fuzzer runtime when missing and configures build/fuzz.
fuzz_configure() {
    "$FUZZ_ROOT/scripts/install-deps" clang libclang-rt-14-dev
    cmake -S "$FUZZ_ROOT/fuzz" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
}

# Builds the programs of the given targets (each fuzzer and its seed maker) with JOBS compile jobs.
fuzz_build() {
    local jobs=$1 name programs=()
    shift
    for name in "$@"; do
        fuzz_settings "$name"
        programs+=("fuzz_${name//-/_}")
        [[ $FUZZ_SEEDER == seed_* ]] || programs+=("$FUZZ_SEEDER")
    done
    cmake --build "$FUZZ_BUILD" --parallel "$jobs" --target "${programs[@]}"
}

fuzz_corpus() { echo "$FUZZ_BUILD/corpus/$1"; }
fuzz_artifacts() { echo "$FUZZ_BUILD/artifacts/$1"; }

# Makes the target's folders and writes its seeds into its corpus: the seeder's files in
# build/fuzz/seeds/NAME/ with their copies of extreme fields, and the inputs of past findings kept in
# fuzz/findings/NAME/.
fuzz_seed() {
    local corpus seeds kept
    corpus=$(fuzz_corpus "$1")
    seeds="$FUZZ_BUILD/seeds/$1"
    kept="$FUZZ_ROOT/fuzz/findings/$1"
    fuzz_settings "$1"
    mkdir -p "$corpus" "$seeds" "$(fuzz_artifacts "$1")"
    if [[ $FUZZ_SEEDER == seed_* ]]; then
        "$FUZZ_SEEDER" "$seeds"
    else
        "$FUZZ_BUILD/$FUZZ_SEEDER" "$seeds"
    fi
    "$FUZZ_ROOT/fuzz/seed-fields" "${FUZZ_FIELDS[@]}" "$seeds"/*
    cp "$seeds"/* "$corpus"/
    if [[ -d $kept ]]; then cp "$kept"/* "$corpus"/; fi
}

# Writes the target's dictionary (its forms of extreme numbers, then its format's own field names, tags
# and magics from fuzz/dictionaries/fields-NAME.dict when there is one, and any key its readers read that
# the file lacks: see fuzz/dictionary-keys) and answers its path.
fuzz_dictionary() {
    local dictionary="$FUZZ_BUILD/dictionaries/$1.dict" form fields="$FUZZ_ROOT/fuzz/dictionaries/fields-$1.dict"
    fuzz_settings "$1"
    mkdir -p "$FUZZ_BUILD/dictionaries"
    {
        for form in "${FUZZ_DICT[@]}"; do
            cat "$FUZZ_ROOT/fuzz/dictionaries/numbers-$form.dict"
        done
        if [[ -f $fields ]]; then cat "$fields"; fi
        "$FUZZ_ROOT/fuzz/dictionary-keys" --missing "$1"
    } >"$dictionary"
    echo "$dictionary"
}

# Sets FUZZ_COMMAND to the command line that fuzzes target NAME for SECONDS on its corpus, with the leak
# checker's options it needs.
fuzz_command() {
    local name=$1 seconds=$2
    fuzz_settings "$name"
    # The engine's pools poison their free elements and take a poisoned first byte for a block freed
    # twice; clang's AddressSanitizer poisons the count it keeps before the items of an array made with
    # new[] (every delete[] of an array of objects would abort), so it is told not to.
    FUZZ_COMMAND=(env "ASAN_OPTIONS=poison_array_cookie=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}")
    if [[ -n $FUZZ_LSAN ]]; then
        local unwind=:fast_unwind_on_malloc=0
        [[ -z $FUZZ_LSAN_FAST ]] || unwind=
        FUZZ_COMMAND+=("LSAN_OPTIONS=suppressions=$FUZZ_LSAN$unwind${LSAN_OPTIONS:+:$LSAN_OPTIONS}")
    fi
    # The whole process may hold a few blocks of the largest size besides the sanitizers' own memory.
    FUZZ_COMMAND+=("HC_FUZZ_BOUND=${FUZZ_BOUND[*]}")
    FUZZ_COMMAND+=("$FUZZ_BUILD/fuzz_${name//-/_}" "$(fuzz_corpus "$name")" -max_total_time="$seconds"
                   -max_len="$FUZZ_MAX_LEN" -malloc_limit_mb="$FUZZ_MALLOC_MB"
                   -rss_limit_mb=$((2048 + 4 * FUZZ_MALLOC_MB)) -dict="$(fuzz_dictionary "$name")"
                   "${FUZZ_OPTIONS[@]}" -artifact_prefix="$(fuzz_artifacts "$name")/" -print_final_stats=1)
}

# What a fuzz/run-<target> script does: builds the target, seeds it and runs it for SECONDS in this
# process (FUZZ_JOBS compile jobs, 3 when unset), with any further libFuzzer options given after SECONDS
# (-fork=2: two fuzzing processes side by side).
fuzz_run_one() {
    local name=$1 seconds=$2
    fuzz_configure
    fuzz_build "${FUZZ_JOBS:-3}" "$name"
    fuzz_seed "$name"
    fuzz_command "$name" "$seconds"
    exec "${FUZZ_COMMAND[@]}" "${@:3}"
}
