/*
 * Holds the link by value; installing another replaces all its functions together.
 */
#include "audio/audio_script_link.h"

namespace {

AudioScriptLink s_link;

} // namespace

void Audio_SetScriptLink(const AudioScriptLink& link) {
    s_link = link;
}

const AudioScriptLink& Audio_ScriptLink() {
    return s_link;
}
