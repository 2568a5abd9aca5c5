/*
 * Looks up a Vorbis file layer code by linear search in a constant table and answers with a static
 * text that the caller must not free. The answer is never null, so a caller can hand it straight
 * to a %s.
 */
#include "audio/ogg/ogg_error_text.h"

namespace {

struct ErrorText {
    int64_t code;
    const char* text;
};

constexpr ErrorText kTexts[] = {
    {-1, "The call returned a 'false' status."},
    {-3, "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
         "recapture, or a corrupt page)"},
    {-128, "A read from media returned an error."},
    {-129, "Internal logic fault; indicates a bug or heap/stack corruption."},
    {-130, "The bitstream makes use of a feature not implemented in this library version."},
    {-131, "Invalid argument value."},
    {-132, "Bitstream/page/packet is not Vorbis data."},
    {-133, "Invalid Vorbis bitstream header."},
    {-134, "Vorbis version mismatch."},
    {-135, "Packet data submitted to vorbis_synthesis is not audio data."},
    {-136, "Invalid packet submitted to vorbis_synthesis."},
    {-137, "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt."},
    {-138, "Bitstream is not seekable."},
};

} // namespace

const char* Ogg_ErrorText(int64_t code) {
    for (const ErrorText& entry : kTexts)
        if (entry.code == code) return entry.text;
    // Zero is not in the table either, so a caller tests for an error before it asks for the text.
    return "Unknown return/error code.";
}
