/*
 * Forwards a text to a replaceable box function. The caption source is asked for the title at
 * every call, so a changed caption shows without installing it again.
 */
#include "storage/show_message.h"

#include "platform/window/window.h"

PlatformMessageBox g_PlatformMessageBox = PlatformWindow_ShowMessageBox;

namespace {

MessageCaptionSource s_caption = nullptr;

} // namespace

void Platform_SetMessageCaption(MessageCaptionSource caption) {
    s_caption = caption;
}

void Platform_ShowMessage(const char* text) {
    const char* title = s_caption != nullptr ? s_caption() : nullptr;
    const char* const buttons[] = {"OK"};
    g_PlatformMessageBox(title != nullptr ? title : "", text != nullptr ? text : "", buttons, 1);
}
