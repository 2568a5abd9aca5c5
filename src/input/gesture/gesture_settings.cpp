/*
 * Holds the single set of thresholds, shared by reference.
 */
#include "input/gesture/gesture_settings.h"

namespace {

GestureSettings g_settings;

} // namespace

GestureSettings& Gesture_Settings() {
    return g_settings;
}
