# The fuzz targets and the steps their run scripts share, sourced by fuzz/run-all and fuzz/run-<target>:
# building with clang (libFuzzer, AddressSanitizer, UBSan) in build/fuzz, seeding a target's corpus and
# the target's command line. A target NAME is the program fuzz_NAME (dashes as underscores); its corpus is
# build/fuzz/corpus/NAME/, kept between runs, and the inputs that crash, leak, time out or run out of
# memory are left in build/fuzz/artifacts/NAME/.

FUZZ_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FUZZ_BUILD="$FUZZ_ROOT/build/fuzz"

# Every target, in the order fuzz/run-all starts them: those that cover the most code first.
FUZZ_TARGETS=(loader debugger save audio video font vector sequences rollback debug-queries ds buffer
              capture input skeleton net text-formats hiscore)

# Sets the settings of target NAME: FUZZ_SEEDER, the program of the build that writes its seed files
# into a folder, or a function seed_<name> below; FUZZ_OPTIONS, its libFuzzer options; FUZZ_LSAN, the
# leak checker's suppressions file, or nothing.
fuzz_settings() {
    FUZZ_LSAN=
    case $1 in
    loader) FUZZ_SEEDER=make_loader_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=16384) ;;
    buffer) FUZZ_SEEDER=make_buffer_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=4096) ;;
    ds) FUZZ_SEEDER=make_ds_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=4096) ;;
    font) FUZZ_SEEDER=seed_font FUZZ_OPTIONS=(-timeout=20 -max_len=1048576 -rss_limit_mb=4096) ;;
    capture) FUZZ_SEEDER=make_capture_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=4096) ;;
    sequences) FUZZ_SEEDER=make_sequence_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=16384) ;;
    audio)
        FUZZ_SEEDER=make_audio_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=65536)
        # The decoder library's own loss on refused streams (see the file); the library has no frame
        # pointers, so allocations are unwound the slow way to see the opening call.
        FUZZ_LSAN="$FUZZ_ROOT/fuzz/audio-leaks.supp"
        ;;
    rollback) FUZZ_SEEDER=make_rollback_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=8192) ;;
    vector) FUZZ_SEEDER=make_vector_seeds FUZZ_OPTIONS=(-timeout=20 -max_len=65536 -rss_limit_mb=4096) ;;
    skeleton) FUZZ_SEEDER=make_skeleton_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=16384) ;;
    hiscore) FUZZ_SEEDER=make_hiscore_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=4096) ;;
    save) FUZZ_SEEDER=make_save_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=65536) ;;
    input) FUZZ_SEEDER=make_input_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=16384) ;;
    video) FUZZ_SEEDER=seed_video FUZZ_OPTIONS=(-timeout=20 -max_len=32768 -rss_limit_mb=4096) ;;
    text-formats) FUZZ_SEEDER=seed_text_formats FUZZ_OPTIONS=(-timeout=10 -max_len=4096) ;;
    net) FUZZ_SEEDER=make_net_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=131072) ;;
    debug-queries) FUZZ_SEEDER=make_debug_query_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=4096) ;;
    debugger)
        FUZZ_SEEDER=make_debugger_seeds FUZZ_OPTIONS=(-timeout=10 -max_len=16384)
        # The fixture game, loaded once at start and kept, is not reported at exit (see the file).
        FUZZ_LSAN="$FUZZ_ROOT/fuzz/debugger-leaks.supp"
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

# A CSV row, HTTP response headers, a WebSocket address and an upgrade answer, each behind the byte
# that picks its reader.
seed_text_formats() {
    printf '\0001,"x""y",3' >"$1/csv"
    printf '\001HTTP/1.1 200 OK\r\nA: 1\nB:2\r\n: empty\r\nC: a: b\r\n\r\n' >"$1/headers"
    printf '\002wss://example.com:8443/game?room=1' >"$1/url"
    printf '\003HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\nkv1' >"$1/answer"
}

# Clips of a few frames that the ffmpeg program makes in several containers and codecs: 30 pixels wide
# so that rows are padded, with and without sound. A clip made once is kept.
seed_video() {
    local corpus=$1
    clip() {
        local name=$1
        shift
        [ -s "$corpus/$name" ] || ffmpeg -loglevel error -y -f lavfi -i testsrc=s=30x18:d=0.2:r=20 \
            -f lavfi -i sine=f=440:d=0.2 "$@" -shortest "$corpus/$name" </dev/null
    }
    clip h264-aac.mp4 -c:v libx264 -pix_fmt yuv420p -c:a aac
    clip vp8-vorbis.webm -c:v libvpx -c:a libvorbis
    clip vp9-opus.webm -c:v libvpx-vp9 -c:a libopus
    clip mpeg4-mp3.avi -c:v mpeg4 -c:a libmp3lame
    clip theora-flac.ogv -c:v libtheora -c:a flac
    clip mjpeg-pcm.mkv -c:v mjpeg -c:a pcm_s16le
    clip h264-only.mkv -c:v libx264 -pix_fmt yuv444p -an
    clip vorbis-only.ogg -vn -c:a libvorbis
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

# Makes the target's folders and writes its seed files into its corpus.
fuzz_seed() {
    local corpus
    corpus=$(fuzz_corpus "$1")
    fuzz_settings "$1"
    mkdir -p "$corpus" "$(fuzz_artifacts "$1")"
    if [[ $FUZZ_SEEDER == seed_* ]]; then
        "$FUZZ_SEEDER" "$corpus"
    else
        "$FUZZ_BUILD/$FUZZ_SEEDER" "$corpus"
    fi
}

# Sets FUZZ_COMMAND to the command line that fuzzes target NAME for SECONDS on its corpus, with the leak
# checker's options it needs.
fuzz_command() {
    local name=$1 seconds=$2
    fuzz_settings "$name"
    FUZZ_COMMAND=(env)
    if [[ -n $FUZZ_LSAN ]]; then
        FUZZ_COMMAND+=("LSAN_OPTIONS=suppressions=$FUZZ_LSAN:fast_unwind_on_malloc=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}")
    fi
    FUZZ_COMMAND+=("$FUZZ_BUILD/fuzz_${name//-/_}" "$(fuzz_corpus "$name")" -max_total_time="$seconds"
                   "${FUZZ_OPTIONS[@]}" -artifact_prefix="$(fuzz_artifacts "$name")/" -print_final_stats=1)
}

# What a fuzz/run-<target> script does: builds the target, seeds it and runs it for SECONDS in this
# process (FUZZ_JOBS compile jobs, 3 when unset).
fuzz_run_one() {
    local name=$1 seconds=$2
    fuzz_configure
    fuzz_build "${FUZZ_JOBS:-3}" "$name"
    fuzz_seed "$name"
    fuzz_command "$name" "$seconds"
    exec "${FUZZ_COMMAND[@]}"
}
